// The mixer's hot paths in 1024-frame blocks at 48 kHz, reported as real-time factors (seconds of sound
// mixed per second), beside a plain i32 sum of as many channels. Targets: >= 100 for 132 channels on the
// integer path, >= 30 with occlusion and reverb, >= 10 with head-related rendering on 128 channels,
// >= 50 for an Ogg 44.1 kHz stereo crossfade; sfx_load >= 200 M samples/s; occlusion of 64 tracks and 64
// statics <= 1 ms.
#include "zsound/mixer.h"
#include "zsound/occlusion.h"
#include "zsound/sound.h"

#include "tests/support/format_builders.h"
#include "tests/support/zsound/sound_builders.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace zsound;

constexpr size_t kFrames = 1024;
// About 21.3 ms of sound. It must follow kFrames and the 48 kHz rate, or every real-time factor is
// wrong.
constexpr double kBlockSeconds = 1024.0 / 48000.0;

void realtime(benchmark::State& state) {
    // The benchmark library multiplies the value by the iterations and divides by the elapsed
    // time: a block mixed in 0.2133 ms reports 100.
    state.counters["realtime_factor"] =
        benchmark::Counter(kBlockSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// Makes n separate sounds of 96,000 noise samples each. Because each has its own buffer, the mixer
// reads as much memory as with that many different sounds. The fixed seed repeats the same noise
// on every run.
std::vector<SfxRef> sounds(size_t n) {
    std::mt19937 rng(7);
    std::vector<SfxRef> out;
    for (size_t i = 0; i < n; ++i) {
        std::vector<int16_t> v(48000 * 2);
        for (auto& x : v) x = static_cast<int16_t>(rng() >> 16);
        // The first 128 get one name and the rest another, in step with scene, which uses the
        // front of the list for its dynamic sounds and the tail for its statics.
        out.push_back(zsupport::make_sfx(i < 128 ? "world/x.wav" : "ambience/y.wav", std::move(v), 0));
    }
    return out;
}

// 128 dynamic sounds around the listener and `statics` static ones.
void scene(zsupport::MixerRig& rig, size_t dynamics, size_t statics) {
    const auto s = sounds(dynamics + statics);
    rig.send(Listener{zsupport::listener_at_origin()});
    for (size_t i = 0; i < dynamics; ++i)
        rig.send(
            ChannelOp{Start{static_cast<int32_t>(10 + i), 1, {100.0f + i, 50.0f - i, 0}, 0.8f, 0.5f, s[i]}});
    for (size_t i = 0; i < statics; ++i)
        rig.send(ChannelOp{Static{{-200.0f, 10.0f * i, 0}, 0.7f, 0.5f, s[dynamics + i]}});
}

// The yardstick for the mixer: it applies two fixed gains and adds, with no positions, looping or
// clamping.
void BM_plain_i32_sum_132(benchmark::State& state) {
    const auto s = sounds(132);
    std::vector<std::array<int32_t, 2>> mix(kFrames);
    size_t pos = 0;
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), std::array<int32_t, 2>{0, 0});
        for (const auto& snd : s) {
            const int16_t* src = snd->samples.data() + pos;
            for (size_t f = 0; f < kFrames; ++f) {
                // Gains are in 256ths, so a sample of 1000 adds 781 on the left and 703 on the
                // right. Even 132 full-scale samples sum to about 3.4 million, far inside an
                // int32_t.
                mix[f][0] += (src[f] * 200) >> 8;
                mix[f][1] += (src[f] * 180) >> 8;
            }
        }
        // Wrapping at 94,976 keeps pos at 94,975 or less, so a block ends by sample 95,999 and
        // never reads past the 96,000 in the buffer.
        pos = (pos + kFrames) % (48000 * 2 - kFrames);
        benchmark::DoNotOptimize(mix.data());
    }
    realtime(state);
}
BENCHMARK(BM_plain_i32_sum_132);

void BM_mix_132_integer(benchmark::State& state) {
    zsupport::MixerRig rig;
    scene(rig, 128, 4);
    // Interleaved stereo, two values per frame; the buffer's size is what tells the mixer how much
    // to paint.
    std::vector<int16_t> out(kFrames * 2);
    for (auto _ : state) {
        mixer_paint(rig.mixer, out);
        benchmark::DoNotOptimize(out.data());
    }
    realtime(state);
}
BENCHMARK(BM_mix_132_integer);

void BM_mix_132_occlusion_reverb(benchmark::State& state) {
    zsupport::MixerRig rig;
    scene(rig, 128, 4);
    rig.send(Occlusion{true});
    rig.send(Reverb{{0.8f, 0.4f, 0.5f, true}});
    // Entity and channel repeat those given in scene, so each dynamic sound gets its own factor.
    // The four statics get none.
    for (int i = 0; i < 128; ++i) rig.send(ChannelOcclusion{10 + i, 1, 0.6f});
    std::vector<int16_t> out(kFrames * 2);
    for (auto _ : state) {
        mixer_paint(rig.mixer, out);
        benchmark::DoNotOptimize(out.data());
    }
    realtime(state);
}
BENCHMARK(BM_mix_132_occlusion_reverb);

