/*
 * Builds small archives in memory, damages or mislabels some of them, and checks what the zip
 * reader and the inflater accept. Opening does not check local headers or entry data, so faults
 * there show up when an entry is read. That is why many tests open an archive successfully and
 * then expect the read to fail. An archive opened from a source needs the same bytes again for
 * reading, while one from zip_open_memory keeps its own.
 */
#include "zcore/zip.h"

#include "zcore/inflate.h"

#include "zcore/tests/archive_read.h"

#include "tests/support/byte_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zcore::MemorySource;
using zcore_test::read_text;
using zsupport::to_bytes;
using zsupport::ZipEntry;
using zsupport::ZipWriter;

// An entry written exactly as given; tests set the remaining fields on the result.
ZipEntry raw_entry(std::string name, std::string_view payload, uint16_t method, uint32_t size) {
    ZipEntry e;
    e.name = std::move(name);
    e.payload = to_bytes(payload);
    e.method = method;
    e.size = size;
    return e;
}

// The source ends with this call and the archive keeps no bytes from it, so callers pass the same
// bytes to read_text for the entry data.
std::optional<zcore::PackArchive> open_bytes(const std::vector<uint8_t>& bytes) {
    MemorySource src(bytes);
    return zcore::zip_open_from(src, "mem.pk3");
}

// Gives the same n bytes on each run: "word0 word919 word838 ...", with the last word cut to fit.
// The numbers repeat only after 1000 words, so the text compresses without collapsing to almost
// nothing.
std::vector<uint8_t> text_of(size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; out.size() < n; ++i) {
        const std::string word = "word" + std::to_string(i * 7919 % 1000) + " ";
        out.insert(out.end(), word.begin(), word.end());
    }
    out.resize(n);
    return out;
}

TEST(ZipOpen, ReadsStoredAndDeflatedEntriesAndSkipsTheRest) {
    ZipWriter z;
    z.stored("Maps/E1M1.BSP", "stored map").deflated("gfx\\conback.lmp", "deflated picture");
    z.folder("maps/").folder("sound/misc/");
    // Method 12 is neither stored nor deflate, so this entry goes to the notes; the folders above
    // are skipped without a note.
    z.entry(raw_entry("odd.bin", "xyz", 12, 3));
    z.stored("empty.txt", "");
    const auto zip = z.build();
    auto a = open_bytes(zip);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->names, (std::vector<std::string>{"maps/e1m1.bsp", "gfx/conback.lmp", "empty.txt"}));
    EXPECT_EQ(read_text(zip, *a, "maps/e1m1.bsp"), "stored map");
    EXPECT_EQ(read_text(zip, *a, "GFX/conback.lmp"), "deflated picture");
    EXPECT_EQ(read_text(zip, *a, "empty.txt"), "");
    EXPECT_EQ(read_text(zip, *a, "odd.bin"), "<absent>");
    EXPECT_EQ(a->by_name.at("gfx/conback.lmp").method, zcore::kPackMethodZip | zcore::kPackMethodDeflate);
    // Listings keep the spelling the archive uses.
    EXPECT_EQ(a->spellings, (std::vector<std::string>{"Maps/E1M1.BSP", "gfx/conback.lmp", "empty.txt"}));
    // The entry of another method is not dropped without a word.
    EXPECT_EQ(a->notes, std::vector<std::string>{
                            "1 entry left out: only stored and deflate entries are read (method 12: 1)"});
}

