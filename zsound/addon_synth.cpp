/*
 * Computes short sound effects from formulas, given a variant number and a sample rate, and
 * returns them as 16-bit samples. Each public function picks a length, sets up a Recipe and hands
 * each_block a lambda that fills one block of r.values at a time; finish then limits, scales and
 * names the result. Noise, filters and phases live outside the lambda and are captured by
 * reference, so blocks must run in ascending order. The noise seeds are fixed, which makes the
 * order of random draws part of the sound: adding, dropping or moving one changes the samples
 * after it.
 */
#include "zsound/addon_synth.h"

#include "zsound/synth_math.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

// Each recipe runs over blocks of samples in passes: the sines, exponentials and powers of a whole block
// at a time through the elementwise functions of synth_math.h, and the running state (noise, low-passes,
// phases) in plain loops between them. Every value is formed by the same operations in the same order as
// the recipe states it sample by sample.

namespace zsound {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;

// A xorshift generator. Its state must never be 0, since shifts and xors would keep it there for
// good; the seeds used below are all nonzero.
struct Rng {
    uint32_t x;
    uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    // The state is never 0, so the result lies strictly between 0 and 1.
    double unit() { return static_cast<double>(next()) / 4294967296.0; }     // 0..1
    double unsigned_noise() { return 2 * unit() - 1; }                       // -1..1
    // Reads the same 32 bits as a signed number, so it is not interchangeable with unsigned_noise:
    // the draw 0xC0000000 gives 0.5 there and -0.5 here.
    double signed_noise() { return static_cast<int32_t>(next()) * 0x1p-31; } // -1..1
};

// A one-pole low-pass: each call moves the state the fraction k of the way to the input. With k =
// 0.25 and a constant input of 1 it gives 0.25, then 0.4375. A smaller k passes only slower
// changes.
struct Lp {
    double state = 0;
    double operator()(double v, double k) { return state += (v - state) * k; }
};

// A column of this many doubles takes 2 KB of stack, and a recipe may hold 16 of them at once, so
// raising this number multiplies quickly.
constexpr std::size_t kBlock = 256;
using Col = std::array<double, kBlock>;

// out[k] = the low-pass of in[k] with factor k, over [0, n).
void low_pass(Lp& lp, const Col& in, Col& out, std::size_t n, double k) {
    double s = lp.state;
    for (std::size_t i = 0; i < n; ++i) out[i] = s += (in[i] - s) * k;
    lp.state = s;
}

// The common frame of every recipe: N samples of L seconds at R, each value through tanh and the scale.
struct Recipe {
    // The order of these members matters: values is sized from N, and members are initialised in
    // the order of declaration. A length of 0.25 s at 22050 gives 5512.5, cut to 5512 samples.
    double R;
    double L;
    std::size_t N;
    std::vector<double> values;
    Recipe(double length, uint32_t rate)
        : R(rate), L(length), N(static_cast<std::size_t>(
                                  std::min(std::floor(length * rate), static_cast<double>(kSfxMaxSamples)))),
          values(N, 0.0) {}
    double t(std::size_t i) const { return static_cast<double>(i) / R; }
    // A linear fade-in over a seconds. The sample at t = 0 is silent, and with a = 0.002 the gain
    // is 0.5 at 1 ms.
    double in(double t, double a) const { return std::min(t / a, 1.0); }
    // The matching fade-out, measured back from the nominal length L.
    double out(double t, double a) const { return std::min((L - t) / a, 1.0); }
};

// One block of a recipe: its first sample, its length and the times of its samples.
struct Block {
    // Only the first n times are valid. In a short last block the rest still holds the times of
    // the block before.
    std::size_t first = 0, n = 0;
    Col t{};
};

// Calls body for consecutive blocks, the last one possibly shorter: 4410 samples make 17 blocks of
// 256 and one of 58. With N = 0 it is never called. The body is copied, but the lambdas here
// capture by reference, so their state reaches the caller's variables.
template <class Body> void each_block(const Recipe& r, Body body) {
    Block b;
    for (b.first = 0; b.first < r.N; b.first += kBlock) {
        b.n = std::min(kBlock, r.N - b.first);
        // The sample numbers as doubles (exact), then divided many at a time.
        const auto first = static_cast<double>(b.first);
        for (std::size_t k = 0; k < b.n; ++k) b.t[k] = first + static_cast<double>(static_cast<uint32_t>(k));
        // Dividing the sample number, instead of adding up 1 / R, keeps rounding errors from
        // growing along the sound.
        for (std::size_t k = 0; k < b.n; ++k) b.t[k] = b.t[k] / r.R;
        body(b);
    }
}

// c[k] = f(k) over [from, to).
template <class F> void fill(Col& c, std::size_t from, std::size_t to, F f) {
    // Calls f exactly once per position, in ascending order. Callers rely on this when f draws
    // noise or steps a filter. f may also read c[k] itself, since the old value is read before it
    // is overwritten.
    for (std::size_t k = from; k < to; ++k) c[k] = f(k);
}

// A view into the column, so the elementwise functions work in place. It needs from <= to, because
// the unsigned length would wrap otherwise.
std::span<double> part(Col& c, std::size_t from, std::size_t to) {
    return {c.data() + from, to - from};
}

// sin, exp and pow of the arguments that f gives, over [from, to).
template <class F> void sin_of(Col& c, std::size_t from, std::size_t to, F f) {
    // All arguments are stored before any sine is taken, so f may be built from the column's own
    // old contents, as the nested sines further down do.
    fill(c, from, to, f);
    synth_sin(part(c, from, to));
}
template <class F> void exp_of(Col& c, std::size_t from, std::size_t to, F f) {
    fill(c, from, to, f);
    synth_exp(part(c, from, to));
}
template <class F> void pow_of(Col& c, std::size_t from, std::size_t to, double y, F f) {
    fill(c, from, to, f);
    synth_pow(part(c, from, to), y);
}

// The fractional part of the values f gives: v - floor(v).
template <class F> void frac_of(Col& c, std::size_t from, std::size_t to, F f) {
    // The values go into both columns so that f runs only once per position. Rounding down makes
    // the result non-negative: -0.25 gives -0.25 - (-1) = 0.75.
    Col whole;
    fill(whole, from, to, f);
    fill(c, from, to, [&](std::size_t k) { return whole[k]; });
    synth_floor(part(whole, from, to));
    for (std::size_t k = from; k < to; ++k) c[k] = c[k] - whole[k];
}

// An oscillator's phase, advanced by f x 2 pi / R before each use; ph[k] is the phase of sample k.
struct Phase {
    // The phase is never wrapped at 2 pi. Recipes take sines of multiples such as 2.01 or 0.501 of
    // it, and a wrap would make those jump.
    double value = 0;
    void run(const Col& f, Col& ph, std::size_t from, std::size_t to, double rate) {
        // The steps first, many at a time; then the running sum, in a register (ph could alias a member as
        // far as the compiler knows).
        for (std::size_t k = from; k < to; ++k) ph[k] = f[k] * kTwoPi / rate;
        double v = value;
        for (std::size_t k = from; k < to; ++k) ph[k] = v += ph[k];
        // Carries the phase into the next block, so the wave continues without a step. An empty
        // range leaves it unchanged.
        value = v;
    }
};

// The first position of [from, to) where a condition that stays true once it holds is true, or `to`.
template <class P> std::size_t first_where(std::size_t from, std::size_t to, P holds) {
    // A binary search, which works here because the times in a block ascend. An empty range
    // returns its start.
    while (from < to) {
        const std::size_t mid = from + (to - from) / 2;
        if (holds(mid))
            to = mid;
        else
            from = mid + 1;
    }
    return from;
}

// A short burst (a bubble, a click) sounds for 0 <= t - start < 0.03: the positions of the block it covers.
std::pair<std::size_t, std::size_t> burst_range(const Block& b, double start) {
    // The second search starts where the first ended, so from <= to holds. A burst before or after
    // the block gives an empty range, and one that crosses a block edge is picked up again in the
    // next block at the right time offset.
    const std::size_t from = first_where(0, b.n, [&](std::size_t k) { return b.t[k] - start >= 0; });
    const std::size_t to = first_where(from, b.n, [&](std::size_t k) { return b.t[k] - start >= 0.03; });
    return {from, to};
}

Sfx finish(std::string name, std::vector<double> values, double scale, bool loop) {
    Sfx sfx;
    sfx.name = std::move(name);
    // Bends loud sums smoothly towards -1 and 1, so layers may add up to more than 1 without a
    // hard edge. An input of 0.5 becomes about 0.462, which at a scale of 20000 is stored as 9242.
    synth_tanh(values);
    sfx.samples.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i] * scale;
        // NaN is replaced first, since clamp would pass it on and converting it to an integer is
        // undefined. The cast drops the fraction towards zero.
        sfx.samples[i] = static_cast<int16_t>(std::isnan(v) ? 0.0 : std::clamp(v, -32768.0, 32767.0));
    }
    if (loop) sfx.loop_start = 0;
    return sfx;
}

} // namespace

