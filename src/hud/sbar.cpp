/*
 * Turns the stats and item bits of a client state into pictures and glyphs on a bar 320 units
 * wide. sbar_draw_statusbar handles the whole element: it draws the inventory row first, moves the
 * shared SbarContext down, then draws either the status row or the score texts. The picture and
 * digit helpers take positions relative to x0 and y0 of that context, and sbar_draw_pic applies
 * origin and scale last, so callers work in unscaled units. The mission kind changes what some
 * item bits mean and where icons go, so such a bit has to be read together with it.
 */
#include "src/hud/sbar.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zui/ztext.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::hud {

namespace {

constexpr uint32_t kKey1 = 1u << 17, kKey2 = 1u << 18, kInvisibility = 1u << 19, kInvulnerability = 1u << 20,
                   kSuit = 1u << 21, kQuad = 1u << 22;

// An index past the end reads as 0, so a short stats array draws zeros instead of being read out
// of bounds. Indices used below: 0 health, 3 ammo, 4 armour, 6 to 9 the four ammo counts, 10 the
// weapon in use as a single item bit, 11 and 12 the totals of secrets and kills, 13 and 14 the
// numbers reached.
int32_t stat(const zclient::ClientState& c, std::size_t i) {
    return i < c.stats.size() ? c.stats[i] : 0;
}

// A time or a time difference in whole units, saturating; not a number reads as 0.
int32_t saturate(double v) {
    // NaN has to be caught first: both range tests below are false for it, and casting NaN or an
    // out-of-range double to an integer is undefined.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Keeps the end of the text, so 1234 cut to three becomes 234 and -100 becomes 100; three_cells
// keeps the start and gives 123 and -10.
std::string last_chars(std::string t, std::size_t n) {
    return t.size() > n ? t.substr(t.size() - n) : t;
}

// A value right-aligned in three characters; a longer text keeps its first three, as the fixed cells do.
std::string three_cells(int32_t v) {
    std::string t = fmt::format("{:>3}", v);
    t.resize(3);
    return t;
}

void cell(SbarContext& sb, float x, float y, uint8_t code) {
    zui::ztext_cell(sb.ctx, sb.x0 + x, sb.y0 + y, code, {1, 1, 1, sb.alpha});
}

constexpr std::string_view kWeaponNames[] = {"shotgun", "sshotgun", "nailgun", "snailgun",
                                             "rlaunch", "srlaunch", "lightng"};

void draw_inventory_bar(SbarContext& sb, const zclient::ClientState& c, uint8_t kind) {
    const int32_t active = stat(c, 10);
    if (kind == 2)
        sbar_draw_pic(sb, 0, 0, active >= 4096 ? "vs_invbar1" : "vs_invbar2");
    else
        sbar_draw_pic(sb, 0, 0, "ibar");
    // Item bits 0 to 6 index the names directly and each icon has a fixed 24-unit place, so bit 4
    // (rlaunch) sits at x 96. An unowned weapon leaves its place empty.
    for (uint32_t k = 0; k < 7; ++k)
        if (c.items & (1u << k))
            sbar_draw_pic(sb, 24.0f * static_cast<float>(k), 8,
                          sbar_weapon_prefix(sbar_weapon_flash(c, k)) + std::string(kWeaponNames[k]));
    if (kind == 2) {
        static constexpr std::string_view kPowered[] = {"vs_lava", "vs_superlava", "vs_gren", "vs_multirock",
                                                        "vs_plasma"};
        // Drawn after the plain icons and over the places of bits 2 to 6: bit 12 lands at 24 * 2 =
        // 48, the nailgun's place. The test is equality with the weapon in use, not ownership, so
        // at most one of the five appears.
        for (uint32_t bit = 12; bit <= 16; ++bit)
            if (active == static_cast<int32_t>(1u << bit))
                sbar_draw_pic(sb, 24.0f * static_cast<float>(bit - 10), 8, kPowered[bit - 12]);
    } else if (kind == 1) {
        // Slot 2 covers the rlaunch place at 96. Slots 0 and 1 land at 176 and 200, among the
        // usual key places at 192 and 208, which is why the keys are skipped for this kind.
        for (const SbarExtraWeapon& w : sbar_extra_weapons(c))
            sbar_draw_pic(sb, w.slot == 2 ? 96.0f : 176.0f + 24.0f * w.slot, 8, w.picture);
    }
    // Each count has a 48-unit field. Subtracting 30 turns '0' to '9' (48 to 57) into glyph codes
    // 18 to 27. A count of 7 is padded with two blanks, so its one glyph sits 8 * 2 + 10 = 26
    // units into the field.
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string t = three_cells(stat(c, 6 + i));
        for (std::size_t l = 0; l < t.size(); ++l)
            if (t[l] != ' ')
                cell(sb, 48.0f * static_cast<float>(i) + 8.0f * static_cast<float>(l) + 10, 0,
                     static_cast<uint8_t>(static_cast<uint8_t>(t[l]) - 30));
    }
    struct Item {
        uint32_t bit;
        float x;
        std::string_view name;
    };
    static constexpr Item kItems[] = {{kKey1, 192, "sb_key1"},          {kKey2, 208, "sb_key2"},
                                      {kInvisibility, 224, "sb_invis"}, {kInvulnerability, 240, "sb_invuln"},
                                      {kSuit, 256, "sb_suit"},          {kQuad, 272, "sb_quad"}};
    for (const Item& it : kItems) {
        if (kind == 1 && (it.bit == kKey1 || it.bit == kKey2)) continue; // on the status row instead
        if (c.items & it.bit) sbar_draw_pic(sb, it.x, 8, it.name);
    }
    if (kind == 1) {
        if (c.items & (1u << 24)) sbar_draw_pic(sb, 288, 8, "sb_wsuit");
        if (c.items & (1u << 25)) sbar_draw_pic(sb, 304, 8, "sb_eshld");
    } else if (kind == 2) {
        if (c.items & (1u << 29)) sbar_draw_pic(sb, 288, 8, "vs_shield1");
        if (c.items & (1u << 30)) sbar_draw_pic(sb, 304, 8, "vs_agrav1");
    }
    // Sigils take bits 28 to 31. Kind 2 uses bits 29 and 30 for the two pictures above, so reading
    // them as sigils there would draw the wrong icons.
    if (kind != 2)
        for (uint32_t n = 1; n <= 4; ++n)
            if (c.items & (1u << (27 + n)))
                sbar_draw_pic(sb, 288.0f + 8.0f * static_cast<float>(n - 1), 8, fmt::format("sb_sigil{}", n));
}

// The second mission pack's team display: the player's colours and frags in place of the face.
bool draw_team_display(SbarContext& sb, const zclient::ClientState& c, const HudDrawInputs& in) {
    // view_entity counts from 1 and the scoreboard from 0; the test for less than 1 comes before
    // the subtraction used as an index. Returning false makes the caller draw the face instead.
    if (!(in.teamplay > 3 && in.teamplay < 7) || in.mission_kind != 2 || c.max_clients < 2 ||
        c.view_entity < 1 || c.view_entity - 1 >= c.scoreboard.size())
        return false;
    const zclient::ScoreEntry& s = c.scoreboard[c.view_entity - 1];
    const auto colours = static_cast<uint32_t>(s.colors);
    // One number packs both colours, the top in the high four bits: 0x4D gives top 4 and bottom
    // 13.
    const uint32_t top = (colours >> 4) & 15, bottom = colours & 15;
    sbar_draw_pic(sb, 112, 0, "vs_teambord");
    zui::draw_fill(sb.ctx, sb.x0 + 113, sb.y0 + 3, 22, 9, player_colour(top));
    zui::draw_fill(sb.ctx, sb.x0 + 113, sb.y0 + 12, 22, 9, player_colour(bottom));
    const std::string t = three_cells(s.frags);
    static constexpr float kX[] = {117, 124, 131};
    for (std::size_t l = 0; l < 3; ++l) {
        const auto ch = static_cast<uint8_t>(t[l]);
        if (ch == ' ') continue;
        const bool digit = ch >= '0' && ch <= '9';
        // With top colour 0 the digits switch to glyph codes 18 to 27, so '5' becomes 23; a minus
        // sign keeps its own code.
        cell(sb, kX[l], 3, top == 0 && digit ? static_cast<uint8_t>(18 + ch - '0') : ch);
    }
    return true;
}

// The highest of three neighbouring bits is tested first, so it wins if several are set. Kind 2
// has them at 23 to 25, where kind 1 keeps other items; the other kinds use 13 to 15.
std::optional<std::string_view> armour_picture(uint8_t kind, uint32_t items) {
    const uint32_t base = kind == 2 ? 23 : 13;
    if (items & (1u << (base + 2))) return "sb_armor3";
    if (items & (1u << (base + 1))) return "sb_armor2";
    if (items & (1u << base)) return "sb_armor1";
    return std::nullopt;
}

} // namespace

