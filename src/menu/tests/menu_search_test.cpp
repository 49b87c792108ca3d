// The settings search: matching and ranking over the real option tables, the search's keys on the
// options root, opening a result, and the result list and location line as draw commands (no font:
// widths are characters x size x 0.6, shapes are fills).
#include "src/menu/menu_draw.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_search.h"

#include "tests/support/zui/font_fakes.h"

#include "zcore/fuzzy_match.h"

#include <gtest/gtest.h>

#include <random>

namespace zorva::menu {
namespace {

// Checks the settings search from query text to drawn list. Matching is tested on plain calls,
// which turn a query into scored rows of the option tables. The key tests share one MenuState per
// test: typed characters go through menu_key_dispatch, which updates the query and its results,
// and drawing then reads that state together with the cvars. Drawing is judged from the recorded
// commands by exact size, position or colour, so a changed layout constant shows up here as a
// missing shape. A page has to be set before keys are sent, because the same key acts differently
// from page to page.
zui::DrawContext context() {
    zui::DrawContext ctx;
    ctx.width = 640;
    ctx.height = 360;
    return ctx;
}

// Shapes are told apart by size alone. The exact float comparison works because the expected sizes
// are small whole numbers.
std::vector<zframe::DrawFill> fills_sized(const zui::DrawContext& ctx, float w, float h) {
    std::vector<zframe::DrawFill> out;
    for (const auto& c : ctx.commands)
        if (auto* f = std::get_if<zframe::DrawFill>(&c); f && f->w == w && f->h == h) out.push_back(*f);
    return out;
}

// The colours of the pictures (glyphs) drawn left of x 304 on the first result row.
std::vector<std::array<float, 4>> first_row_label_colours(const zui::DrawContext& ctx) {
    std::vector<std::array<float, 4>> out;
    for (const auto& c : ctx.commands)
        if (auto* p = std::get_if<zframe::DrawPicture>(&c); p && p->y >= 64 && p->y < 76 && p->x < 304)
            out.push_back(p->colour);
    return out;
}

std::optional<std::size_t> find_label(const std::vector<OptionTreeEntry>& results, std::string_view label) {
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].label == label) return i;
    return std::nullopt;
}

// Looks the row up by its setting, since the query may also bring up other rows. ADD_FAILURE is
// used because the ASSERT macros return void and cannot stand in a function with a result; the
// caller then gets an empty entry.
OptionTreeEntry fov_row() {
    for (const auto& e : settings_search("fov", false))
        if (e.item.setting == "fov") return e;
    ADD_FAILURE() << "no fov row";
    return {};
}

// Sends the text one key at a time, as a player would, so the query and results in s are those of
// the last character. The actions of the separate keys are joined in order.
MenuActions type(MenuState& s, zcore::CvarRegistry& reg, std::string_view text) {
    MenuActions all;
    for (char c : text) {
        auto a = menu_key_dispatch(s, c, reg, false);
        all.insert(all.end(), a.begin(), a.end());
    }
    return all;
}

TEST(SettingsSearch, ColourWithBlanksFindsWhatColorFinds) {
    const auto a = settings_search(" Colour ", false), b = settings_search("color", false);
    ASSERT_FALSE(a.empty());
    // Equal sizes are asserted first so that b[i] stays in range in the loop below.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].label, b[i].label);
    EXPECT_TRUE(settings_search("   ", false).empty());
    EXPECT_TRUE(settings_search("qqqq", false).empty());
}

TEST(SettingsSearch, LabelsOutrankKeywordsWithTheWholeQueryBonus) {
    // "field" stands in the label and has the base 30300, while "fov" is not spelled out there and
    // has 20200. That gap is what puts label matches first.
    const OptionTreeEntry fov = fov_row();
    ASSERT_EQ(fov.label, "Field of View");
    struct Case {
        std::string_view query;
        int32_t base;
    } cases[] = {{"fov", 20200}, {"field", 30300}};
    for (const auto& c : cases) {
        const auto m = search_match(fov, c.query);
        ASSERT_TRUE(m) << c.query;
        // The expected bonus comes from the same matcher, against the label in lower case, so
        // retuning the matcher does not break this test. A whole-query score of zero or less adds
        // nothing.
        const auto whole = zcore::fuzzy_match(c.query, "field of view");
        EXPECT_EQ(m->score, c.base + (whole.matched && whole.score > 0 ? whole.score : 0)) << c.query;
        EXPECT_EQ(m->depth, 1u);
    }
}

