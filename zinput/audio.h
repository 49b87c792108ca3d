// Audio output: the SDL playback stream through which the sound system's mixed samples are played.
//
//   AudioFill                          the fill closure: gets zeroed interleaved stereo i16 samples
//   AudioCallbackState                 what SDL's audio thread reaches through the stream's user pointer
//   audio_callback_fill(state, n, put) one request of n bytes: sample count, zeroed buffer, fill, hand over
//   AudioOutput, audio_output_open     the stream (opened paused), audio_output_resume, audio_output_drop
#pragma once

#include "zcore/result.h"
#include "zinput/platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

struct SDL_AudioStream;

namespace zinput {

using AudioFill = std::function<void(std::span<int16_t> samples)>;

struct AudioCallbackState {
    std::vector<int16_t> buffer; // reused from call to call
    AudioFill fill;
};

// Runs one request of `additional_bytes` on `state` and hands the samples to `put` (bytes, size); a request
// for less than one whole stereo frame does nothing. Returns the number of samples made.
std::size_t audio_callback_fill(AudioCallbackState& state, int additional_bytes,
                                const std::function<void(const void*, int)>& put);

class AudioOutput {
public:
    AudioOutput(PlatformContext context, SDL_AudioStream* stream, std::unique_ptr<AudioCallbackState> state,
                int32_t rate);
    AudioOutput(AudioOutput&& other) noexcept;
    AudioOutput& operator=(AudioOutput&&) = delete;
    AudioOutput(const AudioOutput&) = delete;
    ~AudioOutput();

    int32_t rate() const { return rate_; }
    SDL_AudioStream* stream() const { return stream_; }

private:
    PlatformContext context_;
    SDL_AudioStream* stream_;
    std::unique_ptr<AudioCallbackState> state_;
    int32_t rate_;
};

zcore::Result<AudioOutput> audio_output_open(const PlatformContext& context, int32_t rate, AudioFill fill);
zcore::Result<void> audio_output_resume(AudioOutput& output);
// Destroying the stream first stops the callbacks, then the closure and buffer go, then the context share.
void audio_output_drop(AudioOutput output);

} // namespace zinput