const std::array<std::array<uint8_t, 3>, 14> kPlayerColours{{{123, 123, 123},
                                                             {83, 59, 27},
                                                             {79, 79, 115},
                                                             {55, 55, 7},
                                                             {71, 0, 0},
                                                             {95, 71, 7},
                                                             {143, 67, 51},
                                                             {127, 83, 63},
                                                             {95, 63, 75},
                                                             {107, 59, 75},
                                                             {123, 99, 83},
                                                             {55, 75, 63},
                                                             {139, 115, 7},
                                                             {47, 47, 143}}};

HudRgba player_colour(uint32_t number) {
    // Callers pass four-bit values up to 15 but the table has 14 rows, so the clamp keeps 14 and
    // 15 inside it.
    const auto& c = kPlayerColours[std::min<uint32_t>(number, 13)];
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1};
}

float server_text_width(std::string_view utf8) {
    return 8.0f * static_cast<float>(zcore::utf8_to_latin1(utf8).size());
}

float server_text_draw(zui::DrawContext& ctx, float x, float y, std::string_view utf8,
                       const HudRgba& colour) {
    const std::string bytes = zcore::utf8_to_latin1(utf8);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        // A space draws nothing but still takes its 8 units, so the returned advance equals
        // server_text_width of the same text.
        if (b != ' ') zui::ztext_cell(ctx, x + 8.0f * static_cast<float>(i), y, b, colour);
    }
    return 8.0f * static_cast<float>(bytes.size());
}