TEST(SettingsSearch, ResultsAreOrderedByScoreThenDepth) {
    // A row that a word reaches only through a page title on its path (level 1) comes after every row the
    // word reaches by label or keywords.
    for (std::string_view q : {"bloom", "crosshair colour", "sound", "aim", "light"}) {
        const auto results = settings_search(q, false);
        ASSERT_FALSE(results.empty()) << q;
        // settings_search takes the raw text, but search_match is given the normalised one;
        // without this step "crosshair colour" would be compared in its British spelling.
        const std::string n = search_normalise(q);
        std::optional<SearchScore> prev;
        for (const auto& e : results) {
            const auto m = search_match(e, n);
            ASSERT_TRUE(m) << q << " " << e.label;
            if (prev) {
                // Score falls down the list and depth rises among equal scores. A pair of 30300 at
                // depth 1 followed by 30300 at depth 2 passes, the reverse fails, and full ties
                // may stand in either order.
                EXPECT_TRUE(prev->score > m->score || (prev->score == m->score && prev->depth <= m->depth))
                    << q << " " << e.label;
            }
            prev = m;
        }
    }
    const auto bloom = settings_search("bloom", false);
    const auto intensity = find_label(bloom, "Bloom Intensity");
    const auto quality = find_label(bloom, "Bloom Quality");
    ASSERT_TRUE(intensity && quality);
    // "bloom" is in both labels; a row of the bloom page without it in its label ranks below both.
    bool title_only_seen = false;
    for (const auto& e : bloom) {
        // The result can be read unchecked because the loop above has already asserted a match for
        // each "bloom" row.
        const auto m = search_match(e, "bloom");
        if (m->score < 20000) title_only_seen = true;
        // Once one row has scored below 20000, the rows after it must do so too; a later label or
        // keyword match would mean the two groups are mixed.
        if (title_only_seen) {
            EXPECT_LT(m->score, 20000) << e.label;
        }
    }
}

TEST(SettingsSearch, PunctuationMatchesOnlyThroughTheWholeQuery) {
    OptionTreeEntry doubled, single;
    doubled.kind = single.kind = static_cast<uint8_t>(MenuItemKind::Toggle);
    doubled.label = "Fast--Forward";
    single.label = "Fast-Forward";
    doubled.path = single.path = {0, 255, 255, 255};
    const auto m = search_match(doubled, "--");
    ASSERT_TRUE(m);
    // The score is the whole-query score with no base added, since "--" holds no word that could
    // match by itself. The single dash in the other label cannot supply two.
    EXPECT_EQ(m->score, zcore::fuzzy_match("--", "fast--forward").score);
    EXPECT_FALSE(search_match(single, "--"));
    EXPECT_FALSE(search_match(doubled, "-")); // one character is never enough
}

TEST(SettingsSearch, AcronymsAndTheirBoundedWalk) {
    struct Case {
        std::string_view q, t;
        bool want;
    } cases[] = {
        {"fov", "field of view", true},
        {"ufx", "underwater fx", true},
        {"uwx", "underwater fx", false},
        {"fiw", "field of view", false},
        {"ater", "underwater fx", true},
        {"fv", "field of view", true},
        {"ofv", "field of view", true},
        {"dfx", "underwater fx", false},
        {"", "x", true},
        {"a", "", false},
    };
    // A letter must either follow directly on the one before it or start a later word. "ufx" takes
    // u, then f at the next word, then x after it; "uwx" fails because w does neither. "ater"
    // passes as an unbroken run inside a word, but "dfx" starts inside a word and then jumps, so
    // it fails.
    for (const auto& c : cases) EXPECT_EQ(search_acronym_match(c.q, c.t), c.want) << c.q << " / " << c.t;
    // Forty word starts that almost match: answered at once, never by trying every choice.
    std::string text;
    // Forty letters can be placed on sixty words in about 4 x 10^15 ways, and the missing b shows
    // only after the forty have found a place. A walk that retried each choice would hang here.
    for (int i = 0; i < 60; ++i) text += "a ";
    EXPECT_FALSE(search_acronym_match(std::string(40, 'a') + "b", text));
    EXPECT_TRUE(search_acronym_match(std::string(40, 'a'), text));
}

