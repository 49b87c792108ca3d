#include "src/host/music_stream.h"

#include "tests/support/format_builders.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace zorva::host;
using zsupport::TempDir;

std::vector<uint8_t> pcm16(int frames, int16_t value) {
    std::vector<uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) & 0xFF));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
    }
    return out;
}

TEST(MusicStream, DecodesCompressedFormatsMadeByAnotherEncoder) {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir t;
    struct Case {
        const char* file;
        const char* codec;
    };
    for (const Case c :
         {Case{"tone.ogg", "libvorbis"}, Case{"tone.flac", "flac"}, Case{"tone.mp3", "libmp3lame"}}) {
        SCOPED_TRACE(c.file);
        const auto path = t / c.file;
        const std::string cmd = fmt::format("ffmpeg -loglevel error -nostdin -y -f lavfi -i "
                                            "sine=frequency=440:duration=0.25:sample_rate=44100 "
                                            "-ac 2 -c:a {} '{}'",
                                            c.codec, path.string());
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        auto stream = music_stream_open(t.read_bytes(c.file), false);
        ASSERT_TRUE(stream) << stream.error();
        EXPECT_EQ((*stream)->rate(), 44100u);
        EXPECT_EQ((*stream)->channels(), 2u);
        std::vector<int16_t> buf(4096 * 2);
        size_t total = 0;
        int peak = 0;
        for (size_t n; (n = (*stream)->read(buf)) > 0;) {
            total += n;
            for (size_t i = 0; i < n * 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(buf[i])));
            ASSERT_LT(total, 44100u) << "a quarter second never ends";
        }
        EXPECT_GT(total, 9000u);
        EXPECT_GT(peak, 1000) << "the tone decoded as silence";
    }
}

TEST(MusicStream, LoopsAtTheEndOnlyWhenAsked) {
    const auto wav = zsupport::build_wav_pcm(1, 22050, 16, pcm16(100, 1234));
    std::vector<int16_t> buf(250);
    auto once = music_stream_open(wav, false);
    ASSERT_TRUE(once) << once.error();
    EXPECT_EQ((*once)->frames(), 100u);
    EXPECT_EQ((*once)->read(buf), 100u);
    EXPECT_EQ((*once)->read(buf), 0u);

    auto looped = music_stream_open(wav, true);
    ASSERT_TRUE(looped);
    EXPECT_EQ((*looped)->read(buf), 250u);
    EXPECT_EQ(buf[249], 1234);
}

TEST(MusicStream, RefusesWhatNoDecoderTakes) {
    EXPECT_FALSE(music_stream_open({}, false));
    EXPECT_FALSE(music_stream_open(std::vector<uint8_t>(64, 0x55), true));
    auto wav = zsupport::build_wav_pcm(1, 22050, 16, pcm16(100, 1));
    wav.resize(30); // cut inside the header
    EXPECT_FALSE(music_stream_open(wav, false));
    // A file with no frames, looped, must not spin.
    auto empty = music_stream_open(zsupport::build_wav_pcm(1, 22050, 16, {}), true);
    if (empty) {
        std::vector<int16_t> buf(16);
        EXPECT_EQ((*empty)->read(buf), 0u);
    }
}

} // namespace
