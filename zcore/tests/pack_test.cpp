/*
 * Builds pack archives byte by byte and checks how they are opened, listed and read. Opening reads
 * the header and directory and turns record names into keys; a lookup folds the asked name the
 * same way, so spelling does not matter. Structural damage refuses the whole archive, while a
 * record whose data lies past the end of the file spoils just that entry. The same rules are tried
 * on three origins: a source passed in for each call, a file on disk, and bytes the archive owns.
 */
#include "zcore/pack.h"

#include "zcore/tests/archive_read.h"

#include "tests/support/byte_writer.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zcore::MemorySource;
using zcore_test::read_text;
using zsupport::PackWriter;

// The source is gone when this returns, so tests that read data hand the same bytes to read_text
// again.
std::optional<zcore::PackArchive> open_bytes(const std::vector<uint8_t>& bytes) {
    MemorySource src(bytes);
    return zcore::pack_open_from(src, "mem.pak");
}

// A leading run of separators is dropped, but doubled ones inside and a trailing one stay. Only
// ASCII letters are folded, so the UTF-8 bytes come through unchanged.
TEST(PackKey, NormalisesSeparatorsLeadingSlashesAndCase) {
    EXPECT_EQ(zcore::pack_key("MAPS\\E1M1.BSP"), "maps/e1m1.bsp");
    EXPECT_EQ(zcore::pack_key("//\\maps/E1m1.bsp"), "maps/e1m1.bsp");
    EXPECT_EQ(zcore::pack_key("a//B/"), "a//b/");
    EXPECT_EQ(zcore::pack_key("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");
}

// The header is 12 bytes and a record 64, hence the cuts to 11 bytes and to a length of 100. The
// offset 0x7FFFFFC0 plus one 64-byte record is 2^31, which wraps in signed 32-bit arithmetic, so
// the bounds check must be done in a wider type.
TEST(PackOpen, RefusesBrokenHeadersAndDirectories) {
    const std::vector<uint8_t> good = PackWriter().file("a.txt", "hello").build();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty file", {}},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"wrong magic", PackWriter().magic("PACX").file("a", "x").build()},
        {"directory not a multiple of 64", PackWriter().file("a", "x").directory_length(100).build()},
        {"negative directory length", PackWriter().file("a", "x").directory_length(-64).build()},
        {"negative directory offset", PackWriter().file("a", "x").directory_offset(-1).build()},
        {"directory past the end", PackWriter().file("a", "x").directory_length(64 * 1000).build()},
        {"directory far past the end", PackWriter().file("a", "x").directory_offset(0x7FFFFFC0).build()},
        {"negative record offset", PackWriter().record("a", -5, 1).build()},
        {"negative record length", PackWriter().record("a", 12, -1).build()},
    };
    for (const Case& c : cases) EXPECT_FALSE(open_bytes(c.bytes)) << c.what;
    // Shows that the refusals come from the damage and not from how the writer builds its files.
    EXPECT_TRUE(open_bytes(good));
}

TEST(PackOpen, EmptyDirectoryGivesAnArchiveWithoutFiles) {
    auto a = open_bytes(PackWriter().build());
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->names.empty());
    EXPECT_FALSE(zcore::pack_contains(*a, "maps/e1m1.bsp"));
    EXPECT_FALSE(zcore::pack_contains(*a, ""));
}

// A name of 56 characters fills the record's name field and leaves no room for a terminating zero,
// so reading must stop at the field's end. A byte that is not valid UTF-8 becomes U+FFFD in the
// listed name.
TEST(PackOpen, NamesAreFoundWhateverTheirSpelling) {
    const auto pak = PackWriter()
                         .file("MAPS\\E1M1.BSP", "map one")
                         .file("/gfx/palette.lmp", "palette")
                         .file(std::string(56, 'n'), "long name")
                         .file("bad\xFFname", "bad utf8")
                         .build();
    auto a = open_bytes(pak);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->names, (std::vector<std::string>{"maps/e1m1.bsp", "gfx/palette.lmp", std::string(56, 'n'),
                                                  "bad\xEF\xBF\xBDname"}));
    for (const char* name : {"maps/e1m1.bsp", "Maps/E1M1.bsp", "maps\\e1m1.bsp", "/maps/e1m1.bsp"})
        EXPECT_EQ(read_text(pak, *a, name), "map one") << name;
    EXPECT_EQ(read_text(pak, *a, "GFX/Palette.lmp"), "palette");
    EXPECT_EQ(read_text(pak, *a, std::string(56, 'N')), "long name");
    EXPECT_EQ(read_text(pak, *a, "maps/e1m2.bsp"), "<absent>");
}

