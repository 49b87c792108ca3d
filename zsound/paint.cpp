// The mix: channels into a 32-bit accumulator, the reverb, master volume, music, the under-water blend
// and the 16-bit output.
#include "zsound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace zsound {

namespace {

constexpr float kDenormal = 1e-20f;

// Feedback filters fade towards zero without reaching it, and arithmetic on denormal floats is
// slow on many processors, so tiny values become zero well before that range.
float flush(float v) {
    return std::fabs(v) < kDenormal ? 0.0f : v;
}

// Channel volumes stay within 0..510 unless a sender passes a negative attenuation; up to this bound the
// plain 32-bit products and sums of every channel cannot overflow.
constexpr int32_t kPlainVolumeLimit = 1024;

// What stays constant for one slot during one mix. mix_slot fills it once, and the segment mixers
// read it for each run of samples.
struct SlotMix {
    Mixer& m;
    Channel& c;
    const Sfx& sfx;
    std::size_t frames;
    float gain;
    float occ_volume;
    float occ_coefficient;
    bool hrtf;
    bool send;
    bool float_path;
    float send_amount;
};

// The cheapest path, for a slot with no gain change, filter or reverb send. A volume of 256 is
// unity: sample 1000 at volume 128 adds 128000 >> 8 = 500.
void mix_integer(SlotMix& s, std::size_t j, const int16_t* src, std::size_t n) {
    auto* dst = s.m.mix.data() + j;
    const int32_t lv = s.c.left_volume, rv = s.c.right_volume;
    if (!s.m.mix_wide) {
        for (std::size_t k = 0; k < n; ++k) {
            const int32_t v = src[k];
            dst[k][0] += (v * lv) >> 8;
            dst[k][1] += (v * rv) >> 8;
        }
        return;
    }
    for (std::size_t k = 0; k < n; ++k) {
        // Wide volumes can push the product past 32 bits, so it is formed in 64 bits and saturated
        // afterwards.
        const int64_t v = src[k];
        dst[k][0] = sat_add(dst[k][0], sat_i32(static_cast<double>((v * lv) >> 8)));
        dst[k][1] = sat_add(dst[k][1], sat_i32(static_cast<double>((v * rv) >> 8)));
    }
}

float occlusion_filter(SlotMix& s, float x) {
    Channel& c = s.c;
    if (c.occlusion_current > 0.001f) {
        c.occlusion_state += (x - c.occlusion_state) * s.occ_coefficient;
        return c.occlusion_state;
    }
    // Following the input while the filter is off lets it start from the current sample, without a
    // jump.
    c.occlusion_state = x;
    return x;
}

// The float path's values stay far inside the i32 range unless the mix is wide (see mix_slot): then
// every conversion and sum saturates.
template <bool kSend, bool kFilter>
void mix_float_run(SlotMix& s, std::size_t j, const int16_t* src, std::size_t n, float gl, float gr) {
    // The two template flags settle the filter and the send at compile time, leaving the loop
    // without those branches. The filter state lives in a local and is written back once at the
    // end.
    auto* dst = s.m.mix.data() + j;
    auto* send = kSend ? s.m.send.data() + j : nullptr;
    float state = s.c.occlusion_state;
    const float coef = s.occ_coefficient;
    const float keep = 1.0f - coef;
    const bool wide = s.m.mix_wide;
    for (std::size_t k = 0; k < n; ++k) {
        const float x = static_cast<float>(src[k]);
        float y = x;
        if constexpr (kFilter) {
            // state + (x - state) x coef, with x's share off the dependency chain
            state = state * keep + x * coef;
            y = state;
        }
        if (wide) {
            dst[k][0] = sat_add(dst[k][0], sat_i32(gl * y));
            dst[k][1] = sat_add(dst[k][1], sat_i32(gr * y));
        } else {
            dst[k][0] += static_cast<int32_t>(gl * y);
            dst[k][1] += static_cast<int32_t>(gr * y);
        }
        if constexpr (kSend) {
            send[k][0] += gl * y * s.send_amount;
            send[k][1] += gr * y * s.send_amount;
        }
    }
    // Without the filter, the last input becomes the state, as occlusion_filter does sample by
    // sample. An empty run keeps the old state.
    s.c.occlusion_state = kFilter ? state : (n ? static_cast<float>(src[n - 1]) : state);
}

void mix_float(SlotMix& s, std::size_t j, const int16_t* src, std::size_t n) {
    const float gl = static_cast<float>(s.c.left_volume) / 256.0f * s.gain * s.occ_volume;
    const float gr = static_cast<float>(s.c.right_volume) / 256.0f * s.gain * s.occ_volume;
    const bool filter = s.c.occlusion_current > 0.001f;
    if (s.send)
        filter ? mix_float_run<true, true>(s, j, src, n, gl, gr)
               : mix_float_run<true, false>(s, j, src, n, gl, gr);
    else
        filter ? mix_float_run<false, true>(s, j, src, n, gl, gr)
               : mix_float_run<false, false>(s, j, src, n, gl, gr);
}

void mix_hrtf(SlotMix& s, std::size_t j, const int16_t* src, std::size_t n) {
    Channel& c = s.c;
    HrtfState& h = *c.hrtf;
    auto* dst = s.m.mix.data() + j;
    const float g2 = static_cast<float>(c.extra_volume) / 256.0f * s.gain;
    // The reverb send factor rises from 0.85 in the clear to 1.10 when fully blocked. As the
    // direct signal has already been scaled by occ_volume, a hidden sound loses less in the reverb
    // than in the dry mix.
    const float a = 0.85f + 0.25f * c.occlusion_current;
    for (std::size_t k = 0; k < n; ++k) {
        const float x = static_cast<float>(src[k]);
        const float y = occlusion_filter(s, x);
        // The first sample takes the delays as they are. Later ones move 1.5% of the remaining way
        // per sample, because a sudden change of delay would be heard as a click.
        if (!h.initialised) {
            h.left_delay = c.left_delay;
            h.right_delay = c.right_delay;
            h.initialised = true;
        } else {
            h.left_delay += (c.left_delay - h.left_delay) * 0.015f;
            h.right_delay += (c.right_delay - h.right_delay) * 0.015f;
        }
        // The reads below use the whole delay and one sample more, so 62 is the largest delay that
        // still fits the 64-sample ring.
        const float dl = std::clamp(h.left_delay, 0.0f, 62.0f);
        const float dr = std::clamp(h.right_delay, 0.0f, 62.0f);
        const auto il = static_cast<uint32_t>(dl);
        const auto ir = static_cast<uint32_t>(dr);
        const float fl = dl - static_cast<float>(il);
        const float fr = dr - static_cast<float>(ir);
        float r = y;
        // One-pole low-pass: a factor near 1 lets the sample through, a smaller one dulls it. The
        // state is updated either way, so the filter can engage smoothly. The two shadow filters
        // below work alike, one per ear.
        if (c.rear < 0.999f) r = h.rear + (y - h.rear) * c.rear;
        h.rear = r;
        h.elevation += (r - h.elevation) * 0.3f;
        // r minus its smoothed copy is the high part of the signal, so a positive elevation
        // brightens the sound and a negative one dulls it.
        const float z = r + (r - h.elevation) * c.elevation;
        h.write = (h.write + 1) & 63;
        h.ring[h.write] = z;
        auto at = [&](uint32_t back) { return h.ring[(h.write + 64 - (back & 63)) & 63]; };
        // Linear interpolation between two ring samples: a delay of 10.25 takes 0.75 of the sample
        // 10 back and 0.25 of the one 11 back.
        float left = at(il) + (at(il + 1) - at(il)) * fl;
        float right = at(ir) + (at(ir + 1) - at(ir)) * fr;
        if (c.left_shadow < 0.999f) left = h.left_shadow + (left - h.left_shadow) * c.left_shadow;
        h.left_shadow = left;
        if (c.right_shadow < 0.999f) right = h.right_shadow + (right - h.right_shadow) * c.right_shadow;
        h.right_shadow = right;
        left *= c.left_gain * s.gain * s.occ_volume;
        right *= c.right_gain * s.gain * s.occ_volume;
        // The extra volume uses the raw sample, with no delay, filter or occlusion. In each ear
        // the larger magnitude replaces the other instead of adding to it, so the two do not build
        // up.
        if (g2 > 0) {
            const float e = x * g2;
            if (std::fabs(e) > std::fabs(left)) left = e;
            if (std::fabs(e) > std::fabs(right)) right = e;
        }
        if (s.m.mix_wide) {
            dst[k][0] = sat_add(dst[k][0], sat_i32(left));
            dst[k][1] = sat_add(dst[k][1], sat_i32(right));
        } else {
            dst[k][0] += static_cast<int32_t>(left);
            dst[k][1] += static_cast<int32_t>(right);
        }
        if (s.send) {
            s.m.send[j + k][0] += left * a;
            s.m.send[j + k][1] += right * a;
        }
    }
}

// Walks the slot's sound over `frames` samples with the looping rules, mixing each segment when `s`
// is given. Returns false when the sound ended (the caller releases it).
template <typename Segment>
bool walk_sound(Channel& c, const Sfx& sfx, std::size_t frames, Segment&& segment) {
    const uint64_t len = sfx.samples.size();
    std::size_t j = 0;
    while (j < frames) {
        // A valid loop start wins over loop_from_start. With 1000 samples, a loop start of 200,
        // position 900 and 512 frames, the segments are 100 samples from 900 and 412 from 200,
        // leaving the position at 612.
        if (c.position >= len) {
            if (sfx.loop_start && *sfx.loop_start < len)
                c.position = *sfx.loop_start;
            else if (len != 0 && c.loop_from_start)
                c.position = 0;
            else
                return false;
        }
        // Both differences are above zero here, so each pass moves forward. A sound that ends
        // exactly with the mix returns true now and is found finished on the next walk.
        const auto m = static_cast<std::size_t>(std::min<uint64_t>(len - c.position, frames - j));
        segment(j, sfx.samples.data() + c.position, m);
        c.position += m;
        j += m;
    }
    return true;
}

void mix_slot(Mixer& m, Channel& c, std::size_t frames, bool reverb_active, float k, double R) {
    // The channel's reference may be reset below while `sfx` is still in scope, and this copy
    // keeps the samples alive.
    SfxRef hold = c.sound; // kept for the whole slot
    const Sfx& sfx = *hold;
    const float gain = c.category < 4 ? m.category_gains[c.category] : 1.0f;
    // A silent slot still walks its sound, so it stays in time and comes back at the right place.
    // The negated test also treats a NaN gain as silent.
    if (!(gain > 0.0001f) || (c.left_volume == 0 && c.right_volume == 0)) {
        if (!walk_sound(c, sfx, frames, [](std::size_t, const int16_t*, std::size_t) {})) c.sound.reset();
        return;
    }
    const float target = m.occlusion && c.spatialized ? c.occlusion_target : 0.0f;
    c.occlusion_current += (target - c.occlusion_current) * k;
    // The approach is exponential and would not arrive at zero by itself. Snapping the remainder
    // lets the slot drop the filter and return to the integer path.
    if (target == 0.0f && c.occlusion_current < 0.001f) c.occlusion_current = 0;
    auto wide = [](int32_t v) { return v > kPlainVolumeLimit || v < -kPlainVolumeLimit; };
    // Must precede the walk, since the segment mixers read the flag. Once raised it holds for the
    // later slots of this mix too, as they add to the same sums.
    if (wide(c.left_volume) || wide(c.right_volume) || wide(c.extra_volume) || gain > 2.0f) m.mix_wide = true;
    SlotMix s{m, c, sfx, frames, gain, 1.0f - 0.56f * c.occlusion_current, 1.0f, false, false, false, 1.0f};
    // The cutoff falls geometrically from 14000 Hz in the clear to about 650 Hz when fully
    // blocked, then becomes a one-pole coefficient. At 48000 Hz full occlusion gives about 0.08.
    if (c.occlusion_current > 0.001f)
        s.occ_coefficient =
            static_cast<float>(std::clamp(1.0 - std::exp(-2.0 * std::numbers::pi * 14000.0 *
                                                         std::pow(0.046428572, c.occlusion_current) / R),
                                          0.02, 1.0));
    s.hrtf = m.hrtf && c.spatialized;
    if (s.hrtf && !c.hrtf) c.hrtf = std::make_unique<HrtfState>();
    s.send = reverb_active && c.category != kCategoryInterface;
    s.send_amount = c.spatialized ? 1.0f : 0.45f;
    s.float_path = std::fabs(gain - 1.0f) >= 0.0001f || s.hrtf || s.send || c.occlusion_current > 0.001f;
    const bool alive = walk_sound(c, sfx, frames, [&](std::size_t j, const int16_t* src, std::size_t n) {
        if (s.hrtf)
            mix_hrtf(s, j, src, n);
        else if (s.float_path)
            mix_float(s, j, src, n);
        else
            mix_integer(s, j, src, n);
    });
    if (!alive) c.sound.reset();
}

void run_reverb(Mixer& m, std::size_t frames, double R) {
    // The settings glide over roughly 0.18 seconds, whatever the buffer size: 441 frames at 44100
    // Hz move them about 5.6% of the remaining way.
    const float s = static_cast<float>(std::clamp(static_cast<double>(frames) / (R * 0.18), 0.01, 1.0));
    const ReverbSettings& t = m.reverb_target;
    m.room += (t.room_size - m.room) * s;
    m.damping += (t.damping - m.damping) * s;
    const float wet_target = t.enabled ? t.wet : 0.0f;
    m.wet += (wet_target - m.wet) * s;
    if (wet_target == 0.0f && m.wet < 0.0005f && m.tail < 0.5f) {
        m.wet = 0;
        return;
    }
    // A room size of 0..1 maps to a feedback of 0.54..0.95. Below 1 the combs die away; at 1 or
    // more they would ring on or grow.
    const float feedback = m.room * 0.41f + 0.54f;
    const float damp1 = m.damping * 0.65f;
    const float damp2 = 1.0f - damp1;
    const float out_gain = m.wet * 1.45f;
    float peak = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        const float sl = m.send[f][0], sr = m.send[f][1];
        // Each side gets some of the other plus a shared middle part. An input of 1000 on the left
        // alone gives 10.35 on the left and 7.65 on the right.
        const float common = (sl + sr) * 0.5f * 0.018f * 0.5f;
        const std::array<float, 2> in = {(0.65f * sl + 0.35f * sr) * 0.018f * 0.5f + common,
                                         (0.35f * sl + 0.65f * sr) * 0.018f * 0.5f + common};
        for (std::size_t side = 0; side < 2; ++side) {
            ReverbSide& r = m.reverb[side];
            float sum = 0;
            for (CombFilter& comb : r.combs) {
                // The old sample is read before its place is overwritten, so the delay equals the
                // line length, and a line must hold at least one sample. The eight combs run side
                // by side on the same input, with a low-pass in each feedback path.
                const float out = comb.line[comb.pos];
                comb.state = flush(out * damp2 + comb.state * damp1);
                comb.line[comb.pos] = in[side] + comb.state * feedback;
                if (++comb.pos >= comb.line.size()) comb.pos = 0;
                sum += out;
            }
            float x = sum;
            // The allpasses run in series, each taking the previous one's output. They spread the
            // echoes in time.
            for (AllpassFilter& ap : r.allpasses) {
                const float b = ap.line[ap.pos];
                ap.line[ap.pos] = flush(x + b * 0.5f);
                x = b - x;
                if (++ap.pos >= ap.line.size()) ap.pos = 0;
            }
            const float o = x * out_gain;
            m.mix[f][side] = sat_add(m.mix[f][side], sat_i32(o));
            peak = std::max(peak, std::fabs(o));
        }
    }
    // A running average of the peak per mix. mixer_paint reads it to keep the reverb going while
    // echoes remain after the sends fall quiet.
    m.tail = m.tail * 0.85f + 0.15f * peak;
}

