// Channel slots: picking, replacing, statics, ambient ramps and positioning.
#include "zsound/mixer.h"

#include "tests/support/zsound/sound_builders.h"

#include <gtest/gtest.h>

namespace {

using namespace zsound;
using zsupport::make_sfx;
using zsupport::MixerRig;

// These sounds differ in name and length; the constant level plays no part in choosing slots.
SfxRef tone(const char* name, size_t n) {
    return make_sfx(name, std::vector<int16_t>(n, 1000));
}

// The listener is applied in the constructor so that every later start is placed relative to the
// origin. Events sent through this rig take effect at the next apply(), in the order they were
// sent.
struct Rig : MixerRig {
    Rig() {
        send(Listener{zsupport::listener_at_origin()});
        mixer_apply_events(mixer);
    }
    // The default origin is 10 units away, well within reach at attenuation 1. That matters
    // because a start that would be silent gets no slot.
    void start(int32_t entity, int32_t channel, SfxRef s, Vec3 origin = {10, 0, 0}, float attenuation = 1) {
        send(ChannelOp{Start{entity, channel, origin, 1, attenuation, std::move(s)}});
    }
    void apply() { mixer_apply_events(mixer); }
    // Returns the dynamic slots an entity holds, lowest index first. Slots without a sound are
    // skipped because they count as free, whatever entity they name; ambient and static slots are
    // outside the range searched.
    std::vector<size_t> slots_of(int32_t entity) const {
        std::vector<size_t> out;
        for (size_t i = kFirstDynamic; i < kFirstStatic; ++i)
            if (mixer.slots[i].sound && mixer.slots[i].entity == entity) out.push_back(i);
        return out;
    }
};

TEST(MixerChannels, The129thStartTakesTheSlotWithFewestSamplesLeft) {
    Rig rig;
    // Sound 77 has 1000 samples and the others at least 1500, so entity 177 is the one to lose its
    // slot. The dynamic slots begin at 4, which puts it in slot 81.
    for (int i = 0; i < 128; ++i) rig.start(100 + i, 1, tone("world/a.wav", 1000 + (i == 77 ? 0 : 500 + i)));
    rig.apply();
    EXPECT_EQ(rig.slots_of(177), (std::vector<size_t>{4 + 77}));
    rig.start(999, 1, tone("world/b.wav", 10));
    rig.apply();
    EXPECT_TRUE(rig.slots_of(177).empty());
    EXPECT_EQ(rig.slots_of(999), (std::vector<size_t>{4 + 77}));

    // Equal counts left: the lowest index.
    Rig even;
    for (int i = 0; i < 128; ++i) even.start(100 + i, 1, tone("world/a.wav", 1000));
    even.start(999, 1, tone("world/b.wav", 10));
    even.apply();
    EXPECT_EQ(even.slots_of(999), (std::vector<size_t>{4}));
}

TEST(MixerChannels, OtherEntitiesNeverCutOffThePlayersOwnSounds) {
    Rig rig; // view entity 1
    // The channels differ so that the 128 starts fill all dynamic slots instead of replacing one
    // another.
    for (int i = 0; i < 128; ++i) rig.start(1, 10 + i, tone("player/a.wav", 1000));
    rig.apply();
    // With every slot held by the view entity there is nothing this start may take, so it is the
    // newcomer that is lost.
    rig.start(50, 1, tone("ogre/grunt.wav", 100));
    rig.apply();
    EXPECT_TRUE(rig.slots_of(50).empty()) << "the monster sound is dropped";
    EXPECT_EQ(rig.slots_of(1).size(), 128u);
}

// The first four starts take four slots, because the two on channel 0 do not replace each other.
// The second start on channel 2 and the one on channel -1 each reuse a slot, so the count stays at
// four.
TEST(MixerChannels, SameEntityAndChannelReplaces) {
    Rig rig;
    rig.start(7, 2, tone("world/a.wav", 1000));
    rig.start(7, 3, tone("world/b.wav", 1000));
    rig.start(7, 0, tone("world/c.wav", 1000));
    rig.start(7, 0, tone("world/d.wav", 1000));
    rig.apply();
    EXPECT_EQ(rig.slots_of(7).size(), 4u) << "channel 0 never replaces by entity";
    rig.start(7, 2, tone("world/e.wav", 1000));
    rig.apply();
    EXPECT_EQ(rig.slots_of(7).size(), 4u);
    rig.start(7, -1, tone("world/f.wav", 1000));
    rig.apply();
    EXPECT_EQ(rig.slots_of(7).size(), 4u) << "channel -1 replaces one sound of any channel";
    // Channel -1 matched the entity's lowest slot, which is the one the second channel 2 sound had
    // just taken over.
    EXPECT_EQ(rig.mixer.slots[rig.slots_of(7)[0]].sound->name, "world/f.wav");
}

TEST(MixerChannels, LocalSoundsTakeAViewEntitySlotAndPlayAtFullVolume) {
    Rig rig;
    rig.start(1, 5, tone("player/pain.wav", 1000));
    rig.apply();
    // With at(0) a missing slot throws and fails the test instead of reading past the end.
    const size_t own = rig.slots_of(1).at(0);
    rig.send(ChannelOp{Local{tone("misc/menu1.wav", 100)}});
    rig.apply();
    const Channel& c = rig.mixer.slots[own];
    EXPECT_EQ(c.sound->name, "misc/menu1.wav");
    EXPECT_EQ(c.entity_channel, -1);
    EXPECT_EQ(c.left_volume, 255);
    EXPECT_EQ(c.right_volume, 255);
    EXPECT_EQ(c.category, kCategoryInterface);
    EXPECT_FALSE(c.spatialized);
}

TEST(MixerChannels, ASecondStartOfOneSoundInAMixBeginsBelowATenthOfASecond) {
    Rig rig;
    // Both starts share this one sound object, and no paint comes between them, so they would
    // otherwise play in step and merely sound louder.
    SfxRef s = tone("world/a.wav", 48000);
    rig.start(20, 0, s);
    rig.start(21, 0, s);
    rig.start(22, 0, tone("world/other.wav", 48000));
    rig.apply();
    const auto first = rig.slots_of(20).at(0), second = rig.slots_of(21).at(0),
               third = rig.slots_of(22).at(0);
    EXPECT_EQ(rig.mixer.slots[first].position, 0u);
    // One step of the generator from its starting state, wrapping at 32 bits, gives 191992145. Its
    // upper half is 2929, which is already below 4800, a tenth of a second at 48000 Hz, so the
    // second copy begins 2929 samples in.
    const uint32_t state = 0x12345678u * 1103515245u + 12345u;
    EXPECT_EQ(rig.mixer.slots[second].position, (state >> 16) % 4800);
    EXPECT_LT(rig.mixer.slots[second].position, 4800u);
    EXPECT_EQ(rig.mixer.slots[third].position, 0u);
    EXPECT_EQ(rig.mixer.offset_state, state) << "the generator advances only on a match";
}

TEST(MixerChannels, SilentStartsLeaveTheSlotFree) {
    Rig rig;
    // The gain falls as 1 - distance x attenuation / 1000, which is already 0 at 1000 units and
    // would be negative at 2000.
    rig.start(30, 1, tone("world/a.wav", 100), {2000, 0, 0}, 1); // beyond the reach of attenuation 1
    rig.apply();
    EXPECT_TRUE(rig.slots_of(30).empty());
}

TEST(MixerChannels, StaticsFillUpTo1024SlotsThenAreIgnored) {
    Rig rig;
    // The statics start at slot 132, after 4 ambient and 128 dynamic slots. That leaves 1024 - 132
    // = 892 places, so the last of these 893 finds none and in_use stops at the maximum.
    for (int i = 0; i < 893; ++i) rig.send(ChannelOp{Static{{10, 0, 0}, 1, 1, tone("ambience/x.wav", 10)}});
    rig.apply();
    EXPECT_EQ(rig.mixer.in_use, kMaxChannels);
    rig.send(ChannelOp{ClearStatics{}});
    rig.apply();
    EXPECT_EQ(rig.mixer.in_use, kFirstStatic);
    EXPECT_FALSE(rig.mixer.slots[kFirstStatic].sound);
}

TEST(MixerChannels, StopAndTheClearsEmptyTheirSlots) {
    Rig rig;
    rig.start(40, 3, tone("world/a.wav", 100));
    rig.start(40, 4, tone("world/b.wav", 100));
    rig.send(ChannelOp{Static{{10, 0, 0}, 1, 1, tone("ambience/x.wav", 10)}});
    rig.send(ChannelOp{Stop{40, 3}});
    rig.apply();
    EXPECT_EQ(rig.slots_of(40).size(), 1u);
    // Clearing the dynamic slots must spare the static sound, while StopAll below removes that too
    // and brings in_use back to the first static slot.
    rig.send(ChannelOp{ClearDynamic{}});
    rig.apply();
    EXPECT_TRUE(rig.slots_of(40).empty());
    EXPECT_TRUE(rig.mixer.slots[kFirstStatic].sound);
    rig.send(ChannelOp{StopAll{}});
    rig.apply();
    EXPECT_EQ(rig.mixer.in_use, kFirstStatic);
    EXPECT_FALSE(rig.mixer.slots[kFirstStatic].sound);
}

// A sound straight ahead gets the same level on both sides: at 500 units, 0.5 x 255 = 127 after
// truncation. One fully to the side doubles on that side and is silent on the other, and
// attenuation 0 removes the fall-off with distance.
TEST(MixerSpatialize, VolumesByDistanceAndSide) {
    struct Case {
        Vec3 origin;
        float attenuation;
        int32_t left, right;
    };
    // Right is -y.
    const auto side = sat_i32(2.0f * ((1.0f - 100.0f * 0.001f) * 255.0f));
    for (const Case c :
         {Case{{0, 0, 0}, 1, 255, 255}, Case{{500, 0, 0}, 1, 127, 127}, Case{{1000, 0, 0}, 1, 0, 0},
          Case{{0, -100, 0}, 1, 0, side}, Case{{0, 100, 0}, 1, side, 0}, Case{{500, 0, 0}, 0, 255, 255}}) {
        Rig rig;
        const size_t slot = 4;
        // The fields are set directly because a start event would leave the silent case at 1000
        // units without a slot to inspect.
        Channel& ch = rig.mixer.slots[slot];
        ch.sound = tone("world/a.wav", 10);
        ch.entity = 50;
        ch.origin = c.origin;
        ch.distance_factor = c.attenuation / 1000;
        ch.master_volume = 255;
        mixer_spatialize(rig.mixer, slot);
        EXPECT_EQ(ch.left_volume, c.left) << c.origin[0] << "," << c.origin[1];
        EXPECT_EQ(ch.right_volume, c.right) << c.origin[0] << "," << c.origin[1];
    }
}

TEST(MixerSpatialize, AQuieterSideIsNeverBelowTheMonoLevelAtTheNearestSplitPlayer) {
    Rig rig;
    ListenerState l = zsupport::listener_at_origin();
    l.extra_count = 2;
    l.extra[0] = {{0, 0, 0}, 1};
    l.extra[1] = {{0, 300, 0}, 2};
    rig.send(Listener{l});
    // From the first player the sound is 400 units to the left, which alone would give about 306
    // left and 0 right. The second player is 100 units away, so the right side is raised to that
    // mono level of 229 and the louder left side stays above it.
    rig.start(50, 1, tone("world/a.wav", 1000), {0, 400, 0}, 1);
    rig.apply();
    const Channel& c = rig.mixer.slots[rig.slots_of(50).at(0)];
    EXPECT_EQ(c.right_volume, 229) << "(1 - 100 x 0.001) x 255 at the second player";
    EXPECT_EQ(c.extra_volume, 229);
    EXPECT_GT(c.left_volume, 229);
}

// Each listener event moves a level toward 0.3 times the leaf's value, by at most 100 a second:
// 0.05 s allows 5. Targets below 8 count as 0. Thus 255 aims at 76.5, 30 at 9 and 20 at nothing.
TEST(MixerAmbient, LevelsRampTowardTheLeafLevels) {
    auto water = make_sfx("ambience/water1.wav", std::vector<int16_t>(100, 5));
    MixerRig rig(48000, {water, nullptr, nullptr, nullptr});
    ListenerState l = zsupport::listener_at_origin();
    l.ambient_valid = true;
    l.ambient_levels = {255, 20, 30, 0};
    l.frame_time = 0.05f;
    rig.send(Listener{l});
    mixer_apply_events(rig.mixer);
    EXPECT_FLOAT_EQ(rig.mixer.ambient_levels[0], 5);
    EXPECT_FLOAT_EQ(rig.mixer.ambient_levels[1], 0) << "20 x 0.3 = 6 is below 8";
    EXPECT_FLOAT_EQ(rig.mixer.ambient_levels[2], 5);
    EXPECT_EQ(rig.mixer.slots[0].sound, water);
    EXPECT_TRUE(rig.mixer.slots[0].loop_from_start);
    // At 5 an event, 76.5 is reached after 16 events, so 40 more leave every level at its target
    // and also show that none overshoots.
    for (int i = 0; i < 40; ++i) rig.send(Listener{l});
    mixer_apply_events(rig.mixer);
    EXPECT_FLOAT_EQ(rig.mixer.ambient_levels[2], 9);
    EXPECT_FLOAT_EQ(rig.mixer.ambient_levels[0], 76.5f);
    EXPECT_EQ(rig.mixer.slots[0].left_volume, 76);
    // Without a valid leaf the sound and its level go at once, with no ramp down.
    l.ambient_valid = false;
    rig.send(Listener{l});
    mixer_apply_events(rig.mixer);
    EXPECT_FALSE(rig.mixer.slots[0].sound);
    EXPECT_FLOAT_EQ(rig.mixer.ambient_levels[0], 0);
}

TEST(MixerOcclusion, ChannelAndBatchEventsSetTheirSlots) {
    Rig rig;
    rig.send(Occlusion{true});
    rig.start(60, 2, tone("world/a.wav", 1000));
    rig.send(ChannelOcclusion{60, 2, 0.7f});
    rig.send(ChannelOp{Static{{10, 0, 0}, 1, 1, tone("ambience/x.wav", 1000)}});
    rig.apply();
    // This refers to the slot itself, so the checks further down see what later events write.
    const Channel& c = rig.mixer.slots[rig.slots_of(60).at(0)];
    EXPECT_FLOAT_EQ(c.occlusion_target, 0.7f);
    EXPECT_FLOAT_EQ(c.occlusion_current, 0.7f);
    // The value 5 is clamped to 1. Static entries are indexes counted from the first static slot:
    // 0 is in use, 1 holds no sound and stays untouched, and ~0 is far past the table and must not
    // be added to the base, where it would wrap round to a slot below it.
    rig.send(OcclusionBatch{{{60, 2, 5.0f}}, {{0, 0.25f}, {1, 1.0f}, {~uint64_t{0}, 1.0f}}});
    rig.apply();
    EXPECT_FLOAT_EQ(c.occlusion_target, 1.0f);
    EXPECT_FLOAT_EQ(rig.mixer.slots[kFirstStatic].occlusion_target, 0.25f);
    EXPECT_FLOAT_EQ(rig.mixer.slots[kFirstStatic + 1].occlusion_target, 0.0f);
    // Turning occlusion off also clears the targets already set.
    rig.send(Occlusion{false});
    rig.apply();
    EXPECT_FLOAT_EQ(c.occlusion_target, 0.0f);
}

// The lengths are set at 44100 Hz and scaled to the output rate with rounding: 1356 x 48000 /
// 44100 gives 1476. The first eight are the combs and the last four the allpasses. The second
// side's lines are 25 samples longer at this rate.
TEST(MixerReverb, DelayLinesFollowTheRate) {
    const auto at48 = reverb_line_lengths(48000);
    EXPECT_EQ(std::vector<size_t>(at48.begin(), at48.end()),
              (std::vector<size_t>{1215, 1293, 1390, 1476, 1548, 1623, 1695, 1760, 605, 480, 371, 245}));
    Mixer m = mixer_new(48000, nullptr, {});
    EXPECT_EQ(m.reverb[0].combs[0].line.size(), 1215u);
    EXPECT_EQ(m.reverb[1].combs[0].line.size(), 1240u);
    EXPECT_EQ(m.reverb[1].allpasses[3].line.size(), 270u);
    // Rate 0 is treated as 8000, giving 246 here, so no line ends up with length zero.
    const auto at0 = reverb_line_lengths(0);
    EXPECT_EQ(at0[3], static_cast<size_t>(std::lround(1356 * 8000.0 / 44100)));
}

} // namespace
