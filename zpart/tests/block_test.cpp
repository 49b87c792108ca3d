/*
 * Runs short particle config snippets through part_load_config and checks what each keyword leaves
 * in the resulting EffectDef and in the library's messages. Most tests pass a body to block(),
 * which wraps it in one effect in a fresh library, and read the result back with e(). Tests that
 * need several effects, a texture file or an unclosed block supply a whole config instead. Lines
 * are applied in order, so several snippets depend on which keyword comes first.
 */
#include "fixtures.h"

#include "tests/support/zpart/image_builders.h"

#include <cmath>

namespace {

using namespace zpart;
using zpart_test::def;
using zpart_test::id_of;

// One block named "e" in the config "test" with the given body lines.
EffectLibrary block(std::string_view body, bool palette = false) {
    EffectLibrary lib = zpart_test::library();
    // Set the palette before loading: ramp index lines turn into colours during the load, and fall
    // back to white without one.
    if (palette) part_set_palette(lib, zsupport::synthetic_palette());
    MemoryFileSource files;
    files.add("particles/test.cfg", "r_part e\n{\n" + std::string(body) + "\n}\n");
    EXPECT_TRUE(part_load_config(lib, "test", false, true, files));
    return lib;
}

// The reference points into lib, so fetch it again after lib is assigned a new library.
const EffectDef& e(const EffectLibrary& lib) {
    return def(lib, "test", "e");
}

TEST(PartBlockKeywords, ColoursAndLifeTable) {
    auto lib = block("rgb 128\nrgbrand 255 0 51\nrgbrandsync 1 0.5 0\nreddelta 255\ndie 2 1");
    // A single value fills all three channels.
    EXPECT_EQ(e(lib).rgb, (Vec3{128 / 255.0f, 128 / 255.0f, 128 / 255.0f}));
    // Byte colours are divided by 255, so 51 becomes 0.2, while rgbrandsync keeps its fractions as
    // written.
    EXPECT_EQ(e(lib).rgb_rand, (Vec3{1, 0, 0.2f}));
    EXPECT_EQ(e(lib).rgb_rand_sync, (Vec3{1, 0.5f, 0}));
    EXPECT_EQ(e(lib).rgb_delta[0], 1.0f);
    EXPECT_EQ(e(lib).rgb_delta_time, 0.0f); // set from `die` as it was then: 0
    EXPECT_EQ(e(lib).die, 2.0f);
    EXPECT_EQ(e(lib).die_rand, 1.0f);
    lib = block("die 1 2\nrgbf 1 0.5 0\nrgbdeltaf 0.1 0.1 0.1");
    // The two life values form a range in either order: die holds the larger and die_rand the
    // difference, so "2 1" and "1 2" both give 2 and 1.
    EXPECT_EQ(e(lib).die, 2.0f);
    EXPECT_EQ(e(lib).die_rand, 1.0f);
    EXPECT_EQ(e(lib).rgb, (Vec3{1, 0.5f, 0}));
    EXPECT_EQ(e(lib).rgb_delta_time, 2.0f);
}

TEST(PartBlockKeywords, StepAndCountShareTheirFields) {
    auto lib = block("step 4 2");
    // A step is also stored as its reciprocal in count: 1/4 = 0.25, and the second value gives
    // count_rand 1/2 = 0.5.
    EXPECT_EQ(e(lib).step, 4.0f);
    EXPECT_EQ(e(lib).count, 0.25f);
    EXPECT_EQ(e(lib).count_rand, 0.5f);
    lib = block("step 4 2\ncount 10");
    // A later count clears step, but with one argument it leaves the earlier count_rand in place.
    EXPECT_EQ(e(lib).step, 0.0f);
    EXPECT_EQ(e(lib).count, 10.0f);
    EXPECT_EQ(e(lib).count_rand, 0.5f);
    // A zero step, spacing or life must leave no infinity behind.
    lib = block("step 0\nbeamtexstep 0\ntype beam\ndie 0\nalpha 0");
    EXPECT_EQ(e(lib).count, 0.0f);
    EXPECT_EQ(e(lib).rotation_start, 0.0f);
    EXPECT_EQ(e(lib).alpha_delta, 0.0f);
    EXPECT_TRUE(lib.messages.empty());
}

TEST(PartBlockKeywords, AtlasWithinARowAndTcoords) {
    EffectLibrary lib = zpart_test::library();
    MemoryFileSource files;
    auto png = zsupport::build_png(1, 1, {1, 2, 3, 4});
    files.add("t.png", png);
    files.add("particles/test.cfg",
              "r_part a\n{\ntexture t\natlas 4 5 6\n}\nr_part b\n{\ntexture t\natlas 4 5 9\n}\n"
              "r_part c\n{\ntexture t\ntcoords 0 0 32 32 128 4\n}\n"
              "r_part d\n{\ntexture t\ntcoords 0 0 1 1 0 4 0\n}\n"
              "r_part f\n{\ntexture t\natlas nan 3\n}\n");
    ASSERT_TRUE(part_load_config(lib, "test", false, true, files));
    // The arguments are cells per row, first cell and last cell, so 5 to 6 is two frames.
    EXPECT_EQ(def(lib, "test", "a").atlas_frames, 2);
    // With four cells per row, cell 5 is column 1 of row 1. Only cells 5, 6 and 7 remain on that
    // row, so the range to 9 is cut to three frames and reported.
    EXPECT_EQ(def(lib, "test", "b").atlas_frames, 3);
    EXPECT_EQ(def(lib, "test", "b").texcoords, (Vec4{0.25f, 0.25f, 0.5f, 0.5f}));
    EXPECT_EQ(lib.messages, (std::vector<std::string>{"effect b wraps across an atlased line"}));
    EXPECT_EQ(def(lib, "test", "c").texcoords, (Vec4{0, 0, 0.25f, 0.25f}));
    EXPECT_EQ(def(lib, "test", "c").atlas_frames, 4);
    // The fifth tcoords value divides the coordinates, 32/128 = 0.25, and the omitted step becomes
    // one unit of the same scale.
    EXPECT_EQ(def(lib, "test", "c").atlas_step, 1.0f / 128);
    EXPECT_EQ(def(lib, "test", "d").atlas_frames, 1); // step 0
    // An unusable row size acts as 1, which puts cell 3 in column 0 of row 3.
    EXPECT_EQ(def(lib, "test", "f").texcoords, (Vec4{0, 3, 1, 4}));
}

TEST(PartBlockKeywords, RampsFromThePalette) {
    auto lib = block(
        "scale 2\nrampindex 300\nrampindex 7 0.5 9\nrampindexlist 1 2\nramp 255 0 0 0.5 3\nrampmode lerp",
        true);
    const auto& r = e(lib).ramp;
    ASSERT_EQ(r.size(), 5u);
    // Palette indices wrap at 256: 300 - 256 = 44.
    EXPECT_EQ(r[0].r, 44 / 255.0f);
    EXPECT_EQ(r[0].g, 211 / 255.0f);
    EXPECT_EQ(r[0].alpha, 0.5f);
    // An index without its own scale takes the block's scale 2; the next entry overrides it with
    // 9.
    EXPECT_EQ(r[0].scale, 2.0f);
    EXPECT_EQ(r[1].alpha, 0.5f);
    EXPECT_EQ(r[1].scale, 9.0f);
    EXPECT_EQ(r[3].r, 2 / 255.0f);
    EXPECT_EQ(r[4].r, 1.0f);
    EXPECT_EQ(r[4].alpha, 0.5f);
    EXPECT_EQ(r[4].scale, 3.0f);
    EXPECT_EQ(e(lib).ramp_mode, kRampLerp);
    lib = block("rampindex 5\nrampmode bogus");
    EXPECT_EQ(e(lib).ramp[0].r, 1.0f); // no palette: white
    // An unknown mode word ends up as delta.
    EXPECT_EQ(e(lib).ramp_mode, kRampDelta);
}

// Positional arguments need more than one number after the name; a lone 0.5 is read as a named
// argument and rejected, leaving the defaults of 1. A positional attenuation of 0 becomes 1,
// whereas attn=none stores a real 0. In the long form x and y are passed over and the last number
// is the weight.
TEST(PartBlockKeywords, SoundsPositionalAndNamed) {
    struct Case {
        std::string line;
        SoundSpec want;
        std::vector<std::string> messages;
    } cases[] = {
        {"sound a.wav 0.5", {"a.wav", 1, 1, 0 + 1}, {"Bad named argument: 0.5"}},
        {"sound a.wav 1 0 0", {"a.wav", 1, 1, 1}, {}},
        {"sound a.wav", {"a.wav", 1, 1, 1}, {}},
        {"sound a.wav 2 3 x y 4", {"a.wav", 2, 3, 4}, {}},
        {"sound a.wav vol=0.5 attn=none weight=3 pitch=2", {"a.wav", 0.5f, 0, 3}, {}},
        {"sound a.wav attenuation=normal bogus=1", {"a.wav", 1, 1, 1}, {"Bad named argument: bogus=1"}},
    };
    for (const auto& c : cases) {
        auto lib = block(c.line);
        ASSERT_EQ(e(lib).sounds.size(), 1u) << c.line;
        const auto& s = e(lib).sounds[0];
        EXPECT_EQ(s.name, c.want.name);
        EXPECT_EQ(s.volume, c.want.volume) << c.line;
        EXPECT_EQ(s.attenuation, c.want.attenuation) << c.line;
        EXPECT_EQ(s.weight, c.want.weight) << c.line;
        EXPECT_EQ(lib.messages, c.messages) << c.line;
        EXPECT_EQ(lib.sound_names, (std::vector<std::string>{"a.wav"}));
    }
}

TEST(PartBlockKeywords, BlendWordsResetPremultiplication) {
    auto lib = block("blend premul_subtract");
    EXPECT_EQ(e(lib).blend, 6);
    EXPECT_EQ(e(lib).premultiplied, 1);
    lib = block("blend premul_subtract\nblend add");
    EXPECT_EQ(e(lib).blend, 2);
    // Each blend line sets both fields, so a plain mode after a premultiplied one must bring this
    // back to 0.
    EXPECT_EQ(e(lib).premultiplied, 0);
}

TEST(PartBlockKeywords, WaterContents) {
    auto lib = block("underwater\nnotunderwater lava slime goo");
    // The two flags exclude each other: the later keyword wins and the clash is reported.
    EXPECT_EQ(e(lib).flags & (kFlagUnderwater | kFlagNotUnderwater), uint32_t{kFlagNotUnderwater});
    // Lava and slime combine into one mask; the unknown goo is reported and adds no bits.
    EXPECT_EQ(e(lib).water_contents, 12u);
    EXPECT_EQ(lib.messages, (std::vector<std::string>{"test.e: both over and under water",
                                                      "test.e: unknown contents: goo"}));
}

TEST(PartBlockKeywords, AssociationLoopsAreRefused) {
    auto lib = block("assoc e\ninwater e");
    // A refused link stays empty, even in the shortest loop, an effect naming itself.
    EXPECT_FALSE(e(lib).assoc);
    EXPECT_FALSE(e(lib).inwater_effect);
    EXPECT_EQ(lib.messages, (std::vector<std::string>{"Assosiation of e would cause infinate loop",
                                                      "Assosiation of e would cause infinate loop"}));
    lib = zpart_test::loaded(
        "r_part a\n{\nassoc b\n}\nr_part b\n{\nassoc a\n}\nr_part c\n{\nemit a\ncliptype b\n}\n");
    // Block a names b before b is defined, and the id still matches. The link from b back to a
    // would close the loop, so the block read second loses its link.
    EXPECT_EQ(def(lib, "test", "a").assoc, id_of(lib, "test", "b"));
    EXPECT_FALSE(def(lib, "test", "b").assoc);
    EXPECT_EQ(def(lib, "test", "c").emit_effect, id_of(lib, "test", "a"));
    EXPECT_EQ(def(lib, "test", "c").clip_effect, id_of(lib, "test", "b"));
}

TEST(PartBlockKeywords, ShaderSkipsItsBodyOrHandsTheLineBack) {
    auto lib = block("shader\n{\n map x\n {\n }\n}\nscale 5");
    // The shader body is skipped with its nested braces counted, so "map x" is not taken as a
    // keyword and scale 5 is still read. The texture takes the effect's name.
    EXPECT_EQ(e(lib).texture, "e");
    EXPECT_EQ(e(lib).scale, 5.0f);
    lib = block("shader\nscale 6");
    EXPECT_EQ(e(lib).texture, "e");
    // Without an opening brace, the line read in search of one must go back to the parser, or
    // scale 6 would be lost.
    EXPECT_EQ(e(lib).scale, 6.0f);
    EffectLibrary open = zpart_test::library();
    MemoryFileSource files;
    files.add("particles/test.cfg", "r_part e\n{\nshader\n{\nmap x\n");
    part_load_config(open, "test", false, true, files);
    // The text ends inside both the shader body and the effect block, and each reports it.
    EXPECT_EQ(open.messages, (std::vector<std::string>{"Unexpected end of buffer with effect e",
                                                       "Unexpected end of buffer with effect e"}));
}

TEST(PartBlockKeywords, MotionKeywords) {
    auto lib = block("randomvel 10 20 40\nfriction 1 2\nspawnmode syncfield\nspawnvel 3\nrotation 90 180 10\n"
                     "lightradius 10 30\nlightshadows 0\ncitracer\nnospreadlast\nbounce 0.3");
    const auto& d = e(lib);
    // The last two values are a vertical range: 20 to 40 becomes a bias of 30 with a spread of 10
    // either way.
    EXPECT_EQ(d.vel_wrand, (Vec3{10, 10, 10}));
    EXPECT_EQ(d.vel_bias, (Vec3{0, 0, 30}));
    EXPECT_EQ(d.friction, (Vec3{1, 1, 2}));
    EXPECT_EQ(d.spawn_mode, kSpawnSyncField);
    // With no parameters given, syncfield fills in 16 and 0.
    EXPECT_EQ(d.spawn_param, (Vec2{16, 0}));
    EXPECT_EQ(d.spawn_vel, (Vec2{3, 3}));
    EXPECT_NEAR(d.rotation_start, 1.5707964f, 1e-6);
    // Angles are stored in radians and the second is kept as a difference: 180 - 90 = 90 degrees,
    // about 1.5708.
    EXPECT_NEAR(d.rotation_start_rand, 1.5707964f, 1e-6);
    EXPECT_NEAR(d.rotation_speed, 0.17453292f, 1e-6);
    EXPECT_EQ(d.rotation_speed_rand, 0.0f);
    EXPECT_EQ(d.light_radius_rand, 20.0f);
    EXPECT_EQ(d.flags & (kFlagNoShadows | kFlagCiTracer | kFlagNoSpreadLast),
              uint32_t{kFlagNoShadows | kFlagCiTracer | kFlagNoSpreadLast});
    // A bounce with no cliptype makes the effect its own clip effect, a self link that assoc would
    // refuse.
    EXPECT_EQ(d.clip_effect, id_of(lib, "test", "e"));
    EXPECT_EQ(d.clip_bounce, 0.3f);
}

} // namespace
