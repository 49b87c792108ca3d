// The conversion for other engines, over demos built from the message tables.
#include "src/demo/convert.h"

#include "src/demo/file.h"
#include "tests/support/demo_file_builder.h"
#include "tests/support/std_msg_builder.h"
#include "tests/support/temp_dir.h"
#include "zclient/parse.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace zorva::demo;
using zsupport::DemoFileBuilder;
using zsupport::StdMsgBuilder;
using zsupport::TempDir;

// One message with the server info and sign-on stage 1. Without `pxf2` it is also the expected
// result of a conversion that strips the extension words, so tests compare against the same
// builder.
std::vector<uint8_t> serverinfo(std::optional<uint32_t> pxf2) {
    zsupport::ServerInfoMsg si;
    si.pxf2 = pxf2;
    si.level_name = "L";
    si.models = {"maps/start.bsp"};
    return StdMsgBuilder().serverinfo(si).signonnum(1).take();
}

// Returns the message bytes alone, without the block headers, up to where the reader stops. A demo
// ended with close() yields one message more than the blocks the test added.
std::vector<std::vector<uint8_t>> messages(const std::vector<uint8_t>& bytes) {
    std::vector<std::vector<uint8_t>> out;
    size_t pos = demo_first_block_offset(bytes);
    while (auto b = demo_read_block(bytes, pos)) {
        out.emplace_back(b->message.begin(), b->message.end());
        pos = b->next;
    }
    return out;
}

TEST(DemoConvert, APlainDemoIsLeftAlone) {
    TempDir dir;
    auto bytes = DemoFileBuilder()
                     .block(serverinfo(std::nullopt))
                     .block(StdMsgBuilder().print("hi\n").take())
                     .close()
                     .bytes();
    auto path = dir.write("plain.dem", bytes);
    EXPECT_EQ(demo_convert_file(path), "");
    EXPECT_EQ(dir.read_bytes("plain.dem"), bytes);
    EXPECT_FALSE(dir.exists("plain.zsd"));
}

TEST(DemoConvert, OnlyTheExtensionWordsGo) {
    TempDir dir;
    auto path = dir.write("w.dem", DemoFileBuilder().block(serverinfo(0x08)).close().bytes());
    EXPECT_EQ(demo_convert_file(path), "w.dem plays in other source ports too.\n");
    auto out = messages(dir.read_bytes("w.dem"));
    // The server info and the closing block's message.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], serverinfo(std::nullopt));
    // Nothing a player would see was dropped, so no copy of the original is kept, and the
    // temporary file is gone too.
    EXPECT_FALSE(dir.exists("w.zsd"));
    EXPECT_FALSE(dir.exists("w.dem.tmp"));
}

// The server info is plain here, so the particle message alone makes the conversion necessary.
TEST(DemoConvert, DroppedParticlesKeepTheOriginalAsZsd) {
    TempDir dir;
    auto original = DemoFileBuilder()
                        .block(serverinfo(std::nullopt))
                        .block(StdMsgBuilder().pointparticles1(1, {1, 2, 3}).print("x\n").take())
                        .close()
                        .bytes();
    auto path = dir.write("p.dem", original);
    EXPECT_EQ(demo_convert_file(path),
              "p.dem plays in other source ports without this mod's particle effects; "
              "p.zsd keeps them (this port only).\n");
    // The .zsd holds the original byte for byte, closing block included.
    EXPECT_EQ(dir.read_bytes("p.zsd"), original);
    auto out = messages(dir.read_bytes("p.dem"));
    ASSERT_EQ(out.size(), 3u);
    // Only the particle part is cut out of the message; the print that shared the block with it
    // survives.
    EXPECT_EQ(out[1], StdMsgBuilder().print("x\n").take());
}

TEST(DemoConvert, AReplacementBaselineFailsAndLeavesTheFile) {
    TempDir dir;
    auto bytes = DemoFileBuilder()
                     .block(serverinfo(0x08))
                     .block(StdMsgBuilder().spawnbaseline_delta(1, zsupport::DeltaMsg{}, 0x08).take())
                     .bytes();
    // The failure is checked on the bytes first, then through the file, where the text must name
    // the demo and the reason and the demo must stay as it was with no stray files beside it.
    ASSERT_FALSE(demo_convert_bytes(bytes));
    auto path = dir.write("c.dem", bytes);
    EXPECT_EQ(
        demo_convert_file(path),
        "c.dem plays only in this port: PXF baselines (recorded from another server) can't be converted\n");
    EXPECT_EQ(dir.read_bytes("c.dem"), bytes);
    EXPECT_FALSE(dir.exists("c.dem.tmp"));
    EXPECT_FALSE(dir.exists("c.zsd"));
}

// The raw bytes hold stats 20 and 21 as floats, which must come out as whole-number stats. 1e10 is
// beyond a signed 32-bit value and becomes 2147483647; NaN has no integer value and becomes 0.
TEST(DemoConvert, AFloatStatIsClamped) {
    auto bytes = DemoFileBuilder()
                     .block(serverinfo(0x08))
                     .block(StdMsgBuilder().u8(79).u8(20).f32(1e10f).u8(79).u8(21).f32(std::nanf("")).take())
                     .bytes();
    auto c = demo_convert_bytes(bytes);
    ASSERT_TRUE(c) << c.error();
    auto out = messages(c->bytes);
    // This demo is built without close(), so the two blocks are all there is.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], StdMsgBuilder().updatestat(20, 2147483647).updatestat(21, 0).take());
}

// The limit is inclusive and applies to the message after conversion. A print passes through at
// its own length, so the input size is also the size being judged.
TEST(DemoConvert, SixtyFourThousandBytesPassAndOneMoreFails) {
    for (size_t size : {size_t{64000}, size_t{64001}}) {
        // svc_print, the text and its 0 byte: `size` bytes in all.
        auto msg = StdMsgBuilder().print(std::string(size - 2, 'a')).take();
        ASSERT_EQ(msg.size(), size);
        auto bytes = DemoFileBuilder().block(serverinfo(0x08)).block(msg).bytes();
        auto c = demo_convert_bytes(bytes);
        if (size == 64000) {
            EXPECT_TRUE(c) << c.error();
        } else {
            ASSERT_FALSE(c);
            EXPECT_EQ(c.error(),
                      "a converted demo message is 64001 bytes, over the 64000 other ports accept");
        }
    }
}

TEST(DemoConvert, AnUnreadableFileSaysSo) {
    TempDir dir;
    // Compares the first 37 characters only, which end inside the file name, so the rest of the
    // error text is free to vary.
    EXPECT_EQ(demo_convert_file(dir / "missing.dem").substr(0, 37), "demo convert: couldn't read missing.d");
}

} // namespace
