/*
 * Draws the ammunition counts, the weapon grid and the item rows from the client's item bits and
 * stats. Each draw function returns at once without a client, and the mission kind decides what
 * some of the bits mean. The weapon grid and the item row first collect entries, then measure them
 * and place them by the column of the element's anchor. Pictures come from the shared cache, and
 * their origin and scale are applied here before they are pushed.
 */
#include "src/hud/inventory.h"

#include "src/hud/sbar.h"

#include "zui/ztext.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zorva::hud {

namespace {

// An index past the end of the stats reads as 0, so callers need no check of their own.
int32_t stat(const zclient::ClientState& c, std::size_t i) {
    return i < c.stats.size() ? c.stats[i] : 0;
}

// The anchor modulo 3 is the column: 0 left, 1 centre, 2 right. Content 38 wide in a width of 101
// starts at 31 when centred, floored to a whole unit. Content wider than the element gives a
// negative start in the other two columns.
float column_start(uint8_t anchor, float w, float used) {
    const uint8_t column = anchor % 3;
    return column == 0 ? 0 : column == 1 ? std::floor((w - used) / 2) : w - used;
}

// One cell of the weapon grid. The text is drawn when there is no picture or the cache has no
// usable one, and the slot is the sort key.
struct GridEntry {
    std::optional<std::string> picture;
    std::string text;
    bool highlight = false;
    uint8_t slot = 0;
};

// The bit serves twice: it is tested in the item bits for ownership and compared with stat 10 for
// the weapon in hand. The name is completed with inv_ or inv2_ to make the picture's name.
struct BaseWeapon {
    uint32_t bit;
    std::string_view name;
    uint8_t slot;
};
constexpr BaseWeapon kBaseWeapons[] = {{0x1, "shotgun", 2},  {0x2, "sshotgun", 3}, {0x4, "nailgun", 4},
                                       {0x8, "snailgun", 5}, {0x10, "rlaunch", 6}, {0x20, "srlaunch", 7},
                                       {0x40, "lightng", 8}};

// The second mission pack's powered weapons, by the base weapon whose place they take.
std::optional<std::pair<int32_t, std::string_view>> powered_of(uint32_t base_bit) {
    // The first value is what stat 10 holds while the powered weapon is in hand, the second its
    // picture. The two shotguns have no such form.
    switch (base_bit) {
    case 0x4:
        return std::pair<int32_t, std::string_view>{0x1000, "vs_lava"};
    case 0x8:
        return std::pair<int32_t, std::string_view>{0x2000, "vs_superlava"};
    case 0x10:
        return std::pair<int32_t, std::string_view>{0x4000, "vs_gren"};
    case 0x20:
        return std::pair<int32_t, std::string_view>{0x8000, "vs_multirock"};
    case 0x40:
        return std::pair<int32_t, std::string_view>{0x10000, "vs_plasma"};
    default:
        return std::nullopt;
    }
}

// Indexed by the second byte of an add-on weapon's record, so the order is fixed by those numbers.
constexpr std::string_view kAddonCodes[] = {"PG", "BM", "SB", "HK", "RG", "GS", "PW", "MM"};

} // namespace

void hud_draw_ammolist(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, float w,
                       const HudDrawInputs& in) {
    if (!in.client) return;
    const zclient::ClientState& c = *in.client;
    static constexpr std::string_view kLabels[] = {"shells", "nails", "rockets", "cells"};
    static constexpr uint32_t kBits[] = {0x100, 0x200, 0x400, 0x800};
    // Mission kind 2 has each ammunition bit one place lower, so 0x100 means nails there and
    // shells otherwise.
    static constexpr uint32_t kRogueBits[] = {0x80, 0x100, 0x200, 0x400};
    const float z = e.text_size;
    float label_w = 0;
    for (std::string_view l : kLabels) label_w = std::max(label_w, hud_text_width(ctx, e.font, z, l));
    // Room for the widest count, three digits, is reserved so the columns stay put as the numbers
    // change.
    const float w3 = hud_text_width(ctx, e.font, z, "888");
    const float r = std::round(1.125f * z);
    const bool right = e.anchor % 3 == 2;
    // Label column, a gap of one text size and count column together end at the right edge for a
    // right anchor.
    const float base = right ? w - label_w - z - w3 : 0;
    const HudRgba normal = hud_element_colour(e.text_color, {1, 1, 1, 1});
    for (std::size_t i = 0; i < 4; ++i) {
        const uint32_t bit = in.mission_kind == 2 ? kRogueBits[i] : kBits[i];
        const HudRgba colour = (c.items & bit) ? HudRgba{0.95f, 0.7f, 0.34f, 1} : normal;
        const float y = static_cast<float>(i) * r;
        const float lx = right ? base + label_w - hud_text_width(ctx, e.font, z, kLabels[i]) : base;
        hud_draw_text(ctx, pics, e.font, z, lx, y, kLabels[i], colour, false);
        // Stats 6 to 9 are the four counts in label order. The clamp keeps them within the three
        // digits reserved above.
        const std::string n = fmt::format("{}", std::clamp(stat(c, 6 + i), 0, 999));
        hud_draw_text(ctx, pics, e.font, z, base + label_w + z + w3 - hud_text_width(ctx, e.font, z, n), y, n,
                      colour, false);
    }
}

