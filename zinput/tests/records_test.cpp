/*
 * Hand-built platform events are turned into input records and compared field by field with
 * expected rows, without starting SDL. One helper wraps a single event, and another compares the
 * result with the rows, looking only at the fields that matter for each row's tag. Further tables
 * cover the parts the conversion rests on: key numbers from scancodes, finger keys and the glyph
 * family of a gamepad.
 */
#include "zinput/records.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zinput;

namespace {

// Reads records back field by field from the tables of the record layout, independently of the writer.
struct Expect {
    // Rows below fill these fields by position and leave the rest at their defaults, so the order
    // matters: tag, kind, key, down, code, x, y, instance, family. Swapping two fields of like
    // type would change the meaning of the rows without a compile error.
    RecordTag tag;
    InputEventKind kind = InputEventKind::key;
    int32_t key = 0;
    uint8_t down = 0;
    uint8_t code = 0;
    float x = 0, y = 0;
    uint32_t instance = 0;
    uint8_t family = 0;
};

void check(const std::vector<InputRecord>& got, const std::vector<Expect>& want) {
    // Stopping here on a size mismatch keeps the loop from indexing past the end of got.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const InputRecord& r = got[i];
        const Expect& w = want[i];
        EXPECT_EQ(r.tag, w.tag) << i;
        // The z value and the finger key have no place in Expect, so the gyro and touch tests
        // check those by hand.
        if (w.tag == RecordTag::player || w.tag == RecordTag::pad_input) {
            EXPECT_EQ(r.event.kind, w.kind) << i;
            EXPECT_EQ(r.event.key, w.key) << i;
            EXPECT_EQ(r.event.down, w.down) << i;
            EXPECT_EQ(r.event.code, w.code) << i;
            EXPECT_EQ(r.event.x, w.x) << i;
            EXPECT_EQ(r.event.y, w.y) << i;
        }
        // A pointer record is judged by its position alone. Tags with no branch here, such as
        // quit, pixel_size and focus, are compared by tag only.
        if (w.tag == RecordTag::pointer) {
            EXPECT_EQ(r.event.x, w.x) << i;
            EXPECT_EQ(r.event.y, w.y) << i;
        }
        if (w.tag == RecordTag::pad_input || w.tag == RecordTag::pad_added ||
            w.tag == RecordTag::pad_removed) {
            EXPECT_EQ(r.instance, w.instance) << i;
        }
        if (w.tag == RecordTag::pad_added) {
            EXPECT_EQ(r.family, w.family) << i;
        }
    }
}

std::vector<InputRecord> of(PlatformEvent e) {
    return input_records({std::move(e)});
}

} // namespace

// Most rows pass 0 as the key code to show that the scancode alone decides. Where both are given
// the scancode still wins: 42 with code 8 gives 127. Pairs such as 224 and 228 share one key. A
// scancode without its own entry falls back to the key code, where 126 is accepted but 127, 0 and
// 0x40000039 give -1.
TEST(Records, KeyTableByScancodeThenKeyCode) {
    struct Case {
        uint32_t scancode, keycode;
        int32_t key;
    } cases[] = {
        {40, 13, 13},
        {41, 27, 27},
        {42, 8, 127},
        {43, 9, 9},
        {44, 32, 32},
        {53, 96, 96},
        {57, 0, 171},
        {58, 0, 135},
        {69, 0, 146},
        {70, 0, 173},
        {71, 0, 172},
        {72, 0, 249},
        {73, 0, 147},
        {74, 0, 151},
        {75, 0, 150},
        {76, 127, 148},
        {77, 0, 152},
        {78, 0, 149},
        {79, 0, 131},
        {80, 0, 130},
        {81, 0, 129},
        {82, 0, 128},
        {83, 0, 153},
        {84, 0, 154},
        {85, 0, 155},
        {86, 0, 156},
        {87, 0, 160},
        {88, 0, 167},
        {89, 0, 164},
        {91, 0, 166},
        {92, 0, 161},
        {94, 0, 163},
        {95, 0, 157},
        {97, 0, 159},
        {98, 0, 168},
        {99, 0, 169},
        {224, 0, 133},
        {228, 0, 133},
        {225, 0, 134},
        {229, 0, 134},
        {226, 0, 132},
        {230, 0, 132},
        {227, 0, 170},
        {231, 0, 170},
        // Printable keys follow the layout: a French A key sends q, an upper-case code comes out lower.
        {4, 'q', 'q'},
        {4, 'A', 'a'},
        {30, '1', '1'},
        {100, 126, 126},
        {100, 127, -1},
        {100, 0, -1},
        {100, 0x40000039, -1},
        {999, 'z', 'z'},
    };
    for (const Case& c : cases) EXPECT_EQ(key_from_scancode(c.scancode, c.keycode), c.key) << c.scancode;
}