void sbar_draw_pic(SbarContext& sb, float x, float y, std::string_view name) {
    auto pic = sb.pics.get(name);
    // A picture the cache does not supply is skipped, and the rest of the bar is still drawn.
    if (!pic) return;
    // Offsets are summed before scaling because they are all in virtual units: x 24 with x0 0,
    // origin 10 and scale 2 lands on 68.
    const float s = sb.ctx.scale;
    zui::draw_push(sb.ctx, zframe::DrawPicture{(sb.x0 + x + sb.ctx.origin[0]) * s,
                                               (sb.y0 + y + sb.ctx.origin[1]) * s,
                                               static_cast<float>(pic->width) * s,
                                               static_cast<float>(pic->height) * s,
                                               pic->texture,
                                               0,
                                               0,
                                               1,
                                               1,
                                               {1, 1, 1, sb.alpha}});
}

void sbar_draw_digits(SbarContext& sb, float x, int32_t value, bool alternate) {
    const std::string t = last_chars(fmt::format("{}", value), 3);
    const std::string_view prefix = alternate ? "anum_" : "num_";
    // Shorter numbers start further right to stay right-aligned: 42 starts at x + 24 and 7 at x +
    // 48.
    float cx = x + 24.0f * static_cast<float>(3 - t.size());
    for (char ch : t) {
        sbar_draw_pic(sb, cx, 0,
                      std::string(prefix) + (ch == '-' ? std::string("minus") : std::string(1, ch)));
        cx += 24;
    }
}

