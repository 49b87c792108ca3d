// Categories by path, and the footstep clips the build makes.
#include "zsound/category.h"

#include "tests/support/zsound/sound_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using namespace zsound;

// The pairs mark where the rules change: case and a leading "sound/" do not matter, "knight2"
// counts like "knight" but "knightx" does not, and a known folder still decides below an unknown
// one, as in "vesko/weapons/a.wav". Names that match nothing, the empty one included, fall back to
// the world category.
TEST(SoundCategory, ByPath) {
    struct Case {
        const char* name;
        SoundCategory category;
    };
    for (const Case c :
         {Case{"sound/Weapons/SHOT.WAV", kCategoryWeapons}, Case{"weapons/shot.wav", kCategoryWeapons},
          Case{"misc/menu1.wav", kCategoryInterface}, Case{"misc/talk.wav", kCategoryWorld},
          Case{"ambience/wind2.wav", kCategoryAmbient}, Case{"ambient/x.wav", kCategoryAmbient},
          Case{"knight2/idle.wav", kCategoryMonsters}, Case{"knight/idle.wav", kCategoryMonsters},
          Case{"knightx/idle.wav", kCategoryWorld}, Case{"sound/", kCategoryWorld},
          Case{"sound", kCategoryWorld}, Case{"hitfeedback_x.wav", kCategoryInterface},
          Case{"feedback/a.wav", kCategoryInterface}, Case{"vesko/weapons/a.wav", kCategoryWeapons},
          Case{"vesko/a.wav", kCategoryWorld}, Case{"ENEMIES/a.wav", kCategoryMonsters},
          Case{"footsteps/stone_1", kCategoryWeapons}, Case{"", kCategoryWorld}}) {
        EXPECT_EQ(sound_category(c.name), c.category) << c.name;
    }
}

TEST(SoundCategory, AStaticSoundIsAmbientWhateverItsName) {
    zsupport::MixerRig rig;
    // The path alone would give the weapons category, so an ambient result can come only from the
    // sound being static.
    rig.send(ChannelOp{
        Static{{0, 0, 0}, 1, 0, zsupport::make_sfx("weapons/hum.wav", std::vector<int16_t>(10, 1))}});
    zsound::mixer_apply_events(rig.mixer);
    EXPECT_EQ(rig.mixer.slots[kFirstStatic].category, kCategoryAmbient);
}

// A sender's category byte decides the channel's category; a byte past the last category is ignored.
TEST(SoundCategory, TheSendersCategoryByteWins) {
    // Byte 2 is the monsters category. 9 and 200 lie past the last category and give the same
    // result as no byte: the path's category for a started sound, but the interface category for a
    // local one, even though the path here says weapons.
    const struct {
        bool local;
        std::optional<uint8_t> byte;
        SoundCategory category;
    } cases[] = {{false, std::nullopt, kCategoryWeapons},
                 {false, 2, kCategoryMonsters},
                 {false, 9, kCategoryWeapons},
                 {true, std::nullopt, kCategoryInterface},
                 {true, 2, kCategoryMonsters},
                 {true, 200, kCategoryInterface}};
    for (const auto& c : cases) {
        zsupport::MixerRig rig;
        auto sfx = zsupport::make_sfx("weapons/rocket.wav", std::vector<int16_t>(10, 1));
        if (c.local)
            rig.send(ChannelOp{Local{sfx}, c.byte});
        else
            rig.send(ChannelOp{Start(5, 1, {0, 0, 0}, 1, 1, sfx), c.byte});
        zsound::mixer_apply_events(rig.mixer);
        // Local and started sounds may land in different slots, so the slot is looked up by the
        // sound it holds.
        const auto slot = std::find_if(rig.mixer.slots.begin(), rig.mixer.slots.end(),
                                       [&](const auto& ch) { return ch.sound == sfx; });
        // This must stop the test, since the next line dereferences the iterator.
        ASSERT_NE(slot, rig.mixer.slots.end());
        // In the failure message -1 stands for no byte.
        EXPECT_EQ(slot->category, c.category) << c.local << " " << (c.byte ? int{*c.byte} : -1);
    }
}