Sfx gel_sound_synth(uint32_t v, uint32_t rate) {
    // Numbers above 9 play variant 9. This also keeps the index into kLengths in range.
    v = std::min<uint32_t>(v, 9);
    static constexpr double kLengths[] = {0.6, 0.2, 0.38, 0.7, 0.22, 0.22, 0.22, 0.8, 0.8, 0.3};
    Recipe r(kLengths[v], rate);
    // The seed depends on the variant, so variants get different noise while repeated calls with
    // the same arguments get the same.
    Rng rng{v * 0x9E3779B9u ^ 0x06E15EEDu};
    const bool loop = v == 0 || v == 7 || v == 8;
    struct Bubble {
        double start, f;
    };
    std::vector<Bubble> bubbles;
    if (v == 0)
        for (int j = 0; j < 24; ++j) {
            // Bubbles start every 0.6 / 24 = 0.025 s, each delayed by up to 0.02 s, with a pitch
            // between 380 and 1080 Hz. They take their random numbers before the noise does, so
            // this has to stay ahead of each_block.
            const double s = j * r.L / 24 + std::fabs(2 * rng.unit() - 1) * 0.02;
            bubbles.push_back({s, 380 + std::fabs(2 * rng.unit() - 1) * 700});
        }
    Lp a, b, c;
    Phase p, p2;
    // Used only by variants 4 to 6, where it is 0, 1 or 2.
    const int k = static_cast<int>(v) - 4;
    const double c1 = v == 7 ? 0.15 : 0.3, c2 = v == 7 ? 0.5 : 0.3, c3 = v == 7 ? 0.8 : 0.55;
    each_block(r, [&](const Block& blk) {
        const std::size_t n = blk.n;
        const Col& t = blk.t;
        Col bb, X, value, f, ph, e1, e2;
        fill(bb, 0, n, [&](std::size_t i) { return t[i] / r.L; });
        // Draws one number per sample for every variant, so the noise does not depend on how the
        // samples are split into blocks.
        fill(X, 0, n, [&](std::size_t) { return rng.unsigned_noise(); });
        switch (v) {
        case 0: {
            // B must start at zero because bubbles overlap and are summed. The other columns are
            // read only where they were just written.
            Col B{}, dt, wave;
            for (const Bubble& u : bubbles) {
                const auto [from, to] = burst_range(blk, u.start);
                fill(dt, from, to, [&](std::size_t i) { return t[i] - u.start; });
                // At the cut-off of 0.03 s the decay has reached exp(-3.6), about 0.027, so the
                // end of a bubble is barely heard.
                exp_of(e1, from, to, [&](std::size_t i) { return -120 * dt[i]; });
                // The squared time term makes the pitch climb: the frequency at dt is f x (1 + 60
                // dt), which is 2.8 f at the end of the bubble.
                sin_of(wave, from, to,
                       [&](std::size_t i) { return kTwoPi * u.f * (30 * dt[i] + 1) * dt[i]; });
                for (std::size_t i = from; i < to; ++i) B[i] += e1[i] * wave[i];
            }
            fill(value, 0, n, [&](std::size_t i) {
                // The difference of a fast and a slow low-pass keeps the band between them.
                // Several recipes below shape noise in this way.
                const double s1v = a(X[i], 0.04), s2v = b(X[i], 0.35);
                return 0.35 * B[i] + (s2v - s1v) * 0.9;
            });
            break;
        }
        case 1: {
            fill(f, 0, n, [&](std::size_t i) { return 160 * (1 - 0.6 * bb[i]); });
            p.run(f, ph, 0, n, r.R);
            // From here ph holds the sine and no longer the phase. The running phase is safe in p.
            synth_sin(part(ph, 0, n));
            exp_of(e1, 0, n, [&](std::size_t i) { return -25 * t[i]; });
            exp_of(e2, 0, n, [&](std::size_t i) { return -30 * t[i]; });
            fill(value, 0, n,
                 [&](std::size_t i) { return e1[i] * b(X[i], 0.25) * 1.4 + e2[i] * ph[i] * 0.7; });
            break;
        }
        case 2: {
            Col wave, saw, pw;
            // pw serves twice: first as the curve of the pitch, later as the volume envelope. The
            // pitch column must therefore be filled before the second use. The pitch goes from
            // about 170 to 500 Hz with a wobble of 18 Hz.
            pow_of(pw, 0, n, 0.7, [&](std::size_t i) { return bb[i]; });
            sin_of(wave, 0, n, [&](std::size_t i) { return kTwoPi * 23 * t[i]; });
            fill(f, 0, n, [&](std::size_t i) { return 330 * pw[i] + 170 + 18 * wave[i]; });
            p.run(f, ph, 0, n, r.R);
            // Both the sawtooth and the tone at twice the pitch need the raw phase, so this case
            // never turns ph into a sine.
            frac_of(saw, 0, n, [&](std::size_t i) { return ph[i] / kTwoPi; });
            sin_of(wave, 0, n, [&](std::size_t i) { return 2 * ph[i]; });
            // The base stays positive because t is below the length, so the fractional power is
            // defined.
            pow_of(pw, 0, n, 1.5, [&](std::size_t i) { return 1 - bb[i]; });
            fill(value, 0, n, [&](std::size_t i) {
                const double sw = 2 * saw[i] - 1;
                const double nv = c(X[i], 0.1);
                const double s1v = a(sw, 0.02), s2v = b(sw, 0.18);
                return (0.15 * nv + 0.25 * wave[i] + 1.3 * (s2v - s1v)) * pw[i] * std::min(6 * bb[i], 1.0);
            });
            break;
        }
        case 3: {
            Col wave, ph2, f2;
            exp_of(e1, 0, n, [&](std::size_t i) { return -18 * t[i]; });
            exp_of(e2, 0, n, [&](std::size_t i) { return -3 * t[i]; });
            sin_of(wave, 0, n, [&](std::size_t i) { return kTwoPi * 11 * t[i]; });
            // The pitch starts at 110 Hz and rises towards 490, with an 11 Hz wobble of up to 60
            // Hz that dies away.
            fill(f, 0, n, [&](std::size_t i) { return (1 - e1[i]) * 380 + 110 + e2[i] * wave[i] * 60; });
            fill(f2, 0, n, [&](std::size_t i) { return f[i] * 2.01; });
            p.run(f, ph, 0, n, r.R);
            p2.run(f2, ph2, 0, n, r.R);
            synth_sin(part(ph, 0, n));
            synth_sin(part(ph2, 0, n));
            // e1 and e2 are refilled with the volume decays. The pitch already used the old
            // contents, so this cannot move up.
            exp_of(e1, 0, n, [&](std::size_t i) { return -30 * t[i]; });
            exp_of(e2, 0, n, [&](std::size_t i) { return -4.5 * t[i]; });
            fill(value, 0, n, [&](std::size_t i) {
                const double s2v = b(X[i], 0.05);
                return (0.3 * ph2[i] + ph[i] + 0.4 * s2v * e1[i]) * e2[i] * std::min(t[i] / 0.004, 1.0);
            });
            break;
        }
        case 4:
        case 5:
        case 6: {
            // The start pitch is 600, 900 or 1200 Hz by variant, and each rises by 1400 over the
            // sound.
            fill(f, 0, n, [&](std::size_t i) { return 1400 * bb[i] + 300 * k + 600; });
            p.run(f, ph, 0, n, r.R);
            synth_sin(part(ph, 0, n));
            fill(value, 0, n, [&](std::size_t i) {
                // The factor of the second low-pass grows with time, from 0.06 to 0.32 for k = 2,
                // so the noise band opens as the pitch rises.
                const double s1v = a(X[i], 0.02),
                             s2v = b(X[i], std::min((0.08 * k + 0.1) * bb[i] + 0.06, 0.9));
                const double fall = 1 - bb[i];
                return fall * fall * std::min(10 * bb[i], 1.0) *
                       (ph[i] * (0.07 * k + 0.15) + 1.2 * (s2v - s1v));
            });
            break;
        }
        case 7:
        case 8:
            // A low rumble, noise filtered twice, plus the bright rest that a low-pass leaves
            // behind. There is no envelope, since these two variants loop and must keep an even
            // level.
            fill(value, 0, n, [&](std::size_t i) {
                const double nv = c(X[i], 0.02);
                const double s1v = a(nv, 0.05), s2v = b(X[i], c1);
                return 6 * c2 * s1v + c3 * (X[i] - s2v);
            });
            break;
        default: {
            fill(f, 0, n, [&](std::size_t i) { return 300 - 200 * bb[i]; });
            p.run(f, ph, 0, n, r.R);
            synth_sin(part(ph, 0, n));
            exp_of(e1, 0, n, [&](std::size_t i) { return -12 * t[i]; });
            exp_of(e2, 0, n, [&](std::size_t i) { return -40 * t[i]; });
            fill(value, 0, n, [&](std::size_t i) {
                const double s1v = a(X[i], 0.03), s2v = b(X[i], 0.4);
                return e1[i] * (0.3 * ph[i] * e2[i] + 1.2 * (s2v - s1v));
            });
            break;
        }
        }
        for (std::size_t i = 0; i < n; ++i) {
            // A fade at either end would be heard as a gap on every pass of a loop, so looping
            // variants skip it and are blended below.
            if (!loop) value[i] *= r.in(t[i], 0.002) * r.out(t[i], 0.02);
            r.values[blk.first + i] = value[i];
        }
    });
    Sfx sfx = finish(fmt::format("gel/{}", v), std::move(r.values), 20000, loop);
    if (loop) {
        // The end runs seamlessly into the start: the last 50 ms are blended over the first and cut off.
        const std::size_t n = sfx.samples.size();
        // For variant 7 at 22050 there are 17640 samples and w is 1102, so 16538 remain after the
        // cut. At rates below 20 w is 0, and the check below avoids dividing by it.
        const auto w = static_cast<std::size_t>(std::floor(r.R * 0.05));
        if (w > 0 && w <= n) {
            const std::size_t tail = n - w;
            for (std::size_t i = 0; i < std::min(w, n / 2); ++i) {
                // Sample 0 becomes exactly the one at tail, which is what followed the last kept
                // sample, and the mix then moves over to the original start.
                const double x = i / static_cast<double>(w);
                sfx.samples[i] = static_cast<int16_t>(sfx.samples[tail + i] * (1 - x) + sfx.samples[i] * x);
            }
            // The cut comes last because the blend still reads these samples.
            sfx.samples.resize(tail);
        }
    }
    return sfx;
}