TEST(ZipOpen, NotesCountWhatWasLeftOutOncePerArchive) {
    ZipWriter z;
    // Three entries of unread methods give one note. Methods are listed in rising order, so 12
    // comes before 14 although the 14s were added first.
    z.entry(raw_entry("a.lzma", "x", 14, 1)).entry(raw_entry("b.lzma", "x", 14, 1));
    z.entry(raw_entry("c.bz2", "x", 12, 1)).stored("ok.txt", "ok").folder("dir/");
    zsupport::ByteWriter huge;
    // A zip64 record: tag 1, 16 bytes of data, then a file size of 5 GiB and a stored size of 3.
    // Both 32-bit fields below hold the marker 0xFFFFFFFF, so both values are taken and the file
    // size rules the entry out.
    huge.u16(0x0001).u16(16).u64(5ull << 30).u64(3);
    z.entry(raw_entry("huge.bin", "abc", 0, 0xFFFFFFFFu));
    z.last().extra = huge.take();
    z.last().stored_size_override = 0xFFFFFFFFu;
    auto a = open_bytes(z.build());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->names, std::vector<std::string>{"ok.txt"});
    EXPECT_EQ(a->notes, (std::vector<std::string>{
                            "3 entries left out: only stored and deflate entries are read (method 12: 1, "
                            "method 14: 2)",
                            "1 entry of 4 GiB or more left out",
                        }));
    auto clean = open_bytes(ZipWriter().stored("a", "a").folder("d/").build());
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->notes.empty());
}

TEST(ZipOpen, CommentLimits) {
    struct Case {
        size_t comment, trailer;
        bool opens;
    };
    // The end record is searched for in the last 22 + 65535 bytes. A 65535-byte comment leaves it
    // at the very start of that range, and one more trailing byte pushes it out. Trailing bytes
    // that no comment length covers are accepted within the same range.
    const Case cases[] = {
        {0, 0, true},      {100, 0, true},    {65535, 0, true},
        {65535, 1, false}, {0, 65536, false}, {0, 65535, true},
    };
    for (const Case& c : cases) {
        ZipWriter z;
        z.stored("a.txt", "aaa").comment(std::string(c.comment, 'c')).trailer(c.trailer, 'x');
        const auto zip = z.build();
        auto a = open_bytes(zip);
        EXPECT_EQ(a.has_value(), c.opens) << c.comment << " + " << c.trailer;
        if (a) {
            EXPECT_EQ(read_text(zip, *a, "a.txt"), "aaa");
        }
    }
}

TEST(ZipOpen, RefusesBrokenDirectories) {
    const auto good = ZipWriter().stored("a.txt", "aaa").stored("b.txt", "bbb").build();
    // Without a comment the end record is the last thing in the file. Its bytes 16 to 19 hold the
    // directory's offset; the low two are enough for an archive this small.
    const size_t end_at = good.size() - zsupport::kZipEndSize;
    const uint32_t central_at = good[end_at + 16] | good[end_at + 17] << 8;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}});
    cases.push_back({"21 bytes", std::vector<uint8_t>(21, 0)});
    cases.push_back({"no end record", std::vector<uint8_t>(good.begin(), good.begin() + end_at)});
    cases.push_back({"count above the records", ZipWriter().stored("a.txt", "aaa").total_count(2).build()});
    // 65535 is also the sign to look for zip64 data. With no locator there, the count stands and
    // is refused as more than the directory's bytes can hold.
    cases.push_back({"huge count", ZipWriter().stored("a.txt", "aaa").total_count(65535).build()});
    auto bad_sig = good;
    bad_sig[central_at] = 'X';
    cases.push_back({"mis-signed central record", bad_sig});
    auto long_name = good;
    long_name[central_at + 28] = 0xFF; // name runs past the directory
    cases.push_back({"record past the directory", long_name});
    auto far_dir = good;
    far_dir[end_at + 19] = 0x7F; // directory offset far past the end
    cases.push_back({"directory outside the file", far_dir});
    auto big_dir = good;
    big_dir[end_at + 15] = 0x40; // directory size of about 1 GiB
    cases.push_back({"directory size beyond the file", big_dir});
    for (const Case& c : cases) EXPECT_FALSE(open_bytes(c.bytes)) << c.what;
    EXPECT_TRUE(open_bytes(good));
}

TEST(ZipOpen, EmptyArchiveOpens) {
    auto a = open_bytes(ZipWriter().build());
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->names.empty());
}