int32_t sbar_weapon_flash(const zclient::ClientState& c, uint32_t bit) {
    // Shifting a 32-bit value by 32 or more is undefined, so such a bit reads as idle.
    if (bit >= 32) return 0;
    // Counts tenths of a second since the pick-up. 0.73 seconds gives 7, and 7 % 5 + 2 = 4, so the
    // five pictures run through twice in the first second. The blink wins over the in-use state,
    // which is looked at only when there is no blink.
    const int32_t f = saturate((c.time - c.item_times[bit]) * 10);
    // A pick-up time ahead of the clock (a level change, a seek) is no pick-up: no blink.
    if (f >= 0 && f < 10) return (f % 5) + 2;
    return stat(c, 10) == static_cast<int32_t>(1u << bit) ? 1 : 0;
}

std::string sbar_weapon_prefix(int32_t flash) {
    if (flash == 1) return "inv2_";
    if (flash >= 2 && flash <= 6) return fmt::format("inva{}_", flash - 1);
    return "inv_";
}

std::vector<SbarExtraWeapon> sbar_extra_weapons(const zclient::ClientState& c) {
    std::vector<SbarExtraWeapon> out;
    const int32_t active = stat(c, 10);
    bool grenade_flashing = false;
    // The order matters: bit 4 has to come before bit 16, because it sets grenade_flashing, which
    // bit 16 reads.
    for (uint32_t bit : {23u, 7u, 4u, 16u}) {
        if (!(c.items & (1u << bit))) continue;
        const int32_t flash = sbar_weapon_flash(c, bit);
        const std::string prefix = sbar_weapon_prefix(flash);
        const bool is_active = active == static_cast<int32_t>(1u << bit);
        if (bit == 23 || bit == 7) {
            out.push_back({prefix + (bit == 23 ? "laser" : "mjolnir"),
                           static_cast<uint8_t>(bit == 23 ? 0 : 1), is_active});
        } else if (bit == 4) {
            // Bits 4 and 16 share one place. With both owned, gren_prox shows while bit 4 blinks
            // or is in use, otherwise prox_gren shows with the state of bit 16. Bit 4 alone adds
            // nothing here, as the inventory bar already draws its plain icon.
            if ((c.items & (1u << 16)) && flash != 0) {
                out.push_back({prefix + "gren_prox", 2, is_active});
                grenade_flashing = true;
            }
        } else if (c.items & (1u << 4)) {
            if (!grenade_flashing) out.push_back({prefix + "prox_gren", 2, is_active});
        } else {
            out.push_back({prefix + "prox", 2, is_active});
        }
    }
    return out;
}

void sbar_draw_score_texts(SbarContext& sb, const zclient::ClientState& c) {
    zui::DrawContext& ctx = sb.ctx;
    const HudRgba white{1, 1, 1, sb.alpha};
    // The first 38 characters of the name, each drawn as the glyph of its byte.
    std::string name;
    std::size_t chars = 0;
    // Counts characters rather than bytes, so the cut never splits a multi-byte sequence.
    for (std::size_t pos = 0; pos < c.level_name.size() && chars < 38; ++chars) {
        const std::size_t start = pos;
        zcore::utf8_next(c.level_name, pos);
        name.append(c.level_name, start, pos - start);
    }
    // 38 glyphs are 304 units wide and start at 160 - 152 = 8, the same left limit the max
    // enforces. A name 80 units wide starts at 120.
    const float nw = server_text_width(name);
    server_text_draw(ctx, sb.x0 + std::max(160 - nw / 2, 8.0f), sb.y0 + 4, name, white);

    const uint8_t lang = zcore::lang_current();
    const std::string kills =
        zcore::lang_format(zcore::lang_translate(lang, "Kills: {}/{}"),
                           {fmt::format("{}", stat(c, 14)), fmt::format("{}", stat(c, 12))});
    zui::ztext_draw(ctx, sb.x0 + 8, sb.y0 + 12, kills, white);
    const float left = 8 + zui::ztext_width(ctx, kills);
    const std::string secrets =
        zcore::lang_format(zcore::lang_translate(lang, "Secrets: {}/{}"),
                           {fmt::format("{}", stat(c, 13)), fmt::format("{}", stat(c, 11))});
    const float right = 312 - zui::ztext_width(ctx, secrets);
    zui::ztext_draw(ctx, sb.x0 + right, sb.y0 + 12, secrets, white);

    const int32_t s = saturate(c.time);
    // The sign stays on the minutes only: 125 gives 2:05 and -75 gives -1:15.
    const std::string clock = fmt::format("{}:{:02}", s / 60, std::abs(s % 60));
    const std::string labelled = zcore::lang_format(zcore::lang_translate(lang, "Time {}"), {clock});
    const float lw = zui::ztext_width(ctx, labelled);
    // The label is used only if it leaves 4 units on each side. The reference binds to one of the
    // two strings without copying, which is what lets the next line compare addresses to pick the
    // width already measured.
    const std::string& text = right - left >= lw + 8 ? labelled : clock;
    const float w = &text == &labelled ? lw : zui::ztext_width(ctx, clock);
    const float x = std::floor((left + right) / 2 - w / 2);
    // When even the bare clock would come within 4 units of its neighbours, no time is drawn.
    if (x >= left + 4 && x + w <= right - 4) zui::ztext_draw(ctx, sb.x0 + x, sb.y0 + 12, text, white);
}