Sfx rail_sound_synth(uint32_t v, uint32_t rate) {
    v = std::min<uint32_t>(v, 3);
    static constexpr double kLengths[] = {1.45, 1.0, 0.09, 0.35};
    Recipe r(kLengths[v], rate);
    // All variants share this seed, so they start from the same noise.
    Rng rng{0x51ED270Bu};
    Lp lp;
    Phase a, b;
    each_block(r, [&](const Block& blk) {
        const std::size_t n = blk.n;
        const Col& t = blk.t;
        Col X, s, e, value, w1, w2, e1, e2;
        fill(X, 0, n, [&](std::size_t) { return rng.signed_noise(); });
        low_pass(lp, X, s, n, 0.25);
        fill(e, 0, n, [&](std::size_t i) { return r.out(t[i], 0.02) * r.in(t[i], 0.002); });
        if (v == 0) {
            Col f, pa, pb, F, h, extra{}, ring{}, e3;
            exp_of(e1, 0, n, [&](std::size_t i) { return -14 * t[i]; });
            // The pitch drops from 2620 Hz towards 220 Hz.
            fill(f, 0, n, [&](std::size_t i) { return 2400 * e1[i] + 220; });
            a.run(f, pa, 0, n, r.R);
            // The clamp keeps F between 0 and 1, so the sine of pi x F stays out of the negative
            // range before its square root is taken.
            fill(F, 0, n, [&](std::size_t i) { return std::clamp(t[i] - 0.35, 0.0, 1.0); });
            // f is free again once a.run has used it. The second tone climbs from 300 to 1800 Hz.
            fill(f, 0, n, [&](std::size_t i) { return 1500 * F[i] * F[i] + 300; });
            b.run(f, pb, 0, n, r.R);
            sin_of(h, 0, n, [&](std::size_t i) { return 2.01 * pa[i]; });
            // Frequency modulation: the sine just stored in h bends the phase of the main tone.
            // The right side reads the old h before the result replaces it.
            sin_of(h, 0, n, [&](std::size_t i) { return 2.5 * h[i] + pa[i]; });
            // The second tone from 0.35 s, the ring from 1.36 s.
            const std::size_t late = first_where(0, n, [&](std::size_t i) { return t[i] > 0.35; });
            sin_of(w1, late, n, [&](std::size_t i) { return pb[i]; });
            sin_of(w2, late, n, [&](std::size_t i) { return kPi * F[i]; });
            // The root of a half sine swells from nothing at 0.35 s to full at 0.85 s and back to
            // nothing at 1.35 s, just before the ring. Earlier samples keep the zeros of extra.
            for (std::size_t i = late; i < n; ++i) extra[i] = w1[i] * 0.22 * std::sqrt(w2[i]);
            const std::size_t ringing = first_where(0, n, [&](std::size_t i) { return t[i] > 1.36; });
            sin_of(w1, ringing, n, [&](std::size_t i) { return kTwoPi * 3000 * t[i]; });
            exp_of(e3, ringing, n, [&](std::size_t i) { return -90 * (t[i] - 1.36); });
            for (std::size_t i = ringing; i < n; ++i) ring[i] = w1[i] * e3[i] * 0.4;
            // e1 and e3 held the pitch decay and the ring decay until now. Both have been used, so
            // the columns can take the volume decays.
            exp_of(e1, 0, n, [&](std::size_t i) { return -12 * t[i]; });
            exp_of(e2, 0, n, [&](std::size_t i) { return -45 * t[i]; });
            exp_of(e3, 0, n, [&](std::size_t i) { return -5 * t[i]; });
            sin_of(w1, 0, n, [&](std::size_t i) { return kTwoPi * 55 * t[i]; });
            fill(value, 0, n, [&](std::size_t i) {
                return e[i] *
                       (0.8 * e1[i] * w1[i] + 1.4 * X[i] * e2[i] + 0.7 * e3[i] * h[i] + extra[i] + ring[i]);
            });
        } else if (v == 1) {
            Col w3, w4;
            // This variant loops over exactly one second, and 3, 60, 120 and 181 Hz all complete
            // whole cycles in it, so the end meets the start. A fractional frequency would click.
            // For the same reason the fade e is left out.
            sin_of(w1, 0, n, [&](std::size_t i) { return kTwoPi * 3 * t[i]; });
            sin_of(w2, 0, n, [&](std::size_t i) { return kTwoPi * 60 * t[i]; });
            sin_of(w3, 0, n, [&](std::size_t i) { return kTwoPi * 120 * t[i]; });
            sin_of(w4, 0, n, [&](std::size_t i) { return kTwoPi * 181 * t[i]; });
            fill(value, 0, n, [&](std::size_t i) {
                return (1 + 0.25 * w1[i]) * (0.5 * w2[i] + 0.3 * w3[i] + 0.12 * w4[i]) * 0.35;
            });
        } else if (v == 2) {
            exp_of(e1, 0, n, [&](std::size_t i) { return -80 * t[i]; });
            exp_of(e2, 0, n, [&](std::size_t i) { return -120 * t[i]; });
            sin_of(w1, 0, n, [&](std::size_t i) { return kTwoPi * 1800 * t[i]; });
            fill(value, 0, n, [&](std::size_t i) { return e[i] * (e1[i] * w1[i] + 0.5 * X[i] * e2[i]); });
        } else {
            exp_of(e1, 0, n, [&](std::size_t i) { return -30 * t[i]; });
            sin_of(w1, 0, n, [&](std::size_t i) { return kTwoPi * 900 * t[i]; });
            fill(value, 0, n, [&](std::size_t i) {
                // The noise falls with the square of the remaining time and so reaches zero at the
                // end of the sound.
                const double fall = 1 - t[i] / r.L;
                return e[i] * (0.3 * e1[i] * w1[i] + fall * fall * (1.5 * s[i] + 0.5 * X[i]));
            });
        }
        std::copy_n(value.begin(), n, r.values.begin() + static_cast<std::ptrdiff_t>(blk.first));
    });
    return finish(fmt::format("rail/{}", v), std::move(r.values), 22000, v == 1);
}