TEST(ZipOpen, Zip64Sizes) {
    const auto body = text_of(5000);
    ZipWriter z;
    z.deflated("big.txt", body).last().zip64 = true;
    z.stored("small.txt", "small").last().zip64 = true;
    // Real sizes of 4 GiB and more are left out.
    zsupport::ByteWriter huge;
    huge.u16(0x0001).u16(16).u64(5ull << 30).u64(3);
    z.entry(raw_entry("huge.bin", "abc", 0, 0xFFFFFFFFu));
    z.last().extra = huge.take();
    z.last().stored_size_override = 0xFFFFFFFFu;
    // A zip64 record too short for every marked field supplies only the first.
    zsupport::ByteWriter short_rec;
    // Eight bytes cover the file size alone, which becomes 3. The stored size keeps 0xFFFFFFFF,
    // which still fits 32 bits, so the entry is listed rather than left out as too large.
    short_rec.u16(0x0001).u16(8).u64(3);
    z.entry(raw_entry("short.bin", "abc", 0, 0xFFFFFFFFu));
    z.last().extra = short_rec.take();
    z.last().stored_size_override = 0xFFFFFFFFu;
    const auto zip = z.build();
    auto a = open_bytes(zip);
    ASSERT_TRUE(a);
    EXPECT_EQ(read_text(zip, *a, "big.txt"), std::string(body.begin(), body.end()));
    EXPECT_EQ(read_text(zip, *a, "small.txt"), "small");
    EXPECT_EQ(read_text(zip, *a, "huge.bin"), "<absent>");
    ASSERT_TRUE(a->by_name.count("short.bin"));
    EXPECT_EQ(a->by_name.at("short.bin").size, 3u);
    EXPECT_EQ(read_text(zip, *a, "short.bin"), "<unreadable>"); // its stored size points past the file
}

TEST(ZipRead, DeclaredSizeMustMatchTheInflatedData) {
    const auto body = text_of(3000);
    struct Case {
        int64_t size_delta;
        bool readable;
    };
    // A delta of -3000 declares an empty file, which must still fail because the stream holds 3000
    // bytes.
    const Case cases[] = {{0, true}, {-1, false}, {1, false}, {-3000, false}, {1000000, false}};
    for (const Case& c : cases) {
        ZipWriter z;
        z.deflated("t.txt", body).last().size = static_cast<uint32_t>(3000 + c.size_delta);
        const auto zip = z.build();
        auto a = open_bytes(zip);
        ASSERT_TRUE(a);
        EXPECT_EQ(read_text(zip, *a, "t.txt") != "<unreadable>", c.readable) << c.size_delta;
    }
}

TEST(ZipRead, EncryptedEntriesAreRefusedNotReadAsCipherText) {
    ZipWriter z;
    // Bit 0 of the flags marks encryption. The sizes agree here, so without that check the nine
    // bytes would come back as if they were the file.
    z.entry(raw_entry("s.bin", "\x12\x34garbled", 0, 9)).last().flags = 1;
    // These bytes are no valid deflate stream, so the expected message also shows that encryption
    // is reported ahead of any inflate error.
    z.entry(raw_entry("d.bin", "\xFF\xFF\xFF\xFF\xFF\xFF", 8, 100)).last().flags = 1;
    z.stored("plain.txt", "plain").last().flags = 8; // other flag bits are no reason to refuse
    const auto zip = z.build();
    auto a = zcore::zip_open_memory(zip, "mem.pk3");
    ASSERT_TRUE(a);
    for (const char* name : {"s.bin", "d.bin"}) {
        auto r = zcore::pack_read_entry(*a, name);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.reason(), zcore::FileFailure::unreadable);
        EXPECT_EQ(r.error(), std::string("mem.pk3: ") + name + ": encrypted entries are not supported");
    }
    EXPECT_EQ(read_text(zip, *a, "plain.txt"), "plain");
}

