// The custom-game summary and notes, and the Crosshair page's preview.
#include "src/hud/crosshair.h"

#include "src/menu/menu_crosshair_preview.h"
#include "src/menu/menu_custom_game.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"

#include "tests/support/zui/font_fakes.h"

#include <gtest/gtest.h>

namespace zorva::menu {
namespace {

// Fills a fresh registry from the two tables: each modifier at its neutral value, each add-on
// switch at "0", and custom_active at "0". A case then sets only the cvars it is about, and what
// the tested functions report can come from nothing else.
zcore::CvarRegistry standard_game() {
    zcore::CvarRegistry reg;
    for (const auto& [name, value] : kModifierNeutral) zcore::cvar_register(reg, name, value, 0);
    for (auto name : kAddonSwitches) zcore::cvar_register(reg, name, "0", 0);
    zcore::cvar_register(reg, "custom_active", "0", 0);
    return reg;
}

// The summary has two independent halves. Modifiers are counted, never named, and only when they
// differ from neutral. Add-ons are listed by name for one or two, while three turn into a bare
// count, so the last two cases sit on either side of that switch.
TEST(CustomGame, SummaryOfRulesAndAddons) {
    struct Case {
        std::vector<std::pair<std::string_view, std::string_view>> set;
        std::string want;
    } cases[] = {
        {{}, "Standard rules; no add-ons"},
        {{{"modifier_ammo", "2"}, {"modifier_regen", "1"}, {"addon_portalgun", "1"}},
         "Modifiers changed: 2; add-ons: Portal Gun"},
        {{{"addon_portalgun", "1"}, {"addon_hookshot", "1"}},
         "Standard rules; add-ons: Portal Gun, Hookshot"},
        {{{"addon_portalgun", "1"}, {"addon_hookshot", "1"}, {"addon_railgun", "1"}},
         "Standard rules; add-ons: 3"},
    };
    // The registry is rebuilt for each case, since a value set by one case would otherwise still
    // count as changed in the next.
    for (const auto& c : cases) {
        auto reg = standard_game();
        for (const auto& [n, v] : c.set) zcore::cvar_set(reg, n, v);
        EXPECT_EQ(custom_game_summary(reg), c.want);
    }
    // The comparison with neutral goes by number where the text is one: " 1 " and "1.0" both leave
    // modifier_ammo unchanged. Text that is no number ("yes", "off", an empty string) counts as a
    // customization instead of being read as 0.
    struct Exists {
        std::string_view name, text;
        bool want;
    } exists[] = {
        {"addon_goggles", "1", true},        {"addon_goggles", "0", false},   {"addon_goggles", "yes", true},
        {"modifier_regen", "off", true},     {"modifier_ammo", " 1 ", false}, {"modifier_ammo", "1.0", false},
        {"modifier_damagetaken", "2", true}, {"modifier_nosaves", "", true},
    };
    for (const auto& c : exists) {
        auto reg = standard_game();
        zcore::cvar_set(reg, c.name, c.text);
        EXPECT_EQ(customizations_exist(reg), c.want) << c.name << " " << c.text;
    }
    EXPECT_FALSE(customizations_exist(standard_game()));
}

// Tells a panel's own pictures from glyph pictures by their colour, as both reach the command list
// as DrawPicture.
bool panel_colour(const std::array<float, 4>& c) {
    return c == MENU_PANEL || c == MENU_FRAME;
}

// The y of each line drawn: the top of its first glyph picture, by colour (the backing panel's corners
// left out).
std::vector<std::pair<float, std::array<float, 4>>> line_starts(const zui::DrawContext& ctx) {
    // A new entry starts only when the colour differs from the previous entry's. Neighbouring
    // lines of one colour therefore merge into one entry, holding the y of the first.
    std::vector<std::pair<float, std::array<float, 4>>> out;
    for (const auto& c : ctx.commands)
        if (auto* p = std::get_if<zframe::DrawPicture>(&c))
            if (!panel_colour(p->colour) && (out.empty() || out.back().second != p->colour))
                out.push_back({p->y, p->colour});
    return out;
}

TEST(CustomGame, NotesUnderTheRows) {
    const auto font = zsupport::atlas_with_fakes();
    auto reg = standard_game();
    struct Case {
        MenuPage page;
        bool in_game, customize;
        // Holds one colour for each run of lines, not for each line: the in-game case of page 30
        // draws two accent lines and expects a single entry. An empty list means that the page has
        // no notes.
        std::vector<std::array<float, 4>> colours;
    } cases[] = {
        {29, false, true, {{0.88f, 0.86f, 0.82f, 1}, {0.62f, 0.59f, 0.54f, 1}}},
        {30, true, false, {{0.95f, 0.70f, 0.34f, 1}}}, // both lines in the accent colour
        {30, true, true, {{0.62f, 0.59f, 0.54f, 1}}},
        {12, false, false, {}},
    };
    for (const auto& c : cases) {
        MenuState s;
        s.in_game = c.in_game;
        s.customize_flag = c.customize;
        zui::DrawContext ctx;
        // Without a font, text is only measured and draws nothing, so there would be no glyph
        // pictures to look at.
        ctx.font = font;
        custom_game_notes_draw(s, ctx, reg, c.page, 12);
        const auto lines = line_starts(ctx);
        // An assertion that ends the test, because the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(lines.size(), c.colours.size()) << int{c.page};
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].second, c.colours[i]) << int{c.page};
        if (c.page == 29) {
            // What is compared is the top of a glyph picture, so the 11-unit step between the two
            // lines is checked with about one unit of slack.
            EXPECT_LT(std::abs(lines[1].first - lines[0].first - 11), 1.01f);
        }
        for (const auto& l : lines) EXPECT_GE(l.first, 246) << int{c.page}; // 12 rows: lines from y 246
    }
}

