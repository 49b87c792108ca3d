/*
 * Converts HUD layouts between text and element lists and holds the table of element kinds. The
 * parser splits the text at white space, looks up the kind and anchor of each token, starts from
 * that kind's defaults and applies the comma-separated options. The writer compares with the same
 * defaults and leaves out what is equal, so the two must change together. Bad tokens are dropped
 * and bad options ignored, so parsing always returns a layout, with one element each for the
 * centre, notify and caption areas.
 */
#include "src/hud/layout.h"

#include "zcore/cvar.h"
#include "zcore/game_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zorva::hud {

namespace {

// What a kind starts with and permits. The text size, option and background become the defaults of
// a new element; fonts and on_change limit which options a layout can set.
struct KindInfo {
    std::string_view name;
    uint8_t text_size;
    uint8_t option;
    bool background;
    uint8_t fonts; // bit per HudFont; 0 means fixed at the character set
    bool on_change;
};

// Bit n permits font n, in the order of kFontLetters: b is bit 0, z bit 1 and m bit 2. So 0b110
// permits z and m.
constexpr uint8_t kBZM = 0b111, kZM = 0b110, kFixed = 0;

// A kind's number is its row here, so rows must keep the order of the HUD_ constants. The names
// are what layout text stores; renaming one makes the parser drop that element from existing
// layouts.
constexpr KindInfo kKinds[kHudKindCount] = {
    {"health", 24, 1, false, kBZM, true},
    {"armor", 24, 1, false, kBZM, true},
    {"face", 8, 0, false, kFixed, true},
    {"healthbar", 8, 1, true, kZM, true},
    {"armorbar", 8, 1, true, kZM, true},
    {"ammo", 24, 1, false, kBZM, true},
    {"ammobar", 8, 1, true, kZM, true},
    {"ammolist", 8, 0, true, kZM, true},
    {"shells", 24, 1, false, kBZM, true},
    {"nails", 24, 1, false, kBZM, true},
    {"rockets", 24, 1, false, kBZM, true},
    {"cells", 24, 1, false, kBZM, true},
    {"weapons", 8, 4, false, kFixed, true},
    {"items", 8, 0, false, kFixed, true},
    {"keys", 8, 0, false, kFixed, true},
    {"powerups", 8, 0, false, kFixed, true},
    {"sigils", 8, 0, false, kFixed, true},
    {"statusbar", 8, 1, false, kFixed, false},
    {"clock", 8, 1, true, kZM, false},
    {"timer", 8, 2, true, kZM, false},
    {"pb", 8, 2, true, kZM, false},
    {"kills", 8, 0, true, kZM, false},
    {"secrets", 8, 0, true, kZM, false},
    {"speed", 8, 1, true, kZM, false},
    {"fps", 8, 0, true, kZM, false},
    {"frametime", 8, 0, true, kZM, false},
    {"cpu", 8, 0, true, kZM, false},
    {"ram", 8, 0, true, kZM, false},
    {"gpu", 8, 0, true, kZM, false},
    {"vram", 8, 0, true, kZM, false},
    {"automap", 8, 0, true, kFixed, false},
    {"strafe", 8, 0, true, kFixed, false},
    {"inputsequence", 8, 0, true, kFixed, false},
    {"center", 8, 0, false, kFixed, false},
    {"notify", 8, 0, false, kFixed, false},
    {"captions", 8, 0, false, kFixed, false},
    {"damageskull", 8, 0, false, kFixed, false},
};

// Ordered by row, then column, so an anchor modulo 3 gives its column, as the drawing code relies
// on.
constexpr std::string_view kAnchorCodes[kAnchorCount] = {"tl", "tc", "tr", "ml", "mc",
                                                         "mr", "bl", "bc", "br"};
constexpr char kFontLetters[3] = {'b', 'z', 'm'};

// A decimal number with an optional sign, point, fraction and exponent, the whole value, finite.
std::optional<float> read_number(std::string_view v) {
    // std::from_chars does not accept a leading plus, so one is removed first.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty() || v.front() == '+') return std::nullopt;
    float out = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out, std::chars_format::general);
    // The general format also accepts infinity and NaN, hence the finite test. The end must be
    // reached too, so 12px is no number rather than 12.
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}

