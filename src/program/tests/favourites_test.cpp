#include "src/program/favourites.h"
#include "src/program/tests/fixtures.h"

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
                                  "fav\tzw://\n");
    ASSERT_EQ(lists.favourites.size(), 1u);
    const auto& f = lists.favourites[0];
    EXPECT_EQ(f.address, "10.0.0.5:27500");
    EXPECT_EQ(f.protocol, 0);
    EXPECT_EQ(f.name, "10.0.0.5:27500");
    EXPECT_TRUE(f.is_favourite);
    ASSERT_EQ(lists.recents.size(), 2u);
    EXPECT_EQ(lists.recents[0].protocol, 0); // only all-lower or all-upper spellings count
    EXPECT_EQ(lists.recents[0].mode, 2);
    EXPECT_EQ(lists.recents[0].name, "Name");
    EXPECT_EQ(lists.recents[0].map, "e1m1");
    EXPECT_EQ(lists.recents[1].protocol, 2);
}

TEST(Favourites, HostInitReadsServersFile) {
    testing::GameFolder folder;
    folder.user.write("zorva-source-port/servers.txt", "fav\t192.168.1.2:26000\tNZ\tkx1\tDM\tLan\tstart\n");
    auto host = testing::make_host(folder);
    ASSERT_EQ(host->servers.favourites.size(), 1u);
    EXPECT_EQ(host->servers.favourites[0].name, "Lan");
    EXPECT_TRUE(favourites_load(folder.user.path() / "missing.txt").favourites.empty());
}

} // namespace
} // namespace zorva::program
