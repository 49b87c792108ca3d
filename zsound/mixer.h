// The software mixer: 1024 channel slots, the listener, the settings and the effect states. It changes
// only on the thread that mixes: mixer_apply_events at the start of every mix, then the mix itself.
//
//   Channel, HrtfState                  one slot; the head-related state a slot makes on first use
//   ReverbLine, Reverb side state       the stereo comb and allpass reverb
//   Mixer, mixer_new(rate, queue, ambient)
//   mixer_apply_events(mixer)           swap the queue out under its lock, apply in order
//   mixer_pick_channel(mixer, entity, channel)   the dynamic slot for a new sound, or none
//   mixer_spatialize(mixer, slot)       volumes (and head-related parameters) from the listener
//   mixer_paint(mixer, out)             interleaved stereo i16 (paint.cpp)
#pragma once

#include "zsound/category.h"
#include "zsound/music.h"
#include "zsound/sound.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zsound {

inline constexpr std::size_t kMaxChannels = 1024;
inline constexpr std::size_t kFirstDynamic = 4;
inline constexpr std::size_t kFirstStatic = 132; // slots 4..131 are the 128 dynamic channels

struct HrtfState {
    std::array<float, 64> ring{};
    uint32_t write = 0;
    float left_shadow = 0, right_shadow = 0, rear = 0, elevation = 0;
    float left_delay = 0, right_delay = 0;
    bool initialised = false;
};

struct Channel {
    // Head-related parameters.
    float left_gain = 0, right_gain = 0, left_delay = 0, right_delay = 0;
    float left_shadow = 1, right_shadow = 1, rear = 1, elevation = 0;
    SfxRef sound;
    std::unique_ptr<HrtfState> hrtf;
    uint64_t position = 0;
    int32_t entity = 0;
    int32_t entity_channel = 0;
    Vec3 origin{};
    float distance_factor = 0;
    int32_t master_volume = 0, left_volume = 0, right_volume = 0, extra_volume = 0;
    float occlusion_target = 0, occlusion_current = 0, occlusion_state = 0;
    SoundCategory category = kCategoryWorld;
    bool spatialized = false;
    bool loop_from_start = false;
};

struct CombFilter {
    std::vector<float> line;
    std::size_t pos = 0;
    float state = 0;
};
struct AllpassFilter {
    std::vector<float> line;
    std::size_t pos = 0;
};
struct ReverbSide {
    std::array<CombFilter, 8> combs;
    std::array<AllpassFilter, 4> allpasses;
};

struct Mixer {
    std::shared_ptr<EventQueue> queue;
    std::vector<MixerEvent> spare;

    std::vector<Channel> slots; // kMaxChannels
    std::size_t in_use = kFirstStatic;
    ListenerState listener;
    std::array<SfxRef, 4> ambient;
    std::array<float, 4> ambient_levels{};

    uint32_t rate = 0;
    float volume = 0.7f;
    float music_volume = 1.0f;
    std::array<float, 4> category_gains{1, 1, 1, 1};
    bool water_effect = true;
    bool hrtf = false;
    bool occlusion = false;
    float crossfade = 0;
    ReverbSettings reverb_target;
    uint32_t offset_state = 0x12345678;

    // Mix state.
    std::vector<std::array<int32_t, 2>> mix;
    bool mix_wide = false; // a channel of this mix had volumes beyond the plain range: sums saturate
    std::vector<std::array<float, 2>> send;
    std::array<ReverbSide, 2> reverb;
    float room = 0.45f, damping = 0.45f, wet = 0, tail = 0;
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    std::array<float, 2> z1{}, z2{};
    float water_level = 0;

    // Music.
    std::unique_ptr<MusicStream> music;
    std::unique_ptr<MusicStream> fading;
    float fade_in_elapsed = 0, fade_in_length = 0;
    float fade_out_elapsed = 0, fade_out_length = 0;
    bool music_paused = false;
};

Mixer mixer_new(uint32_t rate, std::shared_ptr<EventQueue> queue, std::array<SfxRef, 4> ambient);

void mixer_apply_events(Mixer& mixer);
std::optional<std::size_t> mixer_pick_channel(Mixer& mixer, int32_t entity, int32_t entity_channel);
void mixer_spatialize(Mixer& mixer, std::size_t slot);
void channel_reset(Channel& c);

// Fills out.size() / 2 stereo frames (an odd last sample is left untouched).
void mixer_paint(Mixer& mixer, std::span<int16_t> out);

// The reverb delay-line lengths at a rate: 8 combs then 4 allpasses, left side (the right adds the spread).
std::array<std::size_t, 12> reverb_line_lengths(uint32_t rate);

} // namespace zsound
