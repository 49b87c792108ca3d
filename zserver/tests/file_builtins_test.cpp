/*
 * Runs script file access against throwaway game folders. A name is normalised, looked up under
 * the game's data folder and then its packs, and opened into a numbered slot of a FileTable;
 * reading, seeking and writing then go through that slot number. Most tests call the file
 * functions directly with their own table and search path, while the last one drives the same path
 * through the script builtins. Written text is looked for on disk after the slot is closed or its
 * table has ended.
 */
#include "zserver/file_builtins.h"
#include "zserver/script_host.h"
#include "zserver/server.h"

#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zserver/script_rig.h"
#include "zcore/fs.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zserver;
using zsupport::ScriptRig;
using zsupport::TempDir;

namespace {

// The callers put something under kx1 first, so the folder exists when it is added. A failed add
// is reported here, but the test goes on with the path it got.
zcore::SearchPath game(const TempDir& dir) {
    zcore::SearchPath sp(dir.path());
    EXPECT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    return sp;
}

} // namespace

// Backslashes count as separators and empty or "." parts drop out. A "..", a leading separator or
// a drive colon refuses the whole name, and so does a name with nothing left, such as "./".
TEST(FileBuiltins, NameNormalising) {
    struct Case {
        std::string_view in;
        std::optional<std::string> out;
    } cases[] = {
        {"a/b.txt", "a/b.txt"},       {"./a//b.txt", "a/b.txt"},  {"a\\b.txt", "a/b.txt"},
        {"../x", std::nullopt},       {"a\\..\\x", std::nullopt}, {"/etc/passwd", std::nullopt},
        {"\\\\srv\\x", std::nullopt}, {"c:x", std::nullopt},      {"", std::nullopt},
        {"./", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(file_normalise_name(c.in), c.out) << c.in;
}

// A game folder named beyond ASCII keeps its name in the disk path, on Windows too.
TEST(FileBuiltins, DataFolderOfAGameNamedBeyondAscii) {
    TempDir dir;
    dir.mkdir("kx1");
    dir.write("Mörder/data/notes.txt", "found");
    auto sp = game(dir);
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "Mörder"));
    // The data path lies in the folder added last, not in kx1.
    EXPECT_EQ(file_data_path(sp, "notes.txt"), dir / "Mörder/data/notes.txt");
    FileTable t;
    ASSERT_EQ(file_open(t, sp, "notes.txt", 0), 0);
    EXPECT_EQ(file_read_line(t, 0), "found");
}

TEST(FileBuiltins, ReadFallsBackToThePacks) {
    TempDir dir;
    dir.write("kx1/pak0.pak", zsupport::pack_bytes({{"data/packed.txt", "one\r\ntwo\n\nlast"}}));
    dir.write("kx1/data/disk.txt", "disk");
    auto sp = game(dir);
    FileTable t;
    int32_t h = file_open(t, sp, "packed.txt", 0);
    ASSERT_EQ(h, 0);
    EXPECT_EQ(file_read_line(t, h), "one");
    EXPECT_EQ(file_read_line(t, h), "two");
    // A blank line reads as an empty string and the end as nullopt, so a reading loop has to tell
    // the two apart. The carriage return before a line feed is dropped, and the last line needs no
    // line feed.
    EXPECT_EQ(file_read_line(t, h), "");
    EXPECT_EQ(file_read_line(t, h), "last");
    EXPECT_EQ(file_read_line(t, h), std::nullopt);
    // Slot 0 is still open although it was read to its end, so this open gets 1.
    EXPECT_EQ(file_open(t, sp, "./data//disk.txt", 0), 1);
    EXPECT_EQ(file_read_line(t, 1), "disk");
    EXPECT_EQ(file_open(t, sp, "missing.txt", 0), -1);
    // The file exists; it is the mode 3 that is refused.
    EXPECT_EQ(file_open(t, sp, "disk.txt", 3), -1);
    EXPECT_EQ(file_read_line(t, -1), std::nullopt);
    // Slots run from 0 to 63, so 64 is the first number past them.
    EXPECT_EQ(file_read_line(t, 64), std::nullopt);
}

TEST(FileBuiltins, WriteAppendSeekAndClose) {
    TempDir dir;
    dir.mkdir("kx1");
    auto sp = game(dir);
    {
        FileTable t;
        // Mode 2 starts an empty file and makes the missing folder "sub"; the close creates it
        // even with nothing written.
        int32_t h = file_open(t, sp, "sub/new.txt", 2);
        ASSERT_GE(h, 0);
        file_close(t, h);
        EXPECT_TRUE(dir.exists("kx1/data/sub/new.txt"));
        EXPECT_EQ(dir.read("kx1/data/sub/new.txt"), "");

        dir.write("kx1/data/keep.txt", "0123456789");
        h = file_open(t, sp, "keep.txt", 1);
        file_close(t, h); // nothing written: untouched
        EXPECT_EQ(dir.read("kx1/data/keep.txt"), "0123456789");

        h = file_open(t, sp, "keep.txt", 1);
        // file_seek returns the position before the move, and nullopt only asks. Mode 1 starts at
        // the end, 10; the seek to 1000000 is held to 10, as the next call shows. After "ab" at 0
        // the position is 2, and -5 is held to 0.
        EXPECT_EQ(file_seek(t, h, std::nullopt), 10);
        EXPECT_EQ(file_seek(t, h, 1000000), 10);
        EXPECT_EQ(file_seek(t, h, 0), 10);
        file_write(t, h, "ab");
        EXPECT_EQ(file_seek(t, h, -5), 2);
        EXPECT_EQ(file_seek(t, h, std::nullopt), 0);
        file_close(t, h);
        EXPECT_EQ(dir.read("kx1/data/keep.txt"), "ab23456789");
        EXPECT_EQ(file_seek(t, h, 0), -1);

        h = file_open(t, sp, "keep.txt", 0);
        file_write(t, h, "zz"); // read only
        file_close(t, h);
        EXPECT_EQ(dir.read("kx1/data/keep.txt"), "ab23456789");

        // Open at the map change: the table's end writes it.
        h = file_open(t, sp, "late.txt", 2);
        file_write(t, h, "late");
        ServerLevel level;
        level.files = std::move(t);
        // Replacing the level destroys the table moved into it, which writes the slot left open.
        level = ServerLevel{};
    }
    EXPECT_EQ(dir.read("kx1/data/late.txt"), "late");
}