Sfx cable_sound_synth(uint32_t v, uint32_t rate) {
    v = std::min<uint32_t>(v, 2);
    static constexpr double kLengths[] = {0.7, 0.35, 0.25};
    static constexpr double kCrackle[] = {0.004, 0.006, 0.003};
    Recipe r(kLengths[v], rate);
    Rng rng{v * 7919u ^ 0x9E3779B9u};
    Lp lp;
    Phase a, b;
    // Filter state that has to survive from block to block, like lp.
    double h = 0, c = 0;
    each_block(r, [&](const Block& blk) {
        const std::size_t n = blk.n;
        const Col& t = blk.t;
        Col hs, s, cs, e1, e2, e3, f, pa, w1, V, Q;
        exp_of(e1, 0, n, [&](std::size_t i) { return -6 * t[i]; });
        double hv = h, cv = c, sv = lp.state; // in registers through the loop
        for (std::size_t i = 0; i < n; ++i) {
            // Each sample takes two draws, first E and then u. Splitting this into one pass per
            // column would hand the numbers out differently.
            const double E = rng.unsigned_noise();
            const double u = rng.unit();
            // The negative feedback favours fast changes, which makes the noise hiss. With a
            // factor of 0.5 the value stays within -2 and 2.
            hv = -0.5 * hv + E;
            hs[i] = hv;
            s[i] = sv += (E - sv) * 0.06;
            // A crackle starts at random with a chance per sample of kCrackle x e1, so crackles
            // thin out with time. Each then shrinks by 1.5 percent per sample and is down to half
            // after about 46 samples.
            cv = u < e1[i] * kCrackle[v] ? 0.985 : 0.985 * cv;
            cs[i] = cv;
        }
        h = hv;
        c = cv;
        lp.state = sv;
        // The share of the hiss in the final mix. Q is its envelope and V the rest of the sound;
        // every branch must fill both.
        double S = 0.5;
        if (v == 0) {
            Col pb, w2, w3;
            exp_of(e1, 0, n, [&](std::size_t i) { return -45 * t[i]; });
            fill(f, 0, n, [&](std::size_t i) { return 220 * e1[i] + 140; });
            a.run(f, pa, 0, n, r.R);
            fill(f, 0, n, [](std::size_t) { return 100.0; });
            b.run(f, pb, 0, n, r.R);
            // Three tones come from one 100 Hz phase: 300 Hz, turned into a square wave by its
            // sign below, 150 Hz and 100 Hz.
            sin_of(w1, 0, n, [&](std::size_t i) { return 3 * pb[i]; });
            sin_of(w2, 0, n, [&](std::size_t i) { return 1.5 * pb[i]; });
            sin_of(w3, 0, n, [&](std::size_t i) { return pb[i]; });
            synth_sin(part(pa, 0, n));
            exp_of(e2, 0, n, [&](std::size_t i) { return -40 * t[i]; });
            exp_of(e3, 0, n, [&](std::size_t i) { return -28 * t[i]; });
            fill(V, 0, n, [&](std::size_t i) {
                const double sq = w1[i] > 0 ? 1.0 : (w1[i] < 0 ? -1.0 : 0.0);
                // The hum takes 0.25 s to come in and fades in a straight line to zero at 0.7 s,
                // the length of this variant.
                const double tone = (0.3 * sq + 0.6 * w2[i] + w3[i]) * 0.28 * std::max(1 - t[i] / 0.7, 0.0) *
                                    std::min(4 * t[i], 1.0);
                return 3 * s[i] * e2[i] + 0.9 * e3[i] * pa[i] + tone;
            });
            Q = cs;
        } else if (v == 1) {
            exp_of(e1, 0, n, [&](std::size_t i) { return -30 * t[i]; });
            // The pitch drops from 1020 Hz towards 120 Hz.
            fill(f, 0, n, [&](std::size_t i) { return 900 * e1[i] + 120; });
            a.run(f, pa, 0, n, r.R);
            synth_sin(part(pa, 0, n));
            exp_of(e2, 0, n, [&](std::size_t i) { return -25 * t[i]; });
            exp_of(e3, 0, n, [&](std::size_t i) { return -22 * t[i]; });
            fill(V, 0, n, [&](std::size_t i) { return 0.45 * hs[i] * e2[i] + 0.8 * e3[i] * pa[i]; });
            Q = cs;
            S = 0.6;
        } else {
            exp_of(e1, 0, n, [&](std::size_t i) { return -50 * t[i]; });
            fill(f, 0, n, [&](std::size_t i) { return 80 * e1[i] + 210; });
            a.run(f, pa, 0, n, r.R);
            synth_sin(part(pa, 0, n));
            exp_of(e3, 0, n, [&](std::size_t i) { return -30 * t[i]; });
            fill(V, 0, n, [&](std::size_t i) { return 2 * s[i] * e1[i] + 0.8 * e3[i] * pa[i]; });
            // In place of the random crackles, the hiss here is steady for 0.03 s and then dies
            // quickly.
            exp_of(Q, 0, n, [&](std::size_t i) { return -60 * std::max(t[i] - 0.03, 0.0); });
            S = 0.25;
        }
        for (std::size_t i = 0; i < n; ++i)
            r.values[blk.first + i] = r.out(t[i], 0.04) * r.in(t[i], 0.002) * (Q[i] * hs[i] * S + V[i]);
    });
    return finish(fmt::format("cable/{}", v), std::move(r.values), 20000, false);
}

