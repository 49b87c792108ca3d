/*
 * Checks that a file write either puts the complete new bytes under the final name or leaves what
 * was there untouched. The replacing form may overwrite a file, while the new-file form must
 * refuse a taken name. Each test works in its own temporary directory and also looks for the name
 * with .tmp added, so a leftover partial file fails it.
 */
#include "src/host/atomic_file.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zorva_host/host_doubles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zorva::host;
using zsupport::TempDir;

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporary) {
    TempDir t;
    t.write("a/config.cfg", "old");
    ASSERT_TRUE(write_file_replace(t / "a/config.cfg", text_bytes("new text")));
    EXPECT_EQ(t.read("a/config.cfg"), "new text");
    EXPECT_FALSE(t.exists("a/config.cfg.tmp"));
    EXPECT_FALSE(write_file_replace(t / "missing/x.cfg", text_bytes("x"))); // folders are the caller's
    ASSERT_TRUE(make_dirs(t / "b/c"));
    // Empty content is a real write: it makes a file of zero bytes and reports success.
    EXPECT_TRUE(write_file_replace(t / "b/c/x.cfg", text_bytes("")));
    EXPECT_EQ(t.read("b/c/x.cfg"), "");
}

TEST(AtomicFile, ANewFileNeverReplacesWhatIsThere) {
    TempDir t;
    t.write("a/shot.png", "mine");
    // A folder takes a name as much as a file does, so both are tried.
    ASSERT_TRUE(make_dirs(t / "a/folder.png"));
    for (const char* taken : {"a/shot.png", "a/folder.png"}) {
        auto r = write_file_new(t / taken, text_bytes("new"));
        ASSERT_FALSE(r) << taken;
        EXPECT_NE(r.error().find(taken), std::string::npos) << r.error();
        EXPECT_FALSE(t.exists(std::string(taken) + ".tmp"));
    }
    EXPECT_EQ(t.read("a/shot.png"), "mine");
    ASSERT_TRUE(write_file_new(t / "a/other.png", text_bytes("new")));
    EXPECT_EQ(t.read("a/other.png"), "new");
    EXPECT_FALSE(t.exists("a/other.png.tmp"));
}

// A full disk, as the writer sees it: the write stops short, and the old file must come through whole.
TEST(AtomicFile, AShortWriteKeepsTheOldFile) {
    ZSUPPORT_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    TempDir t;
    const std::string old_text(100, 'o');
    t.write("save.sav", old_text);
    // 65536 bytes against a limit of 4096 make the write stop partway.
    const std::string new_text(64 * 1024, 'n');
    auto r = zsupport::run_with_file_size_limit(
        4096, [&] { return write_file_replace(t / "save.sav", text_bytes(new_text)); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "write failed") << "the short write was reported as success";
    EXPECT_EQ(t.read("save.sav"), old_text);
    EXPECT_FALSE(t.exists("save.sav.tmp"));
}

} // namespace