TEST(ZipRead, ChangedBytesFailTheCrcCheck) {
    const auto body = text_of(4000);
    ZipWriter z;
    z.stored("maps/e1m1.bsp", body).deflated("gfx/pic.lmp", body);
    // A deflate stream made of stored blocks carries the bytes as they are: level 0.
    z.deflated("raw.lmp", body, 0);
    z.stored("empty.txt", "");
    const auto zip = z.build();
    auto a = zcore::zip_open_memory(zip, "pak.pk3");
    ASSERT_TRUE(a);
    for (const char* name : {"maps/e1m1.bsp", "gfx/pic.lmp", "raw.lmp", "empty.txt"})
        EXPECT_TRUE(zcore::pack_read_entry(*a, name)) << name;

    // Change one byte in the middle of each entry's data.
    struct Case {
        const char* name;
    } cases[] = {{"maps/e1m1.bsp"}, {"raw.lmp"}};
    // gfx/pic.lmp is not among the cases: a flipped bit in compressed codes could break the
    // inflating itself instead of reaching the checksum.
    for (const Case& c : cases) {
        const zcore::PackEntry& e = a->by_name.at(c.name);
        auto bad = zip;
        // The entry's offset is that of its local header, which is 30 fixed bytes followed by the
        // name. For maps/e1m1.bsp the data starts 43 bytes on, and the changed byte lies 2000
        // further.
        const size_t data_at = static_cast<size_t>(e.offset) + 30 + std::string_view(c.name).size();
        bad[data_at + e.stored_size / 2] ^= 0x20;
        auto broken = zcore::zip_open_memory(bad, "pak.pk3");
        ASSERT_TRUE(broken);
        auto r = zcore::pack_read_entry(*broken, c.name);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.reason(), zcore::FileFailure::damaged);
        EXPECT_TRUE(r.error().starts_with(std::string("pak.pk3: ") + c.name + ": CRC-32 mismatch"))
            << r.error();
        EXPECT_EQ(read_text(bad, *broken, "gfx/pic.lmp"), std::string(body.begin(), body.end()));
    }
    // A wrong checksum in the directory fails the same way.
    ZipWriter wrong;
    wrong.stored("a.txt", "aaa").last().crc = 0x12345678;
    EXPECT_EQ(read_text(wrong.build(), *open_bytes(wrong.build()), "a.txt"), "<unreadable>");
}

TEST(ZipRead, StoredEntriesWhoseSizesDisagreeFail) {
    // Central directory: stored size 5, file size 7, for a stored entry.
    ZipWriter central;
    central.entry(raw_entry("a.txt", "hello", 0, 7));
    const auto c = central.build();
    EXPECT_EQ(read_text(c, *open_bytes(c), "a.txt"), "<unreadable>");

    // Local header and central directory disagree.
    auto local = ZipWriter().stored("b.txt", "hello").build();
    // The only entry's local header starts at byte 0. Both sizes now say 4, so the header agrees
    // with itself but not with the 5 in the central directory.
    local[18] = 4; // local stored size
    local[22] = 4; // local file size
    auto a = open_bytes(local);
    ASSERT_TRUE(a);
    EXPECT_EQ(read_text(local, *a, "b.txt"), "<unreadable>");
    // ... unless the local header leaves the sizes to a data descriptor.
    local[6] = 8;
    // Bit 3 of the local flags says the sizes follow the data, so the 4s no longer count against
    // the entry. The index in a was built before these changes and still has the size 5.
    EXPECT_EQ(read_text(local, *a, "b.txt"), "hello");
}

TEST(ZipOpen, Zip64EndRecordHoldsLargeCounts) {
    // More entries than the end record's 16-bit count can say.
    constexpr size_t kCount = 65536 + 7;
    ZipWriter z;
    // Each entry holds its own number, so reading f65540 and f0 shows that entries past the 16-bit
    // limit are found and not mixed up with those at the front.
    for (size_t i = 0; i < kCount; ++i) z.stored("f" + std::to_string(i), std::to_string(i));
    z.zip64_end().comment("big");
    const auto zip = z.build();
    auto a = open_bytes(zip);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->names.size(), kCount);
    EXPECT_EQ(read_text(zip, *a, "f65540"), "65540");
    EXPECT_EQ(read_text(zip, *a, "f0"), "0");

    // A small archive written the same way reads the same as without the zip64 record.
    const auto small = ZipWriter().stored("a.txt", "aaa").zip64_end().build();
    auto s = open_bytes(small);
    ASSERT_TRUE(s);
    EXPECT_EQ(read_text(small, *s, "a.txt"), "aaa");
    // A locator that points at no zip64 end record refuses the archive.
    auto bad = small;
    // The locator is the 20 bytes right before the end record, and its byte 8 begins the offset of
    // the zip64 end record. Changing that by one makes the signature check there fail.
    const size_t locator_at = bad.size() - zsupport::kZipEndSize - 20;
    bad[locator_at + 8] ^= 0x01;
    EXPECT_FALSE(open_bytes(bad));
    // Saturated fields without a locator are taken as they stand (and here point past the file).
    auto no_locator = small;
    no_locator[locator_at] = 'X';
    EXPECT_FALSE(open_bytes(no_locator));
}

