/*
 * Pins down how archive records are parsed, where the entries of a ZIP go, how the shared state
 * hands over lists and jobs, and how the installed list is read. The record tests feed JSON text
 * to the parser, and the path tests use a small rule table. The shared-state test sets the fields
 * and calls the job functions directly, with no worker thread. Only the installed-list test
 * touches the disk, inside a temporary folder.
 */
#include "src/mods/vaultrix/archive.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zorva::vaultrix;

// Sixty-four hex digits in mixed case, so a test can see that the parser keeps the case as given.
const std::string kSha = "0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789";

// Wraps extra fields in an otherwise valid record. The text has to start with a comma, as it is
// pasted straight after the urls array.
std::string record(std::string_view fields) {
    return "{\"sha256\": \"" + kSha + "\", \"urls\": [\"https://host/files/Castle%20Pack.zip\"]" +
           std::string(fields) + "}";
}

TEST(ArchiveRecord, RecordsWithoutTheirRequiredPartsAreSkipped) {
    // Each text breaks one requirement: an object, a sha256 made of plain characters, and at least
    // one URL string in an array. The last one closes the object early, so text is left over after
    // it.
    for (const std::string& text : std::vector<std::string>{
             "[]", "{}", "{\"urls\": [\"http://a/b.zip\"]}",
             "{\"sha256\": \"ab/cd\", \"urls\": [\"http://a/b.zip\"]}",
             "{\"sha256\": \"ab.cd\", \"urls\": [\"x\"]}", "{\"sha256\": \"ab cd\", \"urls\": [\"x\"]}",
             "{\"sha256\": \"\", \"urls\": [\"x\"]}", "{\"sha256\": \"abc\"}",
             "{\"sha256\": \"abc\", \"urls\": []}", "{\"sha256\": \"abc\", \"urls\": [1, null]}",
             "{\"sha256\": \"abc\", \"urls\": \"http://a\"}", record("} x")})
        EXPECT_FALSE(archive_record_parse(text)) << text;
    // The number in front is passed over and the first string is taken. A short checksum is
    // accepted, so its length is not part of the check.
    auto e = archive_record_parse("{\"sha256\": \"abc\", \"urls\": [5, \"http://a/b.zip\", \"http://c\"]}");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->url, "http://a/b.zip");
    EXPECT_EQ(e->zip_stem, "b");
    EXPECT_EQ(e->title, "b");
}

TEST(ArchiveRecord, TagsDescriptionAndInstallRules) {
    auto e =
        archive_record_parse(record(R"(, "bytes": 1234.9, "tags": ["type=map", "title=First", "title=Castle",
        "author=Ann", "author=Bo", "startmap=START", "game_mode=cooperative", "dependency=Talvik-1.2", "x",
        "release_date=2024-05-01", 7, "unknown=1"],
        "description": "<p>Big<br />castle</p> &amp;amp; &amp;lt; a&gt;b &#39;q&quot;  \u3000 end",
        "install": {"extract": "{base}{base}/Maps\\", "extractmapping": {"/DOCS/": null, "/a.txt": "Notes//A.TXT"}})"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->sha256, kSha);
    // The fraction is cut off, not rounded: 1234.9 gives 1234.
    EXPECT_EQ(e->bytes, 1234u);
    EXPECT_EQ(e->types, (std::vector<std::string>{"map"}));
    // Of repeated title tags the last one wins, while repeated authors are joined with a comma.
    EXPECT_EQ(e->title, "Castle");
    EXPECT_EQ(e->author, "Ann, Bo");
    EXPECT_EQ(e->start_maps, (std::vector<std::string>{"start"}));
    // Holds although the record names a dependency.
    EXPECT_TRUE(e->playable_alone);
    EXPECT_EQ(e->dependencies, (std::vector<std::string>{"Talvik-1.2"}));
    EXPECT_EQ(e->release_date, "2024-05-01");
    // Entities are decoded once only, so a doubly escaped ampersand keeps one level. Tags separate
    // words, and runs of blanks, the wide U+3000 included, shrink to one.
    EXPECT_EQ(e->description, "Big castle &amp; &lt; a>b 'q\" end");
    // The %20 of the URL is not decoded: the percent sign becomes an underscore and the digits
    // stay.
    EXPECT_EQ(e->zip_stem, "castle_20pack");
    // Repeated {base} markers and the closing backslash disappear, leaving a clean relative
    // folder.
    EXPECT_EQ(e->extract_root, std::optional<std::string>("maps"));
    ASSERT_EQ(e->extract_mapping.size(), 2u);
    EXPECT_EQ(e->extract_mapping[0],
              (std::pair<std::string, std::optional<std::string>>{"/docs/", std::nullopt}));
    EXPECT_EQ(e->extract_mapping[1].second, std::optional<std::string>("notes/a.txt"));

    // An empty title counts as none and falls back to the stem, which here comes from the filename
    // tag and not from the URL.
    auto untitled =
        archive_record_parse(record(", \"tags\": [\"title=\", \"filename=Big Map (Final).zip\"]"));
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->zip_stem, "big_map__final_");
    EXPECT_EQ(untitled->title, "big_map__final_");
    // With neither a usable file name nor a URL, the first twelve characters of the checksum serve
    // as the stem.
    EXPECT_EQ(archive_zip_stem(".zip", "", kSha), kSha.substr(0, 12));
    EXPECT_EQ(archive_zip_stem("", "http://h/..x..tar.gz", kSha), "x..tar");
    // The replacement works on bytes: the two UTF-8 bytes of the first letter give two
    // underscores.
    EXPECT_EQ(archive_zip_stem("Ümlaut", "", kSha), "__mlaut");
}

