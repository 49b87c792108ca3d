/*
 * Checks how the favourite and recent server lists move between tab-separated text, files and
 * memory. Text is parsed into two lists, gaps are filled with defaults, and writing the lists
 * gives one normal form that parses back to the same text. The host test reads the same format
 * from the user folder at start-up. The last test changes the recents in memory and follows their
 * order, their limit and where an entry's details come from.
 */
#include "src/program/favourites.h"
#include "src/program/tests/fixtures.h"

#include "zcore/fs.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zorva::program {
namespace {

TEST(Favourites, LinesAndTheirFields) {
    auto lists = favourites_parse("# mine\n"
                                  "fav\tzw://10.0.0.5:27500\n"
                                  "fav\t10.0.0.5:27500\tZW\tzw\tCOOP\tdup\tx\n"
                                  "rec\t1.2.3.4:26000\tZw\t\tteam\tName\te1m1\textra\r\n"
                                  "rec\t5.6.7.8:26000\tpxf\n"
                                  "other\t9.9.9.9:1\n"
                                  "no tab here\n"
                                  "fav\tzw://\n"
                                  "fav\tzw://zw://10.0.0.6:1\n"
                                  "fav\tzw:// \f10.0.0.5:27500\n");
    ASSERT_EQ(lists.favourites.size(), 1u);
    const auto& f = lists.favourites[0];
    EXPECT_EQ(f.address, "10.0.0.5:27500");
    EXPECT_EQ(f.protocol, 0);
    EXPECT_EQ(f.name, "10.0.0.5:27500");
    EXPECT_TRUE(f.is_favourite);
    ASSERT_EQ(lists.recents.size(), 2u);
    EXPECT_EQ(lists.recents[0].protocol, 0); // only all-lower or all-upper spellings count
    // The mode is read in any case, unlike the protocol: "team" gives 2. The eighth field and the
    // carriage return do not disturb the map before them.
    EXPECT_EQ(lists.recents[0].mode, 2);
    EXPECT_EQ(lists.recents[0].name, "Name");
    EXPECT_EQ(lists.recents[0].map, "e1m1");
    EXPECT_EQ(lists.recents[1].protocol, 2);
}

TEST(Favourites, HostInitReadsServersFile) {
    // The file must be written before make_host, since the host loads it while being made.
    testing::GameFolder folder;
    folder.user.write("zorva-source-port/servers.txt", "fav\t192.168.1.2:26000\tNZ\tkx1\tDM\tLan\tstart\n");
    auto host = testing::make_host(folder);
    ASSERT_EQ(host->servers.favourites.size(), 1u);
    EXPECT_EQ(host->servers.favourites[0].name, "Lan");
    EXPECT_TRUE(favourites_load(folder.user.path() / "missing.txt").favourites.empty());
}

TEST(Favourites, AHandMadeFileSavesToTheGoldenText) {
    testing::GameFolder folder;
    folder.user.write("servers.txt", "# my servers\r\n"
                                     "fav\tzw://10.0.0.5:27500\r\n"
                                     "\r\n"
                                     "  fav\t1.2.3.4:26000\tZw\tmymod\tcoop\tCaf\xc3\xa9 \xff\tdm2\n"
                                     "rec\tzw://q.example:27500\tZW\t\tTEAM\t\t\n"
                                     "rec\t5.6.7.8:26001\tPXF\tkx1\tDM\tfive\te1m1\n");
    auto lists = favourites_load(folder.user.path() / "servers.txt");
    // The test never creates "sub", so saving has to.
    const auto out = folder.user.path() / "sub" / "servers.txt";
    ASSERT_TRUE(favourites_save(lists, out));
    // Missing fields come out filled: protocol NZ, game kx1 (zw under ZW), mode DM, and the
    // address as name. Mixed-case "Zw" becomes NZ, and the invalid byte ff becomes the three-byte
    // replacement character.
    const std::string golden = "fav\t10.0.0.5:27500\tNZ\tkx1\tDM\t10.0.0.5:27500\t\n"
                               "fav\t1.2.3.4:26000\tNZ\tmymod\tCOOP\tCaf\xc3\xa9 \xef\xbf\xbd\tdm2\n"
                               "rec\tq.example:27500\tZW\tzw\tTEAM\tq.example:27500\t\n"
                               "rec\t5.6.7.8:26001\tPXF\tkx1\tDM\tfive\te1m1\n";
    auto text = zcore::read_text_file(out);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, golden);
    // No temporary file is left beside it, and the text reads back to the same lists.
    EXPECT_FALSE(std::filesystem::exists(out.string() + ".tmp"));
    auto again = favourites_parse(*text);
    EXPECT_EQ(favourites_text(again), golden);
}

TEST(Favourites, FieldsWithTabsAndLineEndsAreWrittenAsBlanks) {
    FavouriteServers lists;
    ServerListEntry e;
    e.address = "zw://1.2.3.4:1";
    e.name = "a\tb\nc\rd";
    e.protocol = 1;
    lists.favourites.push_back(e);
    EXPECT_EQ(favourites_text(lists), "fav\t1.2.3.4:1\tZW\tzw\tDM\ta b c d\t\n");
}

TEST(Favourites, RecentServers) {
    FavouriteServers lists;
    std::vector<ServerListEntry> internet(1);
    internet[0].address = "9.9.9.9:26000";
    internet[0].name = "Known";
    internet[0].answered = true;
    internet[0].players = 3;
    // A null list among the known ones must be passed over.
    const std::vector<ServerListEntry>* known[] = {nullptr, &internet};
    // Twenty-one adds against a limit of 20 push out 10.0.0.0.
    for (int i = 0; i < 21; ++i) recent_server_add(lists, known, fmt::format("10.0.0.{}:26000", i), false);
    ASSERT_EQ(lists.recents.size(), 20u);
    EXPECT_EQ(lists.recents.front().address, "10.0.0.20:26000");
    EXPECT_EQ(lists.recents.back().address, "10.0.0.1:26000"); // the oldest went
    // Again with another letter case: moved to the front, not doubled.
    ServerListEntry fav;
    fav.address = "q.example:27500";
    lists.favourites.push_back(fav);
    recent_server_add(lists, known, " zw://Q.EXAMPLE:27500 ", true);
    recent_server_add(lists, known, "q.example:27500", true);
    EXPECT_EQ(lists.recents.size(), 20u);
    EXPECT_EQ(lists.recents[0].address, "q.example:27500");
    EXPECT_EQ(lists.recents[0].protocol, 1);
    EXPECT_EQ(lists.recents[0].game, "zw");
    // The flag comes from the matching address in the favourites list.
    EXPECT_TRUE(lists.recents[0].is_favourite);
    EXPECT_NE(lists.recents[1].address, "Q.EXAMPLE:27500");
    // A server the browser found gives its details.
    recent_server_add(lists, known, "9.9.9.9:26000", false);
    EXPECT_EQ(lists.recents[0].name, "Known");
    EXPECT_EQ(lists.recents[0].players, 3);
}

} // namespace
} // namespace zorva::program