void BM_mix_128_hrtf(benchmark::State& state) {
    zsupport::MixerRig rig;
    scene(rig, 128, 0);
    rig.send(Hrtf{true});
    std::vector<int16_t> out(kFrames * 2);
    for (auto _ : state) {
        mixer_paint(rig.mixer, out);
        benchmark::DoNotOptimize(out.data());
    }
    realtime(state);
}
BENCHMARK(BM_mix_128_hrtf);

void BM_music_ogg_crossfade(benchmark::State& state) {
    // Four seconds of stereo sine at 44.1 kHz, opened below for 48 kHz output, so decoding and
    // rate conversion are part of what is measured.
    const auto ogg = zsupport::encode_audio(zsupport::AudioKind::ogg, 2, 44100,
                                            zsupport::sine(440, 44100, 44100 * 4, 0.4, 2));
    zsupport::MixerRig rig;
    // The 3 s fade is longer than the 2.5 s between tracks (117 blocks of 21.3 ms), so a new track
    // arrives before the last fade is over.
    rig.send(MusicCrossfade{3.0f});
    // Opens a new stream each time, since the mixer takes over the one it is sent. If opening
    // fails, nothing is sent and the current music stays.
    auto play = [&] {
        auto s = music_stream_open(ogg, "ogg", true, 48000);
        if (s) rig.send(Music{std::move(*s)});
    };
    play();
    // The second start gives the first track something to fade into, so the crossfade is running
    // from the first measured block.
    play();
    std::vector<int16_t> out(kFrames * 2);
    int blocks = 0;
    for (auto _ : state) {
        // A new track every 2.5 s keeps a crossfade going.
        if (++blocks % 117 == 0) play();
        mixer_paint(rig.mixer, out);
        benchmark::DoNotOptimize(out.data());
    }
    realtime(state);
}
BENCHMARK(BM_music_ogg_crossfade);

void BM_sfx_load(benchmark::State& state) {
    // One second of 16-bit stereo: 44,100 frames of 4 bytes, 176,400 in all.
    std::vector<uint8_t> bytes(2 * 44100 * 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31);
    auto wav = zformats::wav_read(zsupport::build_wav_pcm(2, 44100, 16, bytes));
    size_t made = 0;
    for (auto _ : state) {
        const Sfx s = sfx_load("x", *wav, 48000);
        // Counts samples produced rather than read, so the rate refers to the converted output.
        made += s.samples.size();
        benchmark::DoNotOptimize(s.samples.data());
    }
    state.counters["samples_per_s"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_sfx_load);

void BM_occlusion_64_tracks_64_statics(benchmark::State& state) {
    // A box tree of 64 nodes and a trace that does a little work per call, as a hull walk would.
    std::vector<OcclusionNode> nodes;
    std::vector<OcclusionPlane> planes;
    for (int i = 0; i < 64; ++i) {
        // The nodes form a chain rather than a balanced tree: one child is the next node, the
        // other is -1, and the last node has -1 for both.
        nodes.push_back({{i + 1 < 64 ? i + 1 : -1, -1}, static_cast<uint32_t>(i)});
        // The planes lie at x from -10,000 to -9,937, while the sounds and the listener have x of
        // -300 or more. All points are therefore on the same side of every plane.
        planes.push_back({{1, 0, 0}, -10000.0f + i, 0});
    }
    OcclusionWorld world{nodes, planes, 0, [](const Vec3& a, const Vec3& b) {
                             // Stands in for a real trace: a y difference above 300 halves the
                             // result, anything up to 300 leaves it at 1, so both outcomes occur
                             // among the 128 sounds.
                             return std::fabs(a[1] - b[1]) > 300 ? 0.5f : 1.0f;
                         }};
    std::vector<OcclusionTrack> tracks;
    for (int i = 0; i < 64; ++i) tracks.push_back({1e9, i, 1, {100.0f + 10 * i, 20.0f * i, 0}});
    std::vector<Vec3> statics;
    for (int i = 0; i < 64; ++i) statics.push_back({-300.0f, 15.0f * i, 5});
    for (auto _ : state) {
        // Each iteration works on a fresh copy, so whatever the build changes in the tracks cannot
        // affect the next one. The copying is included in the time.
        auto copy = tracks;
        auto batch = occlusion_batch_build(copy, world, {{0, 0, 0}, {0, 30, 0}}, statics, 0);
        benchmark::DoNotOptimize(batch.dynamic.data());
    }
}
BENCHMARK(BM_occlusion_64_tracks_64_statics)->Unit(benchmark::kMicrosecond);

} // namespace
