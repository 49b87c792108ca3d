/*
 * These tests take the archive client from its small parts to a whole install: matching of ZIP
 * names, reading of the index, then console requests run to their end. In the fixture, release()
 * puts a ZIP in a "server" folder and returns its record, index() packs such records into
 * index.zip there, and run() starts the index fetch and the request and steps it until it
 * finishes. Results are judged by the printed text, the files under user/ and the log kept by a
 * shell script that stands in for curl. PATH and the FAKE_CURL variables belong to the process, so
 * SetUp must come before a fetch.
 */
#include "src/mods/vaultrix/client.h"

#include "zcore/platform.h"
#include "zcore/sha256.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zorva::vaultrix;
using zsupport::TempDir;

// The key is the lower-cased name with version and release suffixes cut off its end, one after
// another: "map_final_fixed" loses "_fixed", then "_final", and gives "map". A name that is
// nothing but a suffix stays whole ("_v2"), since an empty key would be left. "a-v2v" and
// "a-123456789" show near misses that are not taken for versions.
TEST(ArchiveClient, ShortNamesMatchAcrossVersionsAndSuffixes) {
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {
        {"mymap_v2", "mymap"},
        {"MyMap-1.1_full", "mymap"},
        {"mymap_extra", "mymap_extra"},
        {"castlepack_v2", "castlepack"},
        {"CastlePack-1.0", "castlepack"},
        {"map_final_fixed", "map"},
        {"_v2", "_v2"},
        {"a-vr2beta", "a"},
        {"a-v2v", "a-v2v"},
        {"a-123456789", "a-123456789"},
    };
    for (const Case& c : cases) EXPECT_EQ(zip_stem_match(c.name), c.key) << c.name;
}

// The pieces are pasted in without escaping, so tags must already be quoted JSON strings, and
// extra must start with its own comma because it lands behind the closed tag list. The size is
// fixed at 2500000 whatever the ZIP really holds; the "2.5 MB" texts expected below come from it.
std::string rec(std::string_view sha, std::string_view tags, std::string_view extra = "") {
    return "{\"sha256\": \"" + std::string(sha) + "\", \"urls\": [\"http://127.0.0.1:1/" + std::string(sha) +
           ".zip\"], \"bytes\": 2500000, \"tags\": [" + std::string(tags) + "]" + std::string(extra) + "}";
}

TEST(ArchiveClient, TheIndexListsNewestFirstThenByTitle) {
    TempDir t;
    zsupport::ZipWriter z;
    // The records cover each step of the order. "dd" has the latest date; "bb", "ee" and "aa"
    // share one, so Alpha comes before Beta; "bb" and "ee" also share the title and come out by
    // digest; "cc" has no date and goes last. The record whose sha256 holds a slash and the one
    // outside json/by-sha256 must not be listed.
    z.stored("db-main/json/by-sha256/aa.json", rec("aa", "\"title=Beta\", \"release_date=2024-01-01\""))
        .stored("db-main/json/by-sha256/bb.json", rec("bb", "\"title=Alpha\", \"release_date=2024-01-01\""))
        .stored("db-main/json/by-sha256/cc.json", rec("cc", "\"title=Old\""))
        .stored("db-main/json/by-sha256/dd.json", rec("dd", "\"title=New\", \"release_date=2025-06-01\""))
        .stored("db-main/json/by-sha256/ee.json", rec("ee", "\"title=Alpha\", \"release_date=2024-01-01\""))
        .stored("db-main/json/by-sha256/bad.json", "{\"sha256\": \"x/y\"}")
        .stored("db-main/other/ff.json", rec("ff", "\"title=Elsewhere\""));
    t.write("index.zip", z.build());
    std::vector<std::string> order;
    for (const auto& e : archive_index_read(t / "index.zip")) order.push_back(e.sha256);
    EXPECT_EQ(order, (std::vector<std::string>{"dd", "bb", "ee", "aa", "cc"}));
    // A missing index file reads as an empty list, not as an error the caller has to handle.
    EXPECT_TRUE(archive_index_read(t / "missing.zip").empty());
}

#ifndef _WIN32

