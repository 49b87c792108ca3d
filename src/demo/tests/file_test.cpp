// The demo file layout: the reader's edges and the buffered writer.
#include "src/demo/file.h"

#include "tests/support/demo_file_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace zorva::demo;
using zsupport::DemoFileBuilder;
using zsupport::TempDir;

// Every message read from the first block on, until the reader stops.
std::vector<std::vector<uint8_t>> read_all(const std::vector<uint8_t>& bytes) {
    // Starts after the CD-track line and follows `next` from block to block. The messages are
    // copied out, so the result doesn't depend on `bytes` staying alive.
    std::vector<std::vector<uint8_t>> out;
    size_t pos = demo_first_block_offset(bytes);
    while (auto b = demo_read_block(bytes, pos)) {
        out.emplace_back(b->message.begin(), b->message.end());
        pos = b->next;
    }
    return out;
}

TEST(DemoFile, ReaderEdges) {
    // One message exactly at the reader's limit and one a single byte over it.
    const std::vector<uint8_t> big(96000, 1), over(96001, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t messages;
    };
    // The counts show that a bad block ends the demo instead of being skipped: in the oversize and
    // negative-length cases a good block follows, yet only the first is counted.
    const Case cases[] = {
        {"a message of length 0", DemoFileBuilder().block({}).bytes(), 1},
        {"only the CD-track line", DemoFileBuilder().bytes(), 0},
        {"96000 bytes are read", DemoFileBuilder().block(big).block({1}).bytes(), 2},
        {"96001 bytes end the demo", DemoFileBuilder().block({1}).block(over).block({1}).bytes(), 1},
        {"a negative length ends it", DemoFileBuilder().block({1}).length_only(-1).block({1}).bytes(), 1},
        {"a message cut short", DemoFileBuilder().block({1}).length_only(10).raw({1, 2}).bytes(), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(read_all(c.bytes).size(), c.messages) << c.what;
    // A length of 0 gives a message that is present but empty, which differs from the end of the
    // demo.
    EXPECT_TRUE(read_all(DemoFileBuilder().block({}).bytes())[0].empty());
    // A block header takes 16 bytes, so 1 to 15 left over can't form one and must end the reading
    // quietly.
    for (size_t stray = 1; stray < 16; ++stray) {
        auto bytes = DemoFileBuilder().block({7}).raw(std::vector<uint8_t>(stray, 0)).bytes();
        EXPECT_EQ(read_all(bytes).size(), 1u) << stray;
    }
}

TEST(DemoFile, TheFirstBlockFollowsTheFirstLineFeedWithinSixteenBytes) {
    EXPECT_EQ(demo_first_block_offset(DemoFileBuilder("3\n").bytes()), 2u);
    // No line feed in the first 16 bytes: blocks start at 0.
    auto plain = DemoFileBuilder("").block({5}).bytes();
    EXPECT_EQ(demo_first_block_offset(plain), 0u);
    ASSERT_EQ(read_all(plain).size(), 1u);
    EXPECT_EQ(read_all(plain)[0], std::vector<uint8_t>{5});
    // The line feed is the 17th byte, one past the part that is searched.
    std::vector<uint8_t> late(17, 'x');
    late[16] = '\n';
    EXPECT_EQ(demo_first_block_offset(late), 0u);
}

TEST(DemoWriter, WritesTheLineThenAppendsOncePerSixtyFourKilobytes) {
    TempDir dir;
    auto w = demo_writer_create(dir / "sub/folder/x.dem", 3);
    ASSERT_TRUE(w) << w.error();
    // The line is on disk before any block is written, so it takes no part in the buffer count
    // below.
    EXPECT_EQ(dir.read("sub/folder/x.dem"), "3\n");
    // With its header, a block comes to 1400 bytes in the file.
    const std::vector<uint8_t> msg(1400 - kDemoBlockHeader, 9);
    const size_t blocks = 1000;
    for (size_t i = 0; i < blocks; ++i) ASSERT_TRUE(demo_writer_write(*w, {1, 2, 3}, msg));
    // Each flush happens once the buffer reaches 64 KiB: the file grows in such steps.
    EXPECT_EQ(w->appends, blocks * 1400 / ((kDemoWriteBlock + 1399) / 1400 * 1400));
    ASSERT_TRUE(demo_writer_close(*w, {4, 5, 6}));
    auto bytes = dir.read_bytes("sub/folder/x.dem");
    // 2 bytes of CD-track line, the blocks, then a closing block of a 16-byte header and one
    // message byte.
    EXPECT_EQ(bytes.size(), 2 + blocks * 1400 + 17);
    auto all = read_all(bytes);
    ASSERT_EQ(all.size(), blocks + 1);
    EXPECT_EQ(all.back(), std::vector<uint8_t>{2});
}

TEST(DemoWriter, ASavedCopyIsClosedWhileTheSourceGoesOn) {
    TempDir dir;
    auto w = demo_writer_create(dir / "auto.dem", -1);
    ASSERT_TRUE(w);
    ASSERT_TRUE(demo_writer_write(*w, {}, std::vector<uint8_t>{1, 2}));
    ASSERT_TRUE(demo_writer_save_copy(*w, dir / "ghosts/g.dem", {7, 8, 9}));
    ASSERT_TRUE(demo_writer_write(*w, {}, std::vector<uint8_t>{3}));
    // These blocks are far too small to trigger a write on their own, so the source must be
    // flushed before it is read back.
    ASSERT_TRUE(demo_writer_flush(*w));
    auto copy = dir.read_bytes("ghosts/g.dem");
    auto closing = demo_closing_block({7, 8, 9});
    // Guards the step back of 17 bytes from the end in the comparison below.
    ASSERT_GE(copy.size(), 17u);
    EXPECT_TRUE(std::equal(closing.begin(), closing.end(), copy.end() - 17));
    auto source = read_all(dir.read_bytes("auto.dem"));
    ASSERT_EQ(source.size(), 2u);
    EXPECT_EQ(source[1], std::vector<uint8_t>{3}); // no closing block in between
}

TEST(DemoWriter, AFailedAppendEmptiesTheBufferAndIsReported) {
    TempDir dir;
    dir.write("blocker", "a file where a folder should be");
    // Built directly, since the append is what should fail here, not the creation: a path below a
    // plain file can't be opened.
    DemoWriter w(dir / "blocker/x.dem", false);
    // Together with its header this passes the flush size, so the first write goes to disk at
    // once.
    const std::vector<uint8_t> msg(kDemoWriteBlock, 1);
    auto r = demo_writer_write(w, {}, msg);
    EXPECT_FALSE(r);
    EXPECT_TRUE(w.buffer.empty());
    // The next small write succeeds because it is only buffered, and the 17 bytes are its own
    // header and byte, with nothing left of the failed block.
    EXPECT_TRUE(demo_writer_write(w, {}, std::vector<uint8_t>{1}));
    EXPECT_EQ(w.buffer.size(), 17u);
    w.path.clear();
}

} // namespace