void mix_music(Mixer& m, std::size_t frames, double R) {
    // Pausing returns before the elapsed times advance, so fades stop with the music and resume
    // where they were.
    if ((!m.music && !m.fading) || m.music_paused) return;
    const bool chunked = m.fade_in_length > 0 || m.fading;
    // The gain is constant within a chunk, so a fade is cut into steps of 256 frames, about 5 ms
    // at 48000 Hz. Without a fade one call covers the whole mix.
    const std::size_t chunk = chunked ? 256 : frames;
    for (std::size_t j = 0; j < frames; j += chunk) {
        const std::size_t h = std::min(chunk, frames - j);
        const float dt = static_cast<float>(static_cast<double>(h) / R);
        std::span<std::array<int32_t, 2>> part(m.mix.data() + j, h);
        float a = 1;
        if (m.fade_in_length > 0) {
            m.fade_in_elapsed += dt;
            a = std::clamp(m.fade_in_elapsed / m.fade_in_length, 0.0f, 1.0f);
            if (a >= 1.0f) m.fade_in_elapsed = m.fade_in_length = 0;
        }
        if (m.music) music_stream_mix(*m.music, part, m.music_volume * a);
        if (m.fading) {
            m.fade_out_elapsed += dt;
            const float b = std::clamp(m.fade_out_elapsed / std::max(m.fade_out_length, 0.01f), 0.0f, 1.0f);
            if (1.0f - b > 0.001f && !m.fading->finished())
                music_stream_mix(*m.fading, part, m.music_volume * (1.0f - b));
            // The old stream is released once its fade is over or it has run out, and the
            // remaining chunks mix the current music alone.
            if (b >= 1.0f || m.fading->finished()) m.fading.reset();
        }
    }
}

} // namespace

