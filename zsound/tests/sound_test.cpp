// Events, clamps, the sound cache and WAV conversion.
#include "zsound/sound.h"

#include "tests/support/format_builders.h"
#include "tests/support/zsound/sound_builders.h"
#include "zsound/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace zsound;
using zsupport::FileTable;
using zsupport::MixerRig;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SoundEvents, GainsAndReverbAreClampedBeforeTheyAreSent) {
    SoundHandle h({}, 48000);
    sound_set_gains(h, {-1, 0.5f, 3, 2});
    sound_set_reverb(h, {1.0f, 0.0f, 2.0f, true});
    sound_set_reverb(h, {kNaN, 2.0f, -1.0f, false});
    std::lock_guard lock(h.queue()->mutex);
    const auto& ev = h.queue()->events;
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(std::get<CategoryGains>(ev[0]).gains, (std::array<float, 4>{0, 0.5f, 2, 2}));
    const auto& r = std::get<Reverb>(ev[1]).settings;
    EXPECT_FLOAT_EQ(r.room_size, 0.94f);
    EXPECT_FLOAT_EQ(r.damping, 0.05f);
    EXPECT_FLOAT_EQ(r.wet, 0.85f);
    const auto& r2 = std::get<Reverb>(ev[2]).settings;
    EXPECT_FLOAT_EQ(r2.room_size, 0.1f);
    EXPECT_FLOAT_EQ(r2.damping, 0.95f);
    EXPECT_FLOAT_EQ(r2.wet, 0.0f);
}

TEST(SoundEvents, StartVolumesBecomeMasterVolumesClampedToTheByteRange) {
    struct Case {
        float volume;
        int32_t master;
    };
    for (const Case c : {Case{1.0f, 255}, Case{0.5f, 127}, Case{0.0f, 0}, Case{7.0f, 255}, Case{-3.0f, 0},
                         Case{kNaN, 0}, Case{std::numeric_limits<float>::infinity(), 255}}) {
        SCOPED_TRACE(c.volume);
        MixerRig rig;
        rig.send(Listener{zsupport::listener_at_origin()});
        rig.send(ChannelOp{
            Start{1, 1, {}, c.volume, 1, zsupport::make_sfx("misc/x.wav", std::vector<int16_t>(100, 1))}});
        rig.send(ChannelOp{
            Static{{}, c.volume, 0, zsupport::make_sfx("misc/y.wav", std::vector<int16_t>(100, 1))}});
        mixer_apply_events(rig.mixer);
        EXPECT_EQ(rig.mixer.slots[4].master_volume, c.master);
        EXPECT_EQ(rig.mixer.slots[kFirstStatic].master_volume, c.master);
    }
}

TEST(SoundEvents, EventsSentBeforeTheFirstMixAreAllAppliedInOrder) {
    MixerRig rig;
    rig.send(Volume{0.2f});
    rig.send(Volume{0.9f});
    rig.send(MusicVolume{0.3f});
    rig.send(Hrtf{true});
    rig.paint(16);
    EXPECT_FLOAT_EQ(rig.mixer.volume, 0.9f);
    EXPECT_FLOAT_EQ(rig.mixer.music_volume, 0.3f);
    EXPECT_TRUE(rig.mixer.hrtf);
    std::lock_guard lock(rig.queue->mutex);
    EXPECT_TRUE(rig.queue->events.empty());
}

// ---- sfx_load ----

zformats::WavSound wav_of(const std::vector<uint8_t>& file) {
    auto w = zformats::wav_read(file);
    EXPECT_TRUE(w) << (w ? "" : fmt::format("{}", w.error()));
    return w ? *w : zformats::WavSound{};
}

TEST(SfxLoad, ConvertsToMonoAtTheOutputRate) {
    std::vector<uint8_t> bytes(11025);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    const auto wav = wav_of(zsupport::build_wav_pcm(1, 22050, 8, bytes));
    const Sfx s = sfx_load("a.wav", wav, 48000);
    ASSERT_EQ(s.samples.size(), 24000u);
    EXPECT_FALSE(s.loop_start);
    for (size_t i : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{12345}, size_t{23999}}) {
        const auto j = static_cast<size_t>(std::floor(i * 0.459375));
        EXPECT_EQ(s.samples[i], bytes[j] * 256 - 32768) << i;
    }
    EXPECT_EQ(s.name, "a.wav");
}