void hud_draw_weapons(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, float w,
                      const HudDrawInputs& in) {
    if (!in.client) return;
    const zclient::ClientState& c = *in.client;
    // Cells per row. The lower bound also keeps the division and remainder by m valid when the
    // option is 0.
    const std::size_t m = std::clamp<std::size_t>(e.kind_option, 1, 10);
    // 255 means that no add-on weapon is selected. With any other value the weapons from the item
    // bits and stats stay unlit, so the highlight goes to the add-on weapon.
    const bool none_selected = in.selected_addon == 255;
    const int32_t active = stat(c, 10);
    const uint8_t kind = in.mission_kind;
    std::vector<GridEntry> entries;
    const std::vector<SbarExtraWeapon> extra =
        kind == 1 ? sbar_extra_weapons(c) : std::vector<SbarExtraWeapon>{};
    for (const BaseWeapon& b : kBaseWeapons) {
        if (kind == 1 && b.bit == 0x10) {
            // The proximity gun's icons take the grenade launcher's place, owned or not.
            auto it = std::find_if(extra.begin(), extra.end(),
                                   [](const SbarExtraWeapon& x) { return x.slot == 2; });
            if (it != extra.end()) {
                entries.push_back({it->picture, "??", none_selected && it->active, 6});
                continue;
            }
        }
        if (!(c.items & b.bit)) continue;
        // A powered weapon takes its base weapon's cell only while it is in hand; otherwise the
        // base picture is shown. The base weapon's bit must be set in either case.
        if (kind == 2)
            if (auto p = powered_of(b.bit); p && active == p->first) {
                entries.push_back({std::string(p->second), "??", none_selected, b.slot});
                continue;
            }
        const bool lit = none_selected && active == static_cast<int32_t>(b.bit);
        entries.push_back({std::string(lit ? "inv2_" : "inv_") + std::string(b.name), "??", lit, b.slot});
    }
    // Slot 2 was placed in the loop above, so it is left out here. The others get slot 9, after
    // the lightning gun's 8.
    for (const SbarExtraWeapon& x : extra)
        if (x.slot != 2) entries.push_back({x.picture, "??", none_selected && x.active, 9});
    // Mission kind 2 is excluded because 0x1000 in stat 10 means the powered nailgun there, as in
    // powered_of.
    if (kind != 2 && (c.items & 0x1000))
        entries.push_back({std::nullopt, "AX", none_selected && active == 0x1000, 1});
    // Bit 0 of the first byte must be set for the weapon to be listed. The second byte is its
    // number, compared with the selected one, and the third its slot.
    for (const auto& a : in.addon_weapons) {
        if (!(a[0] & 1)) continue;
        const std::string_view code = a[1] < 8 ? kAddonCodes[a[1]] : std::string_view("??");
        entries.push_back({std::nullopt, std::string(code), in.selected_addon == a[1], a[2]});
    }
    // A stable sort keeps the order of insertion within a slot, so an add-on weapon follows the
    // base weapon whose slot it shares.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const GridEntry& a, const GridEntry& b) { return a.slot < b.slot; });

    const std::size_t n = entries.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t row = i / m, col = i % m;
        const std::size_t in_row = std::min(m, n - row * m);
        // Cells are 18 wide with a gap of 2, and the last cell has no gap after it. Six weapons at
        // four per row give rows 78 and 38 wide, each aligned on its own.
        const float row_w = 20.0f * static_cast<float>(in_row) - 2;
        const float x = column_start(e.anchor, w, row_w) + 20.0f * static_cast<float>(col);
        const float y = 14.0f * static_cast<float>(row);
        const GridEntry& g = entries[i];
        if (g.highlight) zui::draw_fill(ctx, x, y, 18, 12, {0.35f, 0.22f, 0.07f, 0.7f});
        const HudRgba colour = g.highlight ? HudRgba{1.0f, 0.7f, 0.3f, 1.0f} : HudRgba{1, 1, 1, 0.65f};
        std::optional<zui::Pic> pic = g.picture ? pics.get(*g.picture) : std::nullopt;
        if (pic && pic->width > 0 && pic->height > 0) {
            const float pw = static_cast<float>(pic->width), ph = static_cast<float>(pic->height);
            // Fits the picture into the 18 by 12 cell without distortion, and never above three
            // quarters of its size. A 48 by 16 picture gets 0.375 and becomes 18 by 6, drawn 3
            // down to centre it.
            const float q = std::min({18 / pw, 12 / ph, 0.75f});
            const float s = ctx.scale;
            zui::draw_push(ctx, zframe::DrawPicture{(x + ctx.origin[0]) * s,
                                                    (y + (12 - q * ph) / 2 + ctx.origin[1]) * s, q * pw * s,
                                                    q * ph * s, pic->texture, 0, 0, 1, 1, colour});
        } else {
            zui::ztext_draw(ctx, x + 1, y + 2, g.text, colour);
        }
    }
}

