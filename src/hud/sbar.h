// The classic status bar: the inventory bar, the status row and the score bar, drawn from the game's own
// status-bar pictures at fixed places, and the large-digit numbers the intermission screen uses.
//
//   SbarContext                          the drawing record the status-bar routines share
//   kPlayerColours, player_colour(n)     the fourteen player colours (numbers above 13 read as 13)
//   sbar_draw_pic / sbar_draw_digits     one picture, a three-digit number in large digits
//   sbar_weapon_flash / sbar_weapon_prefix   the pick-up blink of a weapon icon
//   SbarExtraWeapon, sbar_extra_weapons  the first mission pack's extra weapon icons
//   sbar_draw_score_texts / sbar_draw_scorebar   the level name, kills, secrets and time
//   sbar_draw_statusbar                  the `statusbar` HUD element
//   sbar_draw_num                        a signed number in large digits, right-aligned in its cells
//   server_text_draw / server_text_width the bytes of a server's text (player and level names) as
//                                        game-charset glyphs: never colour codes or line breaks
#pragma once

#include "src/hud/draw.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::hud {

struct SbarContext {
    zui::DrawContext& ctx;
    HudPicCache& pics;
    float y0 = 0;
    float x0 = 0;
    float alpha = 1;
};

extern const std::array<std::array<uint8_t, 3>, 14> kPlayerColours;
HudRgba player_colour(uint32_t number);

void sbar_draw_pic(SbarContext& sb, float x, float y, std::string_view name);
void sbar_draw_digits(SbarContext& sb, float x, int32_t value, bool alternate);

// 0 not flashing and not in use, 1 in use, 2..6 the five blink pictures of the first second.
int32_t sbar_weapon_flash(const zclient::ClientState& c, uint32_t bit);
std::string sbar_weapon_prefix(int32_t flash);

struct SbarExtraWeapon {
    std::string picture;
    uint8_t slot = 0; // 0 laser, 1 hammer, 2 the grenade launcher's place
    bool active = false;
    bool operator==(const SbarExtraWeapon&) const = default;
};
std::vector<SbarExtraWeapon> sbar_extra_weapons(const zclient::ClientState& c);

void sbar_draw_score_texts(SbarContext& sb, const zclient::ClientState& c);
// The score bar with its left edge at x and its top at y (virtual units).
void sbar_draw_scorebar(zui::DrawContext& ctx, HudPicCache& pics, const zclient::ClientState& c, float x,
                        float y);
void sbar_draw_statusbar(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e,
                         const HudDrawInputs& in);

void sbar_draw_num(zui::DrawContext& ctx, HudPicCache& pics, float x, float y, int32_t value, int32_t digits);

float server_text_width(std::string_view utf8);
float server_text_draw(zui::DrawContext& ctx, float x, float y, std::string_view utf8, const HudRgba& colour);

} // namespace zorva::hud
