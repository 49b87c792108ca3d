/*
 * Checks wav_read and the chunk search beneath it, riff_find_chunk, on RIFF files assembled chunk
 * by chunk. Tables cover sample layouts, loops taken from cue and mark chunks, and refused files
 * with their messages. The last test has ffmpeg write the same tone as WAV and as raw samples, so
 * the reader is also compared with an independent writer. That test is skipped where ffmpeg cannot
 * be found.
 */
#include "zformats/wav.h"

#include "tests/support/format_builders.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace zsupport;
using zformats::riff_find_chunk;
using zformats::wav_read;
using Bytes = std::vector<uint8_t>;

// Sample i has the value i, low byte first, so sample 300 is 2C 01. As the values do not repeat
// within 1000 samples, a shifted or wrongly cut copy cannot compare equal.
Bytes frames16_mono(size_t n) {
    Bytes out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(i >> 8));
    }
    return out;
}

TEST(WavRead, ReadsPcmLayout) {
    struct Case {
        const char* name;
        std::vector<RiffChunk> chunks;
        uint16_t bytes_per_sample, channels;
        uint32_t rate;
        uint64_t frames;
        Bytes data;
    };
    // Stereo 16-bit frames take 4 bytes, so 10 data bytes give 2 frames and the last 2 bytes are
    // dropped. The fifth argument of wav_fmt lengthens the 16-byte chunk, to 18 or 40 here. With
    // tag 1 those extra bytes are ignored; only the extensible tag makes the reader look at the
    // sub-format.
    const std::vector<Case> cases = {
        {"16-bit stereo drops a partial frame",
         {wav_fmt(1, 2, 22050, 16), wav_data({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
         2,
         2,
         22050,
         2,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"8-bit mono", {wav_fmt(1, 1, 11025, 8), wav_data({128, 0, 255})}, 1, 1, 11025, 3, {128, 0, 255}},
        {"extended fmt of 18 bytes", {wav_fmt(1, 1, 8000, 8, 2), wav_data({1})}, 1, 1, 8000, 1, {1}},
        {"extended fmt of 40 bytes",
         {wav_fmt(1, 1, 44100, 16, 24), wav_data({1, 2})},
         2,
         1,
         44100,
         1,
         {1, 2}},
        // An odd-sized chunk is followed by a pad byte before the next chunk name.
        {"odd chunk before fmt and data",
         {RiffChunk{"junk", {1, 2, 3}, std::nullopt}, wav_fmt(1, 1, 22050, 8), wav_data({7, 8, 9}),
          RiffChunk{"LIST", {1}, std::nullopt}},
         1,
         1,
         22050,
         3,
         {7, 8, 9}},
        {"lowest and highest rates", {wav_fmt(1, 1, 1000, 8), wav_data({5})}, 1, 1, 1000, 1, {5}},
        {"highest rate", {wav_fmt(1, 1, 384000, 8), wav_data({5})}, 1, 1, 384000, 1, {5}},
        {"extensible layout with the PCM sub-format",
         {wav_fmt_extensible(1, 2, 48000, 16), wav_data({1, 2, 3, 4})},
         2,
         2,
         48000,
         1,
         {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = wav_read(build_riff(c.chunks));
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->bytes_per_sample, c.bytes_per_sample);
        EXPECT_EQ(r->channels, c.channels);
        EXPECT_EQ(r->sample_rate, c.rate);
        EXPECT_EQ(r->frame_count, c.frames);
        EXPECT_EQ(r->data, c.data);
        EXPECT_FALSE(r->has_loop);
        EXPECT_EQ(r->loop_start, 0u);
    }
}

TEST(WavRead, LoopFromCueAndMarkLabel) {
    struct Case {
        const char* name;
        std::vector<RiffChunk> extra; // after fmt, before data
        std::vector<RiffChunk> after; // after data
        bool has_loop;
        uint64_t loop_start, frames;
    };
    // A mark gives the loop's length, so cue 100 and mark 50 end the loop at 150 and the sound is
    // cut there. A loop exists only if its start lies before its end: mark 0 or a cue at 1000
    // gives none, and all 1000 frames stay, yet loop_start still reports the cue. The search for
    // LIST begins behind the cue chunk, so an earlier label is missed while one behind the data is
    // found.
    const std::vector<Case> cases = {
        {"no cue", {}, {}, false, 0, 1000},
        {"cue without label", {wav_cue(100)}, {}, true, 100, 1000},
        {"cue and mark label", {wav_cue(100), wav_mark_list(50)}, {}, true, 100, 150},
        {"label after the data chunk", {wav_cue(100)}, {wav_mark_list(50)}, true, 100, 150},
        {"mark of length 0", {wav_cue(100), wav_mark_list(0)}, {}, false, 100, 1000},
        {"loop ends at the last frame", {wav_cue(900), wav_mark_list(100)}, {}, true, 900, 1000},
        {"cue at the end", {wav_cue(1000)}, {}, false, 1000, 1000},
        {"cue beyond the end", {wav_cue(5000)}, {}, false, 5000, 1000},
        {"label of another purpose", {wav_cue(100), wav_mark_list(50, "rgn ")}, {}, true, 100, 1000},
        {"label before the cue is not found", {wav_mark_list(50), wav_cue(100)}, {}, true, 100, 1000},
    };
    const Bytes samples = frames16_mono(1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Chunk order matters to the label search, so every case is laid out as fmt, extra, data,
        // after.
        std::vector<RiffChunk> chunks = {wav_fmt(1, 1, 22050, 16)};
        chunks.insert(chunks.end(), c.extra.begin(), c.extra.end());
        chunks.push_back(wav_data(samples));
        chunks.insert(chunks.end(), c.after.begin(), c.after.end());
        auto r = wav_read(build_riff(chunks));
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->has_loop, c.has_loop);
        EXPECT_EQ(r->loop_start, c.loop_start);
        EXPECT_EQ(r->frame_count, c.frames);
        // Cutting at the loop end must keep a prefix of the samples, two bytes each: 150 frames
        // are the first 300 bytes.
        EXPECT_EQ(r->data, Bytes(samples.begin(), samples.begin() + 2 * c.frames));
    }
}

TEST(WavRead, FailuresArePlainMessages) {
    RiffChunk short_fmt = wav_fmt(1, 1, 22050, 8);
    // Two bytes under the 16 that wav_read needs before it reads any field.
    short_fmt.data.resize(14);
    // A chunk claiming more than the file holds ends the walk: the data chunk behind it is lost.
    const RiffChunk oversized{"junk", {1, 2}, 1000};
    RiffChunk oversized_data = wav_data({1, 2});
    // The chunk claims 3 bytes but holds 2. riff_find_chunk tests the size before the name, so
    // even a chunk with the wanted name is not returned.
    oversized_data.size_override = 3;
    const RiffChunk one = wav_data({1});
    RiffChunk short_extensible = wav_fmt_extensible(1, 1, 22050, 16);
    // The sub-format occupies bytes 24 to 39 of the chunk, so 39 bytes cut off its last one.
    short_extensible.data.resize(39);
    struct Case {
        const char* name;
        std::vector<RiffChunk> chunks;
        std::string want;
    };
    // The fmt fields are checked before the data chunk is searched for, and the format tag before
    // the bit depth, so 32-bit float is refused as not PCM. Rates 999 and 384001 lie one step
    // outside the range whose ends are accepted above. A mark that ends at 900 + 200 = 1100 of
    // 1000 frames is an error, unlike a lone cue beyond the end.
    const std::vector<Case> cases = {
        {"no fmt", {one}, "wav: missing fmt chunk"},
        {"short fmt", {short_fmt, one}, "wav: fmt chunk too short"},
        {"not PCM", {wav_fmt(3, 1, 22050, 32), one}, "wav: not PCM format"},
        {"extensible float",
         {wav_fmt_extensible(3, 1, 22050, 32), one},
         "wav: not PCM format (extensible sub-format 3)"},
        {"extensible fmt cut short", {short_extensible, one}, "wav: extensible fmt chunk too short"},
        {"24 bits", {wav_fmt(1, 1, 22050, 24), one}, "wav: unsupported bit depth"},
        {"zero channels", {wav_fmt(1, 0, 22050, 8), one}, "wav: zero channels"},
        {"rate 0", {wav_fmt(1, 1, 0, 8), one}, "wav: unsupported sample rate 0"},
        {"rate 999", {wav_fmt(1, 1, 999, 8), one}, "wav: unsupported sample rate 999"},
        {"rate 384001", {wav_fmt(1, 1, 384001, 8), one}, "wav: unsupported sample rate 384001"},
        {"absurd rate", {wav_fmt(1, 1, 4000000000u, 8), one}, "wav: unsupported sample rate 4000000000"},
        {"no data", {wav_fmt(1, 1, 22050, 8)}, "wav: missing data chunk"},
        {"loop past the end",
         {wav_fmt(1, 1, 22050, 16), wav_cue(900), wav_mark_list(200), wav_data(frames16_mono(1000))},
         "wav: bad loop length"},
        {"oversized chunk hides data", {wav_fmt(1, 1, 22050, 8), oversized, one}, "wav: missing data chunk"},
        {"oversized data chunk", {wav_fmt(1, 1, 22050, 8), oversized_data}, "wav: missing data chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = wav_read(build_riff(c.chunks));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.want);
    }
    auto not_riff = build_wav_pcm(1, 22050, 8, {1});
    not_riff[0] = 'X';
    // The second input has 11 bytes, one short of the RIFF header; the length test has to come
    // before the comparison at byte 8 reads past it.
    for (const Bytes& b : {not_riff, Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}}) {
        auto r = wav_read(b);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "wav: missing RIFF/WAVE chunks");
    }
}

TEST(RiffFindChunk, WalksFromAnyOffset) {
    auto b = build_riff({RiffChunk{"abcd", {1}, std::nullopt}, RiffChunk{"efgh", {1, 2}, std::nullopt}});
    // The first chunk starts at 12 and takes 8 header bytes, 1 data byte and 1 pad byte, which
    // puts the second at 22. The result holds the chunk's own start, not that of its data.
    EXPECT_EQ(riff_find_chunk(b, 12, "efgh"), (std::optional<std::pair<uint64_t, uint32_t>>{{22, 2}}));
    EXPECT_EQ(riff_find_chunk(b, 12, "abcd"), (std::optional<std::pair<uint64_t, uint32_t>>{{12, 1}}));
    // The walk only goes forward, so a chunk before the start is not seen.
    EXPECT_FALSE(riff_find_chunk(b, 22, "abcd"));
    EXPECT_FALSE(riff_find_chunk(b, b.size(), "efgh"));
    // A start beyond the end must be caught before the remaining length is computed, as that
    // unsigned subtraction would wrap.
    EXPECT_FALSE(riff_find_chunk(b, b.size() + 100, "efgh"));
    EXPECT_FALSE(riff_find_chunk(b, 12, "zzzz"));
}

// Fixture for tests that run ffmpeg; googletest makes a new instance for each test, so each gets
// its own TempDir.
class FfmpegSounds : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so a missing ffmpeg is not
        // reported as a failure.
        if (!ffmpeg_available()) GTEST_SKIP() << "ffmpeg is not on PATH";
    }
    TempDir dir;
};

