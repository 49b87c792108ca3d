#include "zsound/addon_synth.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace zsound {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;

struct Rng {
    uint32_t x;
    uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    double unit() { return static_cast<double>(next()) / 4294967296.0; }     // 0..1
    double unsigned_noise() { return 2 * unit() - 1; }                       // -1..1
    double signed_noise() { return static_cast<int32_t>(next()) * 0x1p-31; } // -1..1
};

struct Lp {
    double state = 0;
    double operator()(double v, double k) { return state += (v - state) * k; }
};

struct Phase {
    double value = 0;
    double step(double f, double rate) { return value += f * kTwoPi / rate; }
};

// The common frame of every recipe: N samples of L seconds at R, each value through tanh and the scale.
struct Recipe {
    double R;
    double L;
    std::size_t N;
    std::vector<double> values;
    Recipe(double length, uint32_t rate)
        : R(rate), L(length), N(static_cast<std::size_t>(
                                  std::min(std::floor(length * rate), static_cast<double>(kSfxMaxSamples)))),
          values(N, 0.0) {}
    double t(std::size_t i) const { return static_cast<double>(i) / R; }
    double in(double t, double a) const { return std::min(t / a, 1.0); }
    double out(double t, double a) const { return std::min((L - t) / a, 1.0); }
};

Sfx finish(std::string name, std::vector<double> values, double scale, bool loop) {
    Sfx sfx;
    sfx.name = std::move(name);
    sfx.samples.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = std::tanh(values[i]) * scale;
        sfx.samples[i] = static_cast<int16_t>(std::isnan(v) ? 0.0 : std::clamp(v, -32768.0, 32767.0));
    }
    if (loop) sfx.loop_start = 0;
    return sfx;
}

double frac(double v) {
    return v - std::floor(v);
}

} // namespace

Sfx gel_sound_synth(uint32_t v, uint32_t rate) {
    v = std::min<uint32_t>(v, 9);
    static constexpr double kLengths[] = {0.6, 0.2, 0.38, 0.7, 0.22, 0.22, 0.22, 0.8, 0.8, 0.3};
    Recipe r(kLengths[v], rate);
    Rng rng{v * 0x9E3779B9u ^ 0x06E15EEDu};
    const bool loop = v == 0 || v == 7 || v == 8;
    struct Bubble {
        double start, f;
    };
    std::vector<Bubble> bubbles;
    if (v == 0)
        for (int j = 0; j < 24; ++j) {
            const double s = j * r.L / 24 + std::fabs(2 * rng.unit() - 1) * 0.02;
            bubbles.push_back({s, 380 + std::fabs(2 * rng.unit() - 1) * 700});
        }
    Lp a, b, c;
    Phase p, p2;
    const int k = static_cast<int>(v) - 4;
    const double c1 = v == 7 ? 0.15 : 0.3, c2 = v == 7 ? 0.5 : 0.3, c3 = v == 7 ? 0.8 : 0.55;
    for (std::size_t i = 0; i < r.N; ++i) {
        const double t = r.t(i), bb = t / r.L;
        const double X = rng.unsigned_noise();
        double value = 0;
        switch (v) {
        case 0: {
            double B = 0;
            for (const Bubble& u : bubbles) {
                const double dt = t - u.start;
                if (dt >= 0 && dt < 0.03)
                    B += std::exp(-120 * dt) * std::sin(kTwoPi * u.f * (30 * dt + 1) * dt);
            }
            const double s1 = a(X, 0.04), s2 = b(X, 0.35);
            value = 0.35 * B + (s2 - s1) * 0.9;
            break;
        }
        case 1: {
            const double ph = p.step(160 * (1 - 0.6 * bb), r.R);
            value = std::exp(-25 * t) * b(X, 0.25) * 1.4 + std::exp(-30 * t) * std::sin(ph) * 0.7;
            break;
        }
        case 2: {
            const double f = 330 * std::pow(bb, 0.7) + 170 + 18 * std::sin(kTwoPi * 23 * t);
            const double ph = p.step(f, r.R);
            const double saw = 2 * frac(ph / kTwoPi) - 1;
            const double n = c(X, 0.1);
            const double s1 = a(saw, 0.02), s2 = b(saw, 0.18);
            value = (0.15 * n + 0.25 * std::sin(2 * ph) + 1.3 * (s2 - s1)) * std::pow(1 - bb, 1.5) *
                    std::min(6 * bb, 1.0);
            break;
        }
        case 3: {
            const double f =
                (1 - std::exp(-18 * t)) * 380 + 110 + std::exp(-3 * t) * std::sin(kTwoPi * 11 * t) * 60;
            const double ph = p.step(f, r.R);
            const double ph2 = p2.step(f * 2.01, r.R);
            const double s2 = b(X, 0.05);
            value = (0.3 * std::sin(ph2) + std::sin(ph) + 0.4 * s2 * std::exp(-30 * t)) * std::exp(-4.5 * t) *
                    std::min(t / 0.004, 1.0);
            break;
        }
        case 4:
        case 5:
        case 6: {
            const double ph = p.step(1400 * bb + 300 * k + 600, r.R);
            const double s1 = a(X, 0.02), s2 = b(X, std::min((0.08 * k + 0.1) * bb + 0.06, 0.9));
            value = std::pow(1 - bb, 2) * std::min(10 * bb, 1.0) *
                    (std::sin(ph) * (0.07 * k + 0.15) + 1.2 * (s2 - s1));
            break;
        }
        case 7:
        case 8: {
            const double n = c(X, 0.02);
            const double s1 = a(n, 0.05), s2 = b(X, c1);
            value = 6 * c2 * s1 + c3 * (X - s2);
            break;
        }
        default: {
            const double ph = p.step(300 - 200 * bb, r.R);
            const double s1 = a(X, 0.03), s2 = b(X, 0.4);
            value = std::exp(-12 * t) * (0.3 * std::sin(ph) * std::exp(-40 * t) + 1.2 * (s2 - s1));
            break;
        }
        }
        if (!loop) value *= r.in(t, 0.002) * r.out(t, 0.02);
        r.values[i] = value;
    }
    Sfx sfx = finish(fmt::format("gel/{}", v), std::move(r.values), 20000, loop);
    if (loop) {
        // The end runs seamlessly into the start: the last 50 ms are blended over the first and cut off.
        const std::size_t n = sfx.samples.size();
        const auto w = static_cast<std::size_t>(std::floor(r.R * 0.05));
        if (w > 0 && w <= n) {
            const std::size_t tail = n - w;
            for (std::size_t i = 0; i < std::min(w, n / 2); ++i) {
                const double x = i / static_cast<double>(w);
                sfx.samples[i] = static_cast<int16_t>(sfx.samples[tail + i] * (1 - x) + sfx.samples[i] * x);
            }
            sfx.samples.resize(tail);
        }
    }
    return sfx;
}