// The archive on this machine: an index.zip whose age the test sets, releases as ZIP files, and a curl
// on a search path of its own that "downloads" them by copying (no test reaches past this machine).
class ArchiveRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the change below, both to restore it in TearDown and to keep the system's
        // programs reachable: the script itself needs cp.
        old_path_ = zcore::env_get("PATH").value_or("");
        // The script takes the last argument as the address, so it depends on curl being given the
        // address last. The target is what follows -o, and the file served is whatever comes after
        // the last slash. A file not on the "server" ends with status 22 and a line on stderr, as
        // curl does. Arguments are appended to the log, so an unchanged log means that no download
        // took place.
        t_.write("bin/curl", "#!/bin/sh\n"
                             "echo \"$@\" >> \"$FAKE_CURL_LOG\"\n"
                             "out=''; for a in \"$@\"; do url=$a; done\n"
                             "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
                             "name=${url##*/}\n"
                             "[ -f \"$FAKE_CURL_DIR/$name\" ] || { echo 'curl: (22) 404' >&2; exit 22; }\n"
                             "cp \"$FAKE_CURL_DIR/$name\" \"$out\"\n");
        std::filesystem::permissions(t_ / "bin/curl", std::filesystem::perms::owner_all);
        ::setenv("PATH", ((t_ / "bin").string() + ":" + old_path_).c_str(), 1);
        ::setenv("FAKE_CURL_LOG", (t_ / "curl.log").c_str(), 1);
        ::setenv("FAKE_CURL_DIR", (t_ / "server").c_str(), 1);
        t_.write("base/kx1/pak0.pak", "");
        // Just "index.zip" matters to the script; host and port are never contacted.
        c_.index_address = "http://127.0.0.1:1/index.zip";
    }
    // Without this, later tests in the same process would still look for programs in this test's
    // folder first.
    void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }

    // A release ZIP on the "server", its record naming its true digest.
    std::string release(std::string_view stem, std::string_view tags, std::string_view deps = "") {
        // The digest is taken from the finished ZIP bytes and names both the served file and the
        // record, so an untouched release passes the checksum. The stem is part of the content,
        // which gives releases with different stems different digests. The deps text is pasted
        // into the tag list after the file name and so needs a leading comma.
        zsupport::ZipWriter z;
        z.stored(std::string(stem) + ".bsp", std::string("map of ") + std::string(stem));
        const auto bytes = z.build();
        zcore::Sha256 h;
        h.update(bytes);
        const std::string sha = h.hex();
        t_.write("server/" + sha + ".zip", bytes);
        std::string extra = ", \"install\": {\"extract\": \"{base}\"}";
        return rec(sha,
                   std::string(tags) + ", \"filename=" + std::string(stem) + ".zip\"" + std::string(deps),
                   extra);
    }

    void index(const std::vector<std::string>& records) {
        zsupport::ZipWriter z;
        // Numbered names keep the records apart inside the ZIP; the digest is read from the
        // record, not from the entry name.
        for (size_t i = 0; i < records.size(); ++i)
            z.stored("db/json/by-sha256/r" + std::to_string(i) + ".json", records[i]);
        t_.write("server/index.zip", z.build());
    }

    void wait_ready() {
        for (int i = 0; i < 500 && std::holds_alternative<IndexLoading>(archive_index_state(*c_.shared)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Runs the request to its end, frame by frame.
    std::string run(std::vector<std::string> words, bool install) {
        // The print callback holds a reference to this string, so the string has to live until the
        // last step.
        std::string out;
        ArchivePrint print = [&](const std::string& s) { out += s; };
        // The fetch is started before the request, which needs the index it brings. The client is
        // the fixture's own, so a second run() in one test sees what the first one installed.
        archive_index_fetch_start(c_, t_ / "base", t_ / "user/mods", t_ / "user/vaultrix", false);
        auto r = archive_request_start(c_, words, install, print);
        // No request comes back when there is nothing to step, as with an empty word list, which
        // just prints the usage line.
        if (!r) return out;
        // A step returns true while work remains. The limit of 2000 frames at 5 ms is about ten
        // seconds, after which a stuck download shows up as missing output instead of a hanging
        // test.
        for (int frame = 0; frame < 2000 && archive_console_step(c_, *r, print); ++frame)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return out;
    }

    // Declared before the client and therefore destroyed after it, as members go in reverse order.
    TempDir t_;
    ArchiveClient c_;
    std::string old_path_;
};

TEST_F(ArchiveRun, AnInstallByShortNameDownloadsChecksUnpacksAndRecords) {
    // "castle" needs "mymap", and "dmonly" carries no game_mode tag. Its title, Castle Arena,
    // would match the later search for "castle", so its absence there proves the mode filter and
    // not the text match.
    index({release("mymap", "\"title=My Map\", \"game_mode=singleplayer\""),
           release("castle", "\"title=Castle\", \"game_mode=cooperative\"", ", \"dependency=mymap\""),
           release("dmonly", "\"title=Castle Arena\"")});
    EXPECT_EQ(run({}, true), "vaultrix_list | vaultrix_install <title filter> | =<zip stem> ...\n");
    const std::string out = run({"=MyMap"}, true);
    // The row shows 2500000 bytes as 2.5 MB, while the total and the download line give whole
    // megabytes, here 3.
    EXPECT_NE(out.find("mymap                          2.5 MB  My Map\n1 to install, 3 MB\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("vaultrix: downloading mymap (3 MB)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("vaultrix: installed mymap into mymap\n"), std::string::npos) << out;
    EXPECT_NE(out.find("vaultrix: done, 1 installed, 0 failed []\n"), std::string::npos) << out;
    // The ZIP holds mymap.bsp at its root; the installer moves it into maps/ of a folder named
    // after the stem.
    EXPECT_EQ(t_.read("user/mods/mymap/maps/mymap.bsp"), "map of mymap");
    EXPECT_NE(t_.read("user/vaultrix/installed.txt").find(" mymap\n"), std::string::npos);
    // The index is downloaded under the name index.part, which must be gone once index.zip is in
    // place.
    EXPECT_FALSE(t_.exists("user/vaultrix/index.part"));

    // A title search finds single-player and co-op releases only; what is installed is said and not queued.
    const std::string listed = run({"castle"}, false);
    // The dependency is named in the row but not counted: "mymap" was installed by the run above,
    // so the total stays at 1.
    EXPECT_NE(
        listed.find("castle                         2.5 MB  Castle  (needs mymap)\n1 to install, 3 MB\n"),
        std::string::npos)
        << listed;
    EXPECT_EQ(listed.find("Arena"), std::string::npos);
    EXPECT_NE(run({"=mymap"}, false).find("[have: mymap]"), std::string::npos);
}

TEST_F(ArchiveRun, ADownloadThatIsNotTheReleaseIsNotInstalled) {
    // The record keeps the digest of the real ZIP, and index.zip is left alone below, so the
    // lookup and the download both succeed and the checksum is the step that fails.
    const std::string good = release("honest", "\"title=Honest\"");
    index({good});
    // The server now hands out other bytes under the release's name.
    for (const auto& f : std::filesystem::directory_iterator(t_ / "server"))
        if (f.path().filename() != "index.zip")
            t_.write("server/" + f.path().filename().string(), "tampered");
    const std::string out = run({"=honest"}, true);
    EXPECT_NE(out.find("vaultrix: honest failed: checksum mismatch\n"), std::string::npos) << out;
    // A failed release is counted and named in the closing line, so one bad download does not pass
    // for a finished request.
    EXPECT_NE(out.find("vaultrix: done, 0 installed, 1 failed [\"honest\"]\n"), std::string::npos) << out;
    EXPECT_FALSE(t_.exists("user/mods/honest"));
}

TEST_F(ArchiveRun, AFreshIndexIsUsedAndAStaleOneFetched) {
    index({release("mymap", "\"title=My Map\"")});
    run({"=mymap"}, false);
    // The log after the first fetch is the baseline: equal later means no fetch, different means
    // one.
    const std::string first = t_.read("curl.log");
    EXPECT_NE(first.find("index.zip"), std::string::npos);
    // A day old to the second is still fresh: no second fetch.
    const auto index = t_ / "user/vaultrix/index.zip";
    const auto now = std::filesystem::file_time_type::clock::now();
    // The limit is one day, 86400 seconds. Five seconds on either side leave room for the time the
    // test itself takes between setting the age and checking it.
    std::filesystem::last_write_time(index, now - std::chrono::seconds(86400 - 5));
    // Called directly instead of through the fetch start, so the work runs on this thread and is
    // finished when the call returns.
    archive_index_thread(t_ / "user/vaultrix", c_.shared, false, c_.index_address, std::time(nullptr));
    EXPECT_EQ(t_.read("curl.log"), first);
    std::filesystem::last_write_time(index, now - std::chrono::seconds(86400 + 5));
    archive_index_thread(t_ / "user/vaultrix", c_.shared, false, c_.index_address, std::time(nullptr));
    EXPECT_NE(t_.read("curl.log"), first);
    // Without curl and with no usable index: curl's absence is the failure.
    ::setenv("PATH", (t_ / "nothing").c_str(), 1);
    // This deletes the copy left by the second fetch, so no index is on disk when the next one
    // fails.
    std::filesystem::remove(index);
    archive_index_thread(t_ / "user/vaultrix", c_.shared, true, c_.index_address, std::time(nullptr));
    auto state = archive_index_state(*c_.shared);
    // An ASSERT, because std::get on the wrong alternative would throw on the next line.
    ASSERT_TRUE(std::holds_alternative<IndexFailed>(state));
    EXPECT_EQ(std::get<IndexFailed>(state).text, "downloading needs the curl program");
}

#endif

} // namespace