void mixer_paint(Mixer& m, std::span<int16_t> out) {
    mixer_apply_events(m);
    const std::size_t frames = out.size() / 2;
    // The floor keeps the rate usable as a divisor in the time constants here and in the helpers.
    const double R = std::max(static_cast<double>(m.rate), 8000.0);
    if (m.mix.size() < frames) m.mix.resize(frames);
    std::fill_n(m.mix.begin(), frames, std::array<int32_t, 2>{0, 0});
    m.mix_wide = false;
    // Decided before the slots are mixed, because they write their sends only when it is true. The
    // wet level and the tail keep it on after the setting is turned off, so the reverb fades
    // instead of being cut.
    const bool reverb_active =
        (m.reverb_target.wet > 0.001f && m.reverb_target.enabled) || m.wet > 0.001f || m.tail > 0.5f;
    if (reverb_active) {
        if (m.send.size() < frames) m.send.resize(frames);
        std::fill_n(m.send.begin(), frames, std::array<float, 2>{0, 0});
    }
    // Occlusion moves towards its target over about 0.08 seconds: 480 frames at 48000 Hz give a
    // step of 0.125.
    const float k = static_cast<float>(std::clamp(static_cast<double>(frames) / (R * 0.08), 0.02, 1.0));
    for (std::size_t i = 0; i < m.in_use; ++i) {
        Channel& c = m.slots[i];
        if (c.sound) mix_slot(m, c, frames, reverb_active, k, R);
    }
    if (reverb_active) run_reverb(m, frames, R);

    // Fixed point with 256 as unity, so a volume of 0.7 becomes 179. The product below is formed
    // in 64 bits because a loud sum times the volume can exceed 32.
    const int64_t v = sat_i32(static_cast<double>(m.volume) * 256.0);
    for (std::size_t f = 0; f < frames; ++f)
        for (int32_t& x : m.mix[f])
            x = static_cast<int32_t>(std::clamp<int64_t>((int64_t{x} * v) >> 8,
                                                         std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max()));

    // Added after the master volume has been applied, so music follows its own volume alone, yet
    // it still goes through the under-water blend.
    mix_music(m, frames, R);

    const float target = m.listener.under_water && m.water_effect ? 1.0f : 0.0f;
    // A full change takes a quarter of a second: 480 frames at 48000 Hz allow 0.04 per mix, or 25
    // mixes from dry to full.
    const float limit = static_cast<float>(static_cast<double>(frames) / (R * 0.25));
    m.water_level += std::clamp(target - m.water_level, -limit, limit);

    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t side = 0; side < 2; ++side) {
            const float x = static_cast<float>(m.mix[f][side]);
            // The filter runs even when the level is zero, so its state matches the signal when
            // the blend begins.
            const float y = m.b0 * x + m.z1[side];
            m.z1[side] = flush(m.b1 * x - m.a1 * y + m.z2[side]);
            m.z2[side] = flush(m.b2 * x - m.a2 * y);
            // At level 0.5 with x = 1000 and y = 500 the result is 1000 + 0.5 * (430 - 1000) =
            // 715. At level 1 just the filtered signal remains, at 0.86.
            const float o = m.water_level > 0 ? x + m.water_level * (0.86f * y - x) : x;
            out[f * 2 + side] = static_cast<int16_t>(std::clamp(o, -32768.0f, 32767.0f));
        }
}

} // namespace zsound