Sfx rail_sound_synth(uint32_t v, uint32_t rate) {
    v = std::min<uint32_t>(v, 3);
    static constexpr double kLengths[] = {1.45, 1.0, 0.09, 0.35};
    Recipe r(kLengths[v], rate);
    Rng rng{0x51ED270Bu};
    Lp lp;
    Phase a, b;
    for (std::size_t i = 0; i < r.N; ++i) {
        const double t = r.t(i), bb = t / r.L;
        const double X = rng.signed_noise();
        const double s = lp(X, 0.25);
        const double e = r.out(t, 0.02) * r.in(t, 0.002);
        double value = 0;
        if (v == 0) {
            const double pa = a.step(2400 * std::exp(-14 * t) + 220, r.R);
            const double F = std::clamp(t - 0.35, 0.0, 1.0);
            const double pb = b.step(1500 * F * F + 300, r.R);
            const double H = std::sin(2.5 * std::sin(2.01 * pa) + pa);
            const double extra = t > 0.35 ? std::sin(pb) * 0.22 * std::sqrt(std::sin(kPi * F)) : 0.0;
            const double ring =
                t > 1.36 ? std::sin(kTwoPi * 3000 * t) * std::exp(-90 * (t - 1.36)) * 0.4 : 0.0;
            value = e * (0.8 * std::exp(-12 * t) * std::sin(kTwoPi * 55 * t) + 1.4 * X * std::exp(-45 * t) +
                         0.7 * std::exp(-5 * t) * H + extra + ring);
        } else if (v == 1) {
            value = (1 + 0.25 * std::sin(kTwoPi * 3 * t)) *
                    (0.5 * std::sin(kTwoPi * 60 * t) + 0.3 * std::sin(kTwoPi * 120 * t) +
                     0.12 * std::sin(kTwoPi * 181 * t)) *
                    0.35;
        } else if (v == 2) {
            value = e * (std::exp(-80 * t) * std::sin(kTwoPi * 1800 * t) + 0.5 * X * std::exp(-120 * t));
        } else {
            value = e * (0.3 * std::exp(-30 * t) * std::sin(kTwoPi * 900 * t) +
                         std::pow(1 - bb, 2) * (1.5 * s + 0.5 * X));
        }
        r.values[i] = value;
    }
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
    double h = 0, c = 0;
    for (std::size_t i = 0; i < r.N; ++i) {
        const double t = r.t(i);
        const double E = rng.unsigned_noise();
        const double u = rng.unit();
        h = -0.5 * h + E;
        const double s = lp(E, 0.06);
        c = u < std::exp(-6 * t) * kCrackle[v] ? 0.985 : 0.985 * c;
        double V = 0, Q = c, S = 0.5;
        if (v == 0) {
            const double pa = a.step(220 * std::exp(-45 * t) + 140, r.R);
            const double pb = b.step(100, r.R);
            const double sq = std::sin(3 * pb) > 0 ? 1.0 : (std::sin(3 * pb) < 0 ? -1.0 : 0.0);
            const double tone = (0.3 * sq + 0.6 * std::sin(1.5 * pb) + std::sin(pb)) * 0.28 *
                                std::max(1 - t / 0.7, 0.0) * std::min(4 * t, 1.0);
            V = 3 * s * std::exp(-40 * t) + 0.9 * std::exp(-28 * t) * std::sin(pa) + tone;
        } else if (v == 1) {
            const double ph = a.step(900 * std::exp(-30 * t) + 120, r.R);
            V = 0.45 * h * std::exp(-25 * t) + 0.8 * std::exp(-22 * t) * std::sin(ph);
            S = 0.6;
        } else {
            const double ph = a.step(80 * std::exp(-50 * t) + 210, r.R);
            V = 2 * s * std::exp(-50 * t) + 0.8 * std::exp(-30 * t) * std::sin(ph);
            Q = std::exp(-60 * std::max(t - 0.03, 0.0));
            S = 0.25;
        }
        r.values[i] = r.out(t, 0.04) * r.in(t, 0.002) * (Q * h * S + V);
    }
    return finish(fmt::format("cable/{}", v), std::move(r.values), 20000, false);
}