TEST(SfxLoad, SampleValuesAndChannelMixdown) {
    struct Case {
        uint16_t channels, bits;
        std::vector<uint8_t> data;
        int16_t first;
    };
    const Case cases[] = {
        {2, 16, zsupport::pcm16({-3, 2}), 0}, // (-3 + 2) / 2 truncates toward zero
        {1, 8, {128}, 0},
        {1, 8, {0}, -32768},
        {1, 8, {255}, 32512},
        {2, 8, {0, 0}, -32768},
        {3, 16, zsupport::pcm16({-32768, -32768, -32767}), -32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        const Sfx s =
            sfx_load("x", wav_of(zsupport::build_wav_pcm(c.channels, 48000, c.bits, c.data)), 48000);
        ASSERT_EQ(s.samples.size(), 1u);
        EXPECT_EQ(s.samples[0], c.first);
    }
}

TEST(SfxLoad, LoopStartScalesToTheOutputRateAndNeverPassesTheEnd) {
    std::vector<uint8_t> bytes(22050, 128);
    auto file = zsupport::build_riff(
        {zsupport::wav_fmt(1, 1, 22050, 8), zsupport::wav_cue(11025), zsupport::wav_data(bytes)});
    const Sfx s = sfx_load("l", wav_of(file), 48000);
    ASSERT_EQ(s.samples.size(), 48000u);
    ASSERT_TRUE(s.loop_start);
    EXPECT_EQ(*s.loop_start, 24000u);

    zformats::WavSound w = wav_of(file);
    w.loop_start = 1u << 30; // beyond the sound
    EXPECT_EQ(sfx_load("l", w, 48000).loop_start, std::optional<uint64_t>(48000));
}

TEST(SfxLoad, UsesOnlyWholeFramesAndNeverAsksForMoreThanTheCap) {
    zformats::WavSound w;
    w.sample_rate = 22050;
    w.bytes_per_sample = 2;
    w.channels = 2;
    w.frame_count = 1000; // declared, but only two whole frames and a half are present
    w.data = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
    EXPECT_EQ(sfx_load("x", w, 22050).samples.size(), 2u);

    // A long file at the lowest rate would ask for far more than any sound needs.
    w.sample_rate = 1000;
    w.channels = 1;
    w.data.assign(200000, 0);
    w.frame_count = 100000;
    const Sfx big = sfx_load("x", w, 4000000000u);
    EXPECT_EQ(big.samples.size(), kSfxMaxSamples);

    EXPECT_TRUE(sfx_load("x", w, 0).samples.empty()) << "an output rate of 0 gives an empty sound";
}

// ---- the cache ----

TEST(SoundCache, LoadsOnceAndRemembersFailures) {
    FileTable files;
    files.add("sound/misc/menu1.wav", zsupport::build_wav_pcm(1, 11025, 16, zsupport::pcm16({1, 2, 3, 4})));
    files.add("sound/misc/bad.wav", {1, 2, 3});
    SoundHandle h(files.loader(), 22050);
    auto a = sound_precache(h, "misc/menu1.wav");
    auto b = sound_precache(h, "misc/menu1.wav");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->get(), b->get()) << "one shared sound";
    EXPECT_EQ((*a)->samples.size(), 8u);
    EXPECT_EQ((*a)->name, "misc/menu1.wav");
    EXPECT_EQ(files.reads("sound/misc/menu1.wav"), 1);

    EXPECT_FALSE(sound_precache(h, "misc/missing.wav"));
    EXPECT_FALSE(sound_precache(h, "misc/missing.wav"));
    EXPECT_EQ(files.reads("sound/misc/missing.wav"), 1) << "a missing name is looked up once";
    EXPECT_FALSE(sound_precache(h, "misc/bad.wav"));
    EXPECT_FALSE(sound_precache(h, "misc/bad.wav"));
    EXPECT_EQ(files.reads("sound/misc/bad.wav"), 1);
    EXPECT_FALSE(sound_precache(h, "Misc/menu1.wav")) << "names are exact bytes";
}

TEST(SoundCache, NamesThatLeaveTheSoundFolderAreRefusedUnread) {
    FileTable files;
    files.add("config.cfg", {1});
    SoundHandle h(files.loader(), 48000);
    for (const char* name : {"../config.cfg", "a/../../config.cfg", "c:/x.wav", "misc/con.wav", "a\n.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(sound_precache(h, name));
        EXPECT_FALSE(sound_precache(h, name));
    }
    EXPECT_TRUE(files.asked().empty());
    EXPECT_EQ(h.loads(), 0u);
}

} // namespace