// The notes are drawn below the list, where the game shows through the menu's dimming: each lies on a
// panel of the help box's fill, drawn before it.
TEST(CustomGame, NotesLieOnAPanel) {
    const auto font = zsupport::atlas_with_fakes();
    auto reg = standard_game();
    for (MenuPage page : {MenuPage{28}, MenuPage{29}, MenuPage{30}}) {
        MenuState s;
        zui::DrawContext ctx;
        ctx.font = font;
        custom_game_notes_draw(s, ctx, reg, page, 12);
        // The bounds start inside out, so the first panel fill sets all four. If there is none, x0
        // stays above x1 and the assertion after the loop reports the missing panel.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        std::size_t first_glyph = ctx.commands.size(), last_fill = 0;
        for (std::size_t i = 0; i < ctx.commands.size(); ++i) {
            if (const auto* f = std::get_if<zframe::DrawFill>(&ctx.commands[i]);
                f && f->colour == MENU_PANEL) {
                // Grows the box to the union of the panel's fills, as a panel may be made of more
                // than one. last_fill ends up as the index of the latest of them.
                x0 = std::min(x0, f->x), y0 = std::min(y0, f->y);
                x1 = std::max(x1, f->x + f->w), y1 = std::max(y1, f->y + f->h);
                last_fill = i;
            }
        }
        ASSERT_LT(x0, x1) << int{page} << ": no panel";
        for (std::size_t i = 0; i < ctx.commands.size(); ++i) {
            const auto* p = std::get_if<zframe::DrawPicture>(&ctx.commands[i]);
            if (!p || panel_colour(p->colour)) continue;
            first_glyph = std::min(first_glyph, i);
            EXPECT_TRUE(p->x >= x0 && p->x + p->w <= x1 && p->y >= y0 && p->y + p->h <= y1) << int{page};
        }
        // Commands are painted in list order, so a panel fill that came after a glyph would cover
        // the text.
        EXPECT_LT(last_fill, first_glyph) << int{page};
    }
}