TEST_F(FfmpegSounds, WavMatchesFfmpegRawSamples) {
    struct Case {
        const char* codec;
        const char* raw;
        int channels, rate;
        uint16_t bytes;
    };
    // Four channels make ffmpeg write the extensible layout.
    const Case cases[] = {{"pcm_s16le", "s16le", 2, 22050, 2},
                          {"pcm_u8", "u8", 1, 11025, 1},
                          {"pcm_s16le", "s16le", 4, 44100, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        // The tone is generated by ffmpeg itself, so no sample file is needed and both commands
        // below start from the same input.
        const std::string src = "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(c.rate) +
                                ":duration=0.25 -ac " + std::to_string(c.channels);
        // The file names are reused in each round, and -y lets ffmpeg overwrite them without
        // asking.
        ASSERT_TRUE(run_command("ffmpeg -v error -y " + src + " -c:a " + c.codec + " '" +
                                (dir / "t.wav").string() + "'"));
        // The raw format has no header, so this file is exactly the sample bytes that wav_read
        // should return.
        ASSERT_TRUE(run_command("ffmpeg -v error -y " + src + " -f " + c.raw + " '" +
                                (dir / "t.raw").string() + "'"));
        const auto wav = dir.read_bytes("t.wav");
        const auto raw = dir.read_bytes("t.raw");
        ASSERT_FALSE(wav.empty());
        ASSERT_FALSE(raw.empty());
        auto r = wav_read(wav);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->sample_rate, static_cast<uint32_t>(c.rate));
        EXPECT_EQ(r->channels, c.channels);
        EXPECT_EQ(r->bytes_per_sample, c.bytes);
        // Counted from the raw file rather than from the duration, since 22050 * 0.25 is not a
        // whole number of frames.
        EXPECT_EQ(r->frame_count, raw.size() / (c.bytes * c.channels));
        EXPECT_EQ(r->data, raw);
        EXPECT_FALSE(r->has_loop);
    }
}

} // namespace