TEST(ArchivePaths, WhereEachEntryGoes) {
    // Normalising keeps the parent step in the path instead of resolving it, so that the lookup
    // can still see it and refuse the entry.
    EXPECT_EQ(archive_path_normalize("\\A//./B\\..\\c.TXT/"), "a/b/../c.txt");
    const std::vector<std::pair<std::string, std::optional<std::string>>> mapping = {
        {"/docs/", std::nullopt},
        {"/maps/", "kx1/maps"},
        {"/maps/", "mine/maps"},
        {"/readme.txt", "mine/readme.txt"}};
    // An empty root and no root are different: the empty one installs at the top of the folder,
    // while none drops whatever no rule covers.
    struct Case {
        const char* name;
        std::optional<std::string> root;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"docs/manual.txt", "r", std::nullopt},          // a folder rule without target drops it
        {"Maps/E1M1.bsp", "r", "mine/maps/e1m1.bsp"},    // of equal keys the later wins
        {"readme.txt", std::nullopt, "mine/readme.txt"}, // a file rule
        {"other/x.wad", "base", "base/other/x.wad"},     // the extract root
        {"other/x.wad", std::nullopt, std::nullopt},     // no rule, no root: not installed
        {"../evil.txt", "", std::nullopt},
        {"C:/x.txt", "", std::nullopt},
        {"a/../../b", "r", std::nullopt},
        {"Start.BSP", "", "start.bsp"},
    };
    for (const Case& c : cases) EXPECT_EQ(zip_find_entry(mapping, c.root, c.name), c.want) << c.name;
}

ArchiveEntry with_sha(const char* sha) {
    ArchiveEntry e;
    e.sha256 = sha;
    return e;
}

TEST(ArchiveShared, TheListIsTakenOnceAndJobsComeAndGo) {
    ArchiveShared shared;
    std::vector<ArchiveEntry> rows{with_sha("old")};
    // With nothing pending the call reports false; a pending list is then handed over exactly
    // once.
    EXPECT_FALSE(archive_list_take(shared, rows));
    shared.pending = std::vector<ArchiveEntry>{with_sha("a"), with_sha("b")};
    EXPECT_TRUE(archive_list_take(shared, rows));
    EXPECT_FALSE(archive_list_take(shared, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].sha256, "a");

    EXPECT_FALSE(archive_job_state(shared, "a"));
    // The progress callback gets its target through a plain pointer, so this object has to outlive
    // the call. The first report is enough to create the job.
    ArchiveJobProgress progress{&shared, "a"};
    archive_job_progress(0.25f, &progress);
    auto job = archive_job_state(shared, "a");
    ASSERT_TRUE(job && std::holds_alternative<JobDownloading>(*job));
    EXPECT_EQ(std::get<JobDownloading>(*job).fraction, 0.25f);
    archive_job_set(shared, rows[0], JobFailed{"download failed"});
    EXPECT_EQ(std::get<JobFailed>(*archive_job_state(shared, "a")).text, "download failed");
    // Setting no state removes the job, which is different from leaving it failed.
    archive_job_set(shared, rows[0], std::nullopt);
    EXPECT_FALSE(archive_job_state(shared, "a"));
    EXPECT_TRUE(std::holds_alternative<IndexIdle>(archive_index_state(shared)));
}

TEST(ArchiveShared, TheInstalledListReadsLastOfEachKey) {
    zsupport::TempDir t;
    // The key ends at the first blank and the rest, trimmed, is the folder. A line without a blank
    // is skipped, and the second abc replaces the first.
    t.write("vaultrix/installed.txt", "abc two words \nnoblank\ndef mymap\nabc  final\n");
    auto list = installed_list_read(t / "vaultrix/installed.txt");
    EXPECT_EQ(list, (std::map<std::string, std::string>{{"abc", "final"}, {"def", "mymap"}}));
    // Without a later line to replace it, the folder name keeps its inner blank.
    t.write("vaultrix/installed.txt", "abc two words\n");
    EXPECT_EQ(installed_list_read(t / "vaultrix/installed.txt").at("abc"), "two words");
    EXPECT_TRUE(installed_list_read(t / "missing.txt").empty());
}

} // namespace