// Four events give three records: the last key has no key number and is left out instead of being
// sent as -1. The repeated press looks just like the first one.
TEST(Records, KeysRepeatsAndUnknownKeys) {
    std::vector<PlatformEvent> events = {pe::Key{4, 'a', 0x0001, true, false}, pe::Key{4, 'a', 0, true, true},
                                         pe::Key{4, 'a', 0, false, false}, pe::Key{100, 0, 0, true, false}};
    check(input_records(events), {{RecordTag::player, InputEventKind::key, 97, 1},
                                  {RecordTag::player, InputEventKind::key, 97, 1},
                                  {RecordTag::player, InputEventKind::key, 97, 0}});
}

TEST(Records, TextGivesOneRecordPerScalar) {
    // The bytes c3 b1 form one scalar: 3 * 64 + 49 = 241. Three bytes of text therefore give two
    // records.
    check(of(pe::Text{"a\xc3\xb1"}),
          {{RecordTag::player, InputEventKind::text, 97}, {RecordTag::player, InputEventKind::text, 241}});
    EXPECT_TRUE(of(pe::Text{""}).empty());
    // A byte that is not valid UTF-8 gives the replacement character U+FFFD and is not dropped.
    check(of(pe::Text{"\xff"}), {{RecordTag::player, InputEventKind::text, 0xFFFD}});
    // A scalar above 0xFFFF stays one record and is not split into a surrogate pair.
    check(of(pe::Text{"\xf0\x9f\x98\x80"}), {{RecordTag::player, InputEventKind::text, 0x1F600}});
}

// With the pointer record first, a reader taking records in order knows the position before it
// handles the press or the motion.
TEST(Records, MouseGivesPointerFirstAndSwapsMiddleAndRight) {
    check(of(pe::MouseMotion{10, 20, 1.5f, -2}),
          {{RecordTag::pointer, {}, 0, 0, 0, 10, 20},
           {RecordTag::player, InputEventKind::mouse_motion, 0, 0, 0, 1.5f, -2}});
    // Only 2 and 3 change places; 1, 4 and 5 keep their numbers.
    struct Case {
        uint8_t sdl, ours;
    } buttons[] = {{1, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 5}};
    for (const Case& c : buttons)
        check(of(pe::MouseButton{c.sdl, true, 3, 4}),
              {{RecordTag::pointer, {}, 0, 0, 0, 3, 4},
               {RecordTag::player, InputEventKind::mouse_button, 0, 1, c.ours}});
    // The vertical amount, -1, goes into x, and the horizontal amount of 2 is dropped.
    check(of(pe::MouseWheel{2, -1}), {{RecordTag::player, InputEventKind::wheel, 0, 0, 0, -1}});
}

TEST(Records, WindowRecords) {
    check(input_records({pe::Quit{}, pe::PixelSizeChanged{640, 480}, pe::FocusLost{}, pe::FocusGained{}}),
          {{RecordTag::quit}, {RecordTag::pixel_size}, {RecordTag::focus}, {RecordTag::focus}});
    // Losing and gaining focus give equal records, so a reader cannot tell from the record which
    // one happened.
    EXPECT_EQ(of(pe::FocusLost{}), of(pe::FocusGained{}));
}

TEST(Records, GamepadRecords) {
    // The raw range is lopsided, -32768 to 32767, yet both ends must come out as exactly -1 and 1.
    check(of(pe::GamepadAxis{7, 1, -32768}),
          {{RecordTag::pad_input, InputEventKind::pad_axis, 0, 0, 1, -1.0f, 0, 7}});
    check(of(pe::GamepadAxis{7, 4, 32767}),
          {{RecordTag::pad_input, InputEventKind::pad_axis, 0, 0, 4, 1.0f, 0, 7}});
    // Axis 4 passes above and axis 6 gives nothing. For buttons the edge lies between 20, which
    // passes, and 21, which gives nothing.
    EXPECT_TRUE(of(pe::GamepadAxis{7, 6, 100}).empty());
    check(of(pe::GamepadButton{7, 20, true}),
          {{RecordTag::pad_input, InputEventKind::pad_button, 0, 1, 20, 0, 0, 7}});
    EXPECT_TRUE(of(pe::GamepadButton{7, 21, true}).empty());
    // The player hears of the connection first; the instance and family follow in a record of
    // their own.
    check(of(pe::GamepadAdded{"pad", 9, GLYPHS_NINTENDO}),
          {{RecordTag::player, InputEventKind::pad_connection, 0, 1},
           {RecordTag::pad_added, {}, 0, 0, 0, 0, 0, 9, GLYPHS_NINTENDO}});
    check(of(pe::GamepadRemoved{9}), {{RecordTag::player, InputEventKind::pad_connection, 0, 0},
                                      {RecordTag::pad_removed, {}, 0, 0, 0, 0, 0, 9}});
    pe::GamepadGyro g;
    g.instance = 3;
    g.rates[0] = 0.5f;
    g.rates[2] = -1;
    auto r = of(g);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].tag, RecordTag::pad_input);
    EXPECT_EQ(r[0].event.kind, InputEventKind::gyro);
    EXPECT_EQ(r[0].event.x, 0.5f);
    EXPECT_EQ(r[0].event.z, -1);
}

