/*
 * Plays sound by letting SDL's audio thread pull it: a request enters through
 * audio_device_callback, audio_callback_fill has the closure write samples into a reused buffer,
 * and the result goes back into the stream. The stream opens paused, so samples flow only after
 * audio_output_resume. The callback state is shared with that thread and has to outlive the
 * stream.
 */
#include "zinput/audio.h"

#include "zinput/platform_core.h"

#include <SDL3/SDL.h>

#include <algorithm>

namespace zinput {
namespace {

void SDLCALL audio_device_callback(void* user, SDL_AudioStream* stream, int additional, int /*total*/) {
    auto* state = static_cast<AudioCallbackState*>(user);
    audio_callback_fill(*state, additional, [stream](const void* data, int bytes) {
        SDL_PutAudioStreamData(stream, data, bytes);
    });
}

} // namespace

std::size_t audio_callback_fill(AudioCallbackState& state, int additional_bytes,
                                const std::function<void(const void*, int)>& put) {
    int bytes = std::max(additional_bytes, 0);
    // Whole stereo frames only: an odd sample count loses its last sample.
    std::size_t count = static_cast<std::size_t>(bytes / 2);
    // A request of 7 bytes gives 3 samples, cut here to 2, so 4 bytes are handed over.
    count -= count % 2;
    if (count == 0) return 0;
    // Zeroing on every call turns whatever the closure leaves unwritten, or an empty closure, into
    // silence.
    state.buffer.assign(count, 0);
    if (state.fill) state.fill(std::span<int16_t>(state.buffer.data(), count));
    put(state.buffer.data(), static_cast<int>(count * 2));
    return count;
}

AudioOutput::AudioOutput(PlatformContext context, SDL_AudioStream* stream,
                         std::unique_ptr<AudioCallbackState> state, int32_t rate)
    : context_(std::move(context)), stream_(stream), state_(std::move(state)), rate_(rate) {}

AudioOutput::AudioOutput(AudioOutput&& other) noexcept
    : context_(std::move(other.context_)), stream_(std::exchange(other.stream_, nullptr)),
      state_(std::move(other.state_)), rate_(other.rate_) {}

AudioOutput::~AudioOutput() {
    // A moved-from object holds a null stream, so the stream is destroyed once.
    if (stream_) SDL_DestroyAudioStream(stream_);
    state_.reset();
}

zcore::Result<AudioOutput> audio_output_open(const PlatformContext& context, int32_t rate, AudioFill fill) {
    // On the heap because SDL keeps the raw address, which must not change when the AudioOutput is
    // moved.
    auto state = std::make_unique<AudioCallbackState>();
    state->fill = std::move(fill);
    SDL_AudioSpec spec{};
    spec.format = SDL_AUDIO_S16LE;
    spec.channels = 2;
    spec.freq = rate;
    SDL_AudioStream* stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec,
                                                        audio_device_callback, state.get());
    if (!stream) return sdl_error();
    return AudioOutput(context, stream, std::move(state), rate);
}

zcore::Result<void> audio_output_resume(AudioOutput& output) {
    if (!SDL_ResumeAudioStreamDevice(output.stream())) return sdl_error();
    return {};
}

void audio_output_drop(AudioOutput output) {
    (void)output; // the destructor does the work in the order the callbacks need
}

} // namespace zinput
