// The state shared between the platform's audio thread and the main thread: the mixer under its lock,
// and the capture tap through which video export mixes one frame's sound per captured frame.
//
//   AudioShared                               mixer, capture flag, monitor flag, capture ring
//   audio_shared_new(mixer)
//   audio_stream_callback(shared, out)        the audio output's fill: mix, or play what capture left
//   sound_capture_start / _paint / _stop      the export's side
//   sound_output_rate(shared)
//
// Lock order: the mixer's lock, then (inside the mix) the event queue's. The ring's lock is never held
// together with the mixer's.
#pragma once

#include "zsound/mixer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace zsound {

inline constexpr std::size_t kCaptureRingMax = 48000;

struct AudioShared {
    explicit AudioShared(Mixer m) : mixer(std::move(m)) {}
    std::mutex mixer_mutex;
    Mixer mixer;
    std::atomic<bool> capture{false};
    std::atomic<bool> monitor{false};
    std::mutex ring_mutex;
    std::deque<int16_t> ring;
};

std::shared_ptr<AudioShared> audio_shared_new(Mixer mixer);

void audio_stream_callback(AudioShared& shared, std::span<int16_t> out);
void sound_capture_start(AudioShared& shared, bool monitor);
std::vector<int16_t> sound_capture_paint(AudioShared& shared, std::size_t frames);
void sound_capture_stop(AudioShared& shared);
uint32_t sound_output_rate(AudioShared& shared);

} // namespace zsound