TEST(ZipMemory, ArchiveOpenedFromMemoryReadsFromItsOwnBytes) {
    const auto zip = ZipWriter().deflated("progs.dat", "code").build();
    auto a = zcore::zip_open_memory(zip, "embedded.pk3");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->path, "embedded.pk3");
    auto bytes = zcore::pack_read_entry(*a, "PROGS.DAT");
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "code");
    auto missing = zcore::pack_read_entry(*a, "nothing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.reason(), zcore::FileFailure::missing);
    EXPECT_FALSE(zcore::zip_open_memory({1, 2, 3}, "junk.pk3"));
}

TEST(ZipRead, LocalHeaderAndDataMustBeThere) {
    const auto zip = ZipWriter().stored("a.txt", "aaa").build();
    auto a = open_bytes(zip);
    ASSERT_TRUE(a);
    auto bad_local = zip;
    // The archive was opened from the intact bytes; only the local header's signature is different
    // when the entry is read.
    bad_local[0] = 'Q';
    EXPECT_EQ(read_text(bad_local, *a, "a.txt"), "<unreadable>");
    auto long_extra = zip;
    long_extra[29] = 0xFF; // local extra length pushes the data past the end
    EXPECT_EQ(read_text(long_extra, *a, "a.txt"), "<unreadable>");
}

TEST(Inflate, RefusesCorruptCutAndLongStreams) {
    const auto body = text_of(70000);
    const auto packed = zsupport::deflate_raw(body, 9);
    auto ok = zcore::inflate_raw(packed, 70000);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, body);

    auto with_tail = packed;
    with_tail.insert(with_tail.end(), {1, 2, 3});
    EXPECT_TRUE(zcore::inflate_raw(with_tail, 70000)); // bytes after the final block are ignored

    const std::vector<uint8_t> cut(packed.begin(),
                                   packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    EXPECT_FALSE(zcore::inflate_raw(cut, 70000));
    EXPECT_FALSE(zcore::inflate_raw({}, 10));
    // 0xFF starts with the final-block bit and the reserved block type 3.
    EXPECT_FALSE(zcore::inflate_raw(std::vector<uint8_t>{0xFF, 0xFF, 0xFF}, 10));
    // One byte less or more than the real size is refused: the size must match exactly, so the
    // caller gets neither a cut nor a padded result.
    EXPECT_FALSE(zcore::inflate_raw(packed, 69999));
    EXPECT_FALSE(zcore::inflate_raw(packed, 70001));
    EXPECT_FALSE(zcore::inflate_raw(packed, 0xFFFFFFFFu)); // a huge declared size is not reserved up front
    // A factor of 1000 stays below the most deflate can expand, about 1032 to 1, so the ratio
    // alone does not give this size away.
    EXPECT_FALSE(zcore::inflate_raw(packed, static_cast<uint32_t>(packed.size() * 1000))); // nor a lying one

    // A highly compressible entry grows its buffer past the first guess.
    const std::vector<uint8_t> zeros(4 << 20, 0);
    const auto tiny = zsupport::deflate_raw(zeros, 9);
    auto big = zcore::inflate_raw(tiny, static_cast<uint32_t>(zeros.size()));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), zeros.size());

    auto empty = zcore::inflate_raw(zsupport::deflate_raw({}), 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ZipFile, OpensFromDisk) {
    zsupport::TempDir dir;
    const auto path = dir.write("mod/pak.pk3", ZipWriter().deflated("progs.dat", "code").build());
    // The source used for the index is gone when zip_open returns, so reading the entry has to go
    // back to the disk by the archive's path.
    auto a = zcore::zip_open(path);
    ASSERT_TRUE(a);
    auto bytes = zcore::pack_read_entry(*a, "progs.dat");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "code");
    EXPECT_FALSE(zcore::zip_open(dir / "mod/none.pk3"));
}

} // namespace
