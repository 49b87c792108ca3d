// The item icons of a save card: the keys and weapons the player held, named after the pictures of the
// game that made the save (the classic game, the mission packs and the large mods each have their own).
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_saves.h"

#include "zcore/ascii.h"
#include "zcore/lang.h"
#include "zframe/render_types.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

// One weapon: the save field that holds its flag, the constant's name, the flag as a shift count,
// and the name that serves as label and, after "inv_", as picture.
struct Extra {
    std::string_view field, constant;
    uint32_t bit;
    std::string_view name;
};
// The extra weapons of the programs that mark their weapons as mod items.
constexpr Extra kModWeapons[] = {
    {"items", "IT_LAVA_NAILGUN", 12, "lavang"},
    {"items", "IT_LAVA_SUPER_NAILGUN", 13, "lavasng"},
    {"items", "IT_MULTI_GRENADE", 14, "multigren"},
    {"items", "IT_MULTI_ROCKET", 15, "multirock"},
    {"items", "IT_PLASMA_GUN", 16, "plasmaves"},
    {"items2", "IT2_PROXIMITY_GUN", 17, "prox"},
    {"items2", "IT2_MJOLNIR", 18, "mjolnir"},
    {"items2", "IT2_LASER_CANNON", 19, "laser"},
    {"items2", "IT2_CHAINLIGHTNING", 7, "chainlg"},
    {"items2", "IT2_GRAPPLE", 20, "grapple"},
    {"items2", "IT2_CROSS", 22, "wand"},
    {"items2", "IT2_WAND", 23, "wand"},
    {"moditems", "IT_ICE", 2, "ranstaff"},
    {"moditems", "IT_MACE", 3, "mace"},
    {"moditems", "IT_VOID_STAFF", 4, "snailgun"},
    {"moditems", "IT_FLAK", 5, "flak"},
    {"moditems", "IT_GUNGNIR", 7, "gungnir"},
    {"moditems", "IT_SANGUINATORS", 8, "sanguin"},
    {"moditems", "IT_SCIMITAR", 9, "sshotgun"},
    {"moditems", "IT_RAPIER", 10, "nailgun"},
    {"moditems", "IT_MIRV", 12, "multigren"},
    {"perms", "IT_AIRGUN", 10, "airfist"},
    {"perms", "IT_FROSTBOW", 12, "frostbow"},
    {"perms", "IT_SIDEWINDER", 15, "crossbow"},
};

// A weapon's position is also its bit in items, so the order must not change. Positions 1 and 6
// are also singled out for the upgraded weapons.
constexpr std::string_view kClassicWeapons[7][2] = {
    {"IT_SHOTGUN", "shotgun"},        {"IT_SUPER_SHOTGUN", "sshotgun"},   {"IT_NAILGUN", "nailgun"},
    {"IT_SUPER_NAILGUN", "snailgun"}, {"IT_GRENADE_LAUNCHER", "rlaunch"}, {"IT_ROCKET_LAUNCHER", "srlaunch"},
    {"IT_LIGHTNING", "lightng"},
};

std::string inv(std::string_view name) {
    return fmt::format("inv_{}", name);
}

} // namespace

