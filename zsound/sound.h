// The sound system as game code sees it: loaded sounds, the mixer's event kinds and the handle that
// sends them. Game code never touches the mixer; it appends events that the mixer applies at the start
// of its next mix (mixer.h).
//
//   Vec3, Sfx, SfxRef                   a loaded sound: mono i16 samples at the output rate, optional loop
//   ListenerState, ReverbSettings       where and how the player hears; the reverb's targets
//   Start, Stop, Static, Local, StopAll, ClearDynamic, ClearStatics, ChannelOperation
//   Listener, Volume, MusicVolume, CategoryGains, WaterEffect, Reverb, Hrtf, Occlusion,
//   ChannelOcclusion, OcclusionBatch, Music, MusicCrossfade, MusicPause, ChannelOp, MixerEvent
//   EventQueue                          the mutex-guarded queue shared by the handle and the mixer
//   FileLoader, SoundHandle             loader, cache, queue and output rate; also the music output
//   kSoundCacheLimit                    the decoded bytes the cache keeps at most
//   mixer_send(handle, event)           append one event
//   sound_set_gains / sound_set_reverb  clamp, then send
//   sound_precache(handle, name)        "sound/" + name, loaded once (a failure too), within the cache limit
//   sfx_sample_count / sfx_load         a WAV's length at the output rate; the WAV turned into an Sfx
//   music_play / music_play_stream      music.h
#pragma once

#include "zformats/wav.h"
#include "zsound/music.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace zsound {

using Vec3 = std::array<float, 3>;

struct Sfx {
    std::string name;
    std::optional<uint64_t> loop_start; // never beyond samples.size()
    std::vector<int16_t> samples;
};
using SfxRef = std::shared_ptr<const Sfx>;

struct ListenerPoint {
    Vec3 origin{};
    int32_t entity = 0;
};

struct ListenerState {
    std::array<ListenerPoint, 5> extra{};
    uint32_t extra_count = 0; // 0..5
    Vec3 origin{};
    Vec3 forward{}, right{}, up{};
    int32_t view_entity = 0;
    float frame_time = 0;
    bool ambient_valid = false;
    std::array<uint8_t, 4> ambient_levels{};
    bool under_water = false;
};

struct ReverbSettings {
    float room_size = 0.45f;
    float damping = 0.45f;
    float wet = 0;
    bool enabled = false;
};

// Channel operations.
// The sound reference leads the layout (GCC's variant move analysis misreads it after the floats); the
// constructors keep the natural argument order.
struct Start {
    Start() = default;
    Start(int32_t e, int32_t c, Vec3 o, float v, float a, SfxRef s)
        : sound(std::move(s)), entity(e), entity_channel(c), origin(o), volume(v), attenuation(a) {}
    SfxRef sound;
    int32_t entity = -1;
    int32_t entity_channel = 0;
    Vec3 origin{};
    float volume = 1;
    float attenuation = 1;
};
struct Stop {
    int32_t entity = 0;
    int32_t entity_channel = 0;
};
struct Static {
    Static() = default;
    Static(Vec3 o, float v, float a, SfxRef s) : sound(std::move(s)), origin(o), volume(v), attenuation(a) {}
    SfxRef sound;
    Vec3 origin{};
    float volume = 1;
    float attenuation = 1;
};
struct Local {
    SfxRef sound;
};
struct StopAll {};
struct ClearDynamic {};
struct ClearStatics {};
using ChannelOperation = std::variant<Start, Stop, Static, Local, StopAll, ClearDynamic, ClearStatics>;

struct ChannelOp {
    ChannelOperation op;
    // The sender's category for a start or a local sound (0..4, as SoundCategory); none: a start takes
    // it from the sound's name and a local sound is an interface sound. A byte above 4 counts as none.
    std::optional<uint8_t> category = std::nullopt;
};
struct Listener {
    ListenerState state;
};
struct Volume {
    float value = 0.7f;
};
struct MusicVolume {
    float value = 1;
};
struct CategoryGains {
    std::array<float, 4> gains{1, 1, 1, 1};
};
struct WaterEffect {
    bool on = true;
};
struct Reverb {
    ReverbSettings settings;
};
struct Hrtf {
    bool on = false;
};
struct Occlusion {
    bool on = false;
};
struct ChannelOcclusion {
    int32_t entity = 0;
    int32_t entity_channel = 0;
    float occlusion = 0;
};
struct DynamicOcclusion {
    int32_t entity = 0;
    int32_t entity_channel = 0;
    float occlusion = 0;
};
struct StaticOcclusion {
    uint64_t index = 0;
    float occlusion = 0;
};
struct OcclusionBatch {
    std::vector<DynamicOcclusion> dynamic;
    std::vector<StaticOcclusion> statics;
};
// Nothing in it stops the music, fading out.
struct Music {
    std::unique_ptr<MusicStream> stream;
};
struct MusicCrossfade {
    float seconds = 0;
};
// A paused stream is neither mixed nor advanced.
struct MusicPause {
    bool paused = false;
};

