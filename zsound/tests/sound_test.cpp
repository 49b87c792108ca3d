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

// No mixer drains this handle's queue, so each setter call stays there as one event and the
// clamped values can be read back from it.
TEST(SoundEvents, GainsAndReverbAreClampedBeforeTheyAreSent) {
    SoundHandle h({}, 48000);
    sound_set_gains(h, {-1, 0.5f, 3, 2});
    sound_set_reverb(h, {1.0f, 0.0f, 2.0f, true});
    sound_set_reverb(h, {kNaN, 2.0f, -1.0f, false});
    std::lock_guard lock(h.queue()->mutex);
    const auto& ev = h.queue()->events;
    ASSERT_EQ(ev.size(), 3u);
    // The allowed range is 0 to 2: -1 rises to 0, 3 drops to 2, and 0.5 and 2 pass unchanged.
    EXPECT_EQ(std::get<CategoryGains>(ev[0]).gains, (std::array<float, 4>{0, 0.5f, 2, 2}));
    // Each reverb field has its own range, and the two calls reach both ends of damping (0.05 to
    // 0.95) and wet (0 to 0.85). Room size stops at 0.94 at the top, and a NaN there becomes 0.1
    // instead of reaching the mixer.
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
    // The volume is clamped to 0..1, scaled by 255 and truncated, so 0.5 gives 127.5 and then 127.
    // NaN has to end as 0, because converting it to an integer is undefined in C++.
    for (const Case c : {Case{1.0f, 255}, Case{0.5f, 127}, Case{0.0f, 0}, Case{7.0f, 255}, Case{-3.0f, 0},
                         Case{kNaN, 0}, Case{std::numeric_limits<float>::infinity(), 255}}) {
        SCOPED_TRACE(c.volume);
        // A new rig for each case keeps sounds from earlier volumes out of the slots checked
        // below.
        MixerRig rig;
        rig.send(Listener{zsupport::listener_at_origin()});
        rig.send(ChannelOp{
            Start{1, 1, {}, c.volume, 1, zsupport::make_sfx("misc/x.wav", std::vector<int16_t>(100, 1))}});
        rig.send(ChannelOp{
            Static{{}, c.volume, 0, zsupport::make_sfx("misc/y.wav", std::vector<int16_t>(100, 1))}});
        // The events are applied without painting, so the volumes are read before any of the 100
        // samples are mixed.
        mixer_apply_events(rig.mixer);
        EXPECT_EQ(rig.mixer.slots[4].master_volume, c.master);
        EXPECT_EQ(rig.mixer.slots[kFirstStatic].master_volume, c.master);
    }
}

TEST(SoundEvents, EventsSentBeforeTheFirstMixAreAllAppliedInOrder) {
    MixerRig rig;
    rig.send(Volume{0.2f});
    // The second volume must win. Applying the queue backwards, or keeping just the first event of
    // a type, would leave 0.2.
    rig.send(Volume{0.9f});
    rig.send(MusicVolume{0.3f});
    rig.send(Hrtf{true});
    rig.paint(16);
    EXPECT_FLOAT_EQ(rig.mixer.volume, 0.9f);
    EXPECT_FLOAT_EQ(rig.mixer.music_volume, 0.3f);
    EXPECT_TRUE(rig.mixer.hrtf);
    std::lock_guard lock(rig.queue->mutex);
    // One paint has to take everything out of the queue; an event left behind would be applied
    // again by the next one.
    EXPECT_TRUE(rig.queue->events.empty());
}

// ---- sfx_load ----

zformats::WavSound wav_of(const std::vector<uint8_t>& file) {
    auto w = zformats::wav_read(file);
    EXPECT_TRUE(w) << (w ? "" : fmt::format("{}", w.error()));
    // The EXPECT above doesn't stop the test, so a failed read hands back an empty sound and the
    // caller's own size check fails next, with no access to a missing value.
    return w ? *w : zformats::WavSound{};
}

TEST(SfxLoad, ConvertsToMonoAtTheOutputRate) {
    // 11025 frames at 22050 Hz last half a second, which is 24000 samples at 48000 Hz.
    std::vector<uint8_t> bytes(11025);
    // The product wraps at 256, and as 7 is odd, any 256 neighbouring frames all differ. Reading a
    // source frame one off therefore shows.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    const auto wav = wav_of(zsupport::build_wav_pcm(1, 22050, 8, bytes));
    const Sfx s = sfx_load("a.wav", wav, 48000);
    ASSERT_EQ(s.samples.size(), 24000u);
    EXPECT_FALSE(s.loop_start);
    for (size_t i : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{12345}, size_t{23999}}) {
        // 0.459375 is 22050 / 48000. Each output sample copies the source frame at or before its
        // position, with no interpolation: samples 0, 1 and 2 take frame 0, sample 3 takes frame 1
        // (1.378), and sample 23999 takes 11024, the last one.
        const auto j = static_cast<size_t>(std::floor(i * 0.459375));
        // 8-bit WAV data is unsigned with its middle at 128, so 128 maps to 0, 0 to -32768 and 255
        // to 32512.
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
    // Channels are summed before the division, in a type wider than 16 bits: the last row adds up
    // to -98303, and a third of that, -32767.67, truncates to -32767 where rounding down would
    // give -32768.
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
        // With equal input and output rates, one frame gives exactly one sample, so just the value
        // conversion is tested.
        const Sfx s =
            sfx_load("x", wav_of(zsupport::build_wav_pcm(c.channels, 48000, c.bits, c.data)), 48000);
        ASSERT_EQ(s.samples.size(), 1u);
        EXPECT_EQ(s.samples[0], c.first);
    }
}