// Collects the icons in display order: keys, classic weapons, axe, then the extra weapons. The
// order matters because save_icons_draw shows a limited number and drops those at the end.
std::vector<SaveIcon> save_icon_records(const host::SaveListState& lists, const host::SaveSummary& sum) {
    const host::ItemNameMap& map = lists.items;
    const uint8_t pack = lists.item_flags[0];
    const bool A = lists.item_flags[1] != 0, W = lists.item_flags[2] != 0, Z = lists.item_flags[3] != 0,
               H = lists.item_flags[4] != 0;
    auto test = [&](std::string_view field, std::string_view constant, uint32_t bit) {
        return host::item_bit_test(sum, map, field, constant, bit);
    };
    std::vector<SaveIcon> out;
    auto add = [&](std::string picture, std::string label) {
        out.push_back(SaveIcon{std::move(picture), std::move(label), false, 0});
    };
    // Keys.
    const uint32_t items = host::save_info_get(sum, "items");
    // The two keys are bits 17 and 18 of items.
    for (uint32_t n = 1; n <= 2; ++n) {
        if (!((items >> (16 + n)) & 1)) continue;
        if (!Z) {
            add(fmt::format("sb_key{}", n), fmt::format("Key {}", n));
            continue;
        }
        // worldtype packs three values: bits 8 to 15 choose the picture's letter, bits 0 to 3 the
        // frame of key 1 and bits 4 to 7 that of key 2. For 0x0152 the letter is r, key 1 shows
        // frame 2 and key 2 frame 5.
        const uint32_t w = host::save_info_get(sum, "worldtype");
        const uint32_t kind = (w >> 8) & 255;
        const char letter = kind == 1 ? 'r' : kind == 2 ? 'b' : 'm';
        out.push_back(SaveIcon{fmt::format("sb_{}key{}", letter, n), fmt::format("Key {}", n), true,
                               (w >> (4 * (n - 1))) & 15});
    }
    if (A) {
        for (uint32_t n = 1; n <= 4; ++n) {
            // The bit doubles from key to key, from 8192 for key 1 to 65536 for key 4.
            if (!test("moditems", fmt::format("IT_CKEY{}", n), 8192u << (n - 1))) continue;
            // Skins count from 0 and the pictures from 1, so skin 3 uses uvib_ckey4. A skin above
            // 13 falls back to the first picture.
            const uint32_t skin = host::save_info_get(sum, fmt::format("ckeyskin{}", n));
            // The name stored in the save is preferred as the label; without one the key is
            // numbered.
            const auto name = sum.player_fields.find(fmt::format("ckeyname{}", n));
            add(fmt::format("gfx/uvib_ckey{}.lmp", skin < 14 ? skin + 1 : 1),
                name != sum.player_fields.end() ? name->second : fmt::format("Custom key {}", n));
        }
    }
    if (W && test("items2", "IT2_KEY_SKELETON", 65536)) add("sb_key_skeleton", "Skeleton key");
    // The classic weapons, some upgraded by the mods that know them.
    for (uint32_t i = 0; i < 7; ++i) {
        if (!test("items", kClassicWeapons[i][0], 1u << i)) continue;
        std::string name(kClassicWeapons[i][1]);
        // An upgrade replaces the name of a weapon that is held, so it adds no second icon and
        // does not show without the base weapon.
        if (A && i == 1 && test("moditems", "IT_UPGRADE_SSG", 2)) name = "widowm";
        if (A && i == 6 && test("moditems", "IT_UPGRADE_LG", 64)) name = W ? "plasmauv" : "plasma";
        if (W || !A) {
            add(inv(name), name);
            continue;
        }
        // These picture files use other names for the two launchers: "rlaunch" is read from
        // uvw_grenade and "srlaunch" from uvw_rocket. The label keeps the table's name.
        const std::string file = name == "rlaunch" ? "grenade" : name == "srlaunch" ? "rocket" : name;
        add(fmt::format("gfx/uvw_{}.lmp", file), name);
    }
    // The axe.
    const bool axe = pack == 2 || W ? test("items", "IT_AXE", 2048) : test("items", "IT_AXE", 4096);
    if (axe) {
        if (W) {
            // The first match wins, so one axe icon is added even if several flags are set.
            const std::string_view name = test("perms", "IT_CHAINSAW", 2097152)      ? "chainsaw"
                                          : test("moditems", "IT_UPGRADE_AXE", 2048) ? "shadax"
                                                                                     : "axe";
            add(inv(name), std::string(name));
        } else if (A) {
            add(fmt::format("gfx/uvib_axe{}.lmp", test("moditems", "IT_UPGRADE_AXE", 4096) ? 2 : 1), "Axe");
        } else if (Z) {
            add("inv_wrench", "Wrench");
        } else {
            add("inv_axe", "Axe");
        }
    }
    if (!W) {
        if (pack == 2) {
            constexpr std::pair<uint32_t, std::string_view> kRogue[] = {{4096, "r_lava"},
                                                                        {8192, "r_superlava"},
                                                                        {16384, "r_gren"},
                                                                        {32768, "r_multirock"},
                                                                        {65536, "r_plasma"}};
            // These bits are read from items directly, without the name map, and the picture name
            // doubles as the label.
            for (const auto& [bit, picture] : kRogue)
                if (items & bit) add(std::string(picture), std::string(picture));
        }
        constexpr std::pair<std::string_view, uint32_t> kHipnotic[] = {
            {"IT_MJOLNIR", 7}, {"IT_LASER_CANNON", 23}, {"IT_PROXIMITY_GUN", 16}};
        constexpr std::string_view kHipnoticNames[] = {"mjolnir", "laser", "prox"};
        for (std::size_t k = 0; k < 3; ++k) {
            const auto& [constant, bit] = kHipnotic[k];
            // The weapons are considered for pack 1 or when the map knows the constant. Otherwise
            // the bit may mean something else: bit 16 is 65536, which is r_plasma for pack 2.
            if (!map.contains(constant) && pack != 1) continue;
            if (!test("items", constant, 1u << bit)) continue;
            const std::string_view name = kHipnoticNames[k];
            add(H && name != "prox" ? fmt::format("gfx/weapons/ui_h_weapon_{}_1.lmp", name) : inv(name),
                std::string(name));
        }
    } else {
        for (const Extra& e : kModWeapons)
            if (test(e.field, e.constant, 1u << e.bit)) add(inv(e.name), std::string(e.name));
    }
    // Matched by position with the labels below. The picture name is made from the label in lower
    // case, so "Railstaff" gives inv_railstaff, and changing a label changes the picture too.
    constexpr std::pair<std::string_view, uint32_t> kDwell[] = {
        {"IT_QUAD_SHOTGUN", 2}, {"IT_RAILGUN", 3}, {"IT_RIFLE", 5}};
    constexpr std::string_view kDwellLabels[] = {"Quad shotgun", "Railstaff", "Rifle"};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& [constant, bit] = kDwell[k];
        // There is no fallback here: a constant that the map does not know is skipped.
        if (!map.contains(constant) || !test("items_dwell", constant, 1u << bit)) continue;
        add(inv(zcore::ascii_lower(kDwellLabels[k])), std::string(kDwellLabels[k]));
    }
    return out;
}