// "a.txt" and "A.TXT" fold to one key, so the list has two names, with the first record's place
// and the last record's data.
TEST(PackOpen, LaterRecordOfTheSameNameWinsAndKeepsTheFirstPlace) {
    const auto pak = PackWriter().file("a.txt", "first").file("b.txt", "bee").file("A.TXT", "second").build();
    auto a = open_bytes(pak);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->names, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(read_text(pak, *a, "a.txt"), "second");
}

// The length 0x7FFFFFFF must be checked against the file size before a buffer is allocated for it.
// "edge.bin" points at offset 12, right after the header, where the four bytes of "fine" were
// written, so two records may share data.
TEST(PackRead, DataOutsideTheFileIsAbsentWithoutAHugeBuffer) {
    const auto pak = PackWriter()
                         .file("ok.txt", "fine")
                         .record("huge.bin", 12, 0x7FFFFFFF)
                         .record("far.bin", 0x7FFFFFF0, 4)
                         .record("edge.bin", 12, 4)
                         .build();
    auto a = open_bytes(pak);
    ASSERT_TRUE(a);
    EXPECT_EQ(read_text(pak, *a, "ok.txt"), "fine");
    EXPECT_EQ(read_text(pak, *a, "huge.bin"), "<unreadable>");
    EXPECT_EQ(read_text(pak, *a, "far.bin"), "<unreadable>");
    EXPECT_EQ(read_text(pak, *a, "edge.bin"), "fine");
}

TEST(PackFile, OpensFromDiskAndReadsEachTimeAfresh) {
    zsupport::TempDir dir;
    const auto path = dir.write("kx1/pak0.pak", PackWriter().file("progs.dat", "code").file("x", "").build());
    auto a = zcore::pack_open(path);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->path, path);
    auto bytes = zcore::pack_read_entry(*a, "PROGS.DAT");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "code");
    // An entry of length zero is present and empty, which is different from a failed read.
    auto empty = zcore::pack_read_entry(*a, "x");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // No handle is kept: a removed file makes reads absent instead of failing loudly.
    std::filesystem::remove(path);
    // The name is still in the directory held in memory; it is the data that can no longer be
    // fetched.
    EXPECT_FALSE(zcore::pack_read_entry(*a, "progs.dat"));
    EXPECT_FALSE(zcore::pack_open(dir / "kx1/missing.pak"));
    EXPECT_FALSE(zcore::pack_open(dir / "kx1"));
}

// The bytes come from a temporary, so the archive has to keep them itself, and the given name is a
// label rather than a file to open. Spellings run parallel to names: they keep the case, but
// separators and leading slashes are normalised in both.
TEST(PackMemory, ArchiveOpenedFromMemoryReadsFromItsOwnBytesAndKeepsSpellings) {
    auto a = zcore::pack_open_memory(
        PackWriter().file("Maps\\E1M1.BSP", "map").file("/GFX/x.lmp", "x").build(), "embedded.pak");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->names, (std::vector<std::string>{"maps/e1m1.bsp", "gfx/x.lmp"}));
    EXPECT_EQ(a->spellings, (std::vector<std::string>{"Maps/E1M1.BSP", "GFX/x.lmp"}));
    auto bytes = zcore::pack_read_entry(*a, "maps/e1m1.bsp");
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "map");
    EXPECT_TRUE(zcore::pack_contains(*a, "\\gfx\\X.LMP"));
    // Long names take the slow key and are still found.
    auto long_name = zcore::pack_open_memory(PackWriter().file(std::string(56, 'Q'), "q").build(), "l.pak");
    ASSERT_TRUE(long_name);
    EXPECT_TRUE(zcore::pack_contains(*long_name, std::string(56, 'q')));
    // A name longer than the field must not be cut to 56 characters and then match.
    EXPECT_FALSE(zcore::pack_contains(*long_name, std::string(300, 'q')));
    // The magic is right, but four bytes are not a whole header.
    EXPECT_FALSE(zcore::pack_open_memory({'P', 'A', 'C', 'K'}, "short.pak"));
}

} // namespace
