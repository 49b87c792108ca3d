// The HUD layout: an ordered list of placed elements, held as one line of text.
//
//   HudAnchor, HudFont, HudElementKind     where an element hangs, its font, what it shows
//   HudElement, HudLayout                  one placed element (a plain value) and the ordered list
//   kHudPalette, hud_palette_colour        the seven colours `t` and `k` select; 255 is "normal"
//   hud_kind_name / hud_kind_from_name     the layout names ("health" ... "damageskull"), case-sensitive
//   hud_anchor_code / hud_anchor_from_code the two-letter anchor codes
//   hud_element_defaults(kind, anchor)     the element a freshly read token starts from
//   hud_kind_allows_font / hud_kind_allows_on_change / hud_kind_default_font
//   hud_element_description(kind)          the editor's one-line description, or nothing
//   hud_layout_parse(text)                 text to list; never fails, always one of each message area
//   hud_layout_write(elements)             list to text: only what differs from the kind's defaults
//   kHudMaxElements                        elements a layout keeps besides the message areas
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::hud {

using HudAnchor = uint8_t; // 0 tl, 1 tc, 2 tr, 3 ml, 4 mc, 5 mr, 6 bl, 7 bc, 8 br
inline constexpr HudAnchor kAnchorCount = 9;
inline constexpr bool hud_anchor_bottom(HudAnchor a) {
    return a >= 6 && a <= 8;
}

enum HudFont : uint8_t {
    HUD_FONT_DIGITS = 0,  // the status bar's large digit pictures ("b")
    HUD_FONT_CHARSET = 1, // the game's character set ("z")
    HUD_FONT_UI = 2,      // the scalable interface font ("m")
};

enum HudElementKind : uint8_t {
    HUD_HEALTH = 0,
    HUD_ARMOR,
    HUD_FACE,
    HUD_HEALTHBAR,
    HUD_ARMORBAR,
    HUD_AMMO,
    HUD_AMMOBAR,
    HUD_AMMOLIST,
    HUD_SHELLS,
    HUD_NAILS,
    HUD_ROCKETS,
    HUD_CELLS,
    HUD_WEAPONS,
    HUD_ITEMS,
    HUD_KEYS,
    HUD_POWERUPS,
    HUD_SIGILS,
    HUD_STATUSBAR,
    HUD_CLOCK,
    HUD_TIMER,
    HUD_PB,
    HUD_KILLS,
    HUD_SECRETS,
    HUD_SPEED,
    HUD_FPS,
    HUD_FRAMETIME,
    HUD_CPU,
    HUD_RAM,
    HUD_GPU,
    HUD_VRAM,
    HUD_AUTOMAP,
    HUD_STRAFE,
    HUD_INPUTSEQUENCE,
    HUD_CENTER,
    HUD_NOTIFY,
    HUD_CAPTIONS,
    HUD_DAMAGESKULL,
};
inline constexpr uint8_t kHudKindCount = 37;

struct HudElement {
    float x = 0, y = 0;
    float scale = 1;
    float opacity = 1;
    float text_size = 8;
    float bar_length = 96;
    uint8_t text_color = 255;
    uint8_t label_color = 255;
    uint8_t kind_option = 0;
    uint8_t kind_option2 = 0;
    uint8_t kind = 0; // HudElementKind
    HudAnchor anchor = 0;
    uint8_t font = HUD_FONT_CHARSET;
    bool on_change = false;
    bool hidden = false;
    bool background = false;
    bool operator==(const HudElement&) const = default;
};

using HudLayout = std::vector<HudElement>;

// A layout can come from a server's text; placement is cubic in the element count, so a layout keeps at
// most this many elements besides its three message areas.
inline constexpr std::size_t kHudMaxElements = 256;

using HudRgba = std::array<float, 4>;
extern const std::array<HudRgba, 7> kHudPalette;
// 255 ("normal") reads as white where one colour is needed; 7 to 254 read as 6.
HudRgba hud_palette_colour(uint8_t index);

std::string_view hud_kind_name(uint8_t kind);
std::optional<uint8_t> hud_kind_from_name(std::string_view name);
std::string_view hud_anchor_code(HudAnchor a);
std::optional<HudAnchor> hud_anchor_from_code(std::string_view code);

bool hud_kind_allows_font(uint8_t kind, uint8_t font);
bool hud_kind_allows_on_change(uint8_t kind);
uint8_t hud_kind_default_font(uint8_t kind);
inline bool hud_kind_message_area(uint8_t kind) {
    return kind >= HUD_CENTER && kind <= HUD_CAPTIONS;
}

HudElement hud_element_defaults(uint8_t kind, HudAnchor anchor);
std::optional<std::string_view> hud_element_description(uint8_t kind);

HudLayout hud_layout_parse(std::string_view text);
std::string hud_layout_write(const std::vector<HudElement>& elements);

} // namespace zorva::hud