// Clamps before the conversion, which would be undefined out of range, and then drops the
// fraction: 300 becomes 255 and 2.9 becomes 2.
uint8_t to_byte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Applies one option, a key letter followed by its value. The piece must not be empty, since its
// first character is read at once. When a key is repeated, the last valid value stands.
void apply_option(HudElement& e, std::string_view piece) {
    const char key = piece.front();
    const std::string_view value = piece.substr(1);
    switch (key) {
    // This flag and the next take no value, and any text after the letter is ignored.
    case 'h':
        e.hidden = true;
        return;
    case 'i':
        if (hud_kind_allows_on_change(e.kind)) e.on_change = true;
        return;
    case 'f': {
        if (value.empty()) return;
        // Only the first letter counts. A font the kind does not permit leaves the default in
        // place.
        for (uint8_t f = 0; f < 3; ++f)
            if (value.front() == kFontLetters[f] && hud_kind_allows_font(e.kind, f)) e.font = f;
        return;
    }
    case 'x':
    case 'y':
    case 's':
    case 'o':
    case 'z':
    case 'l':
    case 'a':
    case 'b':
    case 't':
    case 'k':
    case 'g':
        break;
    // Unknown keys end here, before any number is read, so they do not spoil the rest of the
    // token.
    default:
        return;
    }
    auto n = read_number(value);
    // A value that is not a number keeps what the element had, whereas one out of range is clamped
    // below: s100 becomes a scale of 8.
    if (!n) return;
    const float v = *n;
    switch (key) {
    case 'x':
        e.x = std::clamp(v, -4096.0f, 4096.0f);
        break;
    case 'y':
        e.y = std::clamp(v, -4096.0f, 4096.0f);
        break;
    case 's':
        e.scale = std::clamp(v, 0.25f, 8.0f);
        break;
    case 'o':
        e.opacity = std::clamp(v, 0.0f, 1.0f);
        break;
    case 'z':
        e.text_size = std::clamp(v, 2.0f, 64.0f);
        break;
    case 'l':
        e.bar_length = std::clamp(v, 8.0f, 1024.0f);
        break;
    case 'a':
        e.kind_option = to_byte(v);
        break;
    case 'b':
        e.kind_option2 = to_byte(v);
        break;
    case 't':
        e.text_color = to_byte(v);
        break;
    case 'k':
        e.label_color = to_byte(v);
        break;
    case 'g':
        e.background = v != 0;
        break;
    default:
        break;
    }
}

// Reads a token such as health@bl,x4,z16: kind and anchor stand before the first comma, options
// after it. Without an @, or with an unknown kind or anchor, the whole token is refused.
std::optional<HudElement> read_token(std::string_view token) {
    std::size_t comma = token.find(',');
    const std::string_view head = token.substr(0, comma);
    const std::size_t at = head.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    auto kind = hud_kind_from_name(head.substr(0, at));
    auto anchor = hud_anchor_from_code(head.substr(at + 1));
    if (!kind || !anchor) return std::nullopt;
    HudElement e = hud_element_defaults(*kind, *anchor);
    while (comma != std::string_view::npos) {
        const std::size_t start = comma + 1;
        comma = token.find(',', start);
        const std::string_view piece =
            token.substr(start, comma == std::string_view::npos ? comma : comma - start);
        // Two commas in a row, or one at the end, leave an empty piece that has to be skipped.
        if (!piece.empty()) apply_option(e, piece);
    }
    return e;
}

void write_number(std::string& out, char key, float v) {
    // Rounds to thousandths in double precision, so 0.12345 is stored as 0.123 and the text stays
    // short.
    const double r = std::round(static_cast<double>(v) * 1000.0) / 1000.0;
    out += ',';
    out += key;
    out += zcore::cvar_format_value(static_cast<float>(r));
}

} // namespace

const std::array<HudRgba, 7> kHudPalette{{{1, 1, 1, 1},
                                          {1, 0.85f, 0.1f, 1},
                                          {0.2f, 1, 0.3f, 1},
                                          {0.2f, 0.9f, 1, 1},
                                          {1, 0.3f, 0.9f, 1},
                                          {1, 0, 0, 1},
                                          {0.65f, 0.65f, 0.65f, 1}}};

