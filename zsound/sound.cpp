/*
 * Turns sound and music requests into events on a queue shared with the mixer, and keeps decoded
 * effects in a cache limited by bytes. An effect goes from name to checked path, loader, WAV
 * parser, size measurement and eviction before it is decoded, so the cost is known before memory
 * is spent. Music skips the cache: its bytes are opened as a stream that moves into an event. Only
 * the queue has a mutex; the cache, its use clock and the message list have none and must stay on
 * one thread.
 */
#include "zsound/sound.h"

#include "zcore/path.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zsound {

// The range tests come before the cast because converting an out-of-range double to an integer is
// undefined. NaN fails both comparisons, so it needs its own test.
int32_t sat_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t sat_add(int32_t a, int32_t b) {
    const int64_t s = int64_t{a} + int64_t{b};
    return static_cast<int32_t>(
        std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

SoundHandle::SoundHandle(FileLoader loader, uint32_t output_rate, uint64_t cache_limit)
    : loader_(std::move(loader)), queue_(std::make_shared<EventQueue>()), output_rate_(output_rate),
      cache_limit_(cache_limit) {}

// Evicts one idle sound per pass, the smallest last_use first, until the new bytes fit. Null
// entries are skipped: they hold no bytes, and dropping one would forget a failed load. On false,
// sounds already evicted stay evicted.
bool SoundHandle::make_room(uint64_t bytes) {
    while (cache_bytes_ + bytes > cache_limit_) {
        // Only the main thread asks the cache for references, so a count of one cannot grow behind this
        // look: the cache's reference is the last one.
        auto oldest = cache_.end();
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if (it->second.sfx && it->second.sfx.use_count() == 1 &&
                (oldest == cache_.end() || it->second.last_use < oldest->second.last_use))
                oldest = it;
        if (oldest == cache_.end()) return false;
        cache_bytes_ -= oldest->second.bytes;
        cache_.erase(oldest);
    }
    return true;
}

void SoundHandle::report(std::string text) {
    // Nobody may be taking them (a test, a run without a console); the oldest go first.
    constexpr std::size_t kMaxMessages = 64;
    if (messages_.size() >= kMaxMessages) messages_.erase(messages_.begin());
    messages_.push_back(std::move(text));
}

bool SoundHandle::play_stream(std::vector<uint8_t> bytes, std::string_view name, bool loop) {
    const auto dot = name.rfind('.');
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    return music_play_stream(*this, std::move(bytes), extension, loop);
}

void SoundHandle::stop() {
    mixer_send(*this, Music{});
}

// The event is taken by value and moved because Music owns its stream through a unique_ptr, which
// makes the whole variant move-only.
void mixer_send(EventQueue& queue, MixerEvent event) {
    std::lock_guard lock(queue.mutex);
    queue.events.push_back(std::move(event));
}

void mixer_send(SoundHandle& handle, MixerEvent event) {
    mixer_send(*handle.queue(), std::move(event));
}

std::array<float, 4> sound_gains_clamp(std::array<float, 4> gains) {
    // std::clamp would pass NaN through, since its comparisons with NaN are false; here NaN
    // becomes silence.
    for (float& g : gains) g = std::isnan(g) ? 0.0f : std::clamp(g, 0.0f, 2.0f);
    return gains;
}

ReverbSettings sound_reverb_clamp(ReverbSettings s) {
    // NaN falls to the lower bound, so every number sent on is finite and in range; enabled passes
    // through unchanged.
    auto clamp = [](float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); };
    s.room_size = clamp(s.room_size, 0.1f, 0.94f);
    s.damping = clamp(s.damping, 0.05f, 0.95f);
    s.wet = clamp(s.wet, 0.0f, 0.85f);
    return s;
}

void sound_set_gains(SoundHandle& handle, std::array<float, 4> gains) {
    mixer_send(handle, CategoryGains{sound_gains_clamp(gains)});
}

void sound_set_reverb(SoundHandle& handle, ReverbSettings settings) {
    mixer_send(handle, Reverb{sound_reverb_clamp(settings)});
}

namespace {

std::string size_text(uint64_t bytes) {
    // KiB are rounded up, so 1 byte reads as 1 KiB and 1025 bytes as 2 KiB.
    if (bytes < (uint64_t{1} << 20)) return fmt::format("{} KiB", (bytes + 1023) / 1024);
    return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / static_cast<double>(uint64_t{1} << 20));
}

} // namespace

