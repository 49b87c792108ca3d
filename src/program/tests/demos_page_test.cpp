// The demos page's lists on a real host: the worker reads each demo's map and length, and a page that
// filters or orders by them is rebuilt when they arrive.
#include "src/program/demo_play.h"
#include "src/program/demos_page.h"
#include "src/program/host.h"

#include "fixtures.h"
#include "tests/support/demo_file_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zorva::program {
namespace {

namespace fs = std::filesystem;

void write_demo(const fs::path& file, const std::string& map, int blocks) {
    zsupport::DemoFileBuilder d;
    zsupport::demo_level(d, {.map = map, .blocks = blocks});
    d.close();
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(d.bytes().data()),
               static_cast<std::streamsize>(d.bytes().size()));
}

// The stems of the saved tab as the page shows them, once the worker has read every file.
std::vector<std::string> shown_after_scan(Host& host) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (host.demos_scan.shared && std::chrono::steady_clock::now() < until) {
        demo_list_results_apply(host);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(host.demos_scan.shared) << "the scan did not finish";
    std::vector<std::string> out;
    for (uint32_t i : host.menu.demos.filtered[0]) out.push_back(host.menu.demos.entries[0][i].stem);
    return out;
}

TEST(DemosPageScan, AFilteredOrMapSortedPageIsRebuiltWhenTheMapsArrive) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    const fs::path dir = demo_game_folder(*host);
    // Newest first: ccc, then bbb, then aaa.
    const auto now = fs::file_time_type::clock::now();
    struct File {
        const char* stem;
        const char* map;
        int blocks;
    } files[] = {{"aaa", "zulu", 30}, {"bbb", "alpha", 10}, {"ccc", "mike", 20}};
    for (std::size_t i = 0; i < 3; ++i) {
        write_demo(dir / (std::string(files[i].stem) + ".dem"), files[i].map, files[i].blocks);
        fs::last_write_time(dir / (std::string(files[i].stem) + ".dem"), now - std::chrono::hours(3 - i));
    }
    struct Case {
        std::string filter;
        uint8_t sort;
        std::vector<std::string> before, after;
    } cases[] = {
        {"alpha", 0, {}, {"bbb"}},                             // only the map matches
        {"", 2, {"ccc", "bbb", "aaa"}, {"bbb", "ccc", "aaa"}}, // Map: alpha, mike, zulu
        {"", 3, {"ccc", "bbb", "aaa"}, {"aaa", "ccc", "bbb"}}, // Length: longest first
        {"", 1, {"aaa", "bbb", "ccc"}, {"aaa", "bbb", "ccc"}}, // Name: nothing to rebuild
    };
    for (const auto& c : cases) {
        host->menu.demos = {};
        host->menu.demos.filter = c.filter;
        host->menu.demos.sort = c.sort;
        demos_scan_start(*host);
        std::vector<std::string> before;
        for (uint32_t i : host->menu.demos.filtered[0]) before.push_back(host->menu.demos.entries[0][i].stem);
        EXPECT_EQ(before, c.before) << c.filter << " " << int{c.sort};
        EXPECT_EQ(shown_after_scan(*host), c.after) << c.filter << " " << int{c.sort};
    }
}

TEST(DemosPageScan, TheSelectionStaysOnItsDemoThroughTheRebuild) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    const fs::path dir = demo_game_folder(*host);
    write_demo(dir / "one.dem", "zulu", 10);
    write_demo(dir / "two.dem", "alpha", 10);
    host->menu.demos.sort = 2;
    demos_scan_start(*host);
    auto& page = host->menu.demos;
    ASSERT_EQ(page.filtered[0].size(), 2u);
    // Select "one", wherever it is listed now.
    for (uint32_t k = 0; k < 2; ++k)
        if (page.entries[0][page.filtered[0][k]].stem == "one") page.cursor[0] = k;
    EXPECT_EQ(shown_after_scan(*host), (std::vector<std::string>{"two", "one"}));
    EXPECT_EQ(page.entries[0][page.filtered[0][page.cursor[0]]].stem, "one");
}

// The page opens where the player's demos are: on the automatic tab while nothing is saved by hand, and
// back on whichever tab was chosen once a demo of their own exists.
TEST(DemosPageScan, MenuDemosOpensWhereTheDemosAre) {
    testing::GameFolder folder;
    testing::ConsoleRun run{testing::make_host(folder)};
    Host& host = *run.host;
    const fs::path dir = demo_game_folder(host);
    write_demo(dir / "autodemos" / "20260101-120000_start.dem", "start", 5);
    run.lines(""); // the main menu of the program's start
    run.lines("menu_demos\n");
    EXPECT_EQ(host.menu.page, menu::kPageDemos);
    EXPECT_EQ(host.menu.demos.tab, 1) << "only automatic demos: their tab";
    run.lines("togglemenu\n");
    host.menu.demos.tab = 0;
    write_demo(dir / "mine.dem", "start", 5);
    run.lines("menu_demos\n");
    EXPECT_EQ(host.menu.demos.tab, 0) << "a saved demo: the chosen tab stays";
}

} // namespace
} // namespace zorva::program
