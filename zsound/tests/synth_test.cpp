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
    // Each sample is widened to int before abs, so -32768 gives 32768, which 16 bits can't hold.
    // An empty sound has a peak of 0.
    for (int16_t v : s.samples) p = std::max(p, std::abs(int{v}));
    return p;
}

TEST(Feedback, ParametersAreClampedAndNonFiniteValuesTakeTheirDefaults) {
    FeedbackParams p;
    // Two rules are mixed here. Finite values go to the nearest end of their range, such as length
    // 10 to 3 or treble -40 to -12. NaN and both infinities take the field's default instead, so a
    // speed of -inf becomes 1, not the slowest speed.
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
        // Full volume, so that the peak measured below is the normalised level itself and not a
        // scaled one.
        p.volume = 1;
        const Sfx s = feedback_synth(p, 44100);
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.name, fmt::format("combat/{}", feedback_kind_name(p.kind)));
        EXPECT_FALSE(s.loop_start);
        // Indexed by the kind's number, so the order must follow the enum, and a new kind needs
        // its length in seconds added here.
        static constexpr double kLengths[] = {0.03, 0.03, 0.09, 0.08, 0.6, 0.18, 0.22, 0.14, 0.35};
        EXPECT_EQ(s.samples.size(), static_cast<size_t>(std::floor(kLengths[k] * 44100)));
        // 0.9 * 32767 is 29490 after truncation, so the peak must lie between 29290 and 29491.
        EXPECT_LE(peak(s), static_cast<int>(0.9 * 32767) + 1);
        EXPECT_GE(peak(s), static_cast<int>(0.9 * 32767) - 200) << "normalised to 0.9 of full scale";
        EXPECT_EQ(s.samples.back(), 0) << "the last sample is faded to nothing";
    }
}

TEST(Feedback, LengthSpeedEchoAndRates) {
    FeedbackParams p;
    p.kind = FeedbackKind::Pop;
    const size_t base = feedback_synth(p, 44100).samples.size();
    // Double length at half speed makes the sound four times as long: 0.09 s becomes 0.36 s.
    p.length = 2;
    p.speed = 0.5f;
    EXPECT_EQ(feedback_synth(p, 44100).samples.size(), static_cast<size_t>(std::floor(0.09 * 4 * 44100)));
    // Resetting the whole struct drops the length and speed set above, which would otherwise scale
    // this sound too.
    p = {};
    p.kind = FeedbackKind::Click;
    p.echo = 1;
    // Full echo adds a tail of 14 * 5733 = 80262 samples after the sound's own 0.03 s.
    EXPECT_EQ(feedback_synth(p, 44100).samples.size(), static_cast<size_t>(0.03 * 44100) + 14 * 5733);
    p = {};
    // Rates are limited to 8000..192000, so a request outside gives as many samples as the nearest
    // end.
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
    // The volume is left at its default of 0.6, which lowers the ceiling to 0.9 * 0.6 * 32767,
    // about 17694.
    EXPECT_LE(peak(s), static_cast<int>(0.9 * 0.6 * 32767) + 1);
}

TEST(Feedback, TheSameSettingsGiveTheSameSamples) {
    FeedbackParams p;
    p.kind = FeedbackKind::Knock;
    p.reverb = 0.5f;
    p.drive = 0.3f;
    p.bass = 6;
    // Each call has to start from the same state; a noise generator or reverb buffer carried over
    // from the first call would make the second differ.
    EXPECT_EQ(feedback_synth(p, 48000).samples, feedback_synth(p, 48000).samples);
}

TEST(AddonSounds, LengthsLoopsAndNames) {
    struct Case {
        Sfx sound;
        const char* name;
        size_t samples;
        bool loops;
    };
    // Variants past the last are handled in two ways. Gel 12, cable 5 and portal 3 with 7 take the
    // highest variant and its name ("gel/9", "cable/2", "portal/3_1"), while hookshot 9 keeps its
    // number. Lengths follow the rate: 4320 samples are 0.09 s at 48000 Hz, and 70560 are 1.6 s at
    // 44100 Hz.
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
            // Looping sounds repeat from their first sample, so they have no separate lead-in.
            EXPECT_EQ(*c.sound.loop_start, 0u);
        }
    }
    // The silent hookshot still has a length, 10560 samples or 0.22 s.
    EXPECT_EQ(peak(hookshot_sound_synth(9, 48000)), 0) << "beyond the variants: silence";
}

// The samples of every variant, to the bit: the figures were taken from a plain evaluation of each recipe,
// sample by sample with the C library's sin, exp, pow and tanh, which the block-wise evaluation with the
// synthesizers' own functions matches at every common rate. A change to any recipe, to the order of its
// operations or to those functions shows here.
uint64_t fingerprint(const Sfx& s) {
    uint64_t h = 1469598103934665603ull; // FNV-1a over the little-endian bytes
    for (int16_t v : s.samples) {
        // The unsigned copy keeps the shift below from bringing in sign bits: -1 is hashed as the
        // bytes 0xFF and 0xFF. Taking the bytes by arithmetic, low one first, gives the same
        // result on machines of either byte order.
        const auto u = static_cast<uint16_t>(v);
        h = (h ^ (u & 0xFFu)) * 1099511628211ull;
        h = (h ^ (u >> 8)) * 1099511628211ull;
    }
    return h;
}

