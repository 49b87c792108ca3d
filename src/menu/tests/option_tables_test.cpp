// The option tables as data: invariants over every page, the submenu tree, the Controls variants and the
// tree walk of the settings search.
#include "src/menu/menu_items.h"
#include "src/menu/menu_rules.h"
#include "src/menu/option_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace zorva::menu {
namespace {

using K = MenuItemKind;

TEST(OptionTables, EveryPageHasATitleAndSaneRows) {
    // Both table variants of each page are checked, since the add-on flag can change which rows a
    // page has.
    for (MenuPage p = 0; p <= kPageOptionLast; ++p) {
        EXPECT_FALSE(menu_page_title(p).empty()) << int(p);
        for (bool addon : {false, true}) {
            // The set is new for each page and variant, so labels may repeat across pages but not
            // within one. Lookups by label take the first match, and a second row with the same
            // label could not be reached.
            std::set<std::string_view> labels;
            for (const MenuItem& item : menu_page_items(p, addon)) {
                const auto label = menu_item_label(item);
                // This has to be ASSERT: the lines below dereference the label, and an EXPECT
                // would carry on with an empty optional.
                ASSERT_TRUE(label) << int(p);
                EXPECT_TRUE(labels.insert(*label).second) << "page " << int(p) << " repeats " << *label;
                EXPECT_NE(item.kind, K::ShaderParam) << "made at run time only";
                if (item.kind == K::Slider) {
                    EXPECT_LT(item.minimum, item.maximum) << *label;
                    EXPECT_GT(item.step, 0) << *label;
                    // On a slider the flag reverses the direction of a step, so the gamma row must
                    // carry it and no other slider may.
                    EXPECT_EQ(item.flag, item.setting == "gamma") << "only Brightness is inverted";
                }
                if (item.kind == K::Choice) {
                    EXPECT_FALSE(item.choices.empty()) << *label;
                }
                if (item.kind == K::Slider || item.kind == K::Toggle || item.kind == K::Choice ||
                    item.kind == K::TextField) {
                    EXPECT_FALSE(item.setting.empty()) << *label;
                }
                // A submenu row keeps its target page in number, which has to lie within the
                // option pages.
                if (item.kind == K::Submenu) {
                    EXPECT_LE(item.number, kPageOptionLast) << *label;
                }
            }
        }
    }
    EXPECT_EQ(menu_page_title(0), "Gameplay");
    EXPECT_EQ(menu_page_title(39), "Male-to-Male Cable");
    EXPECT_EQ(menu_page_title(52), "Player Setup");
}

TEST(OptionTables, TheSubmenuTreeIsTheDocumentedOne) {
    // Maps a page to pairs of row index and target page. A page gets an entry only when it has a
    // submenu row, so pages without one must be absent from the expected map too.
    std::map<int, std::vector<std::pair<int, int>>> tree;
    for (MenuPage p = 0; p <= kPageOptionLast; ++p) {
        const auto items = menu_page_items(p, false);
        for (std::size_t r = 0; r < items.size(); ++r)
            if (items[r].kind == K::Submenu) tree[p].push_back({int(r), int(items[r].number)});
    }
    // Pages 31 and 32 lead to the same eight pages, from the same rows.
    const std::vector<std::pair<int, int>> addons = {{1, 33},  {3, 34},  {6, 38},  {8, 35},
                                                     {10, 41}, {13, 43}, {15, 42}, {17, 44}};
    const std::map<int, std::vector<std::pair<int, int>>> want = {
        {0, {{10, 17}, {12, 18}, {15, 16}}},
        {2, {{0, 12}, {1, 13}, {2, 15}}},
        {4, {{6, 22}, {8, 23}, {9, 27}, {11, 26}, {13, 21}, {17, 24}}},
        {5, {{2, 6}, {14, 7}, {15, 8}}},
        {9, {{8, 19}}},
        {10, {{2, 11}}},
        {11, {{13, 20}}},
        {13, {{6, 14}}},
        {26, {{9, 25}}},
        {28, {{0, 30}, {1, 31}}},
        {29, {{0, 30}, {1, 32}}},
        {31, addons},
        {32, addons},
        {44, {{4, 45}}},
        {46, {{6, 47}}},
    };
    // The whole maps are compared, so moving a submenu row also fails: on page 0, for example, row
    // 10 must open page 17. Inserting a row above a submenu means updating its index here.
    EXPECT_EQ(tree, want);
}

TEST(OptionTables, RowCountsFollowTheControlsVariantsAutoAimAndShaderParameters) {
    MenuState s;
    EXPECT_EQ(menu_page_items(1, false).size(), 24u);
    EXPECT_EQ(menu_page_items(1, true).size(), 28u);
    EXPECT_TRUE(menu_page_items(17, false).empty());
    EXPECT_EQ(menu_page_items(1, true).back().kind, K::ResetBindings);
    // The row count of page 1 is built from state: the flag picks the 28-row add-on table, and
    // auto-aim mode 2 then inserts one row at index 1, which makes 29 and pushes Weapon Wheel down
    // to index 2.
    s.addon_binding_table = true;
    EXPECT_EQ(option_page_rows(s, 1), 28u);
    s.autoaim_row_mode = 2;
    EXPECT_EQ(option_page_rows(s, 1), 29u);
    auto lockon = menu_row_item(s, 1, 1);
    ASSERT_TRUE(lockon);
    EXPECT_EQ(lockon->command, "+lockon");
    EXPECT_EQ(lockon->label, "Auto-aim Toggle");
    EXPECT_EQ(menu_row_item(s, 1, 2)->label, "Weapon Wheel");
    s.autoaim_row_mode = 0;
    EXPECT_EQ(menu_row_item(s, 1, 1)->label, "Weapon Wheel");
    // Page 27 has four rows of its own and gains one per shader parameter, so three parameters
    // give seven. Row 6 is then parameter 6 - 4 = 2, and it has no label in the table, since its
    // name comes from the loaded parameters.
    s.shader_params.resize(3);
    EXPECT_EQ(option_page_rows(s, 27), 7u);
    const auto param = menu_row_item(s, 27, 6);
    ASSERT_TRUE(param);
    EXPECT_EQ(param->kind, K::ShaderParam);
    EXPECT_EQ(param->number, 2u);
    EXPECT_FALSE(menu_item_label(*param));
    EXPECT_EQ(menu_item_label(menu_page_items(0, false)[0]), "Language");
}

TEST(OptionTables, TheTreeWalkGoesDepthFirstAndCollectsAPageOnce) {
    std::vector<MenuPage> visited;
    std::vector<OptionTreeEntry> out;
    // The walk records pages in visited and skips those already there, so the list must be kept
    // across calls that belong together.
    option_tree_collect({0}, visited, out);
    ASSERT_GE(out.size(), 18u);
    EXPECT_EQ(out[0].kind, OptionTreeEntry::kPageEntry);
    EXPECT_EQ(out[0].label, "Gameplay");
    // Entry 0 is the page itself and entries 1 to 17 are its own rows. The rows of its sub-pages
    // follow only after all of these, in the order of the submenu rows: pages 17, 18 and 16.
    for (std::size_t i = 1; i <= 17; ++i) {
        EXPECT_EQ(out[i].path[0], 0) << i;
    }
    // Then page 17 (no rows), 18 and 16.
    const std::size_t automap = 18, autosave = automap + menu_page_items(18, false).size();
    EXPECT_EQ(out[automap].path[1], 18);
    EXPECT_EQ(out[autosave].path[1], 16);
    // Sub-pages add their rows but no page entry, so the total is the start of page 16 plus its
    // row count.
    EXPECT_EQ(out.size(), autosave + menu_page_items(16, false).size());

    std::vector<OptionTreeEntry> game;
    // Pages 28 and 29 both lead to page 30 and, through 31 and 32, to the add-on pages. With one
    // visited list these must all be collected under 28, which is walked first.
    option_tree_collect({28}, visited, game);
    option_tree_collect({29}, visited, game);
    std::map<int, int> first_paths;
    for (const auto& e : game)
        if (e.kind != OptionTreeEntry::kPageEntry) {
            // The path holds the pages from the root downwards, with 255 in unused places, so the
            // last value other than 255 is the page the row is on.
            int page = e.path[0];
            for (uint8_t p : e.path)
                if (p != 255) page = p;
            first_paths.try_emplace(page, e.path[0]);
            if (page == 30 || (page >= 33 && page <= 45)) {
                EXPECT_EQ(e.path[0], 28) << "collected once, from 28";
            }
        }
    // Without these two checks the loop above would also pass if the shared pages had not been
    // collected at all. Page 45 lies deepest, reached by 28, 31 and 44.
    EXPECT_TRUE(first_paths.count(30));
    EXPECT_TRUE(first_paths.count(45));
    EXPECT_FALSE(first_paths.count(36)) << "opened from the add-on pages, not a submenu row";
}

TEST(OptionRules, EveryHelpKeyIsOneSentenceOfARow) {
    // The count is a literal, so adding or removing a help sentence means changing it here.
    const auto keys = menu_help_keys();
    EXPECT_EQ(keys.size(), 217u);
    std::set<std::string_view> seen;
    for (const auto& e : keys) {
        EXPECT_TRUE(seen.insert(e.key).second) << e.key;
        EXPECT_FALSE(e.sentence.empty());
        EXPECT_EQ(e.sentence.find('\n'), std::string_view::npos);
        EXPECT_NE(e.sentence.back(), '.') << e.key << ": sentences end without a full stop, as the rest";
    }
    // Every setting key names a row of some page.
    std::set<std::string_view> settings;
    // The settings come from the add-on variant of each page. Keys that begin with "kind:" are
    // left out of the comparison, as they are not setting names.
    for (MenuPage p = 0; p <= kPageOptionLast; ++p)
        for (const auto& item : menu_page_items(p, true)) settings.insert(item.setting);
    for (const auto& e : keys)
        if (!e.key.starts_with("kind:")) {
            EXPECT_TRUE(settings.count(e.key)) << e.key;
        }
}

} // namespace
} // namespace zorva::menu
