/*
 * Serialises sprite specs to bytes with build_spr and checks what spr_read makes of them. The
 * helpers produce pictures with predictable pixels, and the tests cover a mixed file, the
 * four-byte pixel version and a table of damaged inputs. Each failure is compared by its full
 * message, including the byte offset, so the order in which the reader takes and checks fields is
 * fixed as well.
 */
#include "zformats/spr.h"

#include "tests/support/format_builders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace zsupport;
using zformats::spr_read;

SprPictureSpec picture(uint32_t w, uint32_t h, uint32_t bpp, uint8_t first = 0) {
    SprPictureSpec p;
    p.origin_x = -static_cast<int32_t>(w / 2);
    p.origin_y = static_cast<int32_t>(h);
    p.width = w;
    p.height = h;
    // Pixels count up from first and wrap at 256, so pictures with different starts can be told
    // apart: two pixels from 60 are 60, 61. A zero width or height leaves the list empty.
    for (uint32_t i = 0; i < w * h * bpp; ++i) p.pixels.push_back(static_cast<uint8_t>(first + i));
    return p;
}

// Wraps one picture as an ungrouped entry; the reader returns it as a frame list of length one
// without intervals.
SprEntrySpec single(SprPictureSpec p) {
    SprEntrySpec e;
    e.pictures.push_back(std::move(p));
    return e;
}

TEST(SprRead, ReadsSingleFramesAndGroups) {
    SprSpec spec;
    // The fields set here differ from one another, so two swapped header words would show up
    // below.
    spec.sprite_type = 2;
    spec.sync_type = 1;
    spec.radius = 10;
    spec.beam_length = 3;
    spec.width = 99; // not compared with the pictures
    spec.height = -1;
    spec.entries.push_back(single(picture(3, 2, 1)));
    SprEntrySpec group;
    group.group_type = 7;
    group.group = true;
    group.intervals = {0.1f, 0.2f};
    group.pictures = {picture(1, 1, 1, 50), picture(2, 1, 1, 60)};
    spec.entries.push_back(group);
    // A group without pictures is valid and must keep its place in the list, with both of its
    // lists empty.
    SprEntrySpec empty_group;
    empty_group.group = true;
    spec.entries.push_back(empty_group);
    // A zero-sized picture is accepted too: width 0 and height 5 need no pixel bytes.
    spec.entries.push_back(single(picture(0, 5, 1)));

    auto r = spr_read(build_spr(spec));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->version, 1);
    EXPECT_EQ(r->sprite_type, 2u);
    EXPECT_EQ(r->sync_type, 1u);
    EXPECT_EQ(r->bounding_radius, 10);
    EXPECT_EQ(r->beam_length, 3);
    EXPECT_EQ(r->width, 99);
    EXPECT_EQ(r->height, -1);
    ASSERT_EQ(r->frames.size(), 4u);
    EXPECT_TRUE(r->frames[0].intervals.empty());
    ASSERT_EQ(r->frames[0].frames.size(), 1u);
    const auto& f = r->frames[0].frames[0];
    EXPECT_EQ(f.origin_x, -1);
    EXPECT_EQ(f.origin_y, 2);
    EXPECT_EQ(f.width, 3u);
    EXPECT_EQ(f.pixels, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(r->frames[1].intervals, (std::vector<float>{0.1f, 0.2f}));
    ASSERT_EQ(r->frames[1].frames.size(), 2u);
    EXPECT_EQ(r->frames[1].frames[1].pixels, (std::vector<uint8_t>{60, 61}));
    EXPECT_TRUE(r->frames[2].intervals.empty());
    EXPECT_TRUE(r->frames[2].frames.empty());
    EXPECT_TRUE(r->frames[3].frames[0].pixels.empty());
}

TEST(SprRead, Version32HasFourBytesPerPixel) {
    SprSpec spec;
    spec.version = 32;
    spec.entries.push_back(single(picture(2, 2, 4)));
    auto r = spr_read(build_spr(spec));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->frames[0].frames[0].pixels.size(), 16u);
    // Sixteen bytes are needed: fifteen are a truncation.
    auto bytes = build_spr(spec);
    bytes.pop_back();
    auto bad = spr_read(bytes);
    ASSERT_FALSE(bad);
    // The offset is where the pixel read began, not where the data ran out: 36 header bytes, 4 for
    // the entry's type and 16 for origin and size make 56.
    EXPECT_EQ(bad.error().display(), "spr: unexpected end of data reading 16 bytes (at offset 56)");
}

TEST(SprRead, FailuresGiveExactMessages) {
    struct Case {
        const char* name;
        std::function<void(SprSpec&)> change;
        std::string want;
    };
    // Reported offsets lie just past the field that was refused: 4 for the magic, 8 for the
    // version, 28 for the frame count, 44 for a group count and 56 for a picture's size. A count
    // of 1000 is refused at once, but 2 passes that check and fails only when the second entry is
    // read at 60, the end of the file.
    const std::vector<Case> cases = {
        {"magic", [](SprSpec& s) { s.magic = "KXPO"; }, "spr: bad magic (at offset 4)"},
        {"version 2", [](SprSpec& s) { s.version = 2; }, "spr: unsupported version 2 (at offset 8)"},
        {"8193 wide", [](SprSpec& s) { s.entries[0].pictures[0] = picture(8193, 1, 1); },
         "spr: bad frame size 8193x1 (at offset 56)"},
        {"width word all ones",
         [](SprSpec& s) {
             // Only the size words change here, not the pixels. All bits set is reported as -1,
             // since the message shows the word as signed.
             s.entries[0].pictures[0].width = 0xFFFFFFFF;
             s.entries[0].pictures[0].height = 2;
         },
         "spr: bad frame size -1x2 (at offset 56)"},
        {"negative frames", [](SprSpec& s) { s.num_frames = -2; },
         "spr: negative frame count -2 (at offset 28)"},
        {"too many frames", [](SprSpec& s) { s.num_frames = 1000; },
         "spr: frame count 1000 exceeds data size (at offset 28)"},
        {"negative group",
         [](SprSpec& s) {
             s.entries[0].group = true;
             s.entries[0].count_override = -1;
         },
         "spr: negative frame group count -1 (at offset 44)"},
        {"huge group",
         [](SprSpec& s) {
             s.entries[0].group = true;
             // Only one picture follows the count, so 4 must be refused before any picture is
             // read.
             s.entries[0].count_override = 4;
         },
         "spr: frame group count 4 exceeds data size (at offset 44)"},
        {"missing second entry", [](SprSpec& s) { s.num_frames = 2; },
         "spr: unexpected end of data reading 4 bytes (at offset 60)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SprSpec spec;
        spec.entries.push_back(single(picture(2, 2, 1)));
        // Each case starts from a valid file with one 2x2 picture and breaks one thing, so the
        // message can only come from that change.
        c.change(spec);
        auto r = spr_read(build_spr(spec));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.want);
    }
    // 8192 x 1 is the widest accepted picture.
    SprSpec wide;
    wide.entries.push_back(single(picture(8192, 1, 1)));
    EXPECT_TRUE(spr_read(build_spr(wide)));
}

} // namespace
