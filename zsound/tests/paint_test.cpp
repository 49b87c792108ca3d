// The mix against a reference computed here from the mixing rules, and the mix's edge cases.
#include "zsound/mixer.h"

#include "tests/support/zsound/sound_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace zsound;
using zsupport::make_sfx;
using zsupport::MixerRig;

// Drives a mixer through MixerRig: messages set the listener, volumes and sounds, then paint
// returns interleaved left and right samples. Random scenes are compared bit for bit with
// reference_mix, which takes its volumes from reference_volumes; the other tests use small scenes
// whose results can be worked out by hand. Some also read the mixer's slots, water level or reverb
// tail directly. Mixer state carries over between paints, so the order of sends and paints within
// a test matters.
struct Source {
    int32_t entity;
    Vec3 origin;
    float volume, attenuation;
    SfxRef sound;
    bool is_static;
};

// Volumes of a positioned sound for the listener at the origin facing +x (right -y).
std::pair<int32_t, int32_t> reference_volumes(const Source& s) {
    const auto master = static_cast<int32_t>(s.volume * 255.0f);
    const float df = s.attenuation / 1000.0f;
    // Without attenuation, or for entity 1, both sides get the full volume and the position is
    // ignored.
    if (df == 0.0f || s.entity == 1) return {master, master};
    const float dist =
        std::sqrt(s.origin[0] * s.origin[0] + s.origin[1] * s.origin[1] + s.origin[2] * s.origin[2]);
    // A sound exactly at the listener has no direction; it is centred instead of dividing by zero.
    const float r = dist > 0 ? -s.origin[1] / dist : 0.0f;
    const float scale = std::max(0.0f, (1.0f - dist * df) * static_cast<float>(master));
    // Example: a source at (300, 0, 0) with volume 1 and attenuation 0.5 has scale = 0.85 x 255 =
    // 216.75, so both sides get 216.
    return {static_cast<int32_t>((1.0f - r) * scale), static_cast<int32_t>((1.0f + r) * scale)};
}

// The integer path of a scene: every sound untouched (gain 1, no occlusion, no reverb), master volume 1.
std::vector<int16_t> reference_mix(const std::vector<Source>& sources, size_t frames) {
    std::vector<std::array<int64_t, 2>> mix(frames, {0, 0});
    for (const Source& s : sources) {
        auto [lv, rv] = reference_volumes(s);
        if (lv == 0 && rv == 0) continue;
        const auto& v = s.sound->samples;
        for (size_t f = 0; f < frames; ++f) {
            size_t i = f;
            // A static sound wraps to its start, while a started one falls silent after its last
            // sample.
            if (s.is_static)
                i = f % v.size();
            else if (i >= v.size())
                break;
            // Shifted per sound before adding; shifting the sum instead would round differently
            // and break the exact comparison.
            mix[f][0] += (int32_t{v[i]} * lv) >> 8;
            mix[f][1] += (int32_t{v[i]} * rv) >> 8;
        }
    }
    std::vector<int16_t> out;
    // Master volume 1 is 256 in fixed point, so the shift gives the sum back unchanged. Clamping
    // comes last, after all sounds are added.
    for (const auto& m : mix)
        for (int64_t x : m)
            out.push_back(static_cast<int16_t>(std::clamp<int64_t>((x * 256) >> 8, -32768, 32767)));
    return out;
}

// Each seventh source has attenuation 0, which covers the unpanned volumes. Lengths of 50 to 3000
// samples are all shorter than the 3358 frames painted, so each started sound ends and each static
// one loops.
std::vector<Source> scene(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-900, 900), vol(0, 1);
    std::uniform_int_distribution<int> sample(-32768, 32767), len(50, 3000);
    std::vector<Source> out;
    for (size_t i = 0; i < count; ++i) {
        std::vector<int16_t> v(static_cast<size_t>(len(rng)));
        for (auto& x : v) x = static_cast<int16_t>(sample(rng));
        const bool is_static = i >= 128;
        // Entities start at 10, so none is entity 1 and none repeats; every start uses channel 1.
        out.push_back({static_cast<int32_t>(10 + i),
                       {pos(rng), pos(rng), pos(rng)},
                       vol(rng),
                       i % 7 == 0 ? 0.0f : 0.5f,
                       make_sfx(is_static ? "ambience/s.wav" : "world/d.wav", std::move(v)),
                       is_static});
    }
    return out;
}

// The volume must be sent because a new mixer starts at 0.7, which reference_mix does not model.
void send_scene(MixerRig& rig, const std::vector<Source>& sources) {
    rig.send(Listener{zsupport::listener_at_origin()});
    rig.send(Volume{1.0f});
    rig.send(WaterEffect{false});
    for (const Source& s : sources) {
        if (s.is_static)
            rig.send(ChannelOp{Static{s.origin, s.volume, s.attenuation, s.sound}});
        else
            rig.send(ChannelOp{Start{s.entity, 1, s.origin, s.volume, s.attenuation, s.sound}});
    }
}