TEST(FileBuiltins, SlotLimitAndReuse) {
    TempDir dir;
    dir.write("kx1/data/a.txt", "a");
    auto sp = game(dir);
    FileTable t;
    // The same name may be open many times, each open taking the lowest free slot.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(file_open(t, sp, "a.txt", 0), i);
    EXPECT_EQ(file_open(t, sp, "a.txt", 0), -1);
    file_close(t, 17);
    EXPECT_EQ(file_open(t, sp, "a.txt", 0), 17);
}

TEST(FileBuiltins, ConfinementCapAndLinks) {
    ZSUPPORT_SKIP_WITHOUT_LINKS();
    TempDir dir;
    dir.write("kx1/data/a.txt", "a");
    dir.write("outside/target.txt", "keep");
    // A link target is relative to the link's own folder, so two steps up from kx1/data reach the
    // temporary folder.
    dir.symlink("../../outside", "kx1/data/out");
    dir.symlink("../../outside/target.txt", "kx1/data/link.txt");
    auto sp = game(dir);
    FileTable t;
    for (std::string_view bad : {"../a.txt", "..\\..\\x", "/tmp/x", "c:/x", "nul", "a.txt.", "con.txt"})
        EXPECT_EQ(file_open(t, sp, bad, 2), -1) << bad;

    // Whether these opens yield a slot is not checked, only that nothing outside the game folder
    // changes.
    int32_t h = file_open(t, sp, "out/target.txt", 2);
    file_write(t, h, "changed");
    file_close(t, h);
    h = file_open(t, sp, "link.txt", 2);
    file_write(t, h, "changed");
    file_close(t, h);
    h = file_open(t, sp, "out/deeper/new.txt", 2);
    file_close(t, h);
    EXPECT_EQ(dir.read("outside/target.txt"), "keep");
    EXPECT_FALSE(dir.exists("outside/deeper"));

    h = file_open(t, sp, "big.txt", 2);
    std::string chunk(1024 * 1024, 'x');
    for (int i = 0; i < 16; ++i) file_write(t, h, chunk);
    file_write(t, h, "y"); // past the cap: dropped
    EXPECT_EQ(file_seek(t, h, std::nullopt), 16 * 1024 * 1024);
    file_close(t, h);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "kx1/data/big.txt"), 16u * 1024 * 1024);
}

TEST(FileBuiltins, BuiltinsThroughTheHost) {
    TempDir dir;
    dir.mkdir("kx1");
    ScriptRig r;
    r.use_game_dir(dir);
    r.args(2).str(0, "log.txt").f32(1, 2);
    ASSERT_TRUE(r.call(std::string_view("fopen")).ok());
    EXPECT_EQ(r.result_f32(), 0.0f);
    // fputs joins its strings: 6 bytes and 12 bytes make the 18 that fseek reports below.
    r.args(3).f32(0, 0).str(1, "hello ").str(2, "world\nsecond");
    ASSERT_TRUE(r.call(std::string_view("fputs")).ok());
    r.args(2).f32(0, 0).i32(1, 0);
    ASSERT_TRUE(r.call(std::string_view("fseek")).ok());
    EXPECT_EQ(r.result_i32(), 18);
    // This one argument, slot 0, also serves the fclose, fgets and fseek calls after it; with no
    // position given, fseek only asks.
    r.args(1).f32(0, 0);
    ASSERT_TRUE(r.call(std::string_view("fgets")).ok());
    EXPECT_EQ(r.result_str(), "hello world");
    ASSERT_TRUE(r.call(std::string_view("fclose")).ok());
    EXPECT_EQ(dir.read("kx1/data/log.txt"), "hello world\nsecond");
    ASSERT_TRUE(r.call(std::string_view("fgets")).ok());
    EXPECT_EQ(r.result_i32(), 0);
    ASSERT_TRUE(r.call(std::string_view("fseek")).ok());
    EXPECT_EQ(r.result_i32(), -1);
    r.args(2).str(0, "../escape.txt").f32(1, 2);
    ASSERT_TRUE(r.call(std::string_view("fopen")).ok());
    EXPECT_EQ(r.result_f32(), -1.0f);
}
