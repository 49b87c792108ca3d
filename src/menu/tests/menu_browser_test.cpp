// The server browser page: its filter text and panel, tabs and searches, joining, and the list window under
// random keys.
#include "src/menu/menu_browser.h"
#include "src/menu/menu_input.h"

#include "zcore/cvar.h"

#include <gtest/gtest.h>

#include <random>

namespace zorva::menu {
namespace {

using A = MenuAction;

// An empty `ping` makes a server that never answered: `answered` is false and the stored ping
// reads 0, so only `answered` tells it from a real ping of 0.
zclient::ServerListEntry server(std::string address, std::string name, std::optional<uint32_t> ping,
                                uint8_t players = 0, uint8_t max = 8, std::string game = "") {
    zclient::ServerListEntry e;
    e.address = std::move(address);
    e.name = std::move(name);
    e.answered = ping.has_value();
    e.ping = ping.value_or(0);
    e.players = players;
    e.max_players = max;
    e.game = std::move(game);
    return e;
}

// Keys go through the menu's own dispatch, so a test sees both the changed state and the actions
// queued for the host. Nothing runs those commands: a test that needs their effect sets the state
// itself.
struct Rig {
    MenuState s;
    zcore::CvarRegistry reg;
    Rig() {
        zcore::cvar_register(reg, "_mp_address", "localhost", 0);
        s.page = kPageServerBrowser;
    }
    // The list of the current tab. A reference taken before a tab change stays on the earlier
    // tab's list.
    ServerBrowserList& list() { return s.server_browser.lists[s.server_browser.tab]; }
    // Hands in the results of a finished search for `tab`; the tab on show stays as it is.
    void fill(std::vector<zclient::ServerListEntry> entries, uint8_t tab = 0) {
        server_browser_take_results(s, tab, std::move(entries), BrowserSearch::finished, {});
    }
    MenuActions key(int32_t k) { return menu_key_dispatch(s, k, reg, false); }
    static std::string commands(const MenuActions& a) {
        std::string out;
        for (const auto& x : a)
            if (x.kind == A::Kind::command) out += x.text;
        return out;
    }
};

TEST(ServerBrowser, FilterTextIsLowerCasePrintableAndCappedAt48) {
    Rig r;
    // Of the three characters only the first is kept, and in lower case: the control character and
    // the one beyond ASCII add nothing.
    for (char32_t c : U"Q\x01\xe9") server_browser_type_char(r.s, c);
    EXPECT_EQ(r.list().filter.search, "q");
    // With the "q" already there this would make 61 characters; those past the limit are dropped
    // and the start of the text stays.
    for (int i = 0; i < 60; ++i) server_browser_type_char(r.s, U'a');
    EXPECT_EQ(r.list().filter.search.size(), kBrowserTextMax);
    server_browser_backspace(r.s);
    EXPECT_EQ(r.list().filter.search.size(), kBrowserTextMax - 1);
}

TEST(ServerBrowser, FilterPanelRules) {
    Rig r;
    // By ping the order is 1 (20), 2 and 3 (both 30), then 0, which has no ping and goes last. The
    // expected `visible` lists are indices into these entries, in the order shown.
    r.fill({server("1:1", "a", std::nullopt, 0, 8, "mod"), server("2:1", "b", 20, 0, 8, "KX1"),
            server("3:1", "c", 30, 8, 8, "kx1"), server("4:1", "d", 30, 0, 0, "mod")});
    // The LAN tab keeps servers that never answered (an Internet search drops them).
    ServerBrowserList& l = r.list();
    // `row` is the panel row under the cursor, and `presses` counts the arrow keys sent from the
    // reset state. Seven steps right on the ping row come round to "All", and one step left from
    // "All" wraps to the last choice.
    struct Case {
        std::size_t row;
        int direction, presses;
        std::string label;
        std::vector<std::size_t> visible;
    };
    // Each case starts from a reset panel.
    const Case cases[] = {
        // Ping left from All gives Unknown: only the server that never answered.
        {0, -1, 1, "Unknown", {0}},
        {0, 1, 7, "All", {1, 2, 3, 0}},
        // "Empty" needs a ping although the unanswered server reads 0 players.
        {2, 1, 1, "Empty", {1, 3}},
        // "Full" never lists a maximum of 0.
        {2, 1, 4, "Full", {2}},
        // KX1 and kx1 are one choice, spelled as the first after the stable sort, listing both.
        {4, 1, 1, "KX1", {1, 2}},
    };
    for (const auto& c : cases) {
        MenuActions out;
        r.s.server_browser.filters_open = true;
        // Row 6 is the Reset button. Without this press a case would start from the choice the one
        // before it left, and its count of steps would end on another label.
        r.s.server_browser.filter_cursor = 6;
        menu_key_dispatch(r.s, keys::ENTER, r.reg, false); // Reset
        r.s.server_browser.filter_cursor = c.row;
        for (int i = 0; i < c.presses; ++i)
            menu_key_dispatch(r.s, c.direction < 0 ? keys::LEFTARROW : keys::RIGHTARROW, r.reg, false);
        // Built after the key presses, as `current` is the index of the choice now set in the
        // list's filter.
        const FilterOptions o = server_filter_options(c.row, l);
        EXPECT_EQ(o.labels[o.current], c.label) << c.row;
        EXPECT_EQ(l.visible, c.visible) << c.label;
    }
    // The last case leaves the game filter on KX1, yet "mod" is still offered: the choices come
    // from all the entries, not just from the visible ones.
    EXPECT_EQ(server_filter_options(4, l).labels, (std::vector<std::string>{"All", "KX1", "mod"}));
}

TEST(ServerBrowser, ResetKeepsTheTextAndTheSort) {
    Rig r;
    // `list()` follows the tab, so the filter set below is the second tab's, and Reset has to act
    // on that one.
    r.s.server_browser.tab = 1;
    r.list().filter.search = "dm";
    r.list().filter.sort = 2;
    r.list().filter.ping_rule = 2;
    r.list().filter.game = "x";
    r.s.server_browser.filters_open = true;
    r.s.server_browser.filter_cursor = 6;
    r.key(keys::ABUTTON);
    EXPECT_EQ(r.list().filter.search, "dm");
    EXPECT_EQ(r.list().filter.sort, 2);
    EXPECT_EQ(r.list().filter.ping_rule, 0);
    EXPECT_EQ(r.list().filter.game, "");
}

TEST(ServerBrowser, EscapeClearsTheTextThenLeavesForJoinGame) {
    Rig r;
    // Letters go straight into the filter text, with no field to select first.
    r.key('d');
    r.key('m');
    EXPECT_EQ(r.list().filter.search, "dm");
    const auto first = r.key(keys::ESCAPE);
    EXPECT_EQ(r.list().filter.search, "");
    EXPECT_EQ(r.s.page, kPageServerBrowser);
    // The whole action list is compared: the first Escape plays the back sound and queues nothing
    // else.
    EXPECT_EQ(first, (MenuActions{A::sound(kSoundBack)}));
    r.key(keys::ESCAPE);
    EXPECT_EQ(r.s.page, 50);
}

TEST(ServerBrowser, OnlyAnAddressThatStaysOneWordJoins) {
    struct Case {
        std::string address, name;
        uint8_t protocol;
        std::string joins; // empty: nothing is queued
    };
    const Case cases[] = {
        {"10.0.0.1:26000", "say \"hi\"; quit", 0, "connect 10.0.0.1:26000\n"},
        {"zw://h.example:27500", "zw", 1, "connect zw://h.example:27500\n"},
        {"h.example:27500", "zw", 1, "connect zw://h.example:27500\n"},
        {"10.0.0.1 +quit", "space", 0, ""},
        {"a;quit", "semicolon", 0, ""},
        {"a\"b", "quote", 0, ""},
        {"a\x01"
         "b",
         "control", 0, ""},
        {"a\xE2\x80\x83"
         "b",
         "em space", 0, ""},
    };
    for (const auto& c : cases) {
        Rig r;
        auto e = server(c.address, c.name, 10);
        e.protocol = c.protocol;
        r.fill({e});
        const auto out = r.key(keys::ENTER);
        EXPECT_EQ(Rig::commands(out), c.joins) << c.name;
        // A refused address also leaves the browser open, while a join closes the menu.
        EXPECT_EQ(r.s.page, c.joins.empty() ? kPageServerBrowser : kPageClosed) << c.name;
        // The favourite toggle follows the same rule.
        Rig f;
        // A second rig, because a join has already closed the first one's menu.
        f.fill({e});
        const std::string fav = Rig::commands(f.key('*'));
        EXPECT_EQ(fav.empty(), c.joins.empty()) << c.name;
    }
}

TEST(ServerBrowser, ANeverSearchedTabIsSearchedOnceOnTheWayIn) {
    Rig r;
    // The first tab counts as searched, so coming back to it below queues nothing.
    r.s.server_browser.lists[0].search = BrowserSearch::finished;
    EXPECT_EQ(Rig::commands(r.key(keys::RIGHTARROW)), "slist_internet\n");
    // The host marks the search running; going back and forth now asks for nothing more.
    r.s.server_browser.lists[1].search = BrowserSearch::searching;
    EXPECT_EQ(Rig::commands(r.key(keys::LEFTARROW)), "");
    EXPECT_EQ(Rig::commands(r.key(keys::RIGHTARROW)), "");
    EXPECT_EQ(Rig::commands(r.key(keys::XBUTTON)), ""); // Refresh waits for the running search
    // A failed search is over, so Refresh may ask again.
    r.s.server_browser.lists[1].search = BrowserSearch::failed;
    EXPECT_EQ(Rig::commands(r.key(keys::XBUTTON)), "slist_internet\n");
}

TEST(ServerBrowser, TheEmptyListSaysWhy) {
    ServerBrowserList l;
    EXPECT_EQ(server_browser_empty_line(l), "No servers found");
    l.search = BrowserSearch::searching;
    EXPECT_EQ(server_browser_empty_line(l), "Looking for Zorva servers...");
    l.search = BrowserSearch::failed;
    EXPECT_EQ(server_browser_empty_line(l), "Server search failed");
    // The search is still marked failed here, but a list that has entries blames the filters
    // first.
    l.entries = {server("a", "a", 1)};
    EXPECT_EQ(server_browser_empty_line(l), "No matching servers");
    // A control character in a name is shown as "?". The players and ping cells hold a dash, since
    // the stored zeros would pass for real values.
    const auto unanswered = server_row_cells(server("b:1", "\x01nasty", std::nullopt));
    EXPECT_EQ(unanswered[0], "?nasty");
    EXPECT_EQ(unanswered[3], "\xE2\x80\x94");
    EXPECT_EQ(unanswered[4], "\xE2\x80\x94");
    EXPECT_EQ(server_row_cells(server("b:1", "", 35, 3, 8))[4], "35 ms");
}

TEST(ServerBrowser, ScrollBarOnlyPastTwelveRows) {
    // Twelve rows fit the window, so 13 is the first count that needs a bar.
    for (std::size_t n : {12u, 13u}) {
        MenuState s;
        s.page = kPageServerBrowser;
        std::vector<zclient::ServerListEntry> list;
        for (std::size_t i = 0; i < n; ++i) list.push_back(server(std::to_string(i), "s", 10));
        server_browser_take_results(s, 0, list, BrowserSearch::finished, {});
        zui::DrawContext ctx;
        ctx.width = 640;
        ctx.height = 360;
        server_browser_draw(s, ctx);
        bool track = false;
        // The track is known only by its corner at 586, 104; moving the bar in the drawing code
        // means changing this too.
        for (const auto& c : ctx.commands)
            if (auto* f = std::get_if<zframe::DrawFill>(&c)) track |= f->x == 586 && f->y == 104;
        EXPECT_EQ(track, n > 12) << n;
    }
}

// Random lists and random keys: the window invariants hold after every key.
TEST(ServerBrowser, RandomKeysKeepTheWindowRule) {
    // The fixed seed repeats the same run for a given build, so a failure can be reproduced.
    std::mt19937 rng(54);
    const int32_t keys_pool[] = {keys::UPARROW,
                                 keys::DOWNARROW,
                                 149,
                                 150,
                                 keys::HOME,
                                 keys::END,
                                 keys::TAB,
                                 keys::MWHEELUP,
                                 keys::MWHEELDOWN,
                                 keys::LEFTARROW,
                                 keys::RIGHTARROW,
                                 'a',
                                 'b',
                                 keys::BACKSPACE,
                                 keys::ESCAPE,
                                 136,
                                 keys::ENTER,
                                 keys::MOUSE1,
                                 221,
                                 '1'};
    for (int round = 0; round < 200; ++round) {
        Rig r;
        std::vector<zclient::ServerListEntry> list;
        // 0 to 39 entries cover the empty list, lists that fit the window and lists that scroll.
        // With only 30 possible addresses, duplicates turn up as well.
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i)
            list.push_back(server(std::to_string(rng() % 30) + ":1", std::string(1, "ab1"[rng() % 3]),
                                  rng() % 3 ? std::optional<uint32_t>(rng() % 300) : std::nullopt,
                                  static_cast<uint8_t>(rng() % 9)));
        r.fill(list, 0);
        r.fill(list, 1);
        for (int k = 0; k < 60; ++k) {
            // Escape or Enter may have left the browser; without this the remaining keys of the
            // round would go to another page.
            r.s.page = kPageServerBrowser;
            r.s.pointer_known = true;
            r.s.pointer_x = static_cast<float>(rng() % 640);
            r.s.pointer_y = static_cast<float>(rng() % 360);
            r.key(keys_pool[rng() % std::size(keys_pool)]);
            // Both tabs are checked after each key, so a key that upsets the hidden list is caught
            // too.
            for (const ServerBrowserList& l : r.s.server_browser.lists) {
                const std::size_t v = l.visible.size();
                // With 20 visible rows the selection is at most 19 and the scroll at most 8, and
                // the selection lies within the 12 rows from the scroll on. An empty list must
                // have both at 0.
                EXPECT_LE(l.selection, v > 0 ? v - 1 : 0);
                EXPECT_LE(l.scroll, v > 12 ? v - 12 : 0);
                if (v > 0) {
                    EXPECT_GE(l.selection, l.scroll);
                    EXPECT_LE(l.selection, l.scroll + 11);
                }
                for (std::size_t i : l.visible) EXPECT_LT(i, l.entries.size());
            }
        }
    }
}

TEST(ServerBrowser, RefilterMarksFavouritesAndKeepsTheSelection) {
    Rig r;
    r.fill({server("b:1", "b", 20), server("a:1", "a", 10)});
    // The visible order is {1, 0}, so position 1 is entry 0.
    r.list().selection = 1; // "b", after "a" by ping
    zclient::FavouriteServers saved;
    // Differs from the listed "b:1" in its prefix and its capital, and must still count as the
    // same server.
    saved.favourites = {server("zw://B:1", "fav", std::nullopt)};
    server_browser_refilter(r.s, saved);
    EXPECT_TRUE(r.list().entries[0].is_favourite);
    // The selection is checked by address, not by position, since a refilter may reorder the rows.
    EXPECT_EQ(r.list().entries[r.list().visible[r.list().selection]].address, "b:1");
    // The Internet list gains the favourite that is not there, without a ping.
    ASSERT_EQ(r.s.server_browser.lists[1].entries.size(), 1u);
    EXPECT_FALSE(r.s.server_browser.lists[1].entries[0].answered);
    // The lookup ignores the prefix as well: the entry was stored as "a:1".
    EXPECT_TRUE(browser_find_server(r.s, "zw://a:1").has_value());
}

} // namespace
} // namespace zorva::menu
