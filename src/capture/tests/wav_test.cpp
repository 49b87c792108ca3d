/*
 * Checks the sound track by reading the finished file's header fields back at their fixed offsets,
 * and the per-frame sample counts as exact lists. The writer is always finished before the file is
 * read, because the sizes are filled in and the buffered samples written only then.
 */
#include "src/capture/wav.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace zorva::capture;

// Each byte goes through uint8_t because a plain char may be signed, and 0xFF would then widen to
// 0xFFFFFFFF.
uint32_t le32(const std::string& bytes, std::size_t at) {
    return uint32_t{uint8_t(bytes[at])} | uint32_t{uint8_t(bytes[at + 1])} << 8 |
           uint32_t{uint8_t(bytes[at + 2])} << 16 | uint32_t{uint8_t(bytes[at + 3])} << 24;
}

TEST(Wav, AStopBeforeAnyFrameLeavesTheBareHeader) {
    zsupport::TempDir dir;
    auto w = CaptureWavWriter::create(dir / "a.wav", 48000);
    ASSERT_TRUE(w);
    auto done = wav_finish(std::move(*w));
    ASSERT_TRUE(done);
    const std::string bytes = dir.read("a.wav");
    ASSERT_EQ(bytes.size(), kWavHeaderSize);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36.
    EXPECT_EQ(le32(bytes, 4), 36u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 24), 48000u);
    // 48000 sample frames of 4 bytes each per second.
    EXPECT_EQ(le32(bytes, 28), 192000u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le32(bytes, 40), 0u);
}

TEST(Wav, OneSecondIsTheSameAtAnyRate) {
    // The rates also take both write paths: at 10 fps a block is 19200 bytes, more than the
    // buffer, while at 240 it is 800 and gets collected. Only 144 does not divide 48000 evenly.
    for (int fps : {10, 60, 144, 240}) {
        zsupport::TempDir dir;
        auto w = CaptureWavWriter::create(dir / "a.wav", 48000);
        ASSERT_TRUE(w);
        double rem = 0;
        for (int f = 0; f < fps; ++f) {
            const uint32_t n = capture_audio_frames(48000, fps, rem);
            std::vector<int16_t> samples(std::size_t{n} * 2, static_cast<int16_t>(-2));
            ASSERT_TRUE(w->append(samples));
        }
        ASSERT_TRUE(wav_finish(std::move(*w)));
        const std::string bytes = dir.read("a.wav");
        EXPECT_EQ(le32(bytes, 40), 192000u) << fps;
        EXPECT_EQ(le32(bytes, 4), 192036u) << fps;
        EXPECT_EQ(bytes.size(), 192044u) << fps;
        EXPECT_EQ(uint8_t(bytes[44]), 0xFE); // little-endian -2
        EXPECT_EQ(uint8_t(bytes[45]), 0xFF);
    }
}

TEST(Wav, CountsCarryTheirFraction) {
    double rem = 0;
    std::vector<uint32_t> counts;
    for (int i = 0; i < 6; ++i) counts.push_back(capture_audio_frames(48000, 144, rem));
    EXPECT_EQ(counts, (std::vector<uint32_t>{333, 333, 334, 333, 333, 334}));
    rem = 0;
    EXPECT_EQ(capture_audio_frames(48000, 60, rem), 800u);
    EXPECT_EQ(capture_audio_frames(48000, 0, rem), 0u);
}

#ifndef _WIN32
// Past 2^32 - 1 data bytes (about 6.2 hours) the count stops instead of wrapping. The samples go to the
// null device: the count is the point, not 4 GiB on the disk.
TEST(Wav, SizesSaturate) {
    auto w = CaptureWavWriter::create("/dev/null", 48000);
    ASSERT_TRUE(w);
    // 2^20 samples are 2^21 bytes, so 2047 blocks stay exactly one block below 2^32.
    std::vector<int16_t> block(1 << 20, 0);
    for (int i = 0; i < 2047; ++i) ASSERT_TRUE(w->append(block)) << i;
    EXPECT_EQ(w->data_bytes(), 2047u << 21);
    // This block would bring a wrapping count to 0, and the next one to 2^21.
    ASSERT_TRUE(w->append(block));
    ASSERT_TRUE(w->append(block));
    EXPECT_EQ(w->data_bytes(), 0xFFFFFFFFu);
    EXPECT_TRUE(wav_finish(std::move(*w)));
}
#endif

TEST(Wav, AnUnwritableFileIsTheSystemsError) {
    zsupport::TempDir dir;
    // The parent directory does not exist, and create does not make it.
    auto w = CaptureWavWriter::create(dir / "missing/a.wav", 48000);
    ASSERT_FALSE(w);
    EXPECT_NE(w.error().find("a.wav: "), std::string::npos) << w.error();
}

} // namespace
