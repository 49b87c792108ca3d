/*
 * Builds the sound system in order: file loader, handle, ambient sounds, shared mixer state, then
 * the output whose callback mixes from that state. A failure to open or resume the output reports
 * the reason and returns none. The loader reads through a pointer slot shared with the result, so
 * the search path can be swapped without rebuilding the handle.
 */
#include "src/program/audio.h"

#include "zsound/mixer.h"

#include <fmt/format.h>

namespace zorva::program {

std::optional<SoundStart> sound_start(const zcore::SearchPath& sp, const zinput::PlatformContext* platform,
                                      const std::function<void(std::string_view)>& err) {
    // Nothing would drain the event queue without an output: no sound system at all then.
    if (!platform) {
        err("sound: none (headless)\n");
        return std::nullopt;
    }
    SoundStart start;
    *start.files = &sp;
    // The loader captures the slot by shared pointer, not `start` itself, so it stays valid when
    // `start` is moved out to the caller.
    start.handle = std::make_unique<zsound::SoundHandle>(
        [files = start.files](std::string_view path) -> std::optional<std::vector<uint8_t>> {
            if (!*files) return std::nullopt;
            auto bytes = zcore::fs_load_file(**files, path);
            if (!bytes) return std::nullopt;
            return std::move(*bytes);
        },
        kSoundRate);
    // An ambient sound that fails to load leaves its entry default-constructed, and start-up goes
    // on.
    std::array<zsound::SfxRef, 4> ambient;
    if (auto water = zsound::sound_precache(*start.handle, "ambience/water1.wav")) ambient[0] = *water;
    if (auto wind = zsound::sound_precache(*start.handle, "ambience/wind2.wav")) ambient[1] = *wind;
    start.shared = zsound::audio_shared_new(zsound::mixer_new(kSoundRate, start.handle->queue(), ambient));
    // The loader must not keep pointing at the caller's search path once it moves on.
    *start.files = nullptr;
    // The callback holds its own reference to the shared state, which therefore lives as long as
    // the callback does.
    auto output = zinput::audio_output_open(*platform, static_cast<int32_t>(kSoundRate),
                                            [shared = start.shared](std::span<int16_t> samples) {
                                                zsound::audio_stream_callback(*shared, samples);
                                            });
    if (!output) {
        err(fmt::format("audio: {}\n", output.error()));
        return std::nullopt;
    }
    if (auto resumed = zinput::audio_output_resume(*output); !resumed) {
        err(fmt::format("audio: {}\n", resumed.error()));
        return std::nullopt;
    }
    start.output.emplace(std::move(*output));
    err(fmt::format("sound: {} Hz stereo\n", kSoundRate));
    return start;
}

void sound_files_attach(SoundStart& start, const zcore::SearchPath& sp) {
    *start.files = &sp;
}

} // namespace zorva::program