TEST(MixerPaint, TheIntegerPathMatchesTheReferenceBitForBit) {
    for (size_t count : {size_t{1}, size_t{2}, size_t{17}, size_t{128}, size_t{132}}) {
        SCOPED_TRACE(count);
        const auto sources = scene(count, static_cast<uint32_t>(count));
        MixerRig rig;
        send_scene(rig, sources);
        // Blocks of odd sizes cross sound ends and loop points at every kind of offset.
        std::vector<int16_t> got;
        for (size_t n : {size_t{1}, size_t{333}, size_t{1024}, size_t{2000}}) {
            auto part = rig.paint(n);
            got.insert(got.end(), part.begin(), part.end());
        }
        const auto want = reference_mix(sources, got.size() / 2);
        ASSERT_EQ(got.size(), want.size());
        size_t mismatches = 0;
        // Mismatches are counted so that a broken mix gives one failure instead of thousands. The
        // size check above must be fatal, or this loop could read past the end of want.
        for (size_t i = 0; i < got.size(); ++i) mismatches += got[i] != want[i];
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(MixerPaint, OcclusionAndHeadRelatedPathsStayWithinOneStepOfTheReference) {
    // A sound straight ahead: no delay, no shadow, no rear filter, no elevation. Occluded by 0.5 with its
    // filter state following the first-order low-pass; head-related gains 0.8 x scale / 256.
    const size_t n = 2000;
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(12000 * std::sin(i * 0.05));
    auto s = make_sfx("world/x.wav", v);
    for (bool hrtf : {false, true}) {
        SCOPED_TRACE(hrtf);
        MixerRig rig;
        rig.send(Listener{zsupport::listener_at_origin()});
        rig.send(Volume{1.0f});
        rig.send(Occlusion{true});
        rig.send(Hrtf{hrtf});
        // 200 units ahead with attenuation 1 gives a scale of about 0.8 x 255 = 204.
        rig.send(ChannelOp{Start{50, 1, {200, 0, 0}, 1, 1, s}});
        rig.send(ChannelOcclusion{50, 1, 0.5f});
        const auto got = rig.paint(1024);
        const double R = 48000;
        // Occlusion 0.5 puts the cutoff near 3017 Hz and the coefficient near 0.33.
        const float coef = static_cast<float>(std::clamp(
            1.0 - std::exp(-2.0 * 3.14159265358979 * 14000.0 * std::pow(0.046428572, 0.5) / R), 0.02, 1.0));
        const float scale = (1.0f - 200 * 0.001f) * 255.0f;
        const float occ_volume = 1.0f - 0.56f * 0.5f;
        // The plain path truncates the volume to an integer first, for a gain near 0.797; the
        // head-related path keeps the fraction and scales by 0.8, for about 0.64.
        const float gain =
            hrtf ? scale * 0.8f / 256.0f : static_cast<float>(static_cast<int32_t>(scale)) / 256.0f;
        float state = 0;
        int worst = 0;
        for (size_t i = 0; i < 1024; ++i) {
            state += (static_cast<float>(v[i]) - state) * coef;
            const int want = static_cast<int32_t>(state * gain * occ_volume);
            // One expected value serves both sides, since a sound straight ahead is the same in
            // each ear.
            worst = std::max({worst, std::abs(got[2 * i] - want), std::abs(got[2 * i + 1] - want)});
        }
        EXPECT_LE(worst, 1);
    }
}

TEST(MixerPaint, EdgeCases) {
    // One channel of full scale at master 255 and volume 1.
    {
        MixerRig rig;
        rig.send(Volume{1.0f});
        rig.send(ChannelOp{Local{make_sfx("misc/menu1.wav", std::vector<int16_t>(64, 32767))}});
        // 32767 x 255 >> 8 = 32639: a volume of 255 over 256 falls just short of full scale.
        EXPECT_EQ(rig.paint(8)[0], 32639);
    }
    // The start volume 0.7: v = 179, a mix value of 1000 becomes 699.
    {
        // No Volume message is sent, so the starting value stays in force. The sample 1004 is
        // chosen because 1004 x 255 >> 8 is exactly the 1000 named above.
        MixerRig rig;
        rig.send(ChannelOp{Local{make_sfx("misc/menu1.wav", std::vector<int16_t>(64, 1004))}});
        const auto out = rig.paint(8);
        EXPECT_EQ(out[0], 699);
        EXPECT_EQ(out[1], 699);
    }
    // A sound of 100 samples looping from 40.
    {
        std::vector<int16_t> v(100);
        // Each sample encodes its index, so a wrong playback position shows up as a wrong value;
        // the largest, 99 x 256 = 25344, still fits 16 bits.
        for (int i = 0; i < 100; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(i * 256);
        MixerRig rig;
        rig.send(Volume{1.0f});
        rig.send(Listener{zsupport::listener_at_origin()});
        rig.send(ChannelOp{Start{5, 1, {}, 1, 0, make_sfx("misc/loop.wav", v, 40)}});
        const auto out = rig.paint(300);
        for (size_t f = 0; f < 300; ++f) {
            // Frame 159 plays sample 99 and frame 160 is back at sample 40.
            const size_t i = f < 100 ? f : 40 + (f - 100) % 60;
            ASSERT_EQ(out[2 * f], (static_cast<int32_t>(i * 256) * 255) >> 8) << f;
        }
    }
}

TEST(MixerPaint, LoopingAndEndingRules) {
    MixerRig rig;
    rig.send(Listener{zsupport::listener_at_origin()});
    // The second gain is small enough to silence the weapons sound, which must still advance and
    // end.
    rig.send(CategoryGains{{1, 0.00005f, 1, 1}});
    rig.send(ChannelOp{Static{{}, 1, 0, make_sfx("ambience/a.wav", std::vector<int16_t>(70, 100))}});
    rig.send(ChannelOp{Static{{}, 1, 0, make_sfx("ambience/empty.wav", {})}});
    rig.send(ChannelOp{Start{5, 1, {}, 1, 0, make_sfx("weapons/w.wav", std::vector<int16_t>(1000, 30000))}});
    auto out = rig.paint(600);
    const Mixer& m = rig.mixer;
    // 600 frames over a 70-sample loop leave the position at 40.
    EXPECT_EQ(m.slots[kFirstStatic].position, 600u % 70u)
        << "a static sound without a loop point loops from 0";
    EXPECT_FALSE(m.slots[kFirstStatic + 1].sound) << "an empty looping sound is released at once";
    ASSERT_TRUE(m.slots[4].sound);
    EXPECT_EQ(m.slots[4].position, 600u) << "a gain-zero sound still advances";
    // 100 becomes 99 at volume 255, then 69 at the starting master volume of 179 / 256.
    EXPECT_EQ(out[0], (((100 * 255) >> 8) * 179) >> 8) << "only the static sound is heard";
    rig.paint(400);
    // The position now equals the length, yet the sound is released in the next paint, not in this
    // one.
    EXPECT_EQ(m.slots[4].position, 1000u);
    rig.paint(1);
    EXPECT_FALSE(m.slots[4].sound) << "and ends on time";
}

TEST(MixerPaint, LoudScenesSaturateInsteadOfWrapping) {
    MixerRig rig;
    rig.send(Listener{zsupport::listener_at_origin()});
    rig.send(Volume{1.0f});
    auto loud = make_sfx("ambience/loud.wav", std::vector<int16_t>(64, 32767));
    auto quiet = make_sfx("ambience/loud.wav", std::vector<int16_t>(64, -32768));
    // 892 x 32639 is about 29 million; times the master volume of 256 that is some 7.4 billion,
    // more than 32 bits hold.
    for (int i = 0; i < 892; ++i) rig.send(ChannelOp{Static{{}, 1, 0, i % 2 ? loud : loud}});
    auto out = rig.paint(16);
    EXPECT_EQ(out[0], 32767) << "29 million through the master volume must not wrap negative";
    // The loud statics must go first, or they would cancel the negative ones.
    rig.send(ChannelOp{ClearStatics{}});
    for (int i = 0; i < 892; ++i) rig.send(ChannelOp{Static{{}, 1, 0, quiet}});
    out = rig.paint(16);
    EXPECT_EQ(out[0], -32768);
    // A negative attenuation makes volumes far beyond 255: the sums still saturate.
    rig.send(ChannelOp{ClearStatics{}});
    // At a million units with attenuation -1000 the distance formula gives a volume near 255
    // million, so one sample times its volume already exceeds 32 bits.
    for (int i = 0; i < 10; ++i)
        rig.send(ChannelOp{
            Start{20 + i, 1, {0, 0, 1e6f}, 1, -1000, make_sfx("world/x", std::vector<int16_t>(64, 32767))}});
    out = rig.paint(16);
    EXPECT_EQ(out[0], 32767);
}

TEST(MixerPaint, HeadRelatedSoundsWithoutADirectionSaturateOrFallSilent) {
    // A sound or a listener with a non-finite direction counts as straight ahead; with a negative
    // attenuation the volumes and the head-related gains saturate together instead of the gains alone
    // overflowing a mix the volumes call quiet, and with a positive one it is out of hearing.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // left is the expected output sample for the left side.
    struct Case {
        Vec3 origin, right;
        float attenuation;
        bool split_player_at_the_sound;
        int16_t left;
    };
    // With attenuation -1e38 and 100 units the scale would be about 2.55e39, beyond the range of a
    // float, so it becomes infinite before any clamping.
    for (const Case c :
         {Case{{100, 0, 0}, {nan, 0, 0}, -1e38f, true, 32767},
          Case{{100, 0, 0}, {nan, 0, 0}, -1e38f, false, 32767},
          Case{{inf, 0, 0}, {0, -1, 0}, -1000, false, 32767}, Case{{inf, 0, 0}, {0, -1, 0}, 1, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.origin[0] << " " << c.right[0] << " " << c.attenuation);
        MixerRig rig;
        ListenerState l = zsupport::listener_at_origin();
        l.right = c.right;
        // Adds the sound's own position to the listener's extra list, so the case also covers a
        // listener at distance zero.
        if (c.split_player_at_the_sound) {
            l.extra_count = 1;
            l.extra[0] = {c.origin, 2};
        }
        rig.send(Listener{l});
        rig.send(Volume{1.0f});
        rig.send(Hrtf{true});
        rig.send(ChannelOp{
            Start{50, 1, c.origin, 1, c.attenuation, make_sfx("world/x", std::vector<int16_t>(64, 20000))}});
        // Index 8 is the left sample of frame 4.
        EXPECT_EQ(rig.paint(16)[8], c.left);
    }
}

TEST(MixerPaint, UnderWaterTheOutputMovesToTheLowPassedSignalOverAQuarterSecond) {
    MixerRig rig;
    ListenerState l = zsupport::listener_at_origin();
    l.under_water = true;
    rig.send(Listener{l});
    rig.send(Volume{1.0f});
    // A constant signal, looped, shows the low-pass's steady gain without any effect of frequency.
    rig.send(ChannelOp{Static{{}, 1, 0, make_sfx("ambience/dc.wav", std::vector<int16_t>(480, 10000))}});
    rig.paint(4800); // 0.1 s
    // The ramp takes 12000 frames at 48000 Hz, so 4800 frames reach 0.4; the next 9600 would pass
    // the end, and the level must stop at 1.
    EXPECT_NEAR(rig.mixer.water_level, 0.4f, 1e-4f);
    rig.paint(9600);
    EXPECT_FLOAT_EQ(rig.mixer.water_level, 1.0f);
    const auto out = rig.paint(480);
    // 9960, so the wet level expected below is about 8566.
    const int dry = (10000 * 255) >> 8;
    EXPECT_NEAR(out[100], 0.86 * dry, 3) << "a steady signal passes the low-pass at 0.86";
    l.under_water = false;
    rig.send(Listener{l});
    // Exactly one full ramp, after which the output must equal the dry value again.
    rig.paint(12000);
    EXPECT_FLOAT_EQ(rig.mixer.water_level, 0.0f);
    EXPECT_EQ(rig.paint(16)[0], dry);
}

TEST(MixerPaint, TheReverbRunsOutItsTailAfterTheWetLevelGoesToZero) {
    MixerRig rig;
    rig.send(Listener{zsupport::listener_at_origin()});
    rig.send(Volume{1.0f});
    rig.send(Reverb{{0.9f, 0.3f, 0.8f, true}});
    rig.send(
        ChannelOp{Start{50, 1, {100, 0, 0}, 1, 1, make_sfx("world/x", std::vector<int16_t>(4800, 20000))}});
    // 10240 frames outlast the 4800-sample sound, so whatever is heard after the wet level drops
    // to 0 comes from the reverb's tail.
    for (int i = 0; i < 10; ++i) rig.paint(1024);
    EXPECT_GT(rig.mixer.tail, 0.5f);
    rig.send(Reverb{{0.9f, 0.3f, 0.0f, true}});
    bool tail_heard = false;
    auto running = [&] { return rig.mixer.wet > 0.001f || rig.mixer.tail > 0.5f; };
    // The limit of 200 blocks, a little over four seconds, ends the loop if the tail never dies;
    // the check after it then fails.
    for (int i = 0; i < 200 && running(); ++i) {
        const auto out = rig.paint(1024);
        for (int16_t v : out) tail_heard = tail_heard || v != 0;
    }
    EXPECT_TRUE(tail_heard);
    EXPECT_FALSE(running()) << "the reverb stops once its tail has died away";
    const auto after = rig.paint(1024);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t v) { return v == 0; }));
}

TEST(MixerPaint, AnOddLastSampleIsLeftUntouched) {
    MixerRig rig;
    // Seven samples make three stereo frames and one left over. The fill value 1234 shows which
    // were written: the frames become silence, the last stays.
    std::vector<int16_t> out(7, 1234);
    mixer_paint(rig.mixer, out);
    EXPECT_EQ(out[6], 1234);
    EXPECT_EQ(out[5], 0);
}

} // namespace