void hud_draw_item_row(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, float w,
                       const HudDrawInputs& in) {
    if (!in.client) return;
    const uint32_t items = in.client->items;
    struct Entry {
        std::string_view picture;
        float advance;
    };
    std::vector<Entry> all;
    const uint8_t kind = in.mission_kind;
    if (kind != 2) {
        static constexpr std::string_view kSigils[] = {"sb_sigil1", "sb_sigil2", "sb_sigil3", "sb_sigil4"};
        // The sigils are the top four bits, 28 to 31. Mission kind 2 skips them because it reads
        // bits 29 and 30 as its own powerups below.
        for (uint32_t n = 0; n < 4; ++n)
            if (items & (1u << (28 + n))) all.push_back({kSigils[n], 10});
        // Sigils stand 10 apart, but the last one takes 18 so that the next picture does not crowd
        // it.
        if (!all.empty()) all.back().advance = 18;
    }
    struct Item {
        uint32_t bit;
        std::string_view picture;
    };
    static constexpr Item kItems[] = {{0x20000, "sb_key1"},    {0x40000, "sb_key2"},  {0x80000, "sb_invis"},
                                      {0x100000, "sb_invuln"}, {0x200000, "sb_suit"}, {0x400000, "sb_quad"}};
    for (const Item& it : kItems)
        if (items & it.bit) all.push_back({it.picture, 18});
    if (kind == 1) {
        if (items & 0x1000000) all.push_back({"sb_wsuit", 18});
        if (items & 0x2000000) all.push_back({"sb_eshld", 18});
    } else if (kind == 2) {
        if (items & (1u << 29)) all.push_back({"vs_shield1", 18});
        if (items & (1u << 30)) all.push_back({"vs_agrav1", 18});
    }
    if (all.empty()) return;
    // The last entry counts 16 without a gap, so a key and a powerup measure 18 + 16 = 34 and a
    // right anchor lines up exactly.
    all.back().advance = 16;
    std::vector<Entry> kept;
    for (const Entry& en : all) {
        // The group is read from the picture's name, so a new picture with either prefix would
        // join that group; anything else counts as a powerup.
        const bool key = en.picture.starts_with("sb_key"), sigil = en.picture.starts_with("sb_sigil");
        const bool keep = e.kind == HUD_ITEMS || (e.kind == HUD_KEYS && key) ||
                          (e.kind == HUD_SIGILS && sigil) || (e.kind == HUD_POWERUPS && !key && !sigil);
        if (keep) kept.push_back(en);
    }
    if (kept.empty()) return;
    // If the filter dropped entries, the last one kept may still carry its gap. If it dropped
    // none, the width was already trimmed above.
    if (kept.size() != all.size()) kept.back().advance = 16;
    float total = 0;
    for (const Entry& en : kept) total += en.advance;
    float x = column_start(e.anchor, w, total);
    for (const Entry& en : kept) {
        // A picture the cache lacks still takes up its advance, so the others keep their places.
        if (auto pic = pics.get(en.picture)) {
            const float s = ctx.scale;
            zui::draw_push(ctx, zframe::DrawPicture{(x + ctx.origin[0]) * s,
                                                    ctx.origin[1] * s,
                                                    static_cast<float>(pic->width) * s,
                                                    static_cast<float>(pic->height) * s,
                                                    pic->texture,
                                                    0,
                                                    0,
                                                    1,
                                                    1,
                                                    {1, 1, 1, 1}});
        }
        x += en.advance;
    }
}

} // namespace zorva::hud
