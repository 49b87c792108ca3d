// The capture tap: the export mixes exactly the frames it asks for; the callback plays out what it left.
#include "zsound/audio_shared.h"

#include "tests/support/zsound/sound_builders.h"

#include <gtest/gtest.h>

namespace {

using namespace zsound;

// The samples are a constant 1000, so a painted value shows the gain alone. Both events wait in
// the queue until something mixes.
std::shared_ptr<AudioShared> shared_with_sound(uint64_t length) {
    auto q = std::make_shared<EventQueue>();
    auto shared = audio_shared_new(mixer_new(48000, q, {}));
    mixer_send(*q, Volume{1.0f});
    mixer_send(*q, ChannelOp{Local{zsupport::make_sfx("misc/x.wav", std::vector<int16_t>(length, 1000))}});
    return shared;
}

TEST(Capture, PaintsTheFramesItIsAskedForAndAdvancesTheMixer) {
    auto shared = shared_with_sound(100000);
    EXPECT_EQ(sound_output_rate(*shared), 48000u);
    sound_capture_start(*shared, false);
    const auto out = sound_capture_paint(*shared, 1600);
    EXPECT_EQ(out.size(), 3200u);
    // Full volume is 255 and the shift divides by 256, so 1000 comes out as 996.
    EXPECT_EQ(out[0], (1000 * 255) >> 8);
    EXPECT_EQ(shared->mixer.slots[4].position, 1600u);
    // Without monitoring the speakers get silence and the mixer does not move.
    std::vector<int16_t> speaker(512, 77);
    audio_stream_callback(*shared, speaker);
    // The buffer held 77s, so zeros prove that the callback wrote silence rather than returning
    // early.
    EXPECT_TRUE(std::all_of(speaker.begin(), speaker.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(shared->mixer.slots[4].position, 1600u);
    sound_capture_stop(*shared);
    // 512 interleaved samples are 256 stereo frames, which takes the position from 1600 to 1856.
    audio_stream_callback(*shared, speaker);
    EXPECT_EQ(shared->mixer.slots[4].position, 1856u) << "normal mixing resumes at the next callback";
}

TEST(Capture, MonitoringKeepsAtMostOneSecondOfSamples) {
    auto shared = shared_with_sound(1000000);
    sound_capture_start(*shared, true);
    // 64000 frames are a third more than one second at 48000 Hz, so the ring has to reach its cap.
    for (int i = 0; i < 40; ++i) sound_capture_paint(*shared, 1600);
    {
        // The inner block releases the ring before the callback runs.
        std::lock_guard lock(shared->ring_mutex);
        EXPECT_EQ(shared->ring.size(), kCaptureRingMax);
    }
    std::vector<int16_t> speaker(200, 0);
    audio_stream_callback(*shared, speaker);
    EXPECT_EQ(speaker[0], (1000 * 255) >> 8);
    // The callback took just 200 samples, so the stop itself has to discard the rest.
    sound_capture_stop(*shared);
    std::lock_guard lock(shared->ring_mutex);
    EXPECT_TRUE(shared->ring.empty()) << "no stale captured samples are played";
}

} // namespace
