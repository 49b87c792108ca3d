/*
 * Turns queued events into mixer state: which slot plays which sound, and how loud, delayed and
 * filtered it is at the two ears. mixer_apply_events takes the queue and runs the events in order
 * through EventVisitor, which hands channel operations on to ChannelOpVisitor. Those pick a slot,
 * reset it, fill it in and call mixer_spatialize, which runs again for playing slots when the
 * listener moves or HRTF is switched. The first four slots carry ambient loops, kFirstDynamic up
 * to kFirstStatic hold short-lived sounds, and statics are appended from there up to in_use.
 */
#include "zsound/mixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zsound {

namespace {

// std::clamp would let a NaN through, since its comparisons are false, so NaN becomes 0 first.
float clamp01(float v) {
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

float dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float length(const Vec3& a) {
    return std::sqrt(dot(a, a));
}

Vec3 sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

void release_music(std::unique_ptr<MusicStream>& s) {
    s.reset();
}

// Swaps the music, taking the stream out of the event. With a crossfade the old stream moves to
// m.fading, and a stream already fading there is destroyed, so at most two exist. A null stream
// stops the music: it fades out if a crossfade is set and otherwise ends at once. A NaN crossfade
// fails the comparison and also cuts at once.
void apply_music(Mixer& m, Music& ev) {
    const float c = m.crossfade;
    if (c > 0.01f) {
        if (std::unique_ptr<MusicStream> taken = std::move(m.music)) {
            if (taken->finished()) {
                release_music(taken);
            } else {
                m.fading = std::move(taken);
                m.fade_out_elapsed = 0;
                m.fade_out_length = c;
            }
        }
        m.fade_in_length = ev.stream ? c : 0.0f;
    } else {
        release_music(m.fading);
        m.fade_in_length = 0;
    }
    m.fade_in_elapsed = 0;
    m.music = std::move(ev.stream);
}

struct ChannelOpVisitor {
    Mixer& m;
    std::optional<uint8_t> category;

    // An override outside the known categories is ignored in favour of the fallback, so the cast
    // yields a value no greater than kCategoryInterface.
    SoundCategory category_or(SoundCategory fallback) const {
        return category && *category <= kCategoryInterface ? static_cast<SoundCategory>(*category) : fallback;
    }

    // The slot is picked before the sound is checked, and picking silences it, so a Start without
    // a sound still stops whatever it would have replaced.
    void operator()(Start& s) const {
        auto slot = mixer_pick_channel(m, s.entity, s.entity_channel);
        if (!slot || !s.sound) return;
        Channel& c = m.slots[*slot];
        channel_reset(c);
        c.category = category_or(sound_category(s.sound->name));
        c.entity = s.entity;
        c.entity_channel = s.entity_channel;
        c.origin = s.origin;
        // The volume falls linearly to zero at 1000 / attenuation units. With attenuation 1, a
        // sound 250 units away keeps 1 - 250 * 0.001 = 0.75 of its master volume.
        c.distance_factor = s.attenuation / 1000.0f;
        // A client-side program may pass any volume; the integer mix relies on 0..255.
        c.master_volume = sat_i32(clamp01(s.volume) * 255.0f);
        mixer_spatialize(m, *slot);
        // A sound out of earshot is not started, and the slot stays empty: moving closer later
        // does not bring it in.
        if (c.left_volume == 0 && c.right_volume == 0) return;
        uint64_t pos = 0;
        for (std::size_t i = kFirstDynamic; i < kFirstStatic; ++i) {
            if (i == *slot) continue;
            const Channel& o = m.slots[i];
            // Position 0 means the other copy has not advanced yet. Two copies in step would add
            // up to one louder sound, so the new one skips ahead by a pseudo-random part of a
            // tenth of a second, 0..4799 samples at 48000 Hz, but not past its end.
            if (o.position == 0 && o.sound == s.sound) {
                // The generator's low bits repeat quickly, so the offset is taken from the upper
                // ones.
                m.offset_state = m.offset_state * 1103515245u + 12345u;
                const uint32_t range = std::max<uint32_t>(m.rate / 10, 1);
                pos = std::min<uint64_t>((m.offset_state >> 16) % range, s.sound->samples.size());
                break;
            }
        }
        c.position = pos;
        c.sound = std::move(s.sound);
    }
    // Needs an exact match on both numbers; -1 is no wildcard here, unlike in mixer_pick_channel.
    void operator()(Stop& s) const {
        for (std::size_t i = kFirstDynamic; i < kFirstStatic; ++i) {
            Channel& c = m.slots[i];
            if (c.entity == s.entity && c.entity_channel == s.entity_channel) c.sound.reset();
        }
    }
    // Appends a slot that stays taken until ClearStatics or StopAll; once the slots are full,
    // further statics are dropped. Unlike Start, it keeps a sound that is silent for now, so the
    // listener can walk into its range.
    void operator()(Static& s) const {
        if (m.in_use >= kMaxChannels || !s.sound) return;
        const std::size_t slot = m.in_use++;
        Channel& c = m.slots[slot];
        channel_reset(c);
        c.entity = -1;
        c.entity_channel = 0;
        c.origin = s.origin;
        c.distance_factor = s.attenuation / 1000.0f;
        c.master_volume = sat_i32(clamp01(s.volume) * 255.0f);
        c.category = kCategoryAmbient;
        c.loop_from_start = true;
        c.sound = std::move(s.sound);
        mixer_spatialize(m, slot);
    }
    void operator()(Local& s) const {
        const int32_t v = m.listener.view_entity;
        // Channel -1 takes over the first slot owned by the view entity, whatever its channel.
        auto slot = mixer_pick_channel(m, v, -1);
        if (!slot || !s.sound) return;
        Channel& c = m.slots[*slot];
        channel_reset(c);
        c.entity = v;
        c.entity_channel = -1;
        c.origin = m.listener.origin;
        // A zero factor makes mixer_spatialize treat the sound as unpositioned, so later listener
        // updates keep both ears at full volume.
        c.distance_factor = 0;
        c.master_volume = c.left_volume = c.right_volume = 255;
        c.category = category_or(kCategoryInterface);
        c.sound = std::move(s.sound);
    }
    // Also empties the reverb lines, or the tail of the stopped sounds would ring on. Music is
    // left alone.
    void operator()(StopAll&) const {
        for (Channel& c : m.slots) channel_reset(c);
        m.in_use = kFirstStatic;
        m.ambient_levels = {};
        for (ReverbSide& side : m.reverb) {
            for (CombFilter& f : side.combs) {
                std::fill(f.line.begin(), f.line.end(), 0.0f);
                f.pos = 0;
                f.state = 0;
            }
            for (AllpassFilter& f : side.allpasses) {
                std::fill(f.line.begin(), f.line.end(), 0.0f);
                f.pos = 0;
            }
        }
        m.wet = 0;
    }
    void operator()(ClearDynamic&) const {
        for (std::size_t i = kFirstDynamic; i < kFirstStatic; ++i) channel_reset(m.slots[i]);
    }
    void operator()(ClearStatics&) const {
        for (std::size_t i = kFirstStatic; i < kMaxChannels; ++i) channel_reset(m.slots[i]);
        m.in_use = kFirstStatic;
    }
};

struct EventVisitor {
    Mixer& m;

    void operator()(ChannelOp& e) const { std::visit(ChannelOpVisitor{m, e.category}, e.op); }
    void operator()(Listener& e) const {
        m.listener = e.state;
        const ListenerState& l = m.listener;
        for (std::size_t k = 0; k < 4; ++k) {
            Channel& c = m.slots[k];
            if (l.ambient_valid) {
                c.category = kCategoryAmbient;
                c.sound = m.ambient[k];
                c.loop_from_start = true;
                // Level 255 aims at 76.5; level 26 gives 7.8, which is below 8 and counts as
                // silence.
                float target = static_cast<float>(l.ambient_levels[k]) * 0.3f;
                if (target < 8.0f) target = 0;
                float& cur = m.ambient_levels[k];
                // The level moves by 100 units a second, so a 0.02 s frame changes it by 2. The
                // min and max below stop it at the target, and a NaN frame time leaves it where it
                // is.
                const float step = std::isnan(l.frame_time) ? 0.0f : l.frame_time * 100.0f;
                if (cur < target)
                    cur = std::min(cur + step, target);
                else if (cur > target)
                    cur = std::max(cur - step, target);
                c.master_volume = c.left_volume = c.right_volume = sat_i32(cur);
            } else {
                c.sound.reset();
                // Starting again from zero makes the ambient loops fade in once levels are valid
                // again.
                m.ambient_levels[k] = 0;
                c.master_volume = c.left_volume = c.right_volume = 0;
            }
        }
        for (std::size_t i = kFirstDynamic; i < m.in_use; ++i)
            if (m.slots[i].sound) mixer_spatialize(m, i);
    }
    void operator()(Volume& e) const { m.volume = e.value; }
    void operator()(MusicVolume& e) const { m.music_volume = e.value; }
    void operator()(CategoryGains& e) const { m.category_gains = e.gains; }
    void operator()(WaterEffect& e) const { m.water_effect = e.on; }
    void operator()(Reverb& e) const { m.reverb_target = e.settings; }
    // The HRTF gains, delays and filters are computed only while HRTF is on, so switching it must
    // recompute the playing slots before they are mixed.
    void operator()(Hrtf& e) const {
        if (e.on == m.hrtf) return;
        m.hrtf = e.on;
        for (std::size_t i = kFirstDynamic; i < m.in_use; ++i)
            if (m.slots[i].sound) mixer_spatialize(m, i);
    }
    void operator()(Occlusion& e) const {
        m.occlusion = e.on;
        if (!e.on)
            for (std::size_t i = kFirstDynamic; i < m.in_use; ++i) m.slots[i].occlusion_target = 0;
    }
    void operator()(ChannelOcclusion& e) const {
        // Searches from the highest dynamic slot down and stops at the first match. Setting the
        // current value along with the target applies the occlusion at once, whereas
        // OcclusionBatch sets just the target.
        for (std::size_t i = kFirstStatic; i-- > kFirstDynamic;) {
            Channel& c = m.slots[i];
            if (c.sound && c.entity == e.entity && c.entity_channel == e.entity_channel) {
                // Senders clamp already; a value beyond 0..1 would only turn the filter states infinite.
                c.occlusion_target = clamp01(e.occlusion);
                c.occlusion_current = c.occlusion_target;
                return;
            }
        }
    }
    void operator()(OcclusionBatch& e) const {
        for (const DynamicOcclusion& d : e.dynamic)
            for (std::size_t i = kFirstDynamic; i < kFirstStatic; ++i) {
                Channel& c = m.slots[i];
                if (c.sound && c.entity == d.entity && c.entity_channel == d.entity_channel)
                    c.occlusion_target = clamp01(d.occlusion);
            }
        for (const StaticOcclusion& s : e.statics) {
            // Indices count from the first static slot. The bound is checked before the addition,
            // so a huge index cannot wrap round to a valid slot.
            if (s.index >= kMaxChannels - kFirstStatic) continue;
            const std::size_t i = kFirstStatic + static_cast<std::size_t>(s.index);
            if (i < m.in_use && m.slots[i].sound) m.slots[i].occlusion_target = clamp01(s.occlusion);
        }
        e.dynamic.clear();
        e.statics.clear();
    }
    void operator()(Music& e) const { apply_music(m, e); }
    void operator()(MusicCrossfade& e) const { m.crossfade = e.seconds; }
    void operator()(MusicPause& e) const { m.music_paused = e.paused; }
};

} // namespace

// Returns a slot to neutral: the shadow and rear coefficients are 1, which means unfiltered, and
// the HRTF history is dropped so the next sound does not inherit it. in_use is left to the caller.
void channel_reset(Channel& c) {
    c.left_gain = c.right_gain = c.left_delay = c.right_delay = 0;
    c.left_shadow = c.right_shadow = c.rear = 1.0f;
    c.elevation = 0;
    c.sound.reset();
    c.hrtf.reset();
    c.position = 0;
    c.entity = 0;
    c.entity_channel = 0;
    c.origin = {};
    c.distance_factor = 0;
    c.master_volume = c.left_volume = c.right_volume = c.extra_volume = 0;
    c.occlusion_target = c.occlusion_current = c.occlusion_state = 0;
    c.category = kCategoryWorld;
    c.spatialized = false;
    c.loop_from_start = false;
}

// The first eight lengths are for the combs and the last four for the allpasses, given in samples
// at 44100 Hz and scaled to keep their durations. At 48000 Hz, 1116 becomes 1215.
std::array<std::size_t, 12> reverb_line_lengths(uint32_t rate) {
    static constexpr std::array<double, 12> kBases = {1116, 1188, 1277, 1356, 1422, 1491,
                                                      1557, 1617, 556,  441,  341,  225};
    const double e = std::max(static_cast<double>(rate), 8000.0) / 44100.0;
    std::array<std::size_t, 12> out{};
    for (std::size_t i = 0; i < 12; ++i)
        out[i] = std::max<std::size_t>(1, static_cast<std::size_t>(std::round(kBases[i] * e)));
    return out;
}

Mixer mixer_new(uint32_t rate, std::shared_ptr<EventQueue> queue, std::array<SfxRef, 4> ambient) {
    Mixer m;
    m.queue = std::move(queue);
    // Every slot exists from the start, so in_use can grow without moving the channels in memory.
    m.slots.resize(kMaxChannels);
    m.ambient = std::move(ambient);
    m.rate = rate;
    const auto lengths = reverb_line_lengths(rate);
    const double R = std::max(static_cast<double>(rate), 8000.0);
    // The second side's lines are longer by 23 samples at 44100 Hz, 25 at 48000, so the two sides
    // do not ring alike.
    const auto spread = std::max<std::size_t>(1, static_cast<std::size_t>(std::round(23.0 * R / 44100.0)));
    for (std::size_t side = 0; side < 2; ++side) {
        const std::size_t extra = side == 1 ? spread : 0;
        for (std::size_t i = 0; i < 8; ++i) m.reverb[side].combs[i].line.assign(lengths[i] + extra, 0.0f);
        for (std::size_t i = 0; i < 4; ++i)
            m.reverb[side].allpasses[i].line.assign(lengths[8 + i] + extra, 0.0f);
    }
    // Coefficients of a second-order low-pass at 550 Hz, divided by a0 so the filter needs no
    // further scaling. The gain at zero frequency is exactly 1 before rounding.
    const double w0 = 2.0 * std::numbers::pi * std::clamp(550.0 / R, 0.001, 0.45);
    const double alpha = std::sin(w0) / 1.7;
    const double a0 = 1.0 + alpha;
    m.b0 = m.b2 = static_cast<float>((1.0 - std::cos(w0)) * 0.5 / a0);
    m.b1 = static_cast<float>((1.0 - std::cos(w0)) / a0);
    m.a1 = static_cast<float>(-2.0 * std::cos(w0) / a0);
    m.a2 = static_cast<float>((1.0 - alpha) / a0);
    return m;
}

// The lock covers just the swap, so senders do not wait while events run. spare must be empty on
// entry, which the final clear ensures, or old events would go back into the queue.
void mixer_apply_events(Mixer& m) {
    if (m.queue) {
        std::lock_guard lock(m.queue->mutex);
        std::swap(m.spare, m.queue->events);
    }
    for (MixerEvent& e : m.spare) std::visit(EventVisitor{m}, e);
    m.spare.clear();
}

// Returns a dynamic slot with its sound already dropped. A slot of the same entity and channel is
// reused first; channel 0 skips this and -1 matches any channel. Otherwise the slot with the
// fewest samples left wins: of 500, 200 and empty, the empty one. Sounds of the view entity are
// not taken for other entities, so the result is empty when they fill every dynamic slot.
std::optional<std::size_t> mixer_pick_channel(Mixer& m, int32_t entity, int32_t entity_channel) {
    const int32_t v = m.listener.view_entity;
    std::optional<std::size_t> best;
    uint64_t best_left = 0;
    for (std::size_t i = kFirstDynamic; i < kFirstStatic; ++i) {
        Channel& c = m.slots[i];
        if (entity_channel != 0 && c.entity == entity &&
            (entity_channel == -1 || c.entity_channel == entity_channel)) {
            c.sound.reset();
            return i;
        }
        if (entity != v && c.sound && c.entity == v) continue;
        const uint64_t len = c.sound ? c.sound->samples.size() : 0;
        const uint64_t left = c.sound && c.position <= len ? len - c.position : 0;
        if (!best || left < best_left) {
            best = i;
            best_left = left;
        }
    }
    if (best) m.slots[*best].sound.reset();
    return best;
}

// Sets the slot's volumes from its origin and the current listener, plus the HRTF values when that
// is on. Sounds of the viewer or of an extra listener's entity, and those without attenuation,
// play at master volume in both ears.
void mixer_spatialize(Mixer& m, std::size_t slot) {
    Channel& c = m.slots[slot];
    const ListenerState& l = m.listener;
    const uint32_t count = std::min<uint32_t>(l.extra_count, 5);
    bool unpositioned = c.entity == l.view_entity || c.distance_factor == 0.0f;
    for (uint32_t k = 0; k < count && !unpositioned; ++k) unpositioned = c.entity == l.extra[k].entity;
    if (unpositioned) {
        c.spatialized = false;
        c.extra_volume = 0;
        c.left_volume = c.right_volume = c.master_volume;
        return;
    }
    const Vec3 dir = sub(c.origin, l.origin);
    const float dist = length(dir);
    const Vec3 n = dist > 0 ? Vec3{dir[0] / dist, dir[1] / dist, dir[2] / dist} : dir;
    // A sound or listener at a non-finite place has no direction (straight ahead), and a negative
    // attenuation far away gives at most a saturated volume: the spatial gains below come from the same
    // bounded numbers as the volumes, so whether the mix must saturate is decided on what it will add.
    const float dr = dot(l.right, n);
    const float r = std::isnan(dr) ? 0.0f : dr;
    // Zero comes first because std::max keeps its first argument when the second is NaN, which
    // turns an unknown distance into silence.
    const float scale =
        std::min(std::max(0.0f, (1.0f - dist * c.distance_factor) * static_cast<float>(c.master_volume)),
                 2147483648.0f);
    // Panning shares out twice the scale: with scale 100 and r = 0.5 the right ear gets 150 and
    // the left 50.
    c.right_volume = sat_i32((1.0f + r) * scale);
    c.left_volume = sat_i32((1.0f - r) * scale);
    // The loudest extra listener sets a floor for both ears, without panning.
    int32_t d = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const float dk = length(sub(c.origin, l.extra[k].origin));
        const int32_t vk =
            std::max(0, sat_i32((1.0f - dk * c.distance_factor) * static_cast<float>(c.master_volume)));
        d = std::max(d, vk);
    }
    c.left_volume = std::max(c.left_volume, d);
    c.right_volume = std::max(c.right_volume, d);
    c.extra_volume = d;
    c.spatialized = true;
    if (!m.hrtf) return;