TEST(Records, TouchRecordAndFingerKeys) {
    auto r = of(pe::Touch{finger_key(2, 5), 0.25f, 0.75f, 1});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].tag, RecordTag::touch);
    EXPECT_EQ(r[0].event.code, 1);
    EXPECT_EQ(r[0].event.x, 0.25f);
    EXPECT_EQ(r[0].event.y, 0.75f);
    // The device id is rotated by 32 bits and the finger id is XORed in, so device 2 and finger 5
    // give 2 * 2^32 + 5.
    EXPECT_EQ(r[0].event.finger, (uint64_t{2} << 32) ^ 5);
    // A plain XOR of the two ids would give 1 for both of these pairs.
    EXPECT_NE(finger_key(1, 0), finger_key(0, 1));
    // Rotating instead of shifting keeps the upper half of a large device id: it moves to the
    // lower half.
    EXPECT_EQ(finger_key(0xAAAABBBBCCCCDDDDull, 0), 0xCCCCDDDDAAAABBBBull);
}

// Several rows set two rules against each other to fix their order: type, then vendor, then words
// in the name. A PS5 type with vendor 0x057E is still PlayStation, and vendor 0x054C beats the
// name "Nintendo". Name words match in any case, and with no match the family is generic.
TEST(Records, GlyphFamilyRules) {
    struct Case {
        int type;
        uint16_t vendor;
        const char* name;
        uint8_t family;
    } cases[] = {
        {PAD_TYPE_PS3, 0, "", GLYPHS_PLAYSTATION},
        {PAD_TYPE_PS4, 0, "", GLYPHS_PLAYSTATION},
        {PAD_TYPE_PS5, 0x057E, "", GLYPHS_PLAYSTATION}, // type first
        {PAD_TYPE_SWITCH_PRO, 0, "", GLYPHS_NINTENDO},
        {PAD_TYPE_JOYCON_LEFT, 0, "", GLYPHS_NINTENDO},
        {PAD_TYPE_JOYCON_RIGHT, 0, "", GLYPHS_NINTENDO},
        {PAD_TYPE_JOYCON_PAIR, 0x054C, "", GLYPHS_NINTENDO},
        {1, 0x054C, "Nintendo", GLYPHS_PLAYSTATION}, // then vendor
        {1, 0x057E, "Sony", GLYPHS_NINTENDO},
        {1, 0x1234, "Wireless DualSense", GLYPHS_PLAYSTATION}, // then name words
        {2, 0x1234, "DUALSHOCK clone", GLYPHS_PLAYSTATION},
        {0, 0, "my PS4 pad", GLYPHS_PLAYSTATION},
        {0, 0, "PS5", GLYPHS_PLAYSTATION},
        {0, 0, "PlayStation", GLYPHS_PLAYSTATION},
        {0, 0, "sony", GLYPHS_PLAYSTATION},
        {0, 0, "Sony Switch adapter", GLYPHS_PLAYSTATION}, // PlayStation words win
        {0, 0, "Nintendo thing", GLYPHS_NINTENDO},
        {0, 0, "Pro Controller", GLYPHS_NINTENDO},
        {0, 0, "Joy-Con (L)", GLYPHS_NINTENDO},
        {0, 0, "switch pad", GLYPHS_NINTENDO},
        {3, 0x045E, "Xbox One", GLYPHS_GENERIC},
        {0, 0, "", GLYPHS_GENERIC},
    };
    for (const Case& c : cases) EXPECT_EQ(gamepad_family(c.type, c.vendor, c.name), c.family) << c.name;
}