HudRgba hud_palette_colour(uint8_t index) {
    // 255 gives the first colour, white. Other indices past the end get the last one, so 9 gives
    // grey.
    if (index == 255) return kHudPalette[0];
    return kHudPalette[std::min<uint8_t>(index, 6)];
}

std::string_view hud_kind_name(uint8_t kind) {
    return kind < kHudKindCount ? kKinds[kind].name : std::string_view{};
}

std::optional<uint8_t> hud_kind_from_name(std::string_view name) {
    for (uint8_t k = 0; k < kHudKindCount; ++k)
        if (kKinds[k].name == name) return k;
    return std::nullopt;
}

std::string_view hud_anchor_code(HudAnchor a) {
    // An anchor out of range is written as tl, so the text always carries a code the parser knows.
    return a < kAnchorCount ? kAnchorCodes[a] : kAnchorCodes[0];
}

std::optional<HudAnchor> hud_anchor_from_code(std::string_view code) {
    for (uint8_t a = 0; a < kAnchorCount; ++a)
        if (kAnchorCodes[a] == code) return a;
    return std::nullopt;
}

bool hud_kind_allows_font(uint8_t kind, uint8_t font) {
    if (kind >= kHudKindCount || font > 2) return false;
    const uint8_t fonts = kKinds[kind].fonts;
    // A kind fixed at the character set permits that font alone; for the rest the font's bit
    // decides.
    return fonts == kFixed ? font == HUD_FONT_CHARSET : (fonts >> font) & 1;
}

bool hud_kind_allows_on_change(uint8_t kind) {
    return kind < kHudKindCount && kKinds[kind].on_change;
}

uint8_t hud_kind_default_font(uint8_t kind) {
    // Kinds that permit the digits start with them, and all others, unknown kinds included, with
    // the character set.
    return kind < kHudKindCount && (kKinds[kind].fonts & 1) ? HUD_FONT_DIGITS : HUD_FONT_CHARSET;
}

// The baseline for both reading and writing. Since the writer omits values equal to these,
// changing a default also changes how existing layouts are read.
HudElement hud_element_defaults(uint8_t kind, HudAnchor anchor) {
    HudElement e;
    e.kind = kind;
    e.anchor = anchor;
    // An unknown kind keeps the struct's own defaults, because the table has no row for it.
    if (kind >= kHudKindCount) return e;
    const KindInfo& k = kKinds[kind];
    e.text_size = k.text_size;
    e.kind_option = k.option;
    e.background = k.background;
    e.font = hud_kind_default_font(kind);
    if (kind == HUD_STATUSBAR) {
        e.kind_option2 = 1;
        // The y offset depends on the anchor, so defaults must be fetched for the pair of kind and
        // anchor, as the parser and writer do.
        if (hud_anchor_bottom(anchor)) e.y = 8;
    }
    return e;
}

std::optional<std::string_view> hud_element_description(uint8_t kind) {
    switch (kind) {
    case HUD_CLOCK:
        return "Shows the time of day in the chosen format";
    case HUD_TIMER:
        return "The level time, as on the intermission screen; it stops while paused and at the exit";
    case HUD_SPEED:
        return "Horizontal movement speed in units per second";
    case HUD_FPS:
        return "Frames per second, averaged over half a second";
    case HUD_FRAMETIME:
        return "Average time per frame in milliseconds, and the slowest frame";
    case HUD_CPU:
        return "How busy the game keeps the processor, as a share of all its cores";
    case HUD_RAM:
        return "Memory the game uses";
    case HUD_GPU:
        return "Graphics card time per frame in milliseconds";
    case HUD_VRAM:
        return "Video memory in use and what the driver allows, where it reports it";
    case HUD_AUTOMAP:
        return "Shows a live 3D wireframe or top-down automap on the HUD at all times (single player and "
               "co-op "
               "only)";
    case HUD_STRAFE:
        return "Local games. Align white with gold. Jump timing: \u2212 early, + late.";
    case HUD_INPUTSEQUENCE:
        return "Shows the eight most recent gameplay inputs";
    case HUD_CAPTIONS:
        return "Shows text for important sounds: doors, alerted enemies, secrets, pickups";
    default:
        return std::nullopt;
    }
}