using MixerEvent =
    std::variant<ChannelOp, Listener, Volume, MusicVolume, CategoryGains, WaterEffect, Reverb, Hrtf,
                 Occlusion, ChannelOcclusion, OcclusionBatch, Music, MusicCrossfade, MusicPause>;

struct EventQueue {
    std::mutex mutex;
    std::vector<MixerEvent> events;
};

// A game path to the file's bytes, or nothing when it is missing or unreadable.
using FileLoader = std::function<std::optional<std::vector<uint8_t>>(std::string_view path)>;

// The decoded sounds the cache keeps, in bytes. Sounds become 16-bit mono at 48000 Hz, so 192 MiB is about
// 35 minutes of sound: several times what the largest levels precache (a few hundred effects of a second
// or two), with room for the old level's sounds, which are still held while the next level precaches,
// while a few long files at freak low rates (a 2.8 MB file at 1000 Hz decodes to 256 MiB) can no longer
// take gigabytes.
inline constexpr uint64_t kSoundCacheLimit = uint64_t{192} << 20;

class SoundHandle final : public MusicOutput {
public:
    SoundHandle(FileLoader loader, uint32_t output_rate, uint64_t cache_limit = kSoundCacheLimit);

    // The soundtrack player's way in: the extension comes from the name's last '.'.
    bool play_stream(std::vector<uint8_t> bytes, std::string_view name, bool loop) override;
    void stop() override;

    const std::shared_ptr<EventQueue>& queue() const { return queue_; }
    uint32_t output_rate() const { return output_rate_; }
    // How many times the loader was asked (a failed name is asked once).
    uint64_t loads() const { return loads_; }
    // The decoded bytes of the sounds the cache holds.
    uint64_t cache_bytes() const { return cache_bytes_; }
    // What the cache has to say about sounds it refused, oldest first; the host prints them. Taking
    // empties the list.
    std::vector<std::string> take_messages() { return std::exchange(messages_, {}); }

private:
    friend std::optional<SfxRef> sound_precache(SoundHandle& handle, std::string_view name);
    friend bool music_play(SoundHandle& handle, std::string_view name, bool loop);

    struct CacheEntry {
        SfxRef sfx; // null: a failed load
        uint64_t bytes = 0;
        uint64_t last_use = 0;
    };
    bool make_room(uint64_t bytes);
    void report(std::string text);

    FileLoader loader_;
    std::unordered_map<std::string, CacheEntry> cache_;
    std::shared_ptr<EventQueue> queue_;
    uint32_t output_rate_;
    uint64_t cache_limit_;
    uint64_t cache_bytes_ = 0;
    uint64_t use_clock_ = 0;
    uint64_t loads_ = 0;
    std::vector<std::string> messages_;
};

void mixer_send(SoundHandle& handle, MixerEvent event);
void mixer_send(EventQueue& queue, MixerEvent event);
void sound_set_gains(SoundHandle& handle, std::array<float, 4> gains);
void sound_set_reverb(SoundHandle& handle, ReverbSettings settings);

// The clamps the two calls above apply before sending.
std::array<float, 4> sound_gains_clamp(std::array<float, 4> gains);
ReverbSettings sound_reverb_clamp(ReverbSettings settings);

// Names come from servers: one that could leave the sound folder is refused (and remembered) like a
// missing file. A new sound that does not fit the cache limit frees the least recently asked-for sounds
// that nothing else holds (a channel, a pending event or a level's precache list keeps its own
// reference, and freeing the cache's would free no memory); a sound larger than the whole limit is
// refused and remembered, one that only finds the cache full of sounds in use is refused this time.
std::optional<SfxRef> sound_precache(SoundHandle& handle, std::string_view name);

// No sound holds more than this many samples (about 46 minutes at 48000 Hz): a long file at a low rate
// must not ask for tens of gigabytes.
inline constexpr uint64_t kSfxMaxSamples = uint64_t{1} << 27;

// The number of samples sfx_load makes of the WAV, known before anything is decoded.
uint64_t sfx_sample_count(const zformats::WavSound& wav, uint32_t output_rate);
Sfx sfx_load(std::string_view name, const zformats::WavSound& wav, uint32_t output_rate);

// "music/" + name; without a known extension ogg, mp3, flac and wav are tried in that order. The first
// stream that opens is sent; false (nothing sent) when none does.
bool music_play(SoundHandle& handle, std::string_view name, bool loop);
bool music_play_stream(SoundHandle& handle, std::vector<uint8_t> bytes, std::string_view extension,
                       bool loop);
// The candidates music_play tries: (path, extension hint).
std::vector<std::pair<std::string, std::string>> music_candidates(std::string_view name);

// Saturating float to i32: truncation toward zero, NaN giving 0.
int32_t sat_i32(double v);
// Saturating i32 addition.
int32_t sat_add(int32_t a, int32_t b);

} // namespace zsound