Sfx portal_sound_synth(uint32_t v, uint32_t portal, uint32_t rate) {
    v = std::min<uint32_t>(v, 3);
    // Every nonzero portal number counts as 1, both in the pitch and in the name of the result.
    const uint32_t which = portal == 0 ? 0 : 1;
    static constexpr double kLengths[] = {0.24, 0.52, 0.43, 0.65};
    Recipe r(kLengths[v], rate);
    Rng rng{0x8AC4319Bu};
    Lp lp;
    Phase a, b;
    // Scales only the main tone: variant 0 starts at 1450 Hz, which becomes 1667.5 for portal 0
    // and 1232.5 for the other.
    const double q = which == 0 ? 1.15 : 0.85;
    each_block(r, [&](const Block& blk) {
        const std::size_t n = blk.n;
        const Col& t = blk.t;
        // P and K are filled for one variant each but added for all, so they must start at zero.
        Col bb, c, X, s, f, E, D, pa, pb, O, w1, P{}, K{};
        fill(bb, 0, n, [&](std::size_t i) { return t[i] / r.L; });
        fill(c, 0, n, [&](std::size_t i) { return 1 - bb[i]; });
        fill(X, 0, n, [&](std::size_t) { return rng.signed_noise(); });
        low_pass(lp, X, s, n, 0.12);
        switch (v) {
        case 0:
            // f first holds the bare decay and is then turned into a pitch in place. Each case
            // must leave the pitch in f, the tone's envelope in E and the noise's envelope in D.
            exp_of(f, 0, n, [&](std::size_t i) { return -30 * t[i]; });
            fill(f, 0, n, [&](std::size_t i) { return 1300 * f[i] + 150; });
            exp_of(E, 0, n, [&](std::size_t i) { return -17 * t[i]; });
            exp_of(D, 0, n, [&](std::size_t i) { return -28 * t[i]; });
            break;
        case 1:
            fill(f, 0, n, [&](std::size_t i) { return 320 * std::sqrt(bb[i]) + 360; });
            pow_of(E, 0, n, 1.8, [&](std::size_t i) { return c[i]; });
            pow_of(D, 0, n, 3, [&](std::size_t i) { return c[i]; });
            fill(D, 0, n, [&](std::size_t i) { return 0.3 * D[i]; });
            break;
        case 2:
            fill(f, 0, n, [&](std::size_t i) { return 550 * c[i] * c[i] + 90; });
            fill(E, 0, n, [&](std::size_t i) { return 0.4 * c[i] * c[i]; });
            pow_of(D, 0, n, 1.4, [&](std::size_t i) { return c[i]; });
            break;
        default:
            // w1 rises and falls once over the sound. It carries the pitch from 100 to 380 Hz and
            // back, and its square shapes the noise.
            sin_of(w1, 0, n, [&](std::size_t i) { return kPi * bb[i]; });
            fill(f, 0, n, [&](std::size_t i) { return 280 * w1[i] + 100; });
            fill(E, 0, n, [&](std::size_t i) { return 0.35 * c[i]; });
            fill(D, 0, n, [&](std::size_t i) { return w1[i] * w1[i]; });
            break;
        }
        fill(f, 0, n, [&](std::size_t i) { return f[i] * q; });
        a.run(f, pa, 0, n, r.R);
        // a.run has already summed the main pitch, so f can be reused for the low tone.
        fill(f, 0, n, [&](std::size_t i) { return 30 * c[i] + 65; });
        b.run(f, pb, 0, n, r.R);
        sin_of(O, 0, n, [&](std::size_t i) { return 0.501 * pa[i]; });
        sin_of(O, 0, n, [&](std::size_t i) { return 1.8 * O[i] + pa[i]; });
        if (v == 1) {
            // A second voice at about one and a half times the pitch. It needs the raw phase, so
            // pa is never replaced by its sine.
            sin_of(P, 0, n, [&](std::size_t i) { return 1.498 * pa[i]; });
            fill(P, 0, n, [&](std::size_t i) { return 0.22 * P[i]; });
        }
        if (v == 0) {
            exp_of(w1, 0, n, [&](std::size_t i) { return -22 * t[i]; });
            sin_of(K, 0, n, [&](std::size_t i) { return pb[i]; });
            fill(K, 0, n, [&](std::size_t i) { return 0.5 * w1[i] * K[i]; });
        }
        for (std::size_t i = 0; i < n; ++i)
            r.values[blk.first + i] =
                ((1.4 * s[i] + 0.18 * X[i]) * D[i] + E[i] * (0.4 * O[i] + P[i]) + K[i]) * r.in(t[i], 0.004) *
                r.out(t[i], 0.025);
    });
    return finish(fmt::format("portal/{}_{}", v, which), std::move(r.values), 23000, false);
}