std::optional<SfxRef> sound_precache(SoundHandle& handle, std::string_view name) {
    const std::string key(name);
    if (auto it = handle.cache_.find(key); it != handle.cache_.end()) {
        // A null sound is a remembered failure: the loader is not asked again for this name.
        if (!it->second.sfx) return std::nullopt;
        it->second.last_use = ++handle.use_clock_;
        return it->second.sfx;
    }
    SoundHandle::CacheEntry entry;
    if (auto path = zcore::game_path_check("sound/" + key)) {
        ++handle.loads_;
        if (auto bytes = handle.loader_(*path)) {
            if (auto wav = zformats::wav_read(*bytes)) {
                // Measured before anything is decoded, so that a refused sound never takes its memory.
                entry.bytes = sfx_sample_count(*wav, handle.output_rate_) * sizeof(int16_t);
                if (entry.bytes > handle.cache_limit_) {
                    handle.report(
                        fmt::format("couldn't load sound {}: {} once decoded, the sound cache holds {}\n",
                                    key, size_text(entry.bytes), size_text(handle.cache_limit_)));
                    // The entry is stored without a sound and was never added to cache_bytes_, so
                    // it must not claim any bytes.
                    entry.bytes = 0;
                } else if (!handle.make_room(entry.bytes)) {
                    // Not remembered: the sounds in use end, and a later request may find room.
                    handle.report(fmt::format(
                        "couldn't load sound {} now: the sound cache is full of sounds in use ({} of {})\n",
                        key, size_text(handle.cache_bytes_), size_text(handle.cache_limit_)));
                    return std::nullopt;
                } else {
                    // sfx_load takes its length from the same sfx_sample_count call, so the bytes
                    // measured above match what is allocated here.
                    entry.sfx = std::make_shared<const Sfx>(sfx_load(name, *wav, handle.output_rate_));
                    entry.last_use = ++handle.use_clock_;
                    handle.cache_bytes_ += entry.bytes;
                }
            }
        }
    }
    SfxRef result = entry.sfx;
    // Refused paths, failed loads, unreadable WAVs and oversized sounds all arrive here with a
    // null sound, and storing that is what remembers them. The result was copied beforehand
    // because the entry is moved from.
    handle.cache_.emplace(key, std::move(entry));
    if (!result) return std::nullopt;
    return result;
}

namespace {

// Trusts the declared frame count only as far as whole frames exist in the data: 1000 declared
// 16-bit stereo frames with 2000 bytes present give 500. Zero channels count as one.
uint64_t usable_frames(const zformats::WavSound& wav) {
    const uint64_t c = wav.channels == 0 ? 1 : wav.channels;
    const uint64_t frame_size = uint64_t{wav.bytes_per_sample} * c;
    return frame_size == 0 ? 0 : std::min<uint64_t>(wav.frame_count, wav.data.size() / frame_size);
}

} // namespace

uint64_t sfx_sample_count(const zformats::WavSound& wav, uint32_t rate) {
    const uint64_t frames = usable_frames(wav);
    if (rate == 0 || frames == 0 || (wav.bytes_per_sample != 1 && wav.bytes_per_sample != 2)) return 0;
    // Source frames per output sample: 22050 Hz played at 44100 gives 0.5, so 1000 frames become
    // 2000 samples. A source rate of 0 makes the division below infinite, which the finite test
    // turns into 0.
    const double t = static_cast<double>(wav.sample_rate) / static_cast<double>(rate);
    const double want = static_cast<double>(frames) / t;
    if (!std::isfinite(want) || !(want > 0)) return 0;
    return want >= static_cast<double>(kSfxMaxSamples) ? kSfxMaxSamples : static_cast<uint64_t>(want);
}