    Vec3 up = dot(l.up, l.up) < 0.01f ? Vec3{0, 0, 1} : l.up;
    Vec3 fwd = l.forward;
    // Without a usable forward vector, up x right supplies it: up (0, 0, 1) and right (0, -1, 0)
    // give (1, 0, 0).
    if (dot(fwd, fwd) < 0.01f) {
        const Vec3 x = {up[1] * l.right[2] - up[2] * l.right[1], up[2] * l.right[0] - up[0] * l.right[2],
                        up[0] * l.right[1] - up[1] * l.right[0]};
        const float len = length(x);
        fwd = len <= 0.001f ? Vec3{1, 0, 0} : Vec3{x[0] / len, x[1] / len, x[2] / len};
    }
    // Directions of a listener or a sound at a non-finite place count as straight ahead.
    auto unit = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f); };
    const float M = unit(r);
    const float N = unit(dot(fwd, n));
    const float E = unit(dot(up, n));
    const float P = std::clamp(std::sqrt(M * M + N * N), 0.0001f, 1.0f);
    const float angle = std::atan2(std::fabs(M), std::max(P, std::fabs(N)));
    const double R = std::max(static_cast<double>(m.rate), 8000.0);
    // One-pole low-pass coefficient, where 1 leaves the sound unfiltered. The cutoff falls as x
    // grows: for the shadows, x = 1 gives 18000 / 12 = 1500 Hz, about 0.18 at 48000 Hz.
    auto coefficient = [R](double x, double threshold, double base, double cutoff) {
        if (x <= threshold) return 1.0f;
        return static_cast<float>(
            std::clamp(1.0 - std::exp(-2.0 * std::numbers::pi * cutoff * std::pow(base, x) / R), 0.02, 1.0));
    };
    // M is positive to the right, so a sound on the right is dulled in the left ear, and the other
    // way round.
    c.left_shadow = coefficient(std::pow(std::max(M, 0.0f), 1.2f), 0.01, 1.0 / 12.0, 18000);
    c.right_shadow = coefficient(std::pow(std::max(-M, 0.0f), 1.2f), 0.01, 1.0 / 12.0, 18000);
    c.rear = coefficient(std::max(-N, 0.0f), 0.05, 0.2625, 16000);
    // Delay in samples between the ears, shrinking to zero for a sound straight above or below.
    // Directly to the right at 48000 Hz it is (0.785 + 0.707) * 0.000255 * 48000, about 18.3; the
    // cap of 62 matters only at very high rates.
    const float delay =
        static_cast<float>(std::min(62.0, std::sqrt(std::max(1.0 - static_cast<double>(E) * E, 0.0)) *
                                              (angle + std::sin(angle)) * 0.00025510203 * R));
    c.left_delay = M >= 0 ? delay : 0.0f;
    c.right_delay = M >= 0 ? 0.0f : delay;
    // A centred sound gets 0.8 in each ear; one fully to the right gets 0.35 left and 1.25 right.
    // The extra listeners' share is not included and stays in extra_volume.
    c.left_gain = scale * std::max(0.8f - 0.45f * M, 0.0f) / 256.0f;
    c.right_gain = scale * std::max(0.8f + 0.45f * M, 0.0f) / 256.0f;
    c.elevation = E * 0.28f;
}

} // namespace zsound