Sfx hookshot_sound_synth(uint32_t v, uint32_t rate) {
    static constexpr double kLengths[] = {0.55, 0.3, 0.5, 0.22};
    Recipe r(v < 4 ? kLengths[v] : 0.22, rate);
    // Numbers above 3 are not clamped here: they give 0.22 s of silence under their own number.
    // The length above is chosen with a test so that the table is not read out of range.
    if (v > 3) return finish(fmt::format("hookshot/{}", v), std::move(r.values), 22000, false);
    Rng rng{v ^ 0x51ED270Bu};
    struct Click {
        double time, f, amp;
    };
    std::vector<Click> clicks;
    if (v == 0 || v == 2) {
        // The average number of clicks per second. The gap is 0.6 to 1.4 times its inverse, about
        // 16 to 37 ms at 38, so it is always positive and the loop ends.
        const double click_rate = v == 0 ? 38 : 30;
        for (double time = v == 0 ? 0.04 : 0.0; time < r.L;) {
            // Pitch, loudness and gap are drawn in this order for every click, and the noise below
            // continues from the same generator.
            const double f = 2200 + 2800 * rng.unit();
            const double amp = 0.35 + 0.4 * rng.unit();
            clicks.push_back({time, f, amp});
            time += (0.8 * rng.unit() + 0.6) / click_rate;
        }
    }
    Lp lp;
    Phase p;
    each_block(r, [&](const Block& blk) {
        const std::size_t n = blk.n;
        const Col& t = blk.t;
        Col X, s, G{}, dt, e1, e2, wave, f, ph, value;
        fill(X, 0, n, [&](std::size_t) { return rng.unsigned_noise(); });
        low_pass(lp, X, s, n, 0.08);
        for (const Click& c : clicks) {
            const auto [from, to] = burst_range(blk, c.time);
            fill(dt, from, to, [&](std::size_t i) { return t[i] - c.time; });
            exp_of(e1, from, to, [&](std::size_t i) { return -180 * dt[i]; });
            exp_of(e2, from, to, [&](std::size_t i) { return -600 * dt[i]; });
            sin_of(wave, from, to, [&](std::size_t i) { return kTwoPi * c.f * dt[i]; });
            // Clicks are added up because one can start before the last has ended. Each is a short
            // tone with a much shorter burst of noise at its front.
            for (std::size_t i = from; i < to; ++i) G[i] += c.amp * (e1[i] * wave[i] + 0.3 * X[i] * e2[i]);
        }
        if (v == 0) {
            exp_of(e1, 0, n, [&](std::size_t i) { return -25 * t[i]; });
            fill(f, 0, n, [&](std::size_t i) { return 400 * e1[i] + 180; });
            p.run(f, ph, 0, n, r.R);
            // The overtone reads the raw phase, so it must come before the next line turns ph into
            // a sine.
            sin_of(wave, 0, n, [&](std::size_t i) { return 2.71 * ph[i]; });
            synth_sin(part(ph, 0, n));
            exp_of(e1, 0, n, [&](std::size_t i) { return -30 * t[i]; });
            fill(value, 0, n, [&](std::size_t i) {
                return (1 - 0.6 * (t[i] / r.L)) * G[i] + 0.8 * e1[i] * (ph[i] + 0.4 * wave[i]);
            });
        } else if (v == 1) {
            Col e3;
            exp_of(e1, 0, n, [&](std::size_t i) { return -40 * t[i]; });
            fill(f, 0, n, [&](std::size_t i) { return 60 * e1[i] + 95; });
            p.run(f, ph, 0, n, r.R);
            sin_of(wave, 0, n, [&](std::size_t i) { return 7.3 * ph[i]; });
            synth_sin(part(ph, 0, n));
            exp_of(e1, 0, n, [&](std::size_t i) { return -25 * t[i]; });
            exp_of(e2, 0, n, [&](std::size_t i) { return -14 * t[i]; });
            exp_of(e3, 0, n, [&](std::size_t i) { return -22 * t[i]; });
            fill(value, 0, n, [&](std::size_t i) {
                return 2.5 * s[i] * e1[i] + 0.9 * e2[i] * ph[i] + 0.25 * e3[i] * wave[i];
            });
        } else if (v == 2) {
            // The clicks grow louder along the sound, from a gain of 0.5 to nearly 0.9.
            fill(value, 0, n, [&](std::size_t i) { return G[i] * (0.4 * (t[i] / r.L) + 0.5); });
        } else {
            fill(f, 0, n, [](std::size_t) { return 3100.0; });
            p.run(f, ph, 0, n, r.R);
            sin_of(wave, 0, n, [&](std::size_t i) { return 1.47 * ph[i]; });
            synth_sin(part(ph, 0, n));
            exp_of(e1, 0, n, [&](std::size_t i) { return -28 * t[i]; });
            exp_of(e2, 0, n, [&](std::size_t i) { return -90 * t[i]; });
            fill(value, 0, n,
                 [&](std::size_t i) { return 0.5 * e1[i] * (ph[i] + 0.5 * wave[i]) + 0.4 * X[i] * e2[i]; });
        }
        for (std::size_t i = 0; i < n; ++i)
            r.values[blk.first + i] = value[i] * r.in(t[i], 0.002) * r.out(t[i], 0.03);
    });
    return finish(fmt::format("hookshot/{}", v), std::move(r.values), 22000, false);
}