TEST(AddonSounds, SamplesAreTheRecipesToTheBit) {
    struct Case {
        Sfx sound;
        uint64_t fingerprint;
    };
    // The rate is part of what is fingerprinted, so boomerang 1 has one figure at 48000 Hz and
    // another at 44100. A deliberate change to a recipe needs new figures for each of its rows.
    const Case cases[] = {
        {gel_sound_synth(0, 48000), 0x5448c9971bf49a4du},
        {gel_sound_synth(1, 48000), 0x2d4574c706084fbdu},
        {gel_sound_synth(2, 48000), 0x75a1ee030350af7au},
        {gel_sound_synth(3, 48000), 0x16e345ee84764e73u},
        {gel_sound_synth(4, 48000), 0xa8b30f5b27e3cf10u},
        {gel_sound_synth(5, 48000), 0x8488d622a2f21584u},
        {gel_sound_synth(6, 48000), 0x74dcb7efd323d3f5u},
        {gel_sound_synth(7, 48000), 0xbf0a374fd25c1cb3u},
        {gel_sound_synth(8, 48000), 0x3886d97f27117f24u},
        {gel_sound_synth(9, 48000), 0x0e510af1b5dd9afeu},
        {rail_sound_synth(0, 48000), 0x72d8cf4c79203dfau},
        {rail_sound_synth(1, 48000), 0x9d32c10cd2e3e741u},
        {rail_sound_synth(2, 48000), 0xa88e7235c2218988u},
        {rail_sound_synth(3, 48000), 0xc5d787c2efc36a0au},
        {cable_sound_synth(0, 48000), 0x0acb9d3d8ec1421au},
        {cable_sound_synth(1, 48000), 0x1be78e5dc775eda4u},
        {cable_sound_synth(2, 48000), 0xacb78edf91c866a9u},
        {portal_sound_synth(0, 0, 48000), 0x8243d59107f6cb05u},
        {portal_sound_synth(0, 1, 48000), 0x5cf0eb4323f7961au},
        {portal_sound_synth(1, 0, 48000), 0x3322b23f37500cb6u},
        {portal_sound_synth(1, 1, 48000), 0xe02884da3eac67e0u},
        {portal_sound_synth(2, 0, 48000), 0x5bf3cddce31e7079u},
        {portal_sound_synth(2, 1, 48000), 0x34caefca21a0bf03u},
        {portal_sound_synth(3, 0, 48000), 0x3e7521f12d3b94b6u},
        {portal_sound_synth(3, 1, 48000), 0xdcb6f8e8b90ec78eu},
        {hookshot_sound_synth(0, 48000), 0xa4b9e9051addfd0au},
        {hookshot_sound_synth(1, 48000), 0x5f68cc6cc3e717beu},
        {hookshot_sound_synth(2, 48000), 0x277336f120247871u},
        {hookshot_sound_synth(3, 48000), 0x0ec47b61fe7c1cbdu},
        {boomerang_sound_synth(0, 48000), 0x8f321c196a02153bu},
        {boomerang_sound_synth(1, 48000), 0x8f2a6e5562c6c8b4u},
        {boomerang_sound_synth(2, 48000), 0x361a726dfae7649fu},
        {boomerang_sound_synth(3, 48000), 0xc56096fb7323df7eu},
        {boomerang_sound_synth(1, 44100), 0x1875a754ff23d0a6u},
        {rail_sound_synth(0, 22050), 0xb0a510891c70b5c5u},
    };
    // The sample count is printed with the name because rows that differ just in rate share a
    // name.
    for (const Case& c : cases)
        EXPECT_EQ(fingerprint(c.sound), c.fingerprint) << c.sound.name << " at " << c.sound.samples.size();
}

TEST(AddonSounds, EveryVariantIsAudibleBoundedAndReproducible) {
    std::vector<Sfx> all;
    // The loop limits stop at the last variant of each family. Going further would test the
    // highest gel or cable variant again, or reach the silent hookshot, which would fail the lower
    // bound.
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
        // 23000 is about 70% of full scale, which leaves headroom when several of these sounds are
        // mixed.
        EXPECT_LE(peak(s), 23000);
    }
    EXPECT_EQ(gel_sound_synth(3, 44100).samples, gel_sound_synth(3, 44100).samples);
    // The second argument must change the samples and not merely the name.
    EXPECT_NE(portal_sound_synth(0, 0, 48000).samples, portal_sound_synth(0, 1, 48000).samples);
    // An output rate of 0 gives an empty sound, as it does in sfx_load.
    EXPECT_TRUE(rail_sound_synth(0, 0).samples.empty());
}

} // namespace
