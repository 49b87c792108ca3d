// Synthesized feedback and add-on weapon sounds.
#include "zsound/addon_synth.h"
#include "zsound/feedback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace zsound;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

int peak(const Sfx& s) {
    int p = 0;
    for (int16_t v : s.samples) p = std::max(p, std::abs(int{v}));
    return p;
}

TEST(Feedback, ParametersAreClampedAndNonFiniteValuesTakeTheirDefaults) {
    FeedbackParams p;
    p.volume = kNaN;
    p.length = 10;
    p.speed = -kInf;
    p.pitch = 0.1f;
    p.bass = kInf;
    p.treble = -40;
    p.drive = 2;
    p.echo = kNaN;
    p.reverb = -1;
    const FeedbackParams s = feedback_params_sanitize(p);
    EXPECT_FLOAT_EQ(s.volume, 0.6f);
    EXPECT_FLOAT_EQ(s.length, 3);
    EXPECT_FLOAT_EQ(s.speed, 1);
    EXPECT_FLOAT_EQ(s.pitch, 0.5f);
    EXPECT_FLOAT_EQ(s.bass, 0);
    EXPECT_FLOAT_EQ(s.treble, -12);
    EXPECT_FLOAT_EQ(s.drive, 1);
    EXPECT_FLOAT_EQ(s.echo, 0);
    EXPECT_FLOAT_EQ(s.reverb, 0);
}

TEST(Feedback, EveryKindIsNamedNormalisedAndFaded) {
    for (size_t k = 0; k < kFeedbackKinds; ++k) {
        FeedbackParams p;
        p.kind = static_cast<FeedbackKind>(k);
        p.volume = 1;
        const Sfx s = feedback_synth(p, 44100);
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.name, fmt::format("combat/{}", feedback_kind_name(p.kind)));
        EXPECT_FALSE(s.loop_start);
        static constexpr double kLengths[] = {0.03, 0.03, 0.09, 0.08, 0.6, 0.18, 0.22, 0.14, 0.35};
        EXPECT_EQ(s.samples.size(), static_cast<size_t>(std::floor(kLengths[k] * 44100)));
        EXPECT_LE(peak(s), static_cast<int>(0.9 * 32767) + 1);
        EXPECT_GE(peak(s), static_cast<int>(0.9 * 32767) - 200) << "normalised to 0.9 of full scale";
        EXPECT_EQ(s.samples.back(), 0) << "the last sample is faded to nothing";
    }
}

TEST(Feedback, LengthSpeedEchoAndRates) {
    FeedbackParams p;
    p.kind = FeedbackKind::Pop;
    const size_t base = feedback_synth(p, 44100).samples.size();
    p.length = 2;
    p.speed = 0.5f;
    EXPECT_EQ(feedback_synth(p, 44100).samples.size(), static_cast<size_t>(std::floor(0.09 * 4 * 44100)));
    p = {};
    p.kind = FeedbackKind::Click;
    p.echo = 1;
    EXPECT_EQ(feedback_synth(p, 44100).samples.size(), static_cast<size_t>(0.03 * 44100) + 14 * 5733);
    p = {};
    EXPECT_EQ(feedback_synth(p, 4000).samples.size(), feedback_synth(p, 8000).samples.size());
    EXPECT_EQ(feedback_synth(p, 384000).samples.size(), feedback_synth(p, 192000).samples.size());
    EXPECT_EQ(feedback_synth(p, 88200).samples.size(), 2 * static_cast<size_t>(0.03 * 44100));
    (void)base;
}

TEST(Feedback, PartialsAboveTheLimitAreSilent) {
    // Tick's 9840 Hz partial at pitch 2 and speed 2 lies far above 19845 Hz; with the whole recipe pushed
    // up, only the voices below the limit remain and the sound is still made.
    FeedbackParams p;
    p.kind = FeedbackKind::Tick;
    p.pitch = 2;
    p.speed = 2;
    const Sfx s = feedback_synth(p, 48000);
    EXPECT_FALSE(s.samples.empty());
    EXPECT_LE(peak(s), static_cast<int>(0.9 * 0.6 * 32767) + 1);
}

TEST(Feedback, TheSameSettingsGiveTheSameSamples) {
    FeedbackParams p;
    p.kind = FeedbackKind::Knock;
    p.reverb = 0.5f;
    p.drive = 0.3f;
    p.bass = 6;
    EXPECT_EQ(feedback_synth(p, 48000).samples, feedback_synth(p, 48000).samples);
}

TEST(AddonSounds, LengthsLoopsAndNames) {
    struct Case {
        Sfx sound;
        const char* name;
        size_t samples;
        bool loops;
    };
    const Case cases[] = {
        {rail_sound_synth(1, 48000), "rail/1", 48000, true},
        {rail_sound_synth(2, 48000), "rail/2", 4320, false},
        {gel_sound_synth(0, 48000), "gel/0", 26400, true},
        {gel_sound_synth(7, 48000), "gel/7", 38400 - 2400, true},
        {gel_sound_synth(12, 48000), "gel/9", 14400, false},
        {cable_sound_synth(5, 48000), "cable/2", 12000, false},
        {portal_sound_synth(1, 0, 48000), "portal/1_0", 24960, false},
        {portal_sound_synth(3, 7, 48000), "portal/3_1", 31200, false},
        {hookshot_sound_synth(0, 48000), "hookshot/0", 26400, false},
        {hookshot_sound_synth(9, 48000), "hookshot/9", 10560, false},
        {boomerang_sound_synth(1, 44100), "boomerang/1", 70560, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.sound.name, c.name);
        EXPECT_EQ(c.sound.samples.size(), c.samples);
        EXPECT_EQ(c.sound.loop_start.has_value(), c.loops);
        if (c.loops) {
            EXPECT_EQ(*c.sound.loop_start, 0u);
        }
    }
    EXPECT_EQ(peak(hookshot_sound_synth(9, 48000)), 0) << "beyond the variants: silence";
}

TEST(AddonSounds, EveryVariantIsAudibleBoundedAndReproducible) {
    std::vector<Sfx> all;
    for (uint32_t v = 0; v < 10; ++v) all.push_back(gel_sound_synth(v, 48000));
    for (uint32_t v = 0; v < 4; ++v) {
        all.push_back(rail_sound_synth(v, 48000));
        all.push_back(portal_sound_synth(v, 0, 48000));
        all.push_back(portal_sound_synth(v, 1, 48000));
        all.push_back(hookshot_sound_synth(v, 48000));
        all.push_back(boomerang_sound_synth(v, 48000));
    }
    for (uint32_t v = 0; v < 3; ++v) all.push_back(cable_sound_synth(v, 48000));
    for (const Sfx& s : all) {
        SCOPED_TRACE(s.name);
        EXPECT_GT(peak(s), 500);
        EXPECT_LE(peak(s), 23000);
    }
    EXPECT_EQ(gel_sound_synth(3, 44100).samples, gel_sound_synth(3, 44100).samples);
    EXPECT_NE(portal_sound_synth(0, 0, 48000).samples, portal_sound_synth(0, 1, 48000).samples);
    EXPECT_TRUE(rail_sound_synth(0, 0).samples.empty());
}

} // namespace