Sfx boomerang_sound_synth(uint32_t v, uint32_t rate) {
    v = std::min<uint32_t>(v, 3);
    static constexpr double kLengths[] = {0.35, 1.6, 0.22, 0.16};
    Recipe r(kLengths[v], rate);
    Rng rng{0x51ED2701u};
    Lp a, c;
    Phase p;
    // Each partial has its own phase, which must persist between blocks; the array therefore lives
    // outside the lambda.
    struct Partial {
        double base, wobble, pulse, delay;
        Phase phase;
    };
    std::array<Partial, 3> partials = {Partial{2600, 13, 5.5, 0, {}}, Partial{3300, 17, 4.3, 0.4, {}},
                                       Partial{2100, 11, 6.1, 0.9, {}}};
    each_block(r, [&](const Block& blk) {
        const std::size_t n = blk.n;
        const Col& t = blk.t;
        Col bb, X, value, e1;
        fill(bb, 0, n, [&](std::size_t i) { return t[i] / r.L; });
        fill(X, 0, n, [&](std::size_t) { return rng.signed_noise(); });
        if (v == 0 || v == 3) {
            Col k, pw;
            if (v == 0) {
                // The filter factor falls from 0.3 to 0.05, so the swish gets duller. Variant 3
                // instead moves twice between 0.12 and 0.22.
                fill(k, 0, n, [&](std::size_t i) { return 0.25 * (1 - bb[i]) + 0.05; });
            } else {
                sin_of(k, 0, n, [&](std::size_t i) { return kTwoPi * bb[i]; });
                fill(k, 0, n, [&](std::size_t i) { return 0.1 * std::fabs(k[i]) + 0.12; });
            }
            sin_of(pw, 0, n, [&](std::size_t i) { return kPi * bb[i]; });
            synth_pow(part(pw, 0, n), v == 0 ? 0.8 : 1.5);
            fill(value, 0, n, [&](std::size_t i) {
                // The same low-pass applied twice; subtracting the second result from the first
                // leaves a band that follows k.
                const double x1 = a(X[i], k[i]);
                const double x2 = c(x1, k[i]);
                return 3 * (x1 - x2) * pw[i];
            });
        } else if (v == 2) {
            Col f, ph, e2{};
            fill(f, 0, n, [](std::size_t) { return 700.0; });
            p.run(f, ph, 0, n, r.R);
            synth_sin(part(ph, 0, n));
            exp_of(e1, 0, n, [&](std::size_t i) { return -60 * t[i]; });
            // A second, weaker hit starts at 0.06 s. Before that e2 keeps its zeros.
            const std::size_t late = first_where(0, n, [&](std::size_t i) { return t[i] > 0.06; });
            exp_of(e2, late, n, [&](std::size_t i) { return -70 * (t[i] - 0.06); });
            for (std::size_t i = late; i < n; ++i) e2[i] = 0.7 * e2[i];
            fill(value, 0, n, [&](std::size_t i) {
                const double s = a(X[i], 0.3);
                return (0.5 * ph[i] + 1.2 * s) * (e1[i] + e2[i]);
            });
        } else {
            Col f, ph, W{}, e, whole, fr, pulse, wob, e2, pw;
            for (Partial& q : partials) {
                // A partial sounds from 0.08 s plus a tenth of its delay on.
                const double delay = 0.1 * q.delay;
                // The three partials enter at 0.08, 0.12 and 0.17 s. In blocks before that the
                // range is empty and the phase stays at 0.
                const std::size_t from =
                    first_where(0, n, [&](std::size_t i) { return t[i] - 0.08 - delay > 0; });
                for (std::size_t i = from; i < n; ++i) {
                    e[i] = t[i] - 0.08 - delay;
                    whole[i] = q.pulse * e[i];
                    wob[i] = kTwoPi * q.wobble * e[i];
                }
                synth_floor(part(whole, from, n));
                synth_sin(part(wob, from, n));
                for (std::size_t i = from; i < n; ++i) {
                    fr[i] = q.pulse * e[i] - whole[i];
                    // A half sine over the first 55 percent of each pulse, at its peak when fr is
                    // 0.275. Past 0.55 the sine turns negative, so the sum below puts 0 there.
                    pulse[i] = kPi * fr[i] / 0.55;
                    // The pitch climbs by 35 percent within each pulse, from 2600 to 3510 Hz for
                    // the first partial, with a wobble of 6 percent on top.
                    f[i] = (1 + 0.06 * wob[i]) * q.base * (1 + 0.35 * fr[i]);
                }
                synth_sin(part(pulse, from, n));
                q.phase.run(f, ph, from, n, r.R);
                synth_sin(part(ph, from, n));
                for (std::size_t i = from; i < n; ++i) W[i] += 0.22 * (fr[i] < 0.55 ? pulse[i] : 0.0) * ph[i];
            }
            for (std::size_t i = 0; i < n; ++i) {
                e1[i] = -25 * t[i];
                // The partials are finished, so e changes from their local time to a decay. f and
                // ph are reused in the same way for the low tone, which falls from 600 towards 180
                // Hz.
                e[i] = -30 * t[i];
                e2[i] = -300 * t[i];
                pw[i] = 1 - bb[i];
            }
            synth_exp(part(e1, 0, n));
            synth_exp(part(e, 0, n));
            synth_exp(part(e2, 0, n));
            synth_pow(part(pw, 0, n), 0.7);
            fill(f, 0, n, [&](std::size_t i) { return 420 * e1[i] + 180; });
            p.run(f, ph, 0, n, r.R);
            synth_sin(part(ph, 0, n));
            fill(value, 0, n,
                 [&](std::size_t i) { return 0.9 * e[i] * ph[i] + 0.4 * X[i] * e2[i] + pw[i] * W[i]; });
        }
        for (std::size_t i = 0; i < n; ++i)
            r.values[blk.first + i] = value[i] * r.in(t[i], 0.003) * r.out(t[i], 0.02);
    });
    return finish(fmt::format("boomerang/{}", v), std::move(r.values), 22000, false);
}

} // namespace zsound
