// ZorvaWorld record and multi-view demos: recognition by content and conversion into standard blocks,
// over records built here from the file tables and payloads from the shared packet builder.
#include "src/demo/file.h"
#include "src/demo/zw.h"

#include "tests/support/byte_writer.h"
#include "tests/support/zw_packet_builder.h"
#include "zclient/zw_demo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace zorva::demo;
using zsupport::ByteWriter;
using zsupport::ZwPacketBuilder;

std::vector<uint8_t> serverdata(std::vector<std::pair<std::string, int32_t>> ext = {}) {
    zsupport::ZwServerDataMsg m;
    m.extensions = std::move(ext);
    return ZwPacketBuilder().serverdata(m).bytes();
}

// Record demo records: move, sequences, message (sequence, acknowledgement, payload).
struct ZwdBuilder {
    // Each call appends one record and returns the builder, so a chain of calls reads in the order
    // of the records in the demo.
    ByteWriter w;
    ZwdBuilder& move(float t = 0) {
        w.f32(t).u8(0);
        // Zero body bytes bring the record to the 41 bytes that the reader steps over: 4 of time,
        // 1 of kind, 36 of body.
        for (int i = 0; i < 36; ++i) w.u8(0);
        return *this;
    }
    ZwdBuilder& sequences(float t = 0) {
        w.f32(t).u8(2).i32(1).i32(1);
        return *this;
    }
    ZwdBuilder& message(const std::vector<uint8_t>& payload, float t = 0, int32_t seq = 1) {
        // The stored length covers the two sequence words as well as the payload, hence the 8: a
        // 20-byte payload is written as 28. The same number serves as sequence and
        // acknowledgement.
        w.f32(t).u8(1).u32(static_cast<uint32_t>(payload.size() + 8)).i32(seq).i32(seq).bytes(payload);
        return *this;
    }
    ZwdBuilder& raw(const std::vector<uint8_t>& b) {
        w.bytes(b);
        return *this;
    }
    std::vector<uint8_t> bytes() const { return w.data(); }
};

// Follows each block's next offset from the first block until the reader returns none, so what is
// counted is what can be read as blocks, not what the writer meant to append.
size_t block_count(const std::vector<uint8_t>& bytes) {
    size_t n = 0, pos = demo_first_block_offset(bytes);
    while (auto b = demo_read_block(bytes, pos)) {
        pos = b->next;
        ++n;
    }
    return n;
}

TEST(ZwDemo, RecordDemoRecognition) {
    EXPECT_TRUE(zw_record_demo_test(ZwdBuilder().move().sequences().message(serverdata()).bytes()));
    // The message is the fifth record here, and the test gives up after four.
    EXPECT_FALSE(zw_record_demo_test(
        ZwdBuilder().move().sequences().move().sequences().message(serverdata()).bytes()));
    // Times beyond 1000000 are refused, and so is an infinite one, before the record kind is even
    // looked at.
    EXPECT_FALSE(zw_record_demo_test(ZwdBuilder().move(2000000).message(serverdata()).bytes()));
    EXPECT_FALSE(zw_record_demo_test(
        ZwdBuilder().move(std::numeric_limits<float>::infinity()).message(serverdata()).bytes()));
    // Extension words before the protocol: up to three pass, a fourth does not.
    EXPECT_TRUE(zw_record_demo_test(ZwdBuilder().message(serverdata({{"MVD1", 1}, {"PXF2", 8}})).bytes()));
    EXPECT_FALSE(zw_record_demo_test(
        ZwdBuilder().message(serverdata({{"MVD1", 1}, {"PXF2", 8}, {"PXFX", 0}, {"PXF2", 0}})).bytes()));
    // A standard demo is none of these.
    EXPECT_FALSE(zw_record_demo_test(std::vector<uint8_t>(40, 0)));
}

