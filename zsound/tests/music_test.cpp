// Music streams: decoding every format, resampling, looping without spinning, crossfades and the names
// music_play tries.
#include "zsound/music.h"

#include "tests/support/format_builders.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zsound/sound_builders.h"
#include "zsound/mixer.h"
#include "zsound/sound.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using namespace zsound;
using zsupport::AudioKind;
using zsupport::encode_audio;
using zsupport::TempDir;

using Mix = std::vector<std::array<int32_t, 2>>;

// Mixes a stream block by block until it finishes or `limit` frames have been made.
Mix mix_all(MusicStream& s, size_t limit, float gain = 1.0f, size_t block = 1024) {
    // The limit is what ends a looped stream. A stream that ends inside a block still contributes
    // the whole block, so the result can be up to one block longer than the music; callers allow
    // for that.
    Mix out;
    while (!s.finished() && out.size() < limit) {
        // The blocks start at zero because the stream adds to what is there.
        Mix part(std::min(block, limit - out.size()), {0, 0});
        music_stream_mix(s, part, gain);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Takes the larger magnitude of both sides; an empty mix gives 0.
int32_t peak(const Mix& m) {
    int32_t p = 0;
    for (const auto& f : m) p = std::max({p, std::abs(f[0]), std::abs(f[1])});
    return p;
}

TEST(MusicStream, DecodesOggFlacAndWavWrittenThroughLibsndfile) {
    for (AudioKind kind : {AudioKind::ogg, AudioKind::flac, AudioKind::wav}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const auto bytes = encode_audio(kind, 2, 44100, zsupport::sine(440, 44100, 11025, 0.5, 2));
        ASSERT_FALSE(bytes.empty());
        // The hint says "ogg" for all three kinds, so FLAC and WAV data must be recognized by
        // content.
        auto stream = music_stream_open(bytes, "ogg", false, 48000);
        ASSERT_TRUE(stream) << stream.error();
        EXPECT_EQ((*stream)->source_rate(), 44100u);
        EXPECT_EQ((*stream)->channels(), 2u);
        const Mix m = mix_all(**stream, 48000);
        EXPECT_TRUE((*stream)->finished());
        // 11025 frames at 44100 Hz become 12000 at 48000. The margin covers a last block of 1024
        // that is only partly filled.
        EXPECT_NEAR(static_cast<double>(m.size()), 12000.0, 1100.0) << "a quarter second at 48000";
        EXPECT_NEAR(peak(m), 0.5 * 32767, 2000);
    }
}

TEST(MusicStream, DecodesMp3MadeByAnotherEncoder) {
    if (!zsupport::ffmpeg_available()) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir t;
    const auto path = t / "tone.mp3";
    ASSERT_TRUE(zsupport::run_command(fmt::format("ffmpeg -loglevel error -nostdin -y -f lavfi -i "
                                                  "sine=frequency=440:duration=0.25:sample_rate=44100 "
                                                  "-ac 2 -c:a libmp3lame '{}'",
                                                  path.string())));
    auto stream = music_stream_open(t.read_bytes("tone.mp3"), "mp3", false, 48000);
    ASSERT_TRUE(stream) << stream.error();
    const Mix m = mix_all(**stream, 48000);
    // The length has just a lower bound, since MP3 encoders add padding around the tone.
    EXPECT_GT(m.size(), 10000u);
    EXPECT_GT(peak(m), 1000) << "the tone decoded as silence";
}

TEST(MusicStream, ResamplesByLinearInterpolation) {
    // A 44100 Hz mono ramp at 48000: step 0.91875, both sides equal.
    std::vector<int16_t> ramp(2000);
    // Sample i is 10 x i, so an output value directly shows the source position it was read from.
    // The top value, 19990, fits in 16 bits.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 10);
    auto stream =
        music_stream_open(zsupport::build_wav_pcm(1, 44100, 16, zsupport::pcm16(ramp)), "wav", false, 48000);
    ASSERT_TRUE(stream);
    Mix m(1500, {0, 0});
    music_stream_mix(**stream, m, 1.0f);
    for (size_t j : {size_t{0}, size_t{1}, size_t{7}, size_t{1000}, size_t{1499}}) {
        // Output frame 7 reads position 6.43125, between 60 and 70, and so gives about 64.3. Frame
        // 1499 reads position 1377, still well before the end of the ramp. The factor 32767 /
        // 32768 comes from the conversion to float and back.
        const double p = j * 0.91875;
        const double want = 32767.0 * (std::floor(p) * 10 + (p - std::floor(p)) * 10) / 32768.0;
        EXPECT_NEAR(m[j][0], want, 1.0) << j;
        EXPECT_EQ(m[j][0], m[j][1]);
    }
}

TEST(MusicStream, AddsIntoTheMixWithSaturation) {
    auto stream = music_stream_open(
        zsupport::encode_audio(AudioKind::wav, 1, 48000, std::vector<float>(4000, 0.9f)), "wav", true, 48000);
    ASSERT_TRUE(stream);
    // The left side starts 10 below the largest value and the right side 10 above the smallest.
    // Adding about 29.5 million must therefore stop at the limit on the left, while the right has
    // room for an ordinary sum.
    Mix m(256, {INT32_MAX - 10, INT32_MIN + 10});
    music_stream_mix(**stream, m, 1000.0f);
    EXPECT_EQ(m[100][0], INT32_MAX);
    // The tolerance of 3000 is three 16-bit steps at a gain of 1000.
    EXPECT_NEAR(static_cast<double>(m[100][1]), INT32_MIN + 10 + 1000.0 * 0.9 * 32767, 3000.0)
        << "a plain add";
}

TEST(MusicStream, LoopsOnlyWhenAskedAndNeverSpinsOnEmptyOrBadStreams) {
    const auto wav = zsupport::build_wav_pcm(1, 22050, 16, zsupport::pcm16(std::vector<int16_t>(100, 1234)));
    auto once = music_stream_open(wav, "wav", false, 22050);
    ASSERT_TRUE(once);
    // The 100 frames fit in the first block, so the stream finishes there even though the limit
    // allows 10000.
    EXPECT_LE(mix_all(**once, 10000).size(), 1024u);
    EXPECT_TRUE((*once)->finished());

    auto looped = music_stream_open(wav, "wav", true, 22050);
    ASSERT_TRUE(looped);
    // 5000 frames take fifty passes over the 100-frame file, and the last frame checked below must
    // still carry the signal.
    const Mix m = mix_all(**looped, 5000);
    EXPECT_EQ(m.size(), 5000u);
    EXPECT_FALSE((*looped)->finished());
    EXPECT_NEAR(m[4999][0], 1234 * 32767 / 32768, 1);

    // A looped stream with no frames at all ends in its first block instead of reopening for ever.
    auto empty = music_stream_open(zsupport::build_wav_pcm(1, 22050, 16, {}), "wav", true, 48000);
    // Refusing the file when it is opened is accepted too; what matters is that a stream that does
    // open finishes.
    if (empty) {
        Mix block(1024, {0, 0});
        music_stream_mix(**empty, block, 1.0f);
        EXPECT_TRUE((*empty)->finished());
    }
}

TEST(MusicStream, RefusesWhatNoDecoderTakesAndRatesOutOfRange) {
    EXPECT_FALSE(music_stream_open({}, "ogg", false, 48000));
    EXPECT_FALSE(music_stream_open(std::vector<uint8_t>(64, 0x55), "ogg", true, 48000));
    auto cut = zsupport::build_wav_pcm(1, 22050, 16, zsupport::pcm16(std::vector<int16_t>(100, 1)));
    // A plain WAV header takes 44 bytes, so 30 bytes end inside it.
    cut.resize(30);
    EXPECT_FALSE(music_stream_open(cut, "wav", false, 48000));
    const auto samples = zsupport::pcm16(std::vector<int16_t>(100, 1));
    // The accepted source rates run from 1000 to 384000 inclusive. These include the nearest value
    // outside each end, and the loop below takes both ends themselves.
    for (uint32_t rate : {1u, 999u, 384001u, 2000000u}) {
        auto w = zsupport::build_riff({zsupport::wav_fmt(1, 1, rate, 16), zsupport::wav_data(samples)});
        EXPECT_FALSE(music_stream_open(w, "wav", true, 48000)) << rate;
    }
    for (uint32_t rate : {1000u, 384000u}) {
        auto w = zsupport::build_riff({zsupport::wav_fmt(1, 1, rate, 16), zsupport::wav_data(samples)});
        EXPECT_TRUE(music_stream_open(w, "wav", true, 48000)) << rate;
    }
}

TEST(MusicPlay, TriesTheKnownExtensionsInOrder) {
    using Names = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(music_candidates("music/theme"), (Names{{"music/theme.ogg", "ogg"},
                                                      {"music/theme.mp3", "mp3"},
                                                      {"music/theme.flac", "flac"},
                                                      {"music/theme.wav", "wav"}}));
    // Extensions are matched by exact case, so ".OGG" is treated as part of the name and all four
    // endings are added. The folder is put in front when the name lacks it.
    EXPECT_EQ(music_candidates("theme.OGG"), (Names{{"music/theme.OGG.ogg", "ogg"},
                                                    {"music/theme.OGG.mp3", "mp3"},
                                                    {"music/theme.OGG.flac", "flac"},
                                                    {"music/theme.OGG.wav", "wav"}}));
    // A known extension yields that single candidate.
    EXPECT_EQ(music_candidates("track02.flac"), (Names{{"music/track02.flac", "flac"}}));
    EXPECT_EQ(
        music_candidates("music/"),
        (Names{
            {"music/.ogg", "ogg"}, {"music/.mp3", "mp3"}, {"music/.flac", "flac"}, {"music/.wav", "wav"}}));
    // Without its slash "music" is an ordinary track name, not the folder.
    EXPECT_EQ(music_candidates("music").size(), 4u);
    EXPECT_EQ(music_candidates("music")[0].first, "music/music.ogg");
}

TEST(MusicPlay, SendsTheFirstCandidateThatDecodes) {
    zsupport::FileTable files;
    files.add("music/theme.ogg", {1, 2, 3}); // exists but does not decode
    files.add("music/theme.flac", encode_audio(AudioKind::flac, 1, 22050, zsupport::sine(300, 22050, 2000)));
    SoundHandle h(files.loader(), 48000);
    EXPECT_TRUE(music_play(h, "theme", true));
    // The three bytes at the .ogg name do not decode and the .mp3 is absent, so the search goes on
    // to the .flac. It ends there, and .wav is never asked for.
    EXPECT_EQ(files.asked(),
              (std::vector<std::string>{"music/theme.ogg", "music/theme.mp3", "music/theme.flac"}));
    {
        // The lock is confined to this block so that it is released before the next music_play.
        std::lock_guard lock(h.queue()->mutex);
        ASSERT_EQ(h.queue()->events.size(), 1u);
        const auto& music = std::get<Music>(h.queue()->events[0]);
        ASSERT_TRUE(music.stream);
        EXPECT_EQ(music.stream->extension(), "flac");
        EXPECT_TRUE(music.stream->looped());
    }
    EXPECT_FALSE(music_play(h, "nothing", false));
    EXPECT_FALSE(music_play(h, "../../secret", false));
    EXPECT_FALSE(music_play(h, "a/../../x.ogg", false));
    // Names that climb out of the folder must be refused before the loader sees them, so no path
    // it was asked for may contain "..".
    for (const std::string& p : files.asked()) EXPECT_EQ(p.find(".."), std::string::npos) << p;
    std::lock_guard lock(h.queue()->mutex);
    EXPECT_EQ(h.queue()->events.size(), 1u) << "a failure sends nothing";
}

TEST(MusicPlay, TheSoundtrackPlayersStreamsGoThroughTheHandle) {
    // The handle gets an empty loader because play_stream is given the bytes themselves.
    SoundHandle h({}, 48000);
    MusicOutput& out = h;
    EXPECT_FALSE(out.play_stream({1, 2, 3}, "music/x.ogg", false));
    EXPECT_TRUE(out.play_stream(encode_audio(AudioKind::wav, 1, 22050, zsupport::sine(300, 22050, 500)),
                                "music/track02.wav", false));
    out.stop();
    std::lock_guard lock(h.queue()->mutex);
    // The two events are the stream that decoded and the stop, which travels as a Music event
    // without a stream. The three bytes that failed sent none.
    ASSERT_EQ(h.queue()->events.size(), 2u);
    EXPECT_EQ(std::get<Music>(h.queue()->events[0]).stream->extension(), "wav");
    EXPECT_FALSE(std::get<Music>(h.queue()->events[1]).stream);
}

// A constant signal at the output rate makes resampling irrelevant, so a mixed sample is simply
// the value times the gain.
std::unique_ptr<MusicStream> dc_stream(int16_t value, size_t frames, bool loop) {
    auto s = music_stream_open(
        zsupport::build_wav_pcm(1, 48000, 16, zsupport::pcm16(std::vector<int16_t>(frames, value))), "wav",
        loop, 48000);
    EXPECT_TRUE(s);
    // A failed open has been recorded above, and returning null avoids moving from a missing
    // stream.
    return s ? std::move(*s) : nullptr;
}

TEST(MusicCrossfade, TwoSecondsLinearInStepsOf256Frames) {
    zsupport::MixerRig rig;
    rig.send(Volume{0.0f}); // master volume 0 leaves music alone
    rig.send(WaterEffect{false});
    rig.send(MusicCrossfade{2.0f});
    rig.send(Music{dc_stream(16384, 48000 * 5, true)});
    // The first track fades in from silence over the same two seconds, so a steady level can be
    // read only after that.
    rig.paint(48000 * 2 + 4096); // the first fade-in is over
    const auto steady = rig.paint(256);
    const int full = 16384 * 32767 / 32768;
    EXPECT_NEAR(steady[0], full, 1);
    rig.send(Music{dc_stream(-8192, 48000 * 5, true)});
    std::vector<int16_t> out;
    // 400 steps of 256 frames are 102400, somewhat more than the 96000 of the fade, which ends at
    // step 375.
    for (int i = 0; i < 400; ++i) {
        const auto part = rig.paint(256);
        out.push_back(part[0]);
        // Index 510 is the left sample of the last of the 256 frames.
        EXPECT_EQ(part[0], part[510]) << "one gain over each 256-frame step";
    }
    // Step c (1-based) has elapsed c x 256 / 48000 s: old x (1 - b) + new x b.
    for (int c : {1, 10, 100, 200, 370}) {
        // The gain counts the step being mixed, so the first is already slightly above zero. At
        // step 100, b is 0.2667, and 16384 x 0.7333 - 8192 x 0.2667 gives about 9830.
        const double b = std::min(c * 256.0 / 48000.0 / 2.0, 1.0);
        const double want = 16384 * (1 - b) * 32767 / 32768 - 8192 * b * 32767 / 32768;
        EXPECT_NEAR(out[static_cast<size_t>(c - 1)], want, 2.0) << c;
    }
    EXPECT_FALSE(rig.mixer.fading) << "the old stream is released at the end of its fade";
    EXPECT_NEAR(out.back(), -8192 * 32767 / 32768, 1);
}

TEST(MusicCrossfade, StopFadesOutAndFinishedTracksAreDroppedAtOnce) {
    zsupport::MixerRig rig;
    rig.send(WaterEffect{false});
    rig.send(MusicCrossfade{2.0f});
    rig.send(Music{dc_stream(16384, 48000 * 5, true)});
    rig.paint(48000 * 2 + 256);
    // A Music event without a stream is a stop, and the old stream moves to the fading slot.
    rig.send(Music{});
    auto out = rig.paint(48000);
    EXPECT_NEAR(out[2 * 47999], 16384 * 0.5, 200) << "half way out after one second";
    // Together with the second already mixed this covers the whole fade, with 512 frames to spare.
    rig.paint(48000 + 512);
    EXPECT_FALSE(rig.mixer.fading);
    EXPECT_EQ(rig.paint(16)[0], 0);

    // A finished track is not faded.
    rig.send(Music{dc_stream(1000, 100, false)});
    rig.paint(2048);
    // The case needs a track that has ended but is still held by the mixer; otherwise the check
    // after the next start would prove nothing.
    ASSERT_TRUE(rig.mixer.music && rig.mixer.music->finished());
    rig.send(Music{dc_stream(2000, 48000, false)});
    rig.paint(16);
    EXPECT_FALSE(rig.mixer.fading);

    // Music volume 0 silences music; a paused stream neither plays nor advances.
    rig.send(MusicCrossfade{0});
    rig.send(Music{dc_stream(16384, 48000, true)});
    rig.send(MusicVolume{0});
    EXPECT_EQ(rig.paint(256)[0], 0);
    rig.send(MusicVolume{1});
    rig.send(MusicPause{true});
    // The pause is still queued here and takes effect when the next paint applies it, so this is
    // the position before any paused mixing.
    const double before = rig.mixer.music->position();
    EXPECT_EQ(rig.paint(256)[0], 0);
    EXPECT_EQ(rig.mixer.music->position(), before);
    rig.send(MusicPause{false});
    EXPECT_NEAR(rig.paint(256)[0], 16384, 2);
}

} // namespace