void sbar_draw_scorebar(zui::DrawContext& ctx, HudPicCache& pics, const zclient::ClientState& c, float x,
                        float y) {
    // The record holds y0 before x0, so y is passed first.
    SbarContext sb{ctx, pics, y, x, 1};
    sbar_draw_pic(sb, 0, 0, "scorebar");
    sbar_draw_score_texts(sb, c);
}

void sbar_draw_statusbar(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e,
                         const HudDrawInputs& in) {
    if (!in.client) return;
    const zclient::ClientState& c = *in.client;
    const uint8_t kind = in.mission_kind;
    const bool inventory = e.kind_option == 1;
    SbarContext sb{ctx, pics, 0, 0, 1};
    if (inventory) draw_inventory_bar(sb, c, kind);
    // The inventory row is already drawn at the top, so everything from here on moves down by its
    // 24 units.
    sb.y0 = inventory ? 24.0f : 0.0f;

    const int32_t health = stat(c, 0);
    if (health < 1 || in.show_scores) {
        sbar_draw_pic(sb, 0, 0, "scorebar");
        sbar_draw_score_texts(sb, c);
        return;
    }
    sbar_draw_pic(sb, 0, 0, "sbar");
    if (kind == 1) {
        if (c.items & kKey1) sbar_draw_pic(sb, 209, 3, "sb_key1");
        if (c.items & kKey2) sbar_draw_pic(sb, 209, 12, "sb_key2");
    }
    // While this bit is set, the armour value and its picture give way to 666 and the disc.
    if (c.items & kInvulnerability) {
        sbar_draw_digits(sb, 24, 666, true);
        sbar_draw_pic(sb, 0, 0, "disc");
    } else {
        const int32_t armour = stat(c, 4);
        sbar_draw_digits(sb, 24, armour, armour <= 25);
        if (auto pic = armour_picture(kind, c.items)) sbar_draw_pic(sb, 0, 0, *pic);
    }
    if (!draw_team_display(sb, c, in))
        sbar_draw_pic(sb, 112, 0, sbar_face_picture(health, c.items, in.face_pain));
    sbar_draw_digits(sb, 136, health, health <= 25);
    if (auto pic = sbar_ammo_picture(kind, c.items)) sbar_draw_pic(sb, 224, 0, *pic);
    const int32_t ammo = stat(c, 3);
    sbar_draw_digits(sb, 248, ammo, ammo <= 10);
}

void sbar_draw_num(zui::DrawContext& ctx, HudPicCache& pics, float x, float y, int32_t value,
                   int32_t digits) {
    // A negative count would become a huge size in the cast below and defeat the cut.
    if (digits < 1) return;
    const std::string t = last_chars(fmt::format("{}", value), static_cast<std::size_t>(digits));
    // x0 stays 0 because x is already in cx; y goes in through y0.
    SbarContext sb{ctx, pics, y, 0, 1};
    float cx = x + 24.0f * static_cast<float>(digits - static_cast<int32_t>(t.size()));
    for (char ch : t) {
        sbar_draw_pic(sb, cx, 0, ch == '-' ? std::string("num_minus") : "num_" + std::string(1, ch));
        cx += 24;
    }
}

} // namespace zorva::hud