TEST(ZwDemo, TheEndRecordEndsTheConversion) {
    const auto level = ZwPacketBuilder().serverdata({}).print(2, "hello\n").bytes();
    auto end = zclient::zw_demo_end_record(1);
    const auto plain = ZwdBuilder().message(level).raw(end).bytes();
    // The same start with a message after the end record. Equal output shows that conversion
    // stopped at the end record instead of stepping over it.
    const auto more = ZwdBuilder()
                          .message(level)
                          .raw(end)
                          .message(ZwPacketBuilder().print(2, "late\n").bytes(), 2, 2)
                          .bytes();
    DemoOpen a = demo_playback_open(plain), b = demo_playback_open(more);
    // Without this, the comparison below could pass on two results that hold nothing to play.
    EXPECT_GT(block_count(*a.bytes), 0u);
    EXPECT_EQ(*a.bytes, *b.bytes);
    // A four-byte out-of-band packet has no byte to say what it is: it is skipped, not read past.
    auto oob = ZwdBuilder().message(level).bytes();
    ByteWriter w;
    // Length 4 leaves room for the -1 marker alone. The level before it has to convert exactly as
    // in the first demo.
    w.f32(0).u8(1).u32(4).i32(-1);
    oob.insert(oob.end(), w.data().begin(), w.data().end());
    EXPECT_EQ(*demo_playback_open(oob).bytes, *a.bytes);
}

// Multi-view records: [delta ms][command byte] and the body the command's low bits select.
std::vector<uint8_t> mvd_record(uint8_t cmd, const std::vector<uint8_t>& msg, uint32_t mask = 0) {
    ByteWriter w;
    w.u8(0).u8(cmd);
    // Command 3 alone has a mask word, placed between the command byte and the length.
    if ((cmd & 7) == 3) w.u32(mask);
    w.i32(static_cast<int32_t>(msg.size())).bytes(msg);
    return w.data();
}

TEST(ZwDemo, MultiViewRecognitionAndItsPointOfView) {
    const auto data = serverdata({{"MVD1", 1}});
    auto zero_mask = mvd_record(3, data, 0);
    EXPECT_FALSE(zw_mvd_test(zero_mask)) << "a zero mask carries no message";
    auto after = zero_mask;
    auto read = mvd_record(1, data);
    // The same payload under command 1 is found on the second step, which also shows that the
    // zero-mask record was stepped over by its right length.
    after.insert(after.end(), read.begin(), read.end());
    EXPECT_TRUE(zw_mvd_test(after));
    // Command 7 fails the test at once, although a good record follows it.
    auto cmd7 = std::vector<uint8_t>{0, 7};
    cmd7.insert(cmd7.end(), read.begin(), read.end());
    EXPECT_FALSE(zw_mvd_test(cmd7));
    // Player slots end at 31, so a request for 40 is brought down to 31.
    if (auto converted = zw_mvd_convert(after, 40)) {
        EXPECT_EQ(converted->tracked, 31u);
    }
    DemoOpen open = demo_playback_open(after);
    if (open.mvd) {
        // Converts again from the multi-view bytes kept in open.mvd, since open.bytes already
        // holds the converted blocks.
        EXPECT_TRUE(zw_demo_set_pov(open, 40));
        EXPECT_EQ(open.mvd->tracked, 31u);
    }
}

TEST(ZwDemo, PovPlayerFind) {
    const std::vector<PovPlayer> players{{0, "a"}, {3, "b"}, {8, "c"}, {9, "d"}};
    // A given candidate wins whatever the number says: 2 would mean slot 1, which nobody holds.
    EXPECT_EQ(pov_player_find(&players[1], players, 2)->name, "b");
    // Numbers are one above slots, so 9 finds slot 8 and not slot 9; 7 would need slot 6 and finds
    // nobody.
    EXPECT_EQ(pov_player_find(nullptr, players, 9)->name, "c");
    EXPECT_FALSE(pov_player_find(nullptr, players, 7));
}

} // namespace