Sfx portal_sound_synth(uint32_t v, uint32_t portal, uint32_t rate) {
    v = std::min<uint32_t>(v, 3);
    const uint32_t which = portal == 0 ? 0 : 1;
    static constexpr double kLengths[] = {0.24, 0.52, 0.43, 0.65};
    Recipe r(kLengths[v], rate);
    Rng rng{0x8AC4319Bu};
    Lp lp;
    Phase a, b;
    const double q = which == 0 ? 1.15 : 0.85;
    for (std::size_t i = 0; i < r.N; ++i) {
        const double t = r.t(i), bb = t / r.L, c = 1 - bb;
        const double X = rng.signed_noise();
        const double s = lp(X, 0.12);
        double f = 0, E = 0, D = 0;
        switch (v) {
        case 0:
            f = 1300 * std::exp(-30 * t) + 150, E = std::exp(-17 * t), D = std::exp(-28 * t);
            break;
        case 1:
            f = 320 * std::sqrt(bb) + 360, E = std::pow(c, 1.8), D = 0.3 * std::pow(c, 3);
            break;
        case 2:
            f = 550 * c * c + 90, E = 0.4 * c * c, D = std::pow(c, 1.4);
            break;
        default: {
            const double g = std::sin(kPi * bb);
            f = 280 * g + 100, E = 0.35 * c, D = g * g;
            break;
        }
        }
        const double pa = a.step(f * q, r.R);
        const double pb = b.step(30 * c + 65, r.R);
        const double O = std::sin(1.8 * std::sin(0.501 * pa) + pa);
        const double P = v == 1 ? 0.22 * std::sin(1.498 * pa) : 0.0;
        const double K = v == 0 ? 0.5 * std::exp(-22 * t) * std::sin(pb) : 0.0;
        r.values[i] = ((1.4 * s + 0.18 * X) * D + E * (0.4 * O + P) + K) * r.in(t, 0.004) * r.out(t, 0.025);
    }
    return finish(fmt::format("portal/{}_{}", v, which), std::move(r.values), 23000, false);
}

