/*
 * Synthesizes short feedback sounds from parameters. feedback_synth cleans the parameters, has
 * recipe add tones and filtered noise into one float buffer at a fixed 44100 Hz, and brings the
 * peak to 1. Tone controls, drive, echo and reverb then work on that buffer in this order, and the
 * last step resamples it to 16 bits at the output rate. Each call builds its own Synth with the
 * same noise seed, so equal parameters and rate repeat the same sound.
 */
#include "zsound/feedback.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zsound {

namespace {

constexpr double kRate = 44100;
constexpr double kTwoPi = 2 * std::numbers::pi;
// Floor for peaks used as divisors, so a silent buffer doesn't divide by zero.
constexpr float kTiny = 1.1920929e-7f; // 2^-23
// Seconds at time scale 1, indexed by the numeric value of FeedbackKind; the order must match the
// enum, as must kNames below.
constexpr double kBaseLengths[] = {0.03, 0.03, 0.09, 0.08, 0.6, 0.18, 0.22, 0.14, 0.35};

enum Filter { kLowPass, kHighPass, kBandPass };

// The trapezoidal state-variable filter.
struct Svf {
    double a1 = 0, a2 = 0, a3 = 0, k = 0, s1 = 0, s2 = 0;
    Svf(double cutoff, double damping) : k(damping) {
        const double g = std::tan(std::numbers::pi * cutoff / kRate);
        a1 = 1 / (1 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // low, band (y1), high
    void run(double u, double& low, double& band, double& high) {
        const double y3 = u - s2;
        const double y1 = a1 * s1 + a2 * y3;
        const double y2 = s2 + a2 * s1 + a3 * y3;
        s1 = 2 * y1 - s1;
        s2 = 2 * y2 - s2;
        low = y2;
        band = y1;
        high = u - k * y1 - y2;
    }
};

struct Synth {
    std::vector<float> x;
    // Voices compute t in unscaled seconds, so start, glide, attack and decay all stretch
    // together: with s = 2, sample 882 is at t = 0.01.
    double s = 1; // time scale
    double m = 1; // frequency factor
    // Must not be zero, since the xorshift would stay there. The state runs on from one noise
    // voice to the next, so reordering the voices in a recipe changes its samples.
    uint32_t noise = 0x2545F491;

    // s0, glide and attack are in seconds, f0 and f1 in Hz, decay is the rate in exp(-t d). A
    // glide of 0 plays f1 throughout; soft squashes the sine through tanh, which adds harmonics.
    struct Tone {
        double s0 = 0, f0 = 0, f1 = 0, glide = 0, amp = 1, attack = 0, decay = 0;
        bool soft = false;
    };
    void tone(const Tone& v) {
        const auto start = static_cast<std::size_t>(std::floor(v.s0 * s * kRate));
        // The envelope exp(-t d) advances by one constant factor per sample.
        const double step = std::exp(-v.decay / (s * kRate));
        if (v.glide <= 0) {
            // A steady tone: its phase turns by one constant angle per sample, so sin(phase) follows a
            // rotation instead of a sine call per sample.
            const double f = v.f1 * m;
            // 19845 Hz is 90% of the half rate, 22050. Partials at or above it are dropped rather
            // than folded back: Clink's 11880 Hz at m = 2 would be 23760.
            if (f >= 19845) return;
            const double inc = f * kTwoPi / kRate;
            const double cr = std::cos(inc), sr = std::sin(inc);
            // Starts one step into the turn, as the gliding branch does by advancing its phase
            // before the first sample.
            double c = cr, sn = sr, e = 1;
            for (std::size_t n = 0; start + n < x.size(); ++n, e *= step) {
                // Below -80 dB the rest is inaudible; a decay of 450 gets there after about 0.02 s
                // at s = 1.
                if (e < 0.0001) break;
                const double t = static_cast<double>(n) / (s * kRate);
                const double w = v.soft ? std::tanh(3 * sn) : sn;
                const double k = v.attack > 0 ? std::min(t / v.attack, 1.0) : 1.0;
                x[start + n] += static_cast<float>(e * v.amp * k * k * w);
                const double c2 = c * cr - sn * sr;
                sn = sn * cr + c * sr;
                c = c2;
                if ((n & 1023) == 1023) { // keep the rotation on the unit circle
                    const double len = std::sqrt(c * c + sn * sn);
                    c /= len;
                    sn /= len;
                }
            }
            return;
        }
        double phase = 0, e = 1;
        for (std::size_t n = 0; start + n < x.size(); ++n, e *= step) {
            const double t = static_cast<double>(n) / (s * kRate);
            if (e < 0.0001) break;
            // The pitch moves by equal ratios in equal times, so f0 must not be zero. Pop, from
            // 1100 to 380 Hz, passes about 647 Hz halfway.
            const double f = v.f0 * std::pow(v.f1 / v.f0, std::min(t / v.glide, 1.0)) * m;
            // Only skips the sample: the envelope keeps falling, and a downward glide becomes
            // audible once it drops under the limit.
            if (f >= 19845) continue;
            // Summing the phase keeps the wave continuous while the frequency changes.
            phase += f * kTwoPi / kRate;
            if (phase >= kTwoPi) phase = std::fmod(phase, kTwoPi);
            const double w = v.soft ? std::tanh(3 * std::sin(phase)) : std::sin(phase);
            const double k = v.attack > 0 ? std::min(t / v.attack, 1.0) : 1.0;
            x[start + n] += static_cast<float>(e * v.amp * k * k * w);
        }
    }
    void tone(double f, double amp, double decay, double attack = 0, double s0 = 0) {
        tone(Tone{s0, f, f, 0, amp, attack, decay, false});
    }

    void noise_voice(Filter type, double cutoff, double q, double amp, double decay, double s0 = 0,
                     double attack = 0) {
        const auto start = static_cast<std::size_t>(std::floor(s0 * s * kRate));
        // q counts for the band-pass alone, which is why recipes can pass 0 for the other filters.
        Svf f(std::min(cutoff * m, 19845.0), type == kBandPass ? 1 / q : 1 / 0.7);
        const double step = std::exp(-decay / (s * kRate));
        double e = 1;
        for (std::size_t n = 0; start + n < x.size(); ++n, e *= step) {
            const double t = static_cast<double>(n) / (s * kRate);
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double nn = 2 * (static_cast<double>(noise) / 4294967296.0) - 1;
            const double u = nn * e * (attack > 0 ? std::min(t / attack, 1.0) : 1.0);
            double low, band, high;
            f.run(u, low, band, high);
            // The band output peaks at 1/k, so multiplying by k gives unit gain at the centre
            // whatever the q.
            const double out = type == kLowPass ? low : type == kHighPass ? high : f.k * band;
            x[start + n] += static_cast<float>(amp * out);
        }
    }

    float peak() const {
        float p = 0;
        for (float v : x) p = std::max(p, std::fabs(v));
        return p;
    }
    void scale(float by) {
        for (float& v : x) v *= by;
    }
    // Ramps the last 176 samples, about 4 ms, down to exactly 0 so the end doesn't click. A
    // shorter buffer is ramped over its whole length, starting below full level.
    void fade() {
        const std::size_t n = x.size();
        for (std::size_t i = n - std::min<std::size_t>(n, 176); i < n; ++i)
            x[i] *= static_cast<float>(n - 1 - i) / 176.0f;
    }
};

void recipe(Synth& y, FeedbackKind kind) {
    using K = FeedbackKind;
    switch (kind) {
    case K::Click:
        y.noise_voice(kBandPass, 3800, 1.2, 1, 350);
        y.tone(2000, 0.35, 260);
        break;
    case K::Tick:
        y.tone(2400, 1, 180);
        y.tone(5568, 0.35, 300);
        y.tone(9840, 0.15, 450);
        y.noise_voice(kBandPass, 6000, 0.8, 0.5, 900);
        break;
    case K::Pop:
        y.tone({0, 1100, 380, 0.035, 1, 0.001, 45, false});
        y.noise_voice(kLowPass, 2000, 0, 0.25, 600);
        break;
    case K::Blip:
        y.tone({0, 600, 1200, 0.05, 1, 0.002, 25, true});
        break;
    case K::Chime: {
        // Both notes use the partial ratios 1, 2, 2.76 and 5.4, with higher partials dying sooner.
        // The second note enters at 0.09 s over the ringing first, whose levels are 0.7 of its
        // own.
        static constexpr double kDecays[] = {6, 9, 12, 20};
        static constexpr double kFirst[][2] = {
            {1318.5, 0.7}, {2637, 0.175}, {3639.06, 0.245}, {7119.9, 0.084}};
        static constexpr double kSecond[][2] = {{1760, 1}, {3520, 0.25}, {4857.6, 0.35}, {9504, 0.12}};
        for (int i = 0; i < 4; ++i) y.tone(kFirst[i][0], kFirst[i][1], kDecays[i], 0.002, 0);
        for (int i = 0; i < 4; ++i) y.tone(kSecond[i][0], kSecond[i][1], kDecays[i], 0.002, 0.09);
        break;
    }
    case K::Clink:
        y.tone(2200, 1, 40);
        // 6.6 Hz away from the tone above, so the two beat slowly against each other.
        y.tone(2206.6, 0.5, 40);
        y.tone(6072, 0.6, 60);
        y.tone(11880, 0.35, 90);
        y.noise_voice(kHighPass, 5000, 0, 0.5, 700);
        break;
    case K::Thud:
        y.tone({0, 150, 55, 0.08, 1, 0.001, 18, false});
        y.noise_voice(kLowPass, 400, 0, 0.6, 120);
        break;
    case K::Knock:
        y.tone(210, 0.8, 35);
        y.tone(480.9, 0.45, 50);
        y.tone(1150.8, 0.2, 100);
        y.noise_voice(kBandPass, 250, 3, 0.6, 70);
        y.noise_voice(kBandPass, 1800, 0.9, 0.5, 400);
        break;
    case K::Coin:
        y.tone({0, 987.77, 987.77, 0, 0.8, 0.001, 60, true});
        y.tone({0.07, 1318.5, 1318.5, 0, 1, 0.001, 9, true});
        break;
    }
}

float sane(float v, float lo, float hi, float fallback) {
    // The finite test comes first because std::clamp lets NaN through; an infinity also takes the
    // fallback, not the nearer bound.
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

} // namespace

std::string_view feedback_kind_name(FeedbackKind kind) {
    static constexpr std::string_view kNames[] = {"Click", "Tick", "Pop",   "Blip", "Chime",
                                                  "Clink", "Thud", "Knock", "Coin"};
    const auto i = static_cast<std::size_t>(kind);
    return i < kFeedbackKinds ? kNames[i] : kNames[0];
}

FeedbackParams feedback_params_sanitize(FeedbackParams p) {
    if (static_cast<std::size_t>(p.kind) >= kFeedbackKinds) p.kind = FeedbackKind::Click;
    p.volume = sane(p.volume, 0, 1, 0.6f);
    p.length = sane(p.length, 0.25f, 3, 1);
    p.speed = sane(p.speed, 0.5f, 2, 1);
    p.pitch = sane(p.pitch, 0.5f, 2, 1);
    p.bass = sane(p.bass, -12, 12, 0);
    p.treble = sane(p.treble, -12, 12, 0);
    p.drive = sane(p.drive, 0, 1, 0);
    p.echo = sane(p.echo, 0, 1, 0);
    p.reverb = sane(p.reverb, 0, 1, 0);
    return p;
}

Sfx feedback_synth(FeedbackParams params, uint32_t output_rate) {
    const FeedbackParams p = feedback_params_sanitize(params);
    Synth y;
    // Speed shortens the sound and raises its pitch together, while length and pitch each change
    // one alone. After sanitizing, s lies between 0.125 and 6.
    y.s = static_cast<double>(p.length) / p.speed;
    y.m = static_cast<double>(p.speed) * p.pitch;
    y.x.assign(
        static_cast<std::size_t>(std::floor(kBaseLengths[static_cast<std::size_t>(p.kind)] * y.s * kRate)),
        0.0f);
    recipe(y, p.kind);
    if (p.kind == FeedbackKind::Thud) {
        // Normalized first so the tanh always saturates from the same level, however loud the
        // voices summed.
        y.scale(1.0f / std::max(y.peak(), kTiny));
        for (float& v : y.x) v = std::tanh(2.5f * v);
    }
    // Faded before normalizing, so the peak is 1 even if the loudest sample lay within the fade.
    y.fade();
    y.scale(1.0f / std::max(y.peak(), kTiny));

    if (p.bass != 0 || p.treble != 0 || p.drive != 0 || p.echo != 0 || p.reverb != 0) {
        // Decibels to factors: +6 gives about 2, 0 gives 1. Adding (factor - 1) times the filtered
        // band leaves the signal untouched at 0 dB.
        const double gb = std::pow(10.0, p.bass / 20.0), gt = std::pow(10.0, p.treble / 20.0);
        Svf low(200, 1 / 0.7), high(4000, 1 / 0.7);
        for (float& v : y.x) {
            double l, b, h, l2, b2, h2;
            low.run(v, l, b, h);
            high.run(v, l2, b2, h2);
            v = static_cast<float>(v + (gb - 1) * l + (gt - 1) * h2);
        }
        if (p.drive > 0) {
            const double d = 9.0 * p.drive + 1, pk = std::max(y.peak(), kTiny);
            // Dividing by tanh(d) returns the loudest sample to its old level, so drive adds
            // density rather than peak.
            for (float& v : y.x) v = static_cast<float>(std::tanh(v / pk * d) * pk / std::tanh(d));
        }
        if (p.echo > 0) {
            // 0.13 s at kRate, not stretched by the time scale.
            constexpr std::size_t kDelay = 5733;
            const double g = 0.7 * p.echo, f = 0.4 * p.echo + 0.2;
            // Counts the repeats until the echo falls to 0.001, and lengthens the buffer to hold
            // them. Echo 1 gives g = 0.7 and f = 0.6, hence 14 repeats; a very faint echo still
            // gets one.
            const double repeats = std::max(std::ceil(std::log(0.001 / g) / std::log(f) + 1), 1.0);
            y.x.resize(y.x.size() + static_cast<std::size_t>(std::floor(repeats * 0.13 * kRate + 1e-6)),
                       0.0f);
            std::vector<float> e(y.x.size(), 0.0f);
            Svf lp(3500, 1 / 0.7);
            for (std::size_t i = 0; i + kDelay < e.size(); ++i) {
                double l, b, h;
                // e[i] was written kDelay samples earlier, so the feedback passes the low-pass
                // again on each round and later repeats sound duller.
                lp.run(y.x[i] + f * e[i], l, b, h);
                e[i + kDelay] = static_cast<float>(l);
            }
            for (std::size_t i = 0; i < y.x.size(); ++i) y.x[i] += static_cast<float>(g * e[i]);
        }
        if (p.reverb > 0) {
            const double r = p.reverb, fb = 0.7 + 0.2 * r;
            // Room for the longest delay line to decay to 0.001: at reverb 1, fb is 0.9, which
            // takes about 65.6 passes of 1356 samples, or two seconds.
            y.x.resize(y.x.size() +
                           static_cast<std::size_t>(std::floor(1356 * std::log(0.001) / std::log(fb))),
                       0.0f);
            const std::size_t n = y.x.size();
            std::vector<float> w(n, 0.0f);
            // Four parallel feedback delays of different lengths, so their repeats spread out
            // instead of coinciding. The smoothing in h has unit gain at most, which keeps the
            // loop gain at fb, below 1.
            for (std::size_t len : {1116, 1188, 1277, 1356}) {
                std::vector<float> line(len, 0.0f);
                double h = 0;
                for (std::size_t i = 0, at = 0; i < n; ++i, at = at + 1 == len ? 0 : at + 1) {
                    const float o = line[at];
                    h = 0.3 * h + 0.7 * o;
                    line[at] = static_cast<float>(y.x[i] + fb * h);
                    w[i] += o;
                }
            }
            for (std::size_t len : {556, 441}) {
                std::vector<float> line(len, 0.0f);
                for (std::size_t i = 0, at = 0; i < n; ++i, at = at + 1 == len ? 0 : at + 1) {
                    const float b = line[at];
                    // Has to read w[i] before the next line overwrites it; the two passes run in
                    // series on w.
                    line[at] = w[i] + 0.5f * b;
                    w[i] = b - w[i];
                }
            }
            float wet_peak = 0;
            for (float v : w) wet_peak = std::max(wet_peak, std::fabs(v));
            // Scales the reverb against the dry peak, so at r = 1 its own peak is 0.6 of the dry
            // one.
            const double mix = r * 0.6 * std::max(y.peak(), kTiny) / std::max(wet_peak, kTiny);
            for (std::size_t i = 0; i < n; ++i) y.x[i] += static_cast<float>(w[i] * mix);
        }
        y.fade();
    }

    Sfx sfx;
    sfx.name = fmt::format("combat/{}", feedback_kind_name(p.kind));
    const std::size_t n = y.x.size();
    if (n == 0) return sfx;
    // Only turns down what the effects pushed above 1; a sound made quieter by a bass cut stays
    // quieter.
    const double peak = std::max(1.0f, y.peak());
    const double rate = std::clamp<double>(output_rate, 8000, 192000);
    const auto count = static_cast<std::size_t>(std::floor(static_cast<double>(n) * rate / kRate));
    const double gain = p.volume * 0.9 / peak;
    sfx.samples.resize(count);
    for (std::size_t j = 0; j < count; ++j) {
        const double pos = static_cast<double>(j) * kRate / rate;
        const double fl = std::floor(pos);
        // At higher output rates the last positions fall past the end: with n = 1000 at 88200 Hz,
        // j = 1999 gives 999.5, and both indices hold at 999.
        const std::size_t i0 = std::min(static_cast<std::size_t>(fl), n - 1);
        const std::size_t i1 = std::min(static_cast<std::size_t>(fl) + 1, n - 1);
        const double v = (y.x[i0] + (pos - fl) * (y.x[i1] - y.x[i0])) * gain * 32767;
        sfx.samples[j] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return sfx;
}

} // namespace zsound
