/*
 * Checks how effectinfo text is turned into effect definitions: chained names, unit conversions,
 * types, error messages and texture cells. The tests go through one helper that parses a text into
 * a fresh library, then read the fields or the message list. Texture cells come from a table that
 * starts as an even grid of eighths and that a font text may override cell by cell, so the
 * expected coordinates depend on whether a font was passed.
 */
#include "fixtures.h"

#include <cmath>

namespace {

using namespace zpart;
using zpart_test::def;
using zpart_test::id_of;

// The messages stay in the returned library for the caller to check. Without a font the grid cells
// apply.
EffectLibrary parsed(std::string_view text, std::optional<std::string_view> font = std::nullopt) {
    EffectLibrary lib = zpart_test::library();
    effectinfo_parse(lib, "effectinfo", text, false, font);
    return lib;
}

TEST(PartEffectinfo, RepeatedNamesChainAsDuplicates) {
    auto lib = parsed("effect foo\ncount 1\neffect foo\ncount 2\neffect foo\ncount 3\n");
    EXPECT_EQ(def(lib, "effectinfo", "foo").count, 1.0f);
    // Duplicates are numbered in front of the plus sign, unlike the +0foo of `r_part` chains, and
    // the numbers do not nest. Each block links to the next one, so playing foo can reach them in
    // file order.
    EXPECT_EQ(def(lib, "effectinfo", "0+foo").count, 2.0f);
    EXPECT_EQ(def(lib, "effectinfo", "1+foo").count, 3.0f);
    EXPECT_EQ(def(lib, "effectinfo", "foo").assoc, id_of(lib, "effectinfo", "0+foo"));
    EXPECT_EQ(def(lib, "effectinfo", "0+foo").assoc, id_of(lib, "effectinfo", "1+foo"));
    EXPECT_FALSE(def(lib, "effectinfo", "1+foo").assoc);
    EXPECT_EQ(def(lib, "effectinfo", "foo").state, kProtected);
    EXPECT_TRUE(lib.messages.empty());
}

TEST(PartEffectinfo, PropertiesConvertTheirUnits) {
    auto lib = parsed(R"(effect a
alpha 0 256 64
effect b
color 0xff0000 0x0000ff
effect c
size 1 3
effect d
tex 0 8
effect e
type decal
effect f
tex -1 3
effect g
trailspacing 0
effect h
rotate 0 90 10 20
gravity 0.5
airfriction 2
bounce -1
)");
    const auto& a = def(lib, "effectinfo", "a");
    // Alpha is given in 256ths: a range of 256 becomes 1 and a fade of 64 becomes -0.25 per
    // second. The life of 4 s is the time the highest alpha needs to reach zero, 256 / 64.
    EXPECT_EQ(a.alpha, 0.0f);
    EXPECT_EQ(a.alpha_rand, 1.0f);
    EXPECT_EQ(a.alpha_delta, -0.25f);
    EXPECT_EQ(a.die, 4.0f);
    const auto& b = def(lib, "effectinfo", "b");
    EXPECT_EQ(b.rgb, (Vec3{1, 0, 0}));
    // The random part is the second colour minus the first, blue minus red, and so may be
    // negative.
    EXPECT_EQ(b.rgb_rand, (Vec3{-1, 0, 1}));
    EXPECT_EQ(b.rgb_rand_sync, (Vec3{1, 1, 1}));
    const auto& c = def(lib, "effectinfo", "c");
    // Sizes are multiplied by 4: the minimum 1 gives 4, and the spread 3 - 1 = 2 gives 8.
    EXPECT_EQ(c.scale, 4.0f);
    EXPECT_EQ(c.scale_rand, 8.0f);
    EXPECT_EQ(c.stretch_factor, (Vec2{1, 0.5f}));
    const auto& d = def(lib, "effectinfo", "d");
    // Cells are an eighth wide, and the coordinates run left, bottom, right, top. The end cell is
    // exclusive, so `tex 0 8` has the eight frames 0 to 7.
    EXPECT_EQ(d.texcoords, (Vec4{0, 0.125f, 0.125f, 0}));
    EXPECT_EQ(d.atlas_step, 0.125f);
    EXPECT_EQ(d.atlas_frames, 8);
    const auto& e = def(lib, "effectinfo", "e");
    EXPECT_EQ(e.type, kTypeDecal);
    EXPECT_EQ(e.die, 20.0f);
    // With no alpha or time line, a decal lives 20 s and fades to nothing over that whole span.
    EXPECT_EQ(e.alpha_delta, -e.alpha / 20.0f);
    // A negative first cell counts from the end of the table instead of reading before it.
    const auto& f = def(lib, "effectinfo", "f");
    // Cell -1 wraps to 255, which is column 7 of row 31, as 31 * 8 + 7 = 255. Its left edge is 7 /
    // 8 = 0.875 and its top edge 31 / 8 = 3.875.
    EXPECT_EQ(f.texcoords, (Vec4{0.875f, 4.0f, 1.0f, 3.875f}));
    EXPECT_EQ(f.atlas_frames, 1);
    const auto& g = def(lib, "effectinfo", "g");
    EXPECT_EQ(g.count, 0.0f); // 1 / 0 does not survive finishing
    const auto& h = def(lib, "effectinfo", "h");
    // Angles turn from degrees into radians: a start of 0 comes out as 45 degrees, the range of 90
    // as pi / 2 and the speed of 10 as 0.1745.
    EXPECT_NEAR(h.rotation_start, 0.7853982f, 1e-6);
    EXPECT_NEAR(h.rotation_start_rand, 1.5707964f, 1e-6);
    EXPECT_NEAR(h.rotation_speed, 0.17453292f, 1e-6);
    // Gravity is given as a multiple of 800.
    EXPECT_EQ(h.gravity, 400.0f);
    EXPECT_EQ(h.friction, (Vec3{2, 2, 2}));
    // A bounce line makes the effect its own clip effect.
    EXPECT_EQ(h.clip_effect, id_of(lib, "effectinfo", "h"));
    EXPECT_TRUE(h.flags & kFlagMoves);
    EXPECT_TRUE(h.flags & kFlagFriction);
    EXPECT_TRUE(lib.messages.empty()) << lib.messages[0];
}

TEST(PartEffectinfo, TypesSetBlendAndBlood) {
    auto lib =
        parsed("effect a\ntype blood\neffect b\ntype snow\neffect c\ntype spark\neffect d\ntype wobble\n"
               "effect e\nblend invmod\norientation oriented\neffect f\norientation sideways\nblend weird\n");
    const auto& a = def(lib, "effectinfo", "a");
    // The type line alone sets blend, gravity and bounce; the block has no lines for them.
    EXPECT_EQ(a.blend, 6);
    EXPECT_EQ(a.gravity, 800.0f);
    EXPECT_EQ(a.clip_bounce, -2.0f);
    EXPECT_EQ(def(lib, "effectinfo", "b").flurry, 32.0f);
    EXPECT_NEAR(def(lib, "effectinfo", "c").stretch_factor[0], 0.04f, 1e-7);
    EXPECT_EQ(def(lib, "effectinfo", "c").type, kTypeTexturedSpark);
    EXPECT_EQ(def(lib, "effectinfo", "e").type, kTypeUnclippedDecal);
    EXPECT_EQ(def(lib, "effectinfo", "e").premultiplied, 2);
    // An unsupported value is reported and parsing goes on, so the messages stand in the order of
    // the lines.
    EXPECT_EQ(lib.messages, (std::vector<std::string>{"effectinfo type wobble not supported",
                                                      "effectinfo 'orientation sideways' not supported",
                                                      "effectinfo 'blend weird' not supported"}));
}

TEST(PartEffectinfo, BadLinesAreReported) {
    // Surplus arguments make a line invalid, and its echo stops after six words: `frob` and the
    // numbers 1 to 5. An unclosed comment swallows the rest of the text without a message, and
    // blank or comment lines are skipped.
    struct Case {
        std::string text;
        std::vector<std::string> messages;
    } cases[] = {
        {"effect a\ncount 1 2\n", {"Particle effect token not recognised, or invalid args: count 1 2"}},
        {"effect a\nfrob 1 2 3 4 5 6 7 8 9\n",
         {"Particle effect token not recognised, or invalid args: frob 1 2 3 4 5"}},
        {"gravity 1\neffect a\n", {"Bad effectinfo file"}},
        {"effect a\n/* open comment\ncount 1\n", {}},
        {"  /* a */ effect a\ncount 2 /* x */\n", {}},
        {"\r\n// only a comment\n\neffect a\r\ncount 1\r\n", {}},
    };
    for (const auto& c : cases) {
        auto lib = parsed(c.text);
        EXPECT_EQ(lib.messages, c.messages) << c.text;
    }
    auto lib = parsed("gravity 1\neffect a\n");
    // A property before the first effect abandons the whole text, so the valid block after it is
    // not defined.
    EXPECT_FALSE(id_of(lib, "effectinfo", "a"));
    auto commented = parsed("  /* a */ effect a\ncount 2 /* x */\n");
    EXPECT_EQ(def(commented, "effectinfo", "a").count, 2.0f);
}

TEST(PartEffectinfo, SixtyFiveDuplicatesGiveUp) {
    std::string text;
    // The first foo keeps its name and the next 64 become 0+foo to 63+foo. The 66th block finds no
    // free number, and parsing stops there, so bar is never read.
    for (int i = 0; i < 66; ++i) text += "effect foo\n";
    text += "effect bar\n";
    auto lib = parsed(text);
    EXPECT_EQ(lib.messages, (std::vector<std::string>{"Too many duplicate names, gave up"}));
    EXPECT_TRUE(id_of(lib, "effectinfo", "63+foo"));
    EXPECT_FALSE(id_of(lib, "effectinfo", "bar"));
}

TEST(PartEffectinfo, FontCellsOverrideTheGrid) {
    auto cells = part_cell_table(std::nullopt);
    // Cell 9 is column 1 of row 1. The table holds left, right, bottom, top, whereas a
    // definition's texcoords hold left, bottom, right, top.
    EXPECT_EQ(cells[9], (Vec4{0.125f, 0.25f, 0.25f, 0.125f}));
    EXPECT_EQ(cells[255][2], 4.0f);
    auto font =
        part_cell_table(std::string_view("9 0.5 0.25 0.75 0.5\r\n300 1 1 1 1\n-1 1 1 1 1\n8 1 2 3\n"));
    // A font line gives left, top, right, bottom, which the table stores in its own order.
    EXPECT_EQ(font[9], (Vec4{0.5f, 0.75f, 0.5f, 0.25f}));
    // The line for cell 8 has three numbers instead of four, so the grid's cell stays.
    EXPECT_EQ(font[8], cells[8]);
    auto lib = parsed("effect a\ntex 9 9\n", "9 0.5 0.25 0.75 0.5\n");
    EXPECT_EQ(def(lib, "effectinfo", "a").texcoords, (Vec4{0.5f, 0.5f, 0.75f, 0.25f}));
}

// An effect without a `tex` line draws cell 63 of the font, as the font file places it, never the
// whole sheet.
TEST(PartEffectinfo, NoTexLineDrawsCellSixtyThree) {
    struct Case {
        std::optional<std::string_view> font;
        Vec4 texcoords; // left, bottom, right, top
    } cases[] = {
        {std::nullopt, {0.875f, 1.0f, 1.0f, 0.875f}},
        {"63 0.5 0.25 0.75 0.5\n", {0.5f, 0.5f, 0.75f, 0.25f}},
    };
    for (const auto& c : cases) {
        // Cell 63 is column 7 of row 7, so without a font it starts at 7 / 8 = 0.875 both ways.
        // The decal takes another path through the types but must end with the same cell.
        auto lib = parsed("effect a\ncount 1\neffect b\ntype decal\n", c.font);
        EXPECT_EQ(def(lib, "effectinfo", "a").texcoords, c.texcoords);
        EXPECT_EQ(def(lib, "effectinfo", "b").texcoords, c.texcoords);
        EXPECT_EQ(def(lib, "effectinfo", "a").atlas_frames, 1);
    }
}

} // namespace