Sfx hookshot_sound_synth(uint32_t v, uint32_t rate) {
    static constexpr double kLengths[] = {0.55, 0.3, 0.5, 0.22};
    Recipe r(v < 4 ? kLengths[v] : 0.22, rate);
    if (v > 3) return finish(fmt::format("hookshot/{}", v), std::move(r.values), 22000, false);
    Rng rng{v ^ 0x51ED270Bu};
    struct Click {
        double time, f, amp;
    };
    std::vector<Click> clicks;
    if (v == 0 || v == 2) {
        const double click_rate = v == 0 ? 38 : 30;
        for (double time = v == 0 ? 0.04 : 0.0; time < r.L;) {
            const double f = 2200 + 2800 * rng.unit();
            const double amp = 0.35 + 0.4 * rng.unit();
            clicks.push_back({time, f, amp});
            time += (0.8 * rng.unit() + 0.6) / click_rate;
        }
    }
    Lp lp;
    Phase p;
    for (std::size_t i = 0; i < r.N; ++i) {
        const double t = r.t(i), bb = t / r.L;
        const double X = rng.unsigned_noise();
        const double s = lp(X, 0.08);
        double G = 0;
        for (const Click& c : clicks) {
            const double dt = t - c.time;
            if (dt >= 0 && dt < 0.03)
                G += c.amp *
                     (std::exp(-180 * dt) * std::sin(kTwoPi * c.f * dt) + 0.3 * X * std::exp(-600 * dt));
        }
        double value = 0;
        if (v == 0) {
            const double ph = p.step(400 * std::exp(-25 * t) + 180, r.R);
            value = (1 - 0.6 * bb) * G + 0.8 * std::exp(-30 * t) * (std::sin(ph) + 0.4 * std::sin(2.71 * ph));
        } else if (v == 1) {
            const double ph = p.step(60 * std::exp(-40 * t) + 95, r.R);
            value = 2.5 * s * std::exp(-25 * t) + 0.9 * std::exp(-14 * t) * std::sin(ph) +
                    0.25 * std::exp(-22 * t) * std::sin(7.3 * ph);
        } else if (v == 2) {
            value = G * (0.4 * bb + 0.5);
        } else {
            const double ph = p.step(3100, r.R);
            value = 0.5 * std::exp(-28 * t) * (std::sin(ph) + 0.5 * std::sin(1.47 * ph)) +
                    0.4 * X * std::exp(-90 * t);
        }
        r.values[i] = value * r.in(t, 0.002) * r.out(t, 0.03);
    }
    return finish(fmt::format("hookshot/{}", v), std::move(r.values), 22000, false);
}

Sfx boomerang_sound_synth(uint32_t v, uint32_t rate) {
    v = std::min<uint32_t>(v, 3);
    static constexpr double kLengths[] = {0.35, 1.6, 0.22, 0.16};
    Recipe r(kLengths[v], rate);
    Rng rng{0x51ED2701u};
    Lp a, c;
    Phase p;
    struct Partial {
        double base, wobble, pulse, delay;
        Phase phase;
    };
    std::array<Partial, 3> partials = {Partial{2600, 13, 5.5, 0, {}}, Partial{3300, 17, 4.3, 0.4, {}},
                                       Partial{2100, 11, 6.1, 0.9, {}}};
    for (std::size_t i = 0; i < r.N; ++i) {
        const double t = r.t(i), bb = t / r.L;
        const double X = rng.signed_noise();
        double value = 0;
        if (v == 0 || v == 3) {
            const double k = v == 0 ? 0.25 * (1 - bb) + 0.05 : 0.1 * std::fabs(std::sin(kTwoPi * bb)) + 0.12;
            const double x1 = a(X, k);
            const double x2 = c(x1, k);
            value = 3 * (x1 - x2) * std::pow(std::sin(kPi * bb), v == 0 ? 0.8 : 1.5);
        } else if (v == 2) {
            const double s = a(X, 0.3);
            const double ph = p.step(700, r.R);
            const double env = std::exp(-60 * t) + (t > 0.06 ? 0.7 * std::exp(-70 * (t - 0.06)) : 0.0);
            value = (0.5 * std::sin(ph) + 1.2 * s) * env;
        } else {
            const double ph = p.step(420 * std::exp(-25 * t) + 180, r.R);
            double W = 0;
            for (Partial& q : partials) {
                const double e = t - 0.08 - 0.1 * q.delay;
                if (e <= 0) continue;
                const double fr = frac(q.pulse * e);
                const double pulse = fr < 0.55 ? std::sin(kPi * fr / 0.55) : 0.0;
                const double f = (1 + 0.06 * std::sin(kTwoPi * q.wobble * e)) * q.base * (1 + 0.35 * fr);
                W += 0.22 * pulse * std::sin(q.phase.step(f, r.R));
            }
            value = 0.9 * std::exp(-30 * t) * std::sin(ph) + 0.4 * X * std::exp(-300 * t) +
                    std::pow(1 - bb, 0.7) * W;
        }
        r.values[i] = value * r.in(t, 0.003) * r.out(t, 0.02);
    }
    return finish(fmt::format("boomerang/{}", v), std::move(r.values), 22000, false);
}

} // namespace zsound
