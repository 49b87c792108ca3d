#include "zsound/synth_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__GNUC__)
// The lane type never crosses a call: every kernel below is inlined into the loops that use it.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Four lanes in one register where the processor has AVX2. Not on Windows, where the compiler does not
// align the stack for the spills of such registers.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(_WIN32)
#define ZSOUND_WIDE 1
#else
#define ZSOUND_WIDE 0
#endif

#define ZSOUND_INLINE inline __attribute__((always_inline))

namespace zsound {

namespace {

using V = double __attribute__((vector_size(32)));
using U = uint64_t __attribute__((vector_size(32)));
using S = int64_t __attribute__((vector_size(32)));

constexpr double kInf = std::numeric_limits<double>::infinity();
// Adding 1.5 x 2^52 rounds a double below 2^51 in size to a whole number, which then sits in the low
// bits of the sum.
constexpr double kRound = 6755399441055744.0;
constexpr uint64_t kRoundBits = 0x4338000000000000u;

ZSOUND_INLINE U bits(V v) {
    U u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

ZSOUND_INLINE V from_bits(U u) {
    V v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

ZSOUND_INLINE U as_u(S mask) {
    return __builtin_convertvector(mask, U); // the same bits
}

ZSOUND_INLINE V select(S mask, V yes, V no) {
    const U m = as_u(mask);
    return from_bits((bits(yes) & m) | (bits(no) & ~m));
}

ZSOUND_INLINE bool any(S mask) {
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}

// A whole number held in the low bits of a rounded sum, as a double.
ZSOUND_INLINE V whole(U n) {
    return from_bits(n + kRoundBits) - kRound;
}

// The classic minimax polynomials of degree 13 and 14 on |r| <= pi/4, below an ulp from the true values.
ZSOUND_INLINE V sin_poly(V r, V r2) {
    constexpr double kS1 = -1.66666666666666324348e-01, kS2 = 8.33333333332248946124e-03,
                     kS3 = -1.98412698298579493134e-04, kS4 = 2.75573137070700676789e-06,
                     kS5 = -2.50507602534068634195e-08, kS6 = 1.58969099521155010221e-10;
    return r + r2 * r * (kS1 + r2 * (kS2 + r2 * (kS3 + r2 * (kS4 + r2 * (kS5 + r2 * kS6)))));
}

ZSOUND_INLINE V cos_poly(V r2) {
    constexpr double kC1 = 4.16666666666666019037e-02, kC2 = -1.38888888888741095749e-03,
                     kC3 = 2.48015872894767294178e-05, kC4 = -2.75573143513906633035e-07,
                     kC5 = 2.08757232129817482790e-09, kC6 = -1.13596475577881948265e-11;
    return 1.0 -
           (0.5 * r2 - r2 * (r2 * (kC1 + r2 * (kC2 + r2 * (kC3 + r2 * (kC4 + r2 * (kC5 + r2 * kC6)))))));
}

ZSOUND_INLINE V sin4(V x) {
    // x = k pi/2 + r with |r| <= pi/4: pi/2 in three parts, the first two short enough that k times them is
    // exact for |k| < 2^20 (|x| up to 1.6e6; larger arguments go to the C library).
    constexpr double kTwoOverPi = 0.63661977236758134308;
    constexpr double kPio2a = 1.57079632673412561417e+00;
    constexpr double kPio2b = 6.07710050630396597660e-11;
    constexpr double kPio2c = 2.02226624879595063154e-21;
    const V big = x * kTwoOverPi + kRound;
    const V k = big - kRound;
    const U q = bits(big);
    V r = x - k * kPio2a;
    r = r - k * kPio2b;
    r = r - k * kPio2c;
    const V r2 = r * r;
    // Lanes of a slowly turning phase mostly lie in quadrants of one parity: one polynomial serves them all.
    const U odd = U{} - (q & 1);
    const uint64_t odd_lanes = odd[0] & odd[1] & odd[2] & odd[3],
                   even_lanes = ~(odd[0] | odd[1] | odd[2] | odd[3]);
    V v;
    if (odd_lanes)
        v = cos_poly(r2);
    else if (even_lanes)
        v = sin_poly(r, r2);
    else
        v = from_bits((bits(cos_poly(r2)) & odd) | (bits(sin_poly(r, r2)) & ~odd));
    v = from_bits(bits(v) ^ ((q & 2) << 62));
    const S far = ~((x < 1.6e6) & (x > -1.6e6)); // NaN too
    if (any(far))
        for (int i = 0; i < 4; ++i)
            if (far[i]) v[i] = std::sin(x[i]);
    return v;
}

ZSOUND_INLINE V exp4(V x) {
    constexpr double kInvLn2 = 1.44269504088896338700e+00;
    constexpr double kLn2Hi = 6.93147180369123816490e-01; // 32 bits: k times it is exact
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr double kHigh = 709.782712893384; // log of the largest double
    const S over = x > kHigh, under = x < -708.0;
    const V xc = select(over, V{} + kHigh, select(under, V{} - 708.0, x));
    const V big = xc * kInvLn2 + kRound;
    const V k = big - kRound;
    const V r = (xc - k * kLn2Hi) - k * kLn2Lo;
    // |r| <= ln 2 / 2: the Taylor series to r^13 leaves out less than 4e-18.
    const V p =
        1.0 +
        r * (1.0 +
             r * (1.0 / 2 +
                  r * (1.0 / 6 +
                       r * (1.0 / 24 +
                            r * (1.0 / 120 +
                                 r * (1.0 / 720 +
                                      r * (1.0 / 5040 +
                                           r * (1.0 / 40320 +
                                                r * (1.0 / 362880 +
                                                     r * (1.0 / 3628800 +
                                                          r * (1.0 / 39916800 +
                                                               r * (1.0 / 479001600 +
                                                                    r * (1.0 / 6227020800.0)))))))))))));
    // 2^(k-1) from k's bits in the rounded sum, then times 2: k reaches 1024 just below the overflow.
    const U e = (bits(big) - kRoundBits + 1022) << 52;
    const V v = p * from_bits(e) * 2.0;
    return select(over, V{} + kInf, select(under, V{}, v));
}

ZSOUND_INLINE V log4(V x) {
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr double kSqrt2 = 1.41421356237309504880;
    const U xb = bits(x);
    U e = (xb >> 52) & 0x7FF;
    V m = from_bits((xb & 0x000FFFFFFFFFFFFFu) | 0x3FF0000000000000u);
    // m in [sqrt(1/2), sqrt(2)), so that s below stays small.
    const S high = m > kSqrt2;
    m = select(high, m * 0.5, m);
    e = e + (as_u(high) & 1);
    const V f = m - 1.0;
    const V s = f / (2.0 + f);
    const V s2 = s * s;
    // log m = 2 atanh s; |s| <= 0.172, so the series to s^23 leaves out less than 1e-18.
    const V t =
        s2 *
        (2.0 / 3 +
         s2 *
             (2.0 / 5 +
              s2 * (2.0 / 7 +
                    s2 * (2.0 / 9 +
                          s2 * (2.0 / 11 +
                                s2 * (2.0 / 13 +
                                      s2 * (2.0 / 15 +
                                            s2 * (2.0 / 17 +
                                                  s2 * (2.0 / 19 + s2 * (2.0 / 21 + s2 * (2.0 / 23)))))))))));
    const V log_m = 2.0 * s + s * t;
    const V ev = whole(e) - 1023.0;
    V v = ev * kLn2Hi + (log_m + ev * kLn2Lo);
    v = select(x == 0.0, V{} - kInf, v);
    // Subnormals, infinities, negatives and NaN.
    const S odd = ~((x >= 2.2250738585072014e-308) & (x <= 1.7976931348623157e308)) & (x != 0.0);
    if (any(odd))
        for (int i = 0; i < 4; ++i)
            if (odd[i]) v[i] = std::log(x[i]);
    return v;
}

ZSOUND_INLINE V tanh4(V x) {
    const U sign = bits(x) & 0x8000000000000000u;
    const V a = from_bits(bits(x) & 0x7FFFFFFFFFFFFFFFu);
    const V e = exp4(2.0 * a);
    const V t = 1.0 - 2.0 / (e + 1.0);
    return from_bits(bits(t) | sign);
}

ZSOUND_INLINE V floor4(V x) {
    const V near = (x + kRound) - kRound;
    V v = select(near > x, near - 1.0, near);
    const S far = ~((x < 2251799813685248.0) & (x > -2251799813685248.0)); // 2^51; NaN too
    if (any(far))
        for (int i = 0; i < 4; ++i)
            if (far[i]) v[i] = std::floor(x[i]);
    return v;
}

enum class Fn : uint8_t { kSin, kExp, kPow, kTanh, kFloor };

template <Fn fn> ZSOUND_INLINE V apply(V x, double y) {
    if constexpr (fn == Fn::kSin) return sin4(x);
    if constexpr (fn == Fn::kExp) return exp4(x);
    if constexpr (fn == Fn::kPow) return exp4(y * log4(x));
    if constexpr (fn == Fn::kTanh) return tanh4(x);
    if constexpr (fn == Fn::kFloor) return floor4(x);
}

template <Fn fn> ZSOUND_INLINE void each(std::span<double> v, double y) {
    std::size_t i = 0;
    for (; i + 4 <= v.size(); i += 4) {
        V x;
        std::memcpy(&x, v.data() + i, sizeof x);
        x = apply<fn>(x, y);
        std::memcpy(v.data() + i, &x, sizeof x);
    }
    if (i < v.size()) {
        V x{1, 1, 1, 1}; // harmless for every function
        std::memcpy(&x, v.data() + i, (v.size() - i) * sizeof(double));
        x = apply<fn>(x, y);
        std::memcpy(v.data() + i, &x, (v.size() - i) * sizeof(double));
    }
}

ZSOUND_INLINE void run(Fn fn, std::span<double> v, double y) {
    switch (fn) {
    case Fn::kSin:
        return each<Fn::kSin>(v, y);
    case Fn::kExp:
        return each<Fn::kExp>(v, y);
    case Fn::kPow:
        return each<Fn::kPow>(v, y);
    case Fn::kTanh:
        return each<Fn::kTanh>(v, y);
    case Fn::kFloor:
        return each<Fn::kFloor>(v, y);
    }
}

void run_plain(Fn fn, std::span<double> v, double y) {
    run(fn, v, y);
}

#if ZSOUND_WIDE
__attribute__((target("avx2"))) void run_wide(Fn fn, std::span<double> v, double y) {
    run(fn, v, y);
}
#endif

void dispatch(Fn fn, std::span<double> v, double y) {
#if ZSOUND_WIDE
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) return run_wide(fn, v, y);
#endif
    run_plain(fn, v, y);
}

} // namespace

void synth_sin(std::span<double> v) {
    dispatch(Fn::kSin, v, 0);
}

void synth_exp(std::span<double> v) {
    dispatch(Fn::kExp, v, 0);
}

void synth_pow(std::span<double> v, double y) {
    dispatch(Fn::kPow, v, y);
}

void synth_tanh(std::span<double> v) {
    dispatch(Fn::kTanh, v, 0);
}

void synth_floor(std::span<double> v) {
    dispatch(Fn::kFloor, v, 0);
}

} // namespace zsound
