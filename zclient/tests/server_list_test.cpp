// Server list entries from info strings, the browser's filter and order, and the merge of saved servers.
#include "zclient/server_list.h"

#include <gtest/gtest.h>

namespace {

using namespace zclient;

// Builds a list row from the values the tests vary. Map, protocol, game and the saved marks keep
// their defaults, and a test that needs them sets them afterwards. With the default maximum, 8
// players make a full server.
ServerListEntry entry(std::string address, std::string name, bool answered, uint32_t ping, uint8_t players,
                      uint8_t max = 8) {
    ServerListEntry e;
    e.address = std::move(address);
    e.name = std::move(name);
    e.answered = answered;
    e.ping = ping;
    e.players = players;
    e.max_players = max;
    return e;
}

TEST(ServerList, EntriesFromInfoStrings) {
    struct Case {
        std::string info;
        bool zw;
        std::string name, game;
        uint8_t max, players, mode, protocol;
    };
    // The rows cover fallbacks and precedence. Without any host name the address serves as the
    // name. "+12" reads as 12 and decides the maximum although maxclients says 300. A coop value
    // of 1 beats teamplay, 0 lets teamplay 2 through, and the unreadable "x" gives mode 0. Control
    // bytes are removed from a name, but the printable "[31m" after the escape byte stays.
    const Case cases[] = {
        {"\\sv_hostname\\Second\\map\\e1m1", false, "Second", "kx1", 8, 0, 0, 2},
        {"\\map\\e1m1", false, "1.2.3.4:5", "kx1", 8, 0, 0, 2},
        {"\\hostname\\H\\maxclients\\300\\sv_maxclients\\+12\\clients\\3", false, "H", "kx1", 12, 3, 0, 2},
        {"\\coop\\1\\teamplay\\2", false, "1.2.3.4:5", "kx1", 8, 0, 1, 2},
        {"\\coop\\0\\teamplay\\2\\protocol\\28", false, "1.2.3.4:5", "kx1", 8, 0, 2, 1},
        {"\\coop\\x\\gamedir\\mymod", true, "1.2.3.4:5", "mymod", 8, 2, 0, 1},
        {"\\hostname\\A\x01\x1b[31mB\\*gamedir\\g", false, "A[31mB", "g", 8, 0, 0, 2},
    };
    for (const auto& c : cases) {
        // A player count is passed only for the rows with zw set, which is why the "mymod" row has
        // 2 players without a clients key. The other rows take the count from that key, or 0 when
        // it is absent.
        auto e = browser_server_info_from_keys(c.info, c.zw, c.zw ? std::optional<uint32_t>(2) : std::nullopt,
                                               "1.2.3.4:5", 40, true);
        // The info string is printed on failure to tell which row went wrong.
        EXPECT_EQ(e.name, c.name) << c.info;
        EXPECT_EQ(e.game, c.game) << c.info;
        EXPECT_EQ(e.max_players, c.max) << c.info;
        EXPECT_EQ(e.players, c.players) << c.info;
        EXPECT_EQ(e.mode, c.mode) << c.info;
        EXPECT_EQ(e.protocol, c.protocol) << c.info;
        EXPECT_TRUE(e.answered && e.on_local_network && e.ping == 40);
    }
    // Server texts are capped for the console row.
    auto long_name =
        browser_server_info_from_keys("\\hostname\\" + std::string(500, 'n'), false, {}, "a", 0, false);
    // A name of 500 characters is over the limit, so exactly kServerTextMax of them remain.
    EXPECT_EQ(long_name.name.size(), kServerTextMax);
}

TEST(ServerList, FilterRules) {
    // The rows are chosen to separate the rules: Alpha has answered and is empty, Beta has
    // answered and is full, and Gamma has not answered, so its 0 players and ping of 0 are not
    // real readings.
    std::vector<ServerListEntry> list{entry("a:1", "Alpha", true, 50, 0),
                                      entry("b:1", "Beta", true, 20, 8, 8),
                                      entry("c:1", "Gamma", false, 0, 0)};
    list[1].is_favourite = true;
    list[2].is_recent = true;
    list[2].protocol = 1;
    struct Case {
        ServerFilter f;
        std::vector<size_t> rows;
    };
    // Starts from a default filter and applies one change, so each row below tests its rule alone.
    auto with = [](auto set) {
        ServerFilter f;
        set(f);
        return f;
    };
    // The expected numbers are positions in the unsorted list, in display order. Player rules 1
    // and 3 leave out Gamma despite its 0 players, and a ping limit of 30 leaves it out despite
    // its ping of 0. Protocol rule 2 selects protocol 1, so the two numberings differ. No row sets
    // a game, so "ZW" finds Gamma through its protocol. The search text ignores case and looks at
    // both name and address.
    const Case cases[] = {
        {ServerFilter{}, {1, 0, 2}},
        {with([](ServerFilter& f) { f.players_rule = 3; }), {0}},
        {with([](ServerFilter& f) { f.players_rule = 4; }), {1}},
        {with([](ServerFilter& f) { f.players_rule = 1; }), {0}},
        {with([](ServerFilter& f) { f.list_rule = 1; }), {1}},
        {with([](ServerFilter& f) { f.list_rule = 2; }), {2}},
        {with([](ServerFilter& f) { f.protocol_rule = 2; }), {2}},
        {with([](ServerFilter& f) { f.ping_rule = 1, f.max_ping = 30; }), {1}},
        {with([](ServerFilter& f) { f.ping_rule = 2; }), {2}},
        {with([](ServerFilter& f) { f.game = "ZW"; }), {2}},
        {with([](ServerFilter& f) { f.search = "ALP"; }), {0}},
        {with([](ServerFilter& f) { f.search = "b:"; }), {1}},
        {with([](ServerFilter& f) { f.sort = 1; }), {1, 0, 2}},
        {with([](ServerFilter& f) { f.sort = 2; }), {0, 1, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(browser_visible_rows(c.f, list), c.rows);
}

TEST(ServerList, SortingByPingPutsTheUnansweredLastInListOrder) {
    // The answered rows tie at 90 ms, so b with 4 players comes before a with 1. The unanswered
    // rows hold ping 0 and would lead the list if that number were compared as it stands.
    std::vector<ServerListEntry> list{entry("x:1", "x", false, 0, 0), entry("a:1", "a", true, 90, 1),
                                      entry("y:1", "y", false, 0, 0), entry("b:1", "b", true, 90, 4)};
    EXPECT_EQ(browser_visible_rows(ServerFilter{}, list), (std::vector<size_t>{3, 1, 0, 2}));
}

// Each sort column with its ties: what the rule leaves equal keeps entry order.
TEST(ServerList, EveryOrderWithItsTies) {
    // entry() takes no map, so this adds one to a finished row and lets the table stay in one
    // expression.
    auto with_map = [](ServerListEntry e, std::string map) {
        e.map = std::move(map);
        return e;
    };
    struct Case {
        uint8_t sort;
        std::vector<ServerListEntry> list;
        std::vector<size_t> rows;
    };
    // The rows are entry positions again. In the player case d (20 ms) precedes b (80 ms), then a
    // and c follow without a ping, and e comes last with 1 player in spite of its 5 ms. The name
    // case also pins how case is folded: "_" sorts before a small "c" but after a capital "C", so
    // folding to capitals would swap "ab_c" and "abc".
    const Case cases[] = {
        // Ping: lower first, equal pings more players first, the unanswered last in entry order.
        {0,
         {entry("a", "a", false, 0, 5), entry("b", "b", true, 40, 1), entry("c", "c", true, 40, 3),
          entry("d", "d", false, 0, 0), entry("e", "e", true, 10, 0)},
         {4, 2, 1, 0, 3}},
        // Players: more first, then lower ping; equal counts without a ping keep entry order.
        {1,
         {entry("a", "a", false, 0, 2), entry("b", "b", true, 80, 2), entry("c", "c", false, 0, 2),
          entry("d", "d", true, 20, 2), entry("e", "e", true, 5, 1)},
         {3, 1, 0, 2, 4}},
        // Name: ASCII case ignored, "ab" before "abc", "ab_c" before "abc", equal names in entry order.
        {2,
         {entry("a", "abc", true, 1, 0), entry("b", "ab_c", true, 1, 0), entry("c", "Maps", true, 1, 0),
          entry("d", "AB", true, 1, 0), entry("e", "maps", true, 1, 0)},
         {3, 1, 0, 2, 4}},
        // Map: maps differing only in case are equal and come lowest ping first.
        {3,
         {with_map(entry("a", "a", true, 90, 0), "E1M1"), with_map(entry("b", "b", true, 30, 0), "e1m1"),
          with_map(entry("c", "c", true, 10, 0), "dm3"), with_map(entry("d", "d", false, 0, 0), "e1M1")},
         {2, 1, 0, 3}},
    };
    for (const auto& c : cases) {
        ServerFilter f;
        f.sort = c.sort;
        // The cast prints the sort value as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(browser_visible_rows(f, c.list), c.rows) << int(c.sort);
    }
}

TEST(ServerList, SavedServersMergeIntoASearch) {
    FavouriteServers saved;
    saved.favourites = {entry("zw://Fav.example:27500", "Fav", false, 0, 0),
                        entry("10.0.0.1:26000", "Both", false, 0, 0)};
    saved.recents = {entry("10.0.0.1:26000", "Both", false, 0, 0), entry("found:26000", "F", false, 0, 0)};
    // "FOUND:26000" and the saved "found:26000" differ only in case and have to match. "old:1" has
    // neither answered nor been saved, so it is dropped.
    std::vector<ServerListEntry> list{entry("FOUND:26000", "Found", true, 10, 2),
                                      entry("old:1", "old", false, 0, 0)};
    browser_prune_and_mark_lists(saved, list);
    // One found row stays, and two saved servers are added after it, favourites before recents.
    ASSERT_EQ(list.size(), 3u);
    // The found row keeps its own name rather than taking the saved "F", so a merge does not
    // overwrite what the server answered.
    EXPECT_EQ(list[0].name, "Found");
    EXPECT_TRUE(list[0].is_recent);
    EXPECT_FALSE(list[0].is_favourite);
    EXPECT_EQ(list[1].name, "Fav");
    EXPECT_FALSE(list[1].answered);
    EXPECT_EQ(list[2].name, "Both"); // once, though it is in both lists
    EXPECT_TRUE(list[2].is_favourite && list[2].is_recent);
}

TEST(ServerList, ConsoleLines) {
    auto e = entry("1.2.3.4:27500", "A very long server name", true, 7, 3, 16);
    e.map = "e1m1";
    e.protocol = 1;
    EXPECT_EQ(server_entry_console_line(e),
              "A very long ser e1m1       ZW    3/16   7ms zw://1.2.3.4:27500\n");
    // An unanswered server shows "--" in place of a ping, padded to the same width as "7ms" so
    // that the addresses line up. An empty map still fills its column.
    auto n = entry("5.6.7.8:26000", "n", false, 0, 0, 0);
    EXPECT_EQ(server_entry_console_line(n), "n               "
                                            "           NZ    0/ 0    -- 5.6.7.8:26000\n");
}

} // namespace