TEST(SettingsSearch, TypingBackspaceAndTheFortyCharacterLimit) {
    MenuState s;
    zcore::CvarRegistry reg;
    menu_set_page(s, kPageOptionsRoot);
    EXPECT_TRUE(menu_key_dispatch(s, keys::BACKSPACE, reg, false).empty()); // not taken: nothing to delete
    EXPECT_EQ(s.page, kPageOptionsRoot);
    // The forty-first character is dropped and the forty before it stay.
    type(s, reg, std::string(41, 'x'));
    EXPECT_EQ(s.search_query, std::string(40, 'x'));
    menu_key_dispatch(s, keys::BACKSPACE, reg, false);
    EXPECT_EQ(s.search_query.size(), 39u);
    // Escape empties the query first, then leaves the page.
    EXPECT_EQ(menu_key_dispatch(s, keys::ESCAPE, reg, false), MenuActions{MenuAction::sound(kSoundBack)});
    EXPECT_TRUE(s.search_query.empty());
    // With the query now empty, the same key leaves the page, so two presses are needed after
    // typing.
    menu_key_dispatch(s, keys::ESCAPE, reg, false);
    EXPECT_EQ(s.page, kPageMain);
}

TEST(SettingsSearch, ThirtyResultsScrollFourteenAtATime) {
    MenuState s;
    zcore::CvarRegistry reg;
    menu_set_page(s, kPageOptionsRoot);
    s.search_query = "x";
    // The results are filled in by hand to get exactly thirty; a typed query would tie the count
    // to the option tables.
    s.search_results.assign(30, SearchResult{{0, 255, 255, 255}, kSearchPageEntry, false});
    s.search_cursor = 13;
    // The window shows rows 0 to 13, so moving to 14 scrolls by the least that keeps the cursor
    // visible: 14 - 13 = 1.
    menu_key_dispatch(s, keys::DOWNARROW, reg, false);
    EXPECT_EQ(s.search_cursor, 14u);
    EXPECT_EQ(s.search_scroll, 1u);
    s.search_cursor = 20;
    // Page Down stops at the last row, 29, instead of wrapping, and the scroll becomes 29 - 13 =
    // 16. The next Down does wrap to the top and takes the scroll back with it.
    menu_key_dispatch(s, keys::PGDN, reg, false);
    EXPECT_EQ(s.search_cursor, 29u);
    EXPECT_EQ(s.search_scroll, 16u);
    menu_key_dispatch(s, keys::DOWNARROW, reg, false);
    EXPECT_EQ(s.search_cursor, 0u);
    EXPECT_EQ(s.search_scroll, 0u);
    auto ctx = context();
    search_results_draw(s, ctx, reg);
    // The frame is 12 units a shown row plus 8, here 176; it follows the visible rows and not the
    // thirty results.
    EXPECT_EQ(fills_sized(ctx, 368, 12 * 14 + 8).size(), 1u); // the frame of 14 rows
    EXPECT_EQ(fills_sized(ctx, 7, 7).size(), 14u);            // one page arrow per shown row
}

TEST(SettingsSearch, AResultUnderASwitchedOffPageIsDimAndOpensItsLink) {
    MenuState s;
    zcore::CvarRegistry reg;
    zcore::cvar_register(reg, "r_bloom", "0", 0);
    menu_set_page(s, kPageOptionsRoot);
    type(s, reg, "bloom intensity");
    ASSERT_FALSE(s.search_results.empty());
    const OptionTreeEntry first = search_result_entry(s.search_results[0]);
    ASSERT_EQ(first.label, "Bloom Intensity");
    auto ctx = context();
    // The colours are read from glyph pictures, so this test needs an atlas. The check that dim is
    // not empty keeps its loop from passing with nothing drawn.
    ctx.font = zsupport::atlas_with_fakes();
    search_results_draw(s, ctx, reg);
    const auto dim = first_row_label_colours(ctx);
    ASSERT_FALSE(dim.empty());
    for (const auto& c : dim) EXPECT_EQ(c, (std::array<float, 4>{0.62f, 0.59f, 0.54f, 1}));
    // The query is not typed again, so the change of colour has to come from the cvar as it stands
    // when the list is drawn.
    zcore::cvar_set(reg, "r_bloom", "1");
    auto lit = context();
    lit.font = ctx.font;
    search_results_draw(s, lit, reg);
    for (const auto& c : first_row_label_colours(lit))
        EXPECT_EQ(c, (std::array<float, 4>{0.88f, 0.86f, 0.82f, 1}));
    zcore::cvar_set(reg, "r_bloom", "0");
    // With bloom off, Enter goes to page 4 and puts the cursor on the row that links to page 22,
    // the one place from which the page can be reached. No return page is kept, as the link's own
    // page is already open.
    const auto actions = menu_key_dispatch(s, keys::ENTER, reg, false);
    EXPECT_EQ(actions, MenuActions{MenuAction::sound(kSoundEnter)});
    EXPECT_EQ(s.page, 4);
    const auto row = menu_row_item(s, 4, s.option_cursor);
    ASSERT_TRUE(row);
    EXPECT_TRUE(menu_item_links_to_page(*row, 22));
    EXPECT_EQ(s.return_page, kNoReturn);
    // With bloom on the row itself opens, and Back returns to the link row of the Enhancements page.
    zcore::cvar_set(reg, "r_bloom", "1");
    menu_set_page(s, kPageOptionsRoot);
    type(s, reg, "bloom intensity");
    menu_key_dispatch(s, keys::ENTER, reg, false);
    EXPECT_EQ(s.page, 22);
    EXPECT_TRUE(menu_row_item(s, 22, s.option_cursor)->label == "Bloom Intensity");
    EXPECT_EQ(s.return_page, 4);
    menu_key_dispatch(s, keys::ESCAPE, reg, false);
    EXPECT_EQ(s.page, 4);
    EXPECT_TRUE(menu_item_links_to_page(*menu_row_item(s, 4, s.option_cursor), 22));
}

