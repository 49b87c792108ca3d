/*
 * Checks what the ammunition list, the weapon grid and the item rows draw for a given client
 * state. Each test fills in the fixture's client and inputs, then passes a layout text to `draw`,
 * which parses it, draws its first element and returns the draw list as text lines. The row
 * helpers read the same draw list afterwards, so they describe the latest `draw` only. Client
 * state is kept between draws, and later steps of a test build on it.
 */
#include "src/hud/draw.h"
#include "src/hud/layout.h"

#include "tests/support/zorva_hud/pic_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorva::hud {
namespace {

using Lines = std::vector<std::string>;
using zsupport::draw_lines;

// `in` points at this object's own `client` and `frame`, so a copied fixture would still draw from
// the original's state.
struct Inventory {
    zui::DrawContext ctx;
    zsupport::LmpPicCache pics = zsupport::LmpPicCache::from_wad(zsupport::LmpPicCache::status_bar_wad());
    zclient::ClientState client;
    HudFrame frame;
    HudDrawInputs in;
    Inventory() {
        ctx.width = 640;
        ctx.height = 360;
        client.stats[0] = 100;
        in.client = &client;
        in.frame = &frame;
    }
    Lines draw(std::string_view layout, float w, float h = 40) {
        ctx.commands.clear();
        // The parser appends the message areas a text lacks, so `front()` is the element the text
        // names first.
        hud_draw_element_body(ctx, pics, hud_layout_parse(layout).front(), w, h, in);
        return draw_lines(ctx, pics);
    }
    // The characters of one row as text, and the colour of its first character.
    std::string row(float y) const {
        // Characters are joined in draw order with no regard for gaps: a label and its
        // right-aligned number read as "shells20". The match on `y` is exact, so callers pass the
        // row's computed position.
        std::string out;
        for (const auto& cmd : ctx.commands)
            if (const auto* c = std::get_if<zframe::DrawCharacter>(&cmd); c && c->y == y)
                out += static_cast<char>(c->code);
        return out;
    }
    HudRgba row_colour(float y) const {
        for (const auto& cmd : ctx.commands)
            if (const auto* c = std::get_if<zframe::DrawCharacter>(&cmd); c && c->y == y) return c->colour;
        return {};
    }
    float first_x(float y) const {
        for (const auto& cmd : ctx.commands)
            if (const auto* c = std::get_if<zframe::DrawCharacter>(&cmd); c && c->y == y) return c->x;
        // -1 marks a row without characters, as 0 is a real position for a left-aligned label.
        return -1;
    }
};

TEST(AmmoList, TheCurrentAmmunitionIsLitAndCountsStopAt999) {
    Inventory f;
    f.client.items = 0x100;
    f.client.stats[6] = 20;
    f.client.stats[9] = 1500;
    f.draw("ammolist@tl,z8,fz", 200);
    // Rows 9 units apart (1.125 x 8).
    EXPECT_EQ(f.row(0), "shells20");
    // The fourth row stands at 3 x 9 = 27; its count of 1500 is cut to 999.
    EXPECT_EQ(f.row(27), "cells999");
    EXPECT_EQ(f.row_colour(0), (HudRgba{0.95f, 0.7f, 0.34f, 1.0f}));
    EXPECT_EQ(f.row_colour(9), (HudRgba{1, 1, 1, 1}));
    // Left column: labels from 0, numbers right-aligned at 7 x 8 + 8 + 24 = 88.
    EXPECT_EQ(f.first_x(0), 0);
    f.draw("ammolist@tr,z8,fz", 200);
    // Right column: the block ends at the right edge; "nails" right-aligned under "rockets".
    EXPECT_EQ(f.first_x(18), 200 - 88);
    // "nails" is two characters shorter than "rockets", so it starts 2 x 8 = 16 units further in.
    EXPECT_EQ(f.first_x(9), 200 - 88 + 16);
    // Under this mission kind another item bit, 0x80, lights the first row.
    f.in.mission_kind = 2;
    f.client.items = 0x80;
    f.draw("ammolist@tl,z8,fz", 200);
    EXPECT_EQ(f.row_colour(0), (HudRgba{0.95f, 0.7f, 0.34f, 1.0f}));
}

TEST(WeaponGrid, RowsOfColumnsWithALoneLastCellCentred) {
    Inventory f;
    f.client.items = 0x1 | 0x2 | 0x4 | 0x8 | 0x10;
    // The weapon in hand gets a fill, drawn before its picture so that it lies behind, the `inv2_`
    // picture and full opacity.
    f.client.stats[10] = 0x4;
    const Lines l = f.draw("weapons@tc,a2", 100);
    // 24 x 16 pictures at 0.75; full rows start at floor((100 - 38) / 2), the lone last cell at
    // floor((100 - 18) / 2).
    EXPECT_EQ(l, (Lines{"pic inv_shotgun 31 0 18 12 a0.65", "pic inv_sshotgun 51 0 18 12 a0.65",
                        "fill 31 14 18 12 0.35 0.22 0.07 a0.7", "pic inv2_nailgun 31 14 18 12 a1",
                        "pic inv_snailgun 51 14 18 12 a0.65", "pic inv_rlaunch 41 28 18 12 a0.65"}));
}

TEST(WeaponGrid, AnAddOnWeaponInHandTakesTheHighlight) {
    Inventory f;
    f.client.items = 0x1 | 0x20 | 0x1000;
    f.client.stats[10] = 0x20;
    // The last number of an entry is its slot and the middle one is what `selected_addon` is
    // compared with: 2 picks the entry in slot 7.
    const std::vector<std::array<uint8_t, 3>> addons{{1, 2, 7}, {1, 4, 3}};
    f.in.addon_weapons = addons;
    f.in.selected_addon = 2;
    const Lines l = f.draw("weapons@tl,a10", 200);
    // Slot order: AX 1, shotgun 2, railgun 3, rocket launcher 7, stickybomb 7.
    EXPECT_EQ(l, (Lines{"char 65 1 2 8 a0.65", "char 88 9 2 8 a0.65", "pic inv_shotgun 20 0 18 12 a0.65",
                        "char 82 41 2 8 a0.65", "char 71 49 2 8 a0.65", "pic inv_srlaunch 60 0 18 12 a0.65",
                        "fill 80 0 18 12 0.35 0.22 0.07 a0.7", "char 83 81 2 8 a1", "char 66 89 2 8 a1"}));
    // 255 matches neither entry, so the highlight returns to the weapon in `stats[10]`. Its
    // picture is at index 6, after five character and picture lines and the fill.
    f.in.selected_addon = 255;
    EXPECT_EQ(f.draw("weapons@tl,a10", 200)[6], "pic inv2_srlaunch 60 0 18 12 a1");
}

TEST(ItemRows, AdvancesAndKindFilters) {
    Inventory f;
    f.client.items = 0x20000 | 0x40000 | 0x400000 | (1u << 28) | (1u << 29);
    EXPECT_EQ(f.draw("keys@tl", 100), (Lines{"pic sb_key1 0 0 16 16 a1", "pic sb_key2 18 0 16 16 a1"}));
    // Sigils follow each other 10 units apart, but the last one takes 16 plus the gap of 2, which
    // puts the first key at 10 + 18 = 28.
    EXPECT_EQ(f.draw("items@tl", 200),
              (Lines{"pic sb_sigil1 0 0 8 16 a1", "pic sb_sigil2 10 0 8 16 a1", "pic sb_key1 28 0 16 16 a1",
                     "pic sb_key2 46 0 16 16 a1", "pic sb_quad 64 0 16 16 a1"}));
    // Right column: the row's total (10 + 16) ends at the edge.
    EXPECT_EQ(f.draw("sigils@tr", 100), (Lines{"pic sb_sigil1 74 0 8 16 a1", "pic sb_sigil2 84 0 8 16 a1"}));
    // The same item bits now give no sigils, and the powerups gain a shield picture.
    f.in.mission_kind = 2;
    EXPECT_EQ(f.draw("sigils@tl", 100), Lines{});
    EXPECT_EQ(f.draw("powerups@tl", 100),
              (Lines{"pic sb_quad 0 0 16 16 a1", "pic vs_shield1 18 0 16 16 a1"}));
    f.client.items = 0;
    EXPECT_EQ(f.draw("items@tl", 100), Lines{});
}

} // namespace
} // namespace zorva::hud
