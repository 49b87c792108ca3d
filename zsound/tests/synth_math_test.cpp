// The synthesizers' elementwise functions against the C library's.
#include "zsound/synth_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace zsound;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> uniform(double lo, double hi, std::size_t n) {
    // The fixed seed gives the same arguments on every run, so a failure can be reproduced.
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> v(n);
    for (double& x : v) x = d(rng);
    return v;
}

// The largest difference from the C library over the arguments, relative to `scale(reference)`; every
// length from 0 to 9 is tried too, so the partial last group of lanes is covered.
double worst(const std::vector<double>& args, const std::function<void(std::span<double>)>& mine,
             const std::function<double(double)>& ref, const std::function<double(double)>& scale) {
    double w = 0;
    // The lengths run 0, 1, ... 9 and then jump to the full size. There the step would yield the
    // same length again, so the break below is what ends the loop.
    for (std::size_t len = 0; len <= args.size(); len = len < 9 ? len + 1 : args.size()) {
        // The functions work in place, so they get a copy and the reference is computed from the
        // untouched arguments.
        std::vector<double> v(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(len));
        mine(v);
        for (std::size_t i = 0; i < len; ++i) {
            const double r = ref(args[i]);
            w = std::max(w, std::fabs(v[i] - r) / scale(r));
        }
        if (len == args.size()) break;
    }
    return w;
}

// A scale of 1 makes the error absolute. That suits results of size 1 or less that pass through
// zero, where a relative error would grow without meaning.
double one(double) {
    return 1;
}
double magnitude(double r) {
    // The error becomes relative to the result, and the smallest normal double as a floor avoids
    // dividing by zero.
    return std::max(std::fabs(r), std::numeric_limits<double>::min());
}

TEST(SynthMath, WithinAnUlpOrTwoOfTheCLibrary) {
    struct Case {
        const char* what;
        std::vector<double> args;
        std::function<void(std::span<double>)> mine;
        std::function<double(double)> ref;
        std::function<double(double)> scale;
        double bound;
    };
    const double eps = std::numeric_limits<double>::epsilon();
    // Functions measured against `one` are bounded in absolute terms, while exp, whose results
    // here span hundreds of decimal orders, is bounded relatively. The bound of 0 for floor
    // demands exact results.
    const Case cases[] = {
        {"sin near 0", uniform(-4, 4, 20000), synth_sin, [](double x) { return std::sin(x); }, one, eps},
        {"sin of long phases", uniform(-3e5, 3e5, 20000), synth_sin, [](double x) { return std::sin(x); },
         one, 2 * eps},
        {"exp", uniform(-700, 700, 20000), synth_exp, [](double x) { return std::exp(x); }, magnitude,
         2 * eps},
        {"exp of decays", uniform(-40, 0, 20000), synth_exp, [](double x) { return std::exp(x); }, magnitude,
         2 * eps},
        {"pow 0.7", uniform(0, 1, 20000), [](std::span<double> v) { synth_pow(v, 0.7); },
         [](double x) { return std::pow(x, 0.7); }, one, eps},
        {"pow 3", uniform(0, 1, 20000), [](std::span<double> v) { synth_pow(v, 3); },
         [](double x) { return std::pow(x, 3.0); }, one, eps},
        {"tanh", uniform(-8, 8, 20000), synth_tanh, [](double x) { return std::tanh(x); }, one, 2 * eps},
        {"floor", uniform(-1e6, 1e6, 20000), synth_floor, [](double x) { return std::floor(x); }, one, 0},
    };
    for (const Case& c : cases) EXPECT_LE(worst(c.args, c.mine, c.ref, c.scale), c.bound) << c.what;
}

TEST(SynthMath, EdgesAndValuesBeyondTheFastRange) {
    struct Case {
        const char* what;
        std::function<void(std::span<double>)> fn;
        double arg, want;
    };
    // The exp arguments lie around the limits of a double: the logarithm of the largest one is
    // about 709.78, so 709.7 must still be finite and 1000 must give infinity. From 2^52 up
    // doubles have no fraction bits, so floor must return them unchanged.
    const Case cases[] = {
        {"sin of a huge argument goes to the C library", synth_sin, 1e7, std::sin(1e7)},
        {"exp below the normal range is 0", synth_exp, -1000, 0},
        {"exp past the largest double overflows", synth_exp, 1000, kInf},
        {"exp just below the overflow", synth_exp, 709.7, std::exp(709.7)},
        {"exp of -inf", synth_exp, -kInf, 0},
        {"pow of 0", [](std::span<double> v) { synth_pow(v, 0.8); }, 0, 0},
        {"pow of 1", [](std::span<double> v) { synth_pow(v, 1.5); }, 1, 1},
        {"tanh of inf", synth_tanh, kInf, 1},
        {"tanh of -inf", synth_tanh, -kInf, -1},
        {"tanh of -0", synth_tanh, -0.0, -0.0},
        {"floor of -0.5", synth_floor, -0.5, -1},
        {"floor of 2^52 + 1", synth_floor, 4503599627370497.0, 4503599627370497.0},
    };
    for (const Case& c : cases) {
        // An ordinary value sits between two copies of the edge value, so the edge case is tried
        // at two positions and in mixed company.
        std::vector<double> v{c.arg, 0.25, c.arg};
        c.fn(v);
        EXPECT_EQ(v[0], c.want) << c.what;
        EXPECT_EQ(v[2], c.want) << c.what;
        // -0.0 == 0.0 holds, so the comparisons above can't see a lost sign; tanh of -0 needs this
        // check.
        EXPECT_EQ(std::signbit(v[0]), std::signbit(c.want)) << c.what;
    }
    // synth_pow isn't in the list because it also takes an exponent and so has a different type.
    // NaN never equals itself, hence isnan.
    for (auto fn : {synth_sin, synth_exp, synth_tanh, synth_floor}) {
        std::vector<double> v{kNaN};
        fn(v);
        EXPECT_TRUE(std::isnan(v[0]));
    }
}

} // namespace