TEST(SettingsSearch, NoResultsTakeEveryKey) {
    MenuState s;
    zcore::CvarRegistry reg;
    menu_set_page(s, kPageOptionsRoot);
    type(s, reg, "qqqq");
    EXPECT_TRUE(s.search_results.empty());
    EXPECT_TRUE(menu_key_dispatch(s, keys::ENTER, reg, false).empty());
    EXPECT_EQ(s.page, kPageOptionsRoot);
    auto ctx = context();
    search_results_draw(s, ctx, reg);
    // An empty list still gets the height of one row, 12 + 8 = 20. The highlight would be the 364
    // x 12 fill.
    EXPECT_EQ(fills_sized(ctx, 368, 20).size(), 1u); // the frame of one row, and no highlight
    EXPECT_TRUE(fills_sized(ctx, 364, 12).empty());
}

TEST(LocationLine, ALongLineIsCutInFront) {
    auto ctx = context();
    // Widths without a font: 5.4 units a character; "…" is one.
    location_line_draw(ctx, 100, 50, {"Options", "Enhancements", "Blood Splatter Settings"}, 230,
                       MENU_ACCENT);
    // The full line needs 37.8 + 13 + 64.8 + 13 + 124.2 = 252.8 units, over the limit of 230. With
    // "…" for "Options" it needs 220.4 and fits. The 13 between titles is a gap of 4, the arrow's
    // 5 and another 4.
    const auto arrows = fills_sized(ctx, 5, 5);
    ASSERT_EQ(arrows.size(), 2u);
    EXPECT_FLOAT_EQ(arrows[0].x, 100 + 5.4f + 4); // after the "…"
    EXPECT_FLOAT_EQ(arrows[1].x, 100 + 5.4f + 13 + 12 * 5.4f + 4);
    auto whole = context();
    location_line_draw(whole, 100, 50, {"Options", "Audio"}, 174, MENU_ACCENT);
    ASSERT_EQ(fills_sized(whole, 5, 5).size(), 1u);
    EXPECT_FLOAT_EQ(fills_sized(whole, 5, 5)[0].x, 100 + 7 * 5.4f + 4);
}

// Random printable queries of up to 40 characters: always answered, ordered by score then depth.
TEST(SettingsSearch, FuzzRandomQueries) {
    // The fixed seed gives the same queries on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    for (int round = 0; round < 150; ++round) {
        std::string q;
        const int n = static_cast<int>(rng() % 41);
        // 32 + 0..94 covers the printable ASCII characters from the blank to the tilde.
        for (int i = 0; i < n; ++i) q.push_back(static_cast<char>(32 + rng() % 95));
        if (round % 3 == 0)
            for (char& c : q) c = "aeiorst -"[rng() % 9];
        // Every third query is made of common letters, blanks and dashes, which gives the order
        // check more rows to work on than random characters would.
        const auto results = settings_search(q, round % 2 == 0);
        const std::string norm = search_normalise(q);
        std::optional<SearchScore> prev;
        for (const auto& e : results) {
            const auto m = search_match(e, norm);
            ASSERT_TRUE(m) << q;
            if (prev) {
                ASSERT_TRUE(prev->score > m->score || (prev->score == m->score && prev->depth <= m->depth));
            }
            prev = m;
        }
    }
}

} // namespace
} // namespace zorva::menu