HudLayout hud_layout_parse(std::string_view text) {
    HudLayout out;
    // Counts the elements outside the message areas, which alone are limited by kHudMaxElements.
    // Past the limit, message elements further on in the text are still taken.
    std::size_t others = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Tokens end at any Unicode white space; an invalid byte is part of a token.
        auto space_at = [&](std::size_t p, std::size_t& len) {
            char32_t c = 0;
            len = zcore::utf8_decode(text.substr(p), c);
            // Stepping one byte over an invalid sequence keeps the scan moving; a length of 0
            // would loop forever.
            if (len == 0) {
                len = 1;
                return false;
            }
            return zcore::is_unicode_white_space(c);
        };
        std::size_t len = 0;
        if (space_at(pos, len)) {
            pos += len;
            continue;
        }
        const std::size_t start = pos;
        while (pos < text.size() && !space_at(pos, len)) pos += len;
        auto e = read_token(text.substr(start, pos - start));
        if (!e) continue;
        if (!hud_kind_message_area(e->kind)) {
            if (others >= kHudMaxElements) continue;
            ++others;
        }
        out.push_back(*e);
    }
    // Leaves exactly one element of each of these kinds. A missing one is appended, and of several
    // the first in the text wins.
    for (uint8_t kind : {HUD_CENTER, HUD_NOTIFY, HUD_CAPTIONS}) {
        auto first =
            std::find_if(out.begin(), out.end(), [&](const HudElement& e) { return e.kind == kind; });
        if (first == out.end()) {
            // Without an entry in the text, the centre area goes to anchor 4 (mc), notify to 0
            // (tl) and captions to 7 (bc).
            HudElement e = hud_element_defaults(kind, kind == HUD_CENTER ? 4 : kind == HUD_NOTIFY ? 0 : 7);
            if (kind == HUD_CAPTIONS) e.y = -36;
            out.push_back(e);
            continue;
        }
        // Closes the gaps in place: everything up to the first match stays, and later elements of
        // that kind are skipped. For notify, clock, notify the first two remain and the size
        // becomes 2.
        const std::size_t keep = static_cast<std::size_t>(first - out.begin());
        std::size_t w = 0;
        for (std::size_t r = 0; r < out.size(); ++r)
            if (r <= keep || out[r].kind != kind) out[w++] = out[r];
        out.resize(w);
    }
    return out;
}

// Writes one token per element, separated by spaces. An element with nothing changed is just its
// kind and anchor, such as health@bl.
std::string hud_layout_write(const std::vector<HudElement>& elements) {
    std::string out;
    for (const HudElement& e : elements) {
        if (!out.empty()) out += ' ';
        out += hud_kind_name(e.kind);
        out += '@';
        out += hud_anchor_code(e.anchor);
        const HudElement d = hud_element_defaults(e.kind, e.anchor);
        auto num = [&](char key, float v, float dv) {
            // The exact values are compared, before rounding, so a difference too small to survive
            // the rounding still writes the option.
            if (v != dv) write_number(out, key, v);
        };
        num('x', e.x, d.x);
        num('y', e.y, d.y);
        num('s', e.scale, d.scale);
        num('o', e.opacity, d.opacity);
        num('z', e.text_size, d.text_size);
        num('g', e.background ? 1.0f : 0.0f, d.background ? 1.0f : 0.0f);
        num('a', e.kind_option, d.kind_option);
        num('b', e.kind_option2, d.kind_option2);
        num('l', e.bar_length, d.bar_length);
        num('t', e.text_color, d.text_color);
        num('k', e.label_color, d.label_color);
        // The bound protects the letter table from a font number it has no letter for.
        if (e.font != d.font && e.font < 3) {
            out += ",f";
            out += kFontLetters[e.font];
        }
        // The defaults never set these two flags, so they are written whenever they are on, and
        // leaving them out means off.
        if (e.on_change) out += ",i";
        if (e.hidden) out += ",h";
    }
    return out;
}

} // namespace zorva::hud