// Arranges the icons in at most two rows from x 302 and collects the labels of those without a
// picture.
void save_icons_draw(zui::DrawContext& ctx, const draw::PicSource& pics, const std::vector<SaveIcon>& records,
                     float y, bool selected) {
    struct Shown {
        const SaveIcon* icon;
        std::optional<draw::Pic> pic;
    };
    std::vector<Shown> kept;
    for (const auto& r : records) {
        auto pic = pics.get(r.picture);
        // The classic axe and the wrench are common enough to leave out when the game has no picture.
        if (!pic && (r.picture == "inv_axe" || r.picture == "inv_wrench")) continue;
        // Keeps a pointer to the record, so the records must outlive this list, as they do for the
        // length of the call.
        kept.push_back({&r, pic});
    }
    // Up to ten icons get cells 22 wide, six to a row; from eleven on the cells are 16 wide, eight
    // to a row. Two rows thus hold 12 or 16, and the rest are not drawn.
    const float p = kept.size() < 11 ? 22 : 16;
    const auto q = std::max<std::size_t>(1, static_cast<std::size_t>(142 / p));
    const std::size_t taken = std::min(kept.size(), 2 * q);
    std::string missing;
    for (std::size_t j = 0; j < taken; ++j) {
        const Shown& k = kept[j];
        // Cells fill from left to right. With cells 22 wide, icon 7 is the second of the second
        // row, at x 324 and y + 34.
        const float bx = 302 + static_cast<float>(j % q) * p, by = y + 20 + static_cast<float>(j / q) * 14;
        if (!k.pic) {
            if (!missing.empty()) missing += ", ";
            missing += k.icon->label;
            // The cell stays empty, so the icons after it do not move up.
            continue;
        }
        // Both sizes are divisors below, so an empty picture is skipped.
        if (k.pic->width == 0 || k.pic->height == 0) continue;
        const float frame_w = static_cast<float>(k.pic->width) / (k.icon->strip ? 16.0f : 1.0f);
        // Shrinks to fit the cell less 2 in width and 12 in height, and does not enlarge. A 24 by
        // 24 picture in a cell of 22 gets a factor of 0.5 and is drawn 12 by 12.
        const float fit = std::min({1.0f, (p - 2) / frame_w, 12.0f / static_cast<float>(k.pic->height)});
        // The mask keeps the frame within the 16 of the strip. Frame 5 covers 0.3125 to 0.375 of
        // its width.
        const float s0 = k.icon->strip ? static_cast<float>(k.icon->strip_frame & 15) / 16.0f : 0.0f;
        const float s1 = k.icon->strip ? s0 + 1.0f / 16.0f : 1.0f;
        const float sc = ctx.scale;
        zui::draw_push(ctx,
                       zframe::DrawPicture{(bx + ctx.origin[0]) * sc, (by + ctx.origin[1]) * sc,
                                           frame_w * fit * sc, static_cast<float>(k.pic->height) * fit * sc,
                                           k.pic->texture, s0, 0, s1, 1, zui::Rgba{1, 1, 1, 1}});
    }
    // The selected card has its Delete button where the names of missing pictures would go.
    if (!selected && !missing.empty()) zui::draw_text(ctx, 302, y + 46, zcore::tr(missing), 8.5f, MENU_DIM);
}

} // namespace zorva::menu