TEST(SfxLoad, LoopStartScalesToTheOutputRateAndNeverPassesTheEnd) {
    // One second of sound with its cue at frame 11025, the halfway point, which becomes 11025 *
    // 48000 / 22050 = 24000.
    std::vector<uint8_t> bytes(22050, 128);
    auto file = zsupport::build_riff(
        {zsupport::wav_fmt(1, 1, 22050, 8), zsupport::wav_cue(11025), zsupport::wav_data(bytes)});
    const Sfx s = sfx_load("l", wav_of(file), 48000);
    ASSERT_EQ(s.samples.size(), 48000u);
    ASSERT_TRUE(s.loop_start);
    EXPECT_EQ(*s.loop_start, 24000u);

    zformats::WavSound w = wav_of(file);
    w.loop_start = 1u << 30; // beyond the sound
    // The start is limited to the sample count, one past the last sample. Code that reads
    // loop_start must therefore accept a value equal to samples.size().
    EXPECT_EQ(sfx_load("l", w, 48000).loop_start, std::optional<uint64_t>(48000));
}

TEST(SfxLoad, UsesOnlyWholeFramesAndNeverAsksForMoreThanTheCap) {
    zformats::WavSound w;
    w.sample_rate = 22050;
    w.bytes_per_sample = 2;
    w.channels = 2;
    w.frame_count = 1000; // declared, but only two whole frames and a half are present
    // A frame takes 2 channels * 2 bytes = 4 bytes, so these 10 bytes hold two frames with 2 bytes
    // over. The data present decides the length, not the declared 1000.
    w.data = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
    EXPECT_EQ(sfx_load("x", w, 22050).samples.size(), 2u);

    // A long file at the lowest rate would ask for far more than any sound needs.
    w.sample_rate = 1000;
    w.channels = 1;
    w.data.assign(200000, 0);
    // The count now matches the data, so the cap alone limits the result: 100 seconds at
    // 4000000000 Hz would be 4e11 samples, more than 32 bits can count.
    w.frame_count = 100000;
    const Sfx big = sfx_load("x", w, 4000000000u);
    EXPECT_EQ(big.samples.size(), kSfxMaxSamples);

    EXPECT_TRUE(sfx_load("x", w, 0).samples.empty()) << "an output rate of 0 gives an empty sound";
}

// ---- the cache ----

TEST(SoundCache, LoadsOnceAndRemembersFailures) {
    // The table counts the reads of each path, which is how the tests tell a cached answer from a
    // new load. Its paths carry the "sound/" prefix that the cache puts before a name.
    FileTable files;
    files.add("sound/misc/menu1.wav", zsupport::build_wav_pcm(1, 11025, 16, zsupport::pcm16({1, 2, 3, 4})));
    files.add("sound/misc/bad.wav", {1, 2, 3});
    SoundHandle h(files.loader(), 22050);
    auto a = sound_precache(h, "misc/menu1.wav");
    auto b = sound_precache(h, "misc/menu1.wav");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->get(), b->get()) << "one shared sound";
    // Four frames at 11025 Hz double to eight samples at 22050 Hz.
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
    // In turn: a direct step up, a path that goes down one folder and up two, a drive letter, a
    // Windows device name, and a control character.
    for (const char* name : {"../config.cfg", "a/../../config.cfg", "c:/x.wav", "misc/con.wav", "a\n.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(sound_precache(h, name));
        EXPECT_FALSE(sound_precache(h, name));
    }
    // A null result alone would prove little, since the one byte in config.cfg is no WAV file and
    // would fail after reading too. The empty list of requests shows the name was turned down
    // before the loader was called.
    EXPECT_TRUE(files.asked().empty());
    EXPECT_EQ(h.loads(), 0u);
}

// ---- the cache limit ----

// Files of `samples` 16-bit mono samples at 48000 Hz: each becomes 2 x `samples` bytes at that rate.
void add_sounds(FileTable& files, std::initializer_list<const char*> names, std::size_t samples) {
    for (const char* name : names)
        files.add(std::string("sound/") + name,
                  zsupport::build_wav_pcm(1, 48000, 16, zsupport::pcm16(std::vector<int16_t>(samples, 7))));
}

