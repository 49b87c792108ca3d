/*
 * Feeds the audio output from one of two sources, chosen per callback by the capture flag: the
 * live mixer, or the ring of samples the export already painted. While capture is on,
 * sound_capture_paint alone advances the mixer here, so each exported frame gets its own stretch
 * of sound.
 */
#include "zsound/audio_shared.h"

namespace zsound {

std::shared_ptr<AudioShared> audio_shared_new(Mixer mixer) {
    return std::make_shared<AudioShared>(std::move(mixer));
}

void audio_stream_callback(AudioShared& shared, std::span<int16_t> out) {
    if (shared.capture.load(std::memory_order_acquire)) {
        std::lock_guard lock(shared.ring_mutex);
        for (int16_t& s : out) {
            if (shared.ring.empty()) {
                s = 0;
                continue;
            }
            s = shared.ring.front();
            shared.ring.pop_front();
        }
        return;
    }
    std::lock_guard lock(shared.mixer_mutex);
    mixer_paint(shared.mixer, out);
}

void sound_capture_start(AudioShared& shared, bool monitor) {
    {
        // Emptied before the flag is raised, so the callback can't play samples left from an
        // earlier capture.
        std::lock_guard lock(shared.ring_mutex);
        shared.ring.clear();
    }
    shared.monitor.store(monitor);
    shared.capture.store(true, std::memory_order_release);
}

std::vector<int16_t> sound_capture_paint(AudioShared& shared, std::size_t frames) {
    std::vector<int16_t> out(frames * 2, 0);
    {
        std::lock_guard lock(shared.mixer_mutex);
        mixer_paint(shared.mixer, out);
    }
    if (shared.monitor.load()) {
        std::lock_guard lock(shared.ring_mutex);
        shared.ring.insert(shared.ring.end(), out.begin(), out.end());
        // Drops the oldest samples when the output drains too slowly: 48000 values are 24000
        // stereo frames.
        if (shared.ring.size() > kCaptureRingMax)
            shared.ring.erase(shared.ring.begin(),
                              shared.ring.begin() +
                                  static_cast<std::ptrdiff_t>(shared.ring.size() - kCaptureRingMax));
    }
    return out;
}

void sound_capture_stop(AudioShared& shared) {
    // A callback already past the flag check finds an empty ring and writes silence.
    shared.capture.store(false, std::memory_order_release);
    std::lock_guard lock(shared.ring_mutex);
    shared.ring.clear();
}

uint32_t sound_output_rate(AudioShared& shared) {
    std::lock_guard lock(shared.mixer_mutex);
    return shared.mixer.rate;
}

} // namespace zsound
