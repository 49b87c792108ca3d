/*
 * Checks wad_read on archives built in memory, either from entry specs with build_wad or word by
 * word with ByteWriter where the exact layout matters. The tests cover names and data read through
 * the directory, files whose parts end exactly at the last byte, and a table of refused inputs
 * with their full messages.
 */
#include "zformats/wad.h"

#include "tests/support/byte_writer.h"
#include "tests/support/format_builders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace zsupport;
using zformats::wad_read;
using Bytes = std::vector<uint8_t>;

TEST(WadRead, ReadsDirectoryAndCopiesData) {
    for (const char* magic : {"WAD2", "WAD3"}) {
        SCOPED_TRACE(magic);
        std::vector<WadEntrySpec> entries(4);
        entries[0].name = "CONCHARS";
        entries[0].data = {1, 2, 3};
        entries[0].type = 0x42;
        entries[0].compression = 0;
        entries[0].size = 999; // only the disk size counts
        // The valid two-byte character stays as it is, Z is lowered, and the lone FF comes back as
        // U+FFFD, stored as EF BF BD.
        entries[1].name = "Sky\xC3\xA9Z\xFF";
        entries[1].data = {4};
        entries[1].compression = 1;
        entries[2].name = "empty";
        entries[2].file_pos = 0; // position of an empty entry does not matter
        // Equals the first name once lowered, so it tests that a later entry neither replaces nor
        // merges with an earlier one.
        entries[3].name = "conchars";
        entries[3].data = {5, 6};
        auto r = wad_read(build_wad(magic, entries));
        ASSERT_TRUE(r) << r.error().display();
        ASSERT_EQ(r->lumps.size(), 4u);
        EXPECT_EQ(r->lumps[0].name, "conchars");
        EXPECT_EQ(r->lumps[0].data, (Bytes{1, 2, 3}));
        EXPECT_EQ(r->lumps[0].lump_type, 0x42);
        EXPECT_EQ(r->lumps[1].name, "sky\xC3\xA9z\xEF\xBF\xBD");
        EXPECT_EQ(r->lumps[1].compression, 1);
        EXPECT_TRUE(r->lumps[2].data.empty());
        EXPECT_EQ(r->lumps[3].name, "conchars"); // duplicates kept in directory order
        EXPECT_EQ(r->lumps[3].data, (Bytes{5, 6}));
    }
}

TEST(WadRead, EdgesOfTheFile) {
    // Directory offset at the end of the file with no entries.
    auto empty = wad_read(ByteWriter().str("WAD2").u32(0).u32(12).take());
    ASSERT_TRUE(empty) << empty.error().display();
    EXPECT_TRUE(empty->lumps.empty());

    // Data ending exactly at the end of the file (the directory comes first here).
    ByteWriter w;
    w.str("WAD2").u32(1).u32(12);
    // The 32-byte entry fills bytes 12 to 43, so its data starts at 44 and the file ends at 46: 44
    // + 2 just fits.
    w.u32(44).u32(2).u32(2).u8(0).u8(0).u16(0).str_fixed("tail", 16).u8(7).u8(8);
    auto exact = wad_read(w.data());
    ASSERT_TRUE(exact) << exact.error().display();
    EXPECT_EQ(exact->lumps[0].data, (Bytes{7, 8}));
    auto over = w.take();
    // Byte 16 is the low byte of the disk size, 4 bytes into the entry at 12. With 3 the lump
    // would end at 47 in a file of 46 bytes.
    over[16] = 3; // disk size one past the end
    auto bad = wad_read(over);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(), "wad: lump tail out of bounds");
}

TEST(WadRead, FailuresGiveExactMessages) {
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        // Errors raised through the reader carry an offset; those about a lump's range carry its
        // lowered name or no position at all.
        std::string want;
    };
    auto one = [](WadEntrySpec e) { return build_wad("WAD2", {e}); };
    const std::vector<Case> cases = {
        {"WAD4", [] { return build_wad("WAD4", {}); }, "wad: bad magic (at offset 4)"},
        {"WAD1", [] { return build_wad("WAD1", {}); }, "wad: bad magic (at offset 4)"},
        {"negative count", [] { return ByteWriter().str("WAD3").i32(-1).u32(12).take(); },
         "wad: negative lump count -1 (at offset 8)"},
        {"count beyond data", [] { return ByteWriter().str("WAD3").i32(2).u32(12).fill(40).take(); },
         "wad: lump count 2 exceeds data size (at offset 8)"},
        {"negative table", [] { return ByteWriter().str("WAD2").u32(0).i32(-4).take(); },
         "wad: negative info table offset (at offset 12)"},
        {"table past the end", [] { return ByteWriter().str("WAD2").u32(0).u32(13).take(); },
         "wad: seek to 13 past end 12 (at offset 12)"},
        {"directory runs out",
         [] {
             // One data byte puts the directory at 13 and the entry's name at 29. Dropping the
             // last byte leaves 15 of the 16 name bytes, while the count itself still passes.
             auto b = build_wad("WAD2", {WadEntrySpec{"a", {1}, 0, 0, std::nullopt, std::nullopt, 0}});
             b.pop_back();
             return b;
         },
         "wad: unexpected end of data reading 16 bytes (at offset 29)"},
        {"lump past the end",
         [=] {
             WadEntrySpec e{"BIG", {1, 2}, 0, 0, std::nullopt, 4000000000u, 0};
             return one(e);
         },
         "wad: lump big out of bounds"},
        {"position overflow",
         [=] {
             // In 32 bits the sum of position and size would wrap to 1 and seem to fit; the reader
             // adds in 64 bits and refuses it.
             WadEntrySpec e{"wrap", {1}, 0, 0, 0xFFFFFFFFu, 2u, 0};
             return one(e);
         },
         "wad: lump wrap out of bounds"},
        // Many directory entries over the same bytes would copy the file many times over.
        {"copies larger than the file",
         [] {
             std::vector<WadEntrySpec> entries;
             // The file is 12 + 40 * 32 = 1292 bytes, and each lump on its own lies inside it.
             // Twelve copies make 1200 bytes; the thirteenth brings the sum to 1300 and is
             // refused.
             for (int i = 0; i < 40; ++i) entries.push_back({"same", {}, 0, 0, 12u, 100u, 0});
             auto b = build_wad("WAD2", entries);
             return b;
         },
         "wad: lump data larger than the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = wad_read(c.make());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.want);
    }
}

} // namespace