// Colours are limited to 0 to 6: a kill colour of "9" becomes 6 and "-2" becomes 0. "nan" falls
// back to 0, while "1e999", too large for a double, ends at the upper limit. State 1 takes the
// target colour only when crosshair_ontarget is on; with "0" it keeps crosshair_color.
TEST(CrosshairPreview, ColourStates) {
    struct Case {
        std::vector<std::pair<std::string_view, std::string_view>> cvars;
        uint32_t state, want;
    } cases[] = {
        {{{"crosshair_color", "2"}, {"crosshair_ontarget", "0"}, {"crosshair_targetcolor", "5"}}, 1, 2},
        {{{"crosshair_color", "2"}, {"crosshair_ontarget", "1"}, {"crosshair_targetcolor", "5"}}, 1, 5},
        {{{"crosshair_onkill", "1"}, {"crosshair_killcolor", "9"}}, 2, 6},
        {{{"crosshair_onkill", "1"}, {"crosshair_killcolor", "-2"}}, 2, 0},
        {{{"crosshair_color", "nan"}}, 0, 0},
        {{{"crosshair_color", "1e999"}}, 0, 6},
        {{}, 0, 0},
    };
    for (const auto& c : cases) {
        // Only the case's own cvars are registered, so the last case also shows that missing cvars
        // give colour 0.
        zcore::CvarRegistry reg;
        for (const auto& [n, v] : c.cvars) zcore::cvar_register(reg, n, v, 0);
        EXPECT_EQ(crosshair_preview_colour(reg, c.state), c.want);
    }
}

TEST(CrosshairPreview, TheHudsOwnDrawingMovedIntoEachCell) {
    zcore::CvarRegistry reg;
    zcore::cvar_register(reg, "crosshair", "1", 0);
    zcore::cvar_register(reg, "hud_hitmarkers", "0", 0);
    zui::DrawContext ctx;
    // At scale 3 the 1920 x 1080 window is 640 x 360 units, and the 192 x 180 pixel cell below is
    // 64 x 60 units.
    ctx.scale = 3;
    ctx.width = 1920;
    ctx.height = 1080;
    crosshair_preview_draw(ctx, reg);
    // The reference: the routines on a 192 x 180 pixel cell, moved by the cell's place.
    zui::DrawContext cell;
    cell.scale = 3;
    cell.width = 192;
    cell.height = 180;
    hud::hud_draw_crosshair(cell, 60, reg, false, false, zui::Rgba{1, 1, 1, 1});
    ASSERT_FALSE(cell.commands.empty());
    // The move is in pixels, hence the factor 3: unit position (508, 106) becomes (1524, 318).
    zui::draw_commands_translate(cell.commands, 0, 508 * 3, (98 + 8) * 3);
    // Counts the preview's fills that match a reference fill in x, y and width. Height and colour
    // are not compared, and one match is enough to show that the cell holds the HUD's own shape at
    // the right place.
    std::size_t found = 0;
    for (const auto& want : cell.commands) {
        const auto* w = std::get_if<zframe::DrawFill>(&want);
        if (!w) continue;
        for (const auto& c : ctx.commands)
            if (auto* f = std::get_if<zframe::DrawFill>(&c);
                f && f->x == w->x && f->y == w->y && f->w == w->w)
                ++found;
    }
    EXPECT_GE(found, 1u);
    // Hit markers off: the markers are previewed all the same, below the crosshairs.
    zui::DrawContext marker;
    marker.scale = 3;
    marker.width = 192;
    marker.height = 180;
    // Uses the same registry, with hud_hitmarkers at "0", so this routine must draw its marker
    // without regard to that switch.
    hud::hud_draw_hitmarker(marker, 60, reg, 1, zui::Rgba{1, 1, 1, 1});
    EXPECT_FALSE(marker.commands.empty());
}

} // namespace
} // namespace zorva::menu