TEST(ClipDecode, ResamplesLinearlyToTheOutputRate) {
    const auto ogg =
        zsupport::encode_audio(zsupport::AudioKind::flac, 1, 32000, zsupport::sine(440, 32000, 4608));
    ASSERT_FALSE(ogg.empty());
    EXPECT_EQ(clip_decode("c", ogg, 48000).samples.size(), 6912u);
    EXPECT_EQ(clip_decode("c", ogg, 44100).samples.size(), 6351u);
    EXPECT_EQ(clip_decode("c", ogg, 32000).samples.size(), 4608u);
    EXPECT_EQ(clip_decode("c", ogg, 1000).samples.size(), 4608u / 4) << "rates below 8000 count as 8000";
    EXPECT_TRUE(clip_decode("c", std::vector<uint8_t>(100, 7), 48000).samples.empty());
}

// Vorbis is lossy, so the peak may fall anywhere in a wide band, while the length must still be
// exact: 4608 x 1.5 = 6912.
TEST(ClipDecode, OggVorbisClipsDecodeToTheirLength) {
    const auto ogg =
        zsupport::encode_audio(zsupport::AudioKind::ogg, 1, 32000, zsupport::sine(440, 32000, 4608));
    ASSERT_FALSE(ogg.empty());
    const Sfx s = clip_decode("c", ogg, 48000);
    EXPECT_EQ(s.samples.size(), 6912u);
    int peak = 0;
    for (int16_t v : s.samples) peak = std::max(peak, std::abs(int{v}));
    EXPECT_GT(peak, 10000);
    EXPECT_LT(peak, 20000);
}

TEST(Footsteps, SevenMaterialsOfFiveClipsInTheirFormat) {
    const auto table = footstep_materials();
    ASSERT_EQ(table.size(), 7u);
    // The order matters as well as the names, because the decoders take a material by its index: 2
    // is wood and 6 is lava.
    const char* names[] = {"stone", "metal", "wood", "dirt", "water", "slime", "lava"};
    for (size_t m = 0; m < table.size(); ++m) {
        EXPECT_EQ(table[m].name, names[m]);
        // The landing clip is added to a copy of the steps so that one loop holds both to the same
        // limits.
        std::vector<FootstepClip> clips(table[m].steps.begin(), table[m].steps.end());
        clips.push_back(table[m].land);
        for (const FootstepClip& c : clips) {
            SCOPED_TRACE(names[m]);
            EXPECT_GE(c.size, 5000u);
            EXPECT_LE(c.size, 9216u);
            auto decoded = audio_decode_mono({c.data, c.size});
            // A clip that fails to decode ends the test here, before the result is dereferenced.
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->rate, 32000u);
            const double seconds = static_cast<double>(decoded->samples.size()) / 32000.0;
            EXPECT_GE(seconds, 0.14);
            EXPECT_LE(seconds, 0.52);
        }
    }
}

TEST(Footsteps, DecodeByMaterialAndVariant) {
    // Variant 5 comes back as wood_1, so a number past the last step clip still selects a clip.
    const Sfx v = footstep_variant_decode(2, 5, 48000);
    EXPECT_EQ(v.name, "footsteps/wood_1");
    EXPECT_FALSE(v.loop_start);
    // The shortest clip lasts 0.14 s, which is 6720 samples at 48000 Hz. Fewer would mean that the
    // clip was not resampled from 32000.
    EXPECT_GT(v.samples.size(), 0.14 * 48000);
    const Sfx land = footstep_sound_decode(6, 44100);
    EXPECT_EQ(land.name, "footsteps/lava_land");
    EXPECT_GT(land.samples.size(), 0.14 * 44100);
    // Index 7 is the first past the table of seven, and it gives an empty sound, not a wrapped
    // one.
    EXPECT_TRUE(footstep_variant_decode(7, 0, 48000).samples.empty());
    EXPECT_TRUE(footstep_sound_decode(99, 48000).samples.empty());
}

} // namespace
