/*
 * Checks first the pure arithmetic of the audio callback, with lambdas in place of the device,
 * then real outputs opened under headless hints. The callback hands a buffer to the caller's
 * closure and passes the result on to a sink. The output tests follow ownership as well: an output
 * holds a share of the platform context, and its closure must end with it.
 */
#include "zinput/audio.h"

#include "tests/support/zinput/input_rig.h"

#include <SDL3/SDL.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace zinput;

// A stereo frame is two 16-bit samples, 4 bytes, and requests round down to whole frames: 4099
// bytes hold 1024 frames, so 2048 samples are made and 4096 bytes put. Under one frame, neither
// the closure nor the sink is called.
TEST(AudioCallback, WholeStereoFramesOnly) {
    struct Case {
        int bytes;
        std::size_t samples;
    } cases[] = {{4098, 2048}, {4099, 2048}, {6, 2}, {7, 2}, {3, 0}, {1, 0}, {0, 0}, {-8, 0}, {8, 4}};
    for (const Case& c : cases) {
        AudioCallbackState state;
        int calls = 0;
        std::size_t seen = 0;
        state.fill = [&](std::span<int16_t> s) {
            ++calls;
            seen = s.size();
        };
        // No real put passes -1, so finding it afterwards proves the sink was not called.
        int put_bytes = -1;
        std::size_t made =
            audio_callback_fill(state, c.bytes, [&](const void*, int bytes) { put_bytes = bytes; });
        EXPECT_EQ(made, c.samples) << c.bytes;
        if (c.samples == 0) {
            EXPECT_EQ(calls, 0) << c.bytes;
            EXPECT_EQ(put_bytes, -1) << c.bytes;
        } else {
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(seen, c.samples);
            EXPECT_EQ(put_bytes, static_cast<int>(c.samples * 2));
        }
    }
}

TEST(AudioCallback, ClosureAlwaysGetsSilence) {
    AudioCallbackState state;
    bool all_zero = true;
    state.fill = [&](std::span<int16_t> s) {
        for (int16_t v : s) all_zero = all_zero && v == 0;
        for (int16_t& v : s) v = 1234;
    };
    std::vector<int16_t> played;
    auto put = [&](const void* data, int bytes) {
        auto* p = static_cast<const int16_t*>(data);
        played.assign(p, p + bytes / 2);
    };
    audio_callback_fill(state, 64, put);
    EXPECT_EQ(played, std::vector<int16_t>(32, 1234));
    // The closure left 1234 in every sample of the first call, so a buffer reused without clearing
    // would show here.
    audio_callback_fill(state, 32, put);
    EXPECT_TRUE(all_zero);
    // With no closure the output is silence.
    AudioCallbackState silent;
    audio_callback_fill(silent, 16, put);
    EXPECT_EQ(played, std::vector<int16_t>(8, 0));
}

TEST(AudioOutput, DummyDevicePullsSamplesUntilDropped) {
    auto ctx = platform_init(zsupport::headless_hints());
    ASSERT_TRUE(ctx) << ctx.error();
    // Atomic because SDL calls the closure on its audio thread while the test reads.
    std::atomic<int> calls{0};
    std::atomic<bool> odd{false};
    auto out = audio_output_open(*ctx, 48000, [&](std::span<int16_t> s) {
        if (s.size() % 2) odd = true;
        ++calls;
    });
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->rate(), 48000);
    // One share is the test's own, the other the output's; dropping the output gives the second
    // back.
    EXPECT_EQ(ctx->shares(), 2);
    SDL_AudioSpec spec;
    ASSERT_TRUE(SDL_GetAudioStreamFormat(out->stream(), &spec, nullptr));
    EXPECT_EQ(spec.format, SDL_AUDIO_S16LE);
    EXPECT_EQ(spec.channels, 2);
    EXPECT_EQ(spec.freq, 48000);
    // Opened paused: nothing is asked for yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls.load(), 0);
    ASSERT_TRUE(audio_output_resume(*out));
    // Waits at most 600 times 5 ms, three seconds, and stops at the first call.
    for (int i = 0; i < 600 && calls.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(calls.load(), 0);
    audio_output_drop(std::move(out).value());
    int after = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls.load(), after);
    EXPECT_FALSE(odd.load());
    EXPECT_EQ(ctx->shares(), 1);
}

TEST(AudioOutput, RefusedOpenReleasesTheClosure) {
    auto ctx = platform_init(zsupport::headless_hints());
    ASSERT_TRUE(ctx) << ctx.error();
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    auto out = audio_output_open(*ctx, -1, [token](std::span<int16_t>) {});
    // From here a closure still alive would be the token's only owner, so the weak pointer tells
    // whether the refused open destroyed it.
    token.reset();
    ASSERT_FALSE(out);
    EXPECT_FALSE(out.error().empty());
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ctx->shares(), 1);
}