// Resamples by picking a source frame for each output sample, without interpolation, and averages
// the channels to mono.
Sfx sfx_load(std::string_view name, const zformats::WavSound& wav, uint32_t rate) {
    Sfx sfx;
    sfx.name = std::string(name);
    const uint64_t c = wav.channels == 0 ? 1 : wav.channels;
    const uint64_t frame_size = uint64_t{wav.bytes_per_sample} * c;
    const uint64_t frames = usable_frames(wav);
    const uint64_t n = sfx_sample_count(wav, rate);
    // Past this point there is at least one frame, so frames - 1 cannot wrap, t is above zero and
    // the sample width is 1 or 2 bytes.
    if (n == 0) {
        if (wav.has_loop) sfx.loop_start = 0;
        return sfx;
    }
    const double t = static_cast<double>(wav.sample_rate) / static_cast<double>(rate);
    sfx.samples.resize(n);
    const uint8_t* data = wav.data.data();
    // Signed on purpose: dividing a negative sum by the unsigned c would convert the sum to a huge
    // positive number.
    const auto ci = static_cast<int32_t>(c);
    // Source frame of output sample i: floor(i x t), never past the last frame (i x t is never negative,
    // so truncation is the floor).
    auto frame = [&](uint64_t i) {
        return data + std::min(static_cast<uint64_t>(static_cast<double>(i) * t), frames - 1) * frame_size;
    };
    int16_t* out = sfx.samples.data();
    if (wav.bytes_per_sample == 2 && c == 1) {
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t* f = frame(i);
            out[i] = static_cast<int16_t>(static_cast<uint16_t>(f[0] | (f[1] << 8)));
        }
    } else if (wav.bytes_per_sample == 2) {
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t* f = frame(i);
            int32_t sum = 0;
            for (uint64_t k = 0; k < c; ++k)
                sum += static_cast<int16_t>(static_cast<uint16_t>(f[2 * k] | (f[2 * k + 1] << 8)));
            out[i] = static_cast<int16_t>(sum / ci);
        }
    } else {
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t* f = frame(i);
            int32_t sum = 0;
            // Unsigned 8-bit samples are centred on 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            for (uint64_t k = 0; k < c; ++k) sum += int32_t{f[k]} * 256 - 32768;
            out[i] = static_cast<int16_t>(sum / ci);
        }
    }
    if (wav.has_loop) {
        // The loop point is scaled like the length: source frame 1000 at t = 0.5 becomes sample
        // 2000. A point at or past the end becomes n, the size of samples.
        const double l = std::floor(static_cast<double>(wav.loop_start) / t);
        sfx.loop_start =
            std::isfinite(l) && l < static_cast<double>(n) ? static_cast<uint64_t>(std::max(l, 0.0)) : n;
    }
    return sfx;
}

std::vector<std::pair<std::string, std::string>> music_candidates(std::string_view name) {
    if (name.size() > 5 && name.substr(0, 6) == "music/") name.remove_prefix(6);
    std::vector<std::pair<std::string, std::string>> out;
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        const std::string_view ext = name.substr(dot + 1);
        // The match is case-sensitive and an unknown ending stays part of the name: "a.ogg" yields
        // one candidate, while "a.v2" yields four, from "music/a.v2.ogg" to "music/a.v2.wav".
        for (std::string_view known : {"ogg", "mp3", "flac", "wav"})
            if (ext == known) {
                out.emplace_back("music/" + std::string(name), std::string(ext));
                return out;
            }
    }
    for (std::string_view ext : {"ogg", "mp3", "flac", "wav"})
        out.emplace_back("music/" + std::string(name) + "." + std::string(ext), std::string(ext));
    return out;
}

// A candidate that is refused, missing or unopenable only moves the search to the next one, so a
// broken ogg does not hide a working mp3. Nothing is cached; each call loads the file again.
bool music_play(SoundHandle& handle, std::string_view name, bool loop) {
    for (auto& [path, ext] : music_candidates(name)) {
        // Track names come from servers: a name that could leave the music folder is no candidate.
        auto checked = zcore::game_path_check(path);
        if (!checked) continue;
        auto bytes = handle.loader_(*checked);
        if (!bytes) continue;
        auto stream = music_stream_open(std::move(*bytes), ext, loop, handle.output_rate_);
        if (!stream) continue;
        mixer_send(handle, Music{std::move(*stream)});
        return true;
    }
    return false;
}

// The bytes are consumed even when opening fails, and in that case no event is queued.
bool music_play_stream(SoundHandle& handle, std::vector<uint8_t> bytes, std::string_view extension,
                       bool loop) {
    auto stream = music_stream_open(std::move(bytes), extension, loop, handle.output_rate());
    if (!stream) return false;
    mixer_send(handle, Music{std::move(*stream)});
    return true;
}

} // namespace zsound