bool mentions(const std::vector<std::string>& lines, std::string_view word) {
    for (const auto& l : lines)
        if (l.find(word) != std::string::npos) return true;
    return false;
}

TEST(SoundCacheLimit, TheLeastRecentlyUsedSoundGoesFirst) {
    FileTable files;
    add_sounds(files, {"a.wav", "b.wav", "c.wav"}, 400); // 800 bytes each; two fit
    SoundHandle h(files.loader(), 48000, 2000);
    // A plain pointer, because a held SfxRef would count as a user of the sound and keep it from
    // being freed.
    const Sfx* a = sound_precache(h, "a.wav")->get();
    (void)sound_precache(h, "b.wav");
    EXPECT_EQ(h.cache_bytes(), 1600u);
    EXPECT_EQ(sound_precache(h, "a.wav")->get(), a); // a is now the more recent of the two
    // A third sound would bring the total to 2400 bytes, over the limit of 2000, so b, now the
    // oldest, has to go.
    ASSERT_TRUE(sound_precache(h, "c.wav"));
    EXPECT_EQ(h.cache_bytes(), 1600u);
    EXPECT_EQ(sound_precache(h, "a.wav")->get(), a) << "a stayed";
    EXPECT_EQ(files.reads("sound/a.wav"), 1);
    ASSERT_TRUE(sound_precache(h, "b.wav")) << "b was freed and loads again";
    EXPECT_EQ(files.reads("sound/b.wav"), 2);
    EXPECT_LE(h.cache_bytes(), 2000u);
    // Freeing sounds to make room is routine and reports nothing.
    EXPECT_TRUE(h.take_messages().empty());
}

TEST(SoundCacheLimit, ASoundAChannelPlaysIsNeverFreed) {
    FileTable files;
    add_sounds(files, {"loop.wav", "b.wav"}, 600); // 1200 bytes each; one fits
    SoundHandle h(files.loader(), 48000, 2000);
    MixerRig rig(48000);
    // The cache's own reference aside, only the channel holds the looping static sound.
    rig.send(ChannelOp{Static({0, 0, 0}, 1, 0, *sound_precache(h, "loop.wav"))});
    (void)rig.paint(256);
    const Sfx* playing = rig.mixer.slots[kFirstStatic].sound.get();
    ASSERT_NE(playing, nullptr);

    // Both sounds together need 2400 bytes, and the only one that could be freed is in use, so the
    // new one is refused with a message.
    EXPECT_FALSE(sound_precache(h, "b.wav")) << "no room while the channel plays";
    EXPECT_TRUE(mentions(h.take_messages(), "b.wav"));
    EXPECT_EQ(sound_precache(h, "loop.wav")->get(), playing) << "the playing sound stayed in the cache";

    // The channel lets go of its sound when the next paint applies this event, not when it is
    // sent.
    rig.send(ChannelOp{ClearStatics{}});
    (void)rig.paint(256);
    ASSERT_TRUE(sound_precache(h, "b.wav")) << "not remembered as failed: room once the channel let go";
    EXPECT_EQ(h.cache_bytes(), 1200u);
    EXPECT_EQ(files.reads("sound/loop.wav"), 1);
}

TEST(SoundCacheLimit, ASoundLargerThanTheWholeCacheIsRefusedByName) {
    FileTable files;
    add_sounds(files, {"small.wav"}, 100);
    // 3000 frames of 8-bit sound at 1000 Hz ask for 144000 samples at 48000 Hz.
    files.add("sound/ambience/huge.wav",
              zsupport::build_wav_pcm(1, 1000, 8, std::vector<uint8_t>(3000, 128)));
    // The huge sound needs 144000 * 2 = 288000 bytes against a limit of 65536. Freeing everything
    // else would not help, so unlike a refusal for lack of room, this one is final.
    SoundHandle h(files.loader(), 48000, 64 * 1024);
    ASSERT_TRUE(sound_precache(h, "small.wav"));
    EXPECT_FALSE(sound_precache(h, "ambience/huge.wav"));
    const auto lines = h.take_messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ambience/huge.wav"), std::string::npos) << lines[0];
    EXPECT_EQ(h.cache_bytes(), 200u) << "nothing was decoded and nothing was freed for it";
    EXPECT_TRUE(sound_precache(h, "small.wav"));
    EXPECT_FALSE(sound_precache(h, "ambience/huge.wav"));
    EXPECT_EQ(files.reads("sound/ambience/huge.wav"), 1) << "the refusal is remembered";
    // The second request is answered from the remembered refusal, so the message isn't repeated.
    EXPECT_TRUE(h.take_messages().empty());
}

} // namespace
