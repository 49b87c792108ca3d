// Mathematics and vector builtins. Precision and order of operations follow what programs were
// compiled against: single precision unless a builtin widens to double on purpose.
#include "zvm/builtin_ops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fmt/format.h>
#include <numbers>

namespace zvm::ops {

namespace {

using zcore::float_to_int;

struct ViewGlobals {
    uint32_t forward, right, up;
};

VmResult<ViewGlobals> view_globals(const Vm& vm) {
    ViewGlobals out{};
    const char* names[3] = {"v_forward", "v_right", "v_up"};
    uint32_t* dst[3] = {&out.forward, &out.right, &out.up};
    for (int k = 0; k < 3; ++k) {
        const ProgsDef* d = progs_find_global(vm.progs, names[k]);
        if (!d) return vm_error_traced(vm, fmt::format("missing global {}", names[k]));
        *dst[k] = d->offset;
    }
    return out;
}

void store_vec(Vm& vm, uint32_t at, const zcore::Vec3& v) {
    vm_set_gfloat(vm, at, v.x);
    vm_set_gfloat(vm, at + 1, v.y);
    vm_set_gfloat(vm, at + 2, v.z);
}

float degrees_whole(double y, double x) {
    // The product first, then the division, then truncation of the double itself: rounding to single
    // precision first would carry 137.999996 up to 138. Negative angles wrap once. The value lies within
    // +-180, so only a NaN (from a NaN component) needs care.
    const double degrees = std::trunc(std::atan2(y, x) * 180.0 / std::numbers::pi);
    int32_t v = std::isnan(degrees) ? 0 : static_cast<int32_t>(degrees);
    if (v < 0) v += 360;
    return static_cast<float>(v);
}

VmResult<void> ret(Vm& vm, float v) {
    vm_return_float(vm, v);
    return vm_ok();
}

} // namespace

VmResult<void> makevectors(Vm& vm, VmHost&) {
    ZCORE_TRY(auto g, view_globals(vm));
    zcore::Vec3 a = vm_parm_vector(vm, 0);
    zcore::AngleVectors v = zcore::angle_vectors(a.x, a.y, a.z);
    store_vec(vm, g.forward, v.forward);
    store_vec(vm, g.right, v.right);
    store_vec(vm, g.up, v.up);
    return vm_ok();
}

VmResult<void> vectorvectors(Vm& vm, VmHost&) {
    ZCORE_TRY(auto g, view_globals(vm));
    zcore::Vec3 f = vm_parm_vector(vm, 0);
    float s = (f.x * f.x + f.y * f.y) + f.z * f.z;
    if (s != 0.0f) {
        float k = 1.0f / std::sqrt(s);
        f = {f.x * k, f.y * k, f.z * k};
    }
    zcore::Vec3 r;
    if (f.x == 0.0f && f.y == 0.0f) {
        r = f.z != 0.0f ? zcore::Vec3{0, -1, 0} : zcore::Vec3{0, 0, 0};
    } else {
        float t = f.x * f.x + f.y * f.y;
        if (t == 0.0f) {
            r = {f.y, -f.x, 0};
        } else {
            float k = 1.0f / std::sqrt(t);
            r = {f.y * k, -f.x * k, 0.0f * k};
        }
    }
    zcore::Vec3 u{f.z * r.y - f.y * r.z, r.z * f.x - f.z * r.x, f.y * r.x - f.x * r.y};
    store_vec(vm, g.forward, f);
    store_vec(vm, g.right, r);
    store_vec(vm, g.up, u);
    return vm_ok();
}

VmResult<void> normalize(Vm& vm, VmHost&) {
    zcore::Vec3 v = vm_parm_vector(vm, 0);
    double x = v.x, y = v.y, z = v.z;
    double s = (x * x + y * y) + z * z;
    if (s == 0.0) {
        vm_return_vector(vm, 0, 0, 0);
    } else {
        double k = 1.0 / std::sqrt(s);
        vm_return_vector(vm, static_cast<float>(x * k), static_cast<float>(y * k), static_cast<float>(z * k));
    }
    return vm_ok();
}

VmResult<void> vlen(Vm& vm, VmHost&) {
    zcore::Vec3 v = vm_parm_vector(vm, 0);
    double x = v.x, y = v.y, z = v.z;
    return ret(vm, static_cast<float>(std::sqrt((x * x + y * y) + z * z)));
}

VmResult<void> vectoyaw(Vm& vm, VmHost&) {
    zcore::Vec3 v = vm_parm_vector(vm, 0);
    if (v.x == 0.0f && v.y == 0.0f) return ret(vm, 0);
    return ret(vm, degrees_whole(v.y, v.x));
}

VmResult<void> vectoangles(Vm& vm, VmHost&) {
    zcore::Vec3 v = vm_parm_vector(vm, 0);
    float yaw, pitch;
    if (v.x == 0.0f && v.y == 0.0f) {
        yaw = 0;
        pitch = v.z > 0.0f ? 90.0f : 270.0f;
    } else {
        yaw = degrees_whole(v.y, v.x);
        float forward = std::sqrt(v.x * v.x + v.y * v.y);
        pitch = degrees_whole(v.z, forward);
    }
    vm_return_vector(vm, pitch, yaw, 0);
    return vm_ok();
}

VmResult<void> crossproduct(Vm& vm, VmHost&) {
    zcore::Vec3 a = vm_parm_vector(vm, 0), b = vm_parm_vector(vm, 1);
    vm_return_vector(vm, a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    return vm_ok();
}

VmResult<void> random(Vm& vm, VmHost&) {
    vm.random_state = vm.random_state * 1103515245u + 12345u;
    uint32_t k = (vm.random_state >> 16) & 0x7FFF;
    return ret(vm, (static_cast<float>(k) + 0.5f) / 32768.0f);
}

VmResult<void> rint(Vm& vm, VmHost&) {
    float x = vm_parm_float(vm, 0);
    float r = x > 0.0f ? x + 0.5f : x - 0.5f;
    return ret(vm, static_cast<float>(float_to_int(r)));
}

VmResult<void> floor(Vm& vm, VmHost&) {
    return ret(vm, std::floor(vm_parm_float(vm, 0)));
}
VmResult<void> ceil(Vm& vm, VmHost&) {
    return ret(vm, std::ceil(vm_parm_float(vm, 0)));
}
VmResult<void> fabs(Vm& vm, VmHost&) {
    return ret(vm, std::bit_cast<float>(std::bit_cast<uint32_t>(vm_parm_float(vm, 0)) & 0x7FFFFFFFu));
}
VmResult<void> sin(Vm& vm, VmHost&) {
    return ret(vm, std::sin(vm_parm_float(vm, 0)));
}
VmResult<void> cos(Vm& vm, VmHost&) {
    return ret(vm, std::cos(vm_parm_float(vm, 0)));
}
VmResult<void> sqrt(Vm& vm, VmHost&) {
    return ret(vm, std::sqrt(vm_parm_float(vm, 0)));
}
VmResult<void> pow(Vm& vm, VmHost&) {
    return ret(vm, std::pow(vm_parm_float(vm, 0), vm_parm_float(vm, 1)));
}
VmResult<void> asin(Vm& vm, VmHost&) {
    return ret(vm, std::asin(vm_parm_float(vm, 0)));
}
VmResult<void> acos(Vm& vm, VmHost&) {
    return ret(vm, std::acos(vm_parm_float(vm, 0)));
}
VmResult<void> atan(Vm& vm, VmHost&) {
    return ret(vm, std::atan(vm_parm_float(vm, 0)));
}
VmResult<void> atan2(Vm& vm, VmHost&) {
    return ret(vm, std::atan2(vm_parm_float(vm, 0), vm_parm_float(vm, 1)));
}
VmResult<void> tan(Vm& vm, VmHost&) {
    return ret(vm, std::tan(vm_parm_float(vm, 0)));
}

VmResult<void> log(Vm& vm, VmHost&) {
    double v = std::log(static_cast<double>(vm_parm_float(vm, 0)));
    if (vm.argc > 1) v /= std::log(static_cast<double>(vm_parm_float(vm, 1)));
    return ret(vm, static_cast<float>(v));
}

VmResult<void> min(Vm& vm, VmHost&) {
    float v = vm_parm_float(vm, 0);
    for (uint32_t k = 1; k < vm.argc && k < 8; ++k) {
        float p = vm_parm_float(vm, k);
        if (p < v) v = p;
    }
    return ret(vm, v);
}

VmResult<void> max(Vm& vm, VmHost&) {
    float v = vm_parm_float(vm, 0);
    for (uint32_t k = 1; k < vm.argc && k < 8; ++k) {
        float p = vm_parm_float(vm, k);
        if (p > v) v = p;
    }
    return ret(vm, v);
}

VmResult<void> bound(Vm& vm, VmHost&) {
    float low = vm_parm_float(vm, 0), v = vm_parm_float(vm, 1), high = vm_parm_float(vm, 2);
    if (v > high) v = high;
    if (low > v) v = low;
    return ret(vm, v);
}

VmResult<void> mod(Vm& vm, VmHost& host) {
    float a = vm_parm_float(vm, 0), b = vm_parm_float(vm, 1);
    if (b == 0.0f) {
        host.developer_print("PF_mod: mod by zero\n");
        return ret(vm, 0);
    }
    float q = a / b;
    auto n = static_cast<float>(float_to_int(q));
    return ret(vm, a - n * b);
}

namespace {

// Below this every step of 360 is exact (the spacing of floats there is at most 8, which divides 360).
constexpr float kExactSteps = 134217728.0f; // 2^27

// Repeats a = a - 360 in single precision while a >= stop, with the result of taking every step, but in
// a bounded number of steps: near 4e9 a program could otherwise make one call take ten million of them.
// Within one binade the rounded step removes the same amount every time (after at most one step that
// aligns the last bit), so whole runs of steps are taken at once; at binade edges real steps are taken.
float step_down_360(float a, float stop) {
    while (a >= stop && a >= kExactSteps) {
        if (a - 360.0f == a) return std::fmod(a, 360.0f); // steps no longer change it
        int exp = 0;
        std::frexp(a, &exp);
        const float lo = std::ldexp(1.0f, exp - 1); // bottom of a's binade
        a -= 360.0f;
        if (a < lo) continue;
        const float before = a;
        a -= 360.0f;
        if (a < lo) continue;
        // A step removes d only while its exact result, and a - d, stay in the binade: every step taken
        // at once must start at or above lo + max(360, d).
        const double d = static_cast<double>(before) - static_cast<double>(a);
        const double room = static_cast<double>(a) - static_cast<double>(lo) - std::max(360.0 - d, 0.0);
        const double k = room > 0 ? std::floor(room / d) : 0.0;
        a = static_cast<float>(static_cast<double>(a) - k * d);
    }
    return a;
}

} // namespace

VmResult<void> anglemod(Vm& vm, VmHost&) {
    float v = vm_parm_float(vm, 0);
    if (!std::isfinite(v)) {
        // No number of 360 steps changes an infinity; the remainder gives NaN, as fmod defines.
        return ret(vm, std::fmod(v, 360.0f));
    }
    if (v >= 360.0f) {
        v = step_down_360(v, 360.0f);
        // From here every step is exact, so the steps end where the remainder is.
        if (v >= 360.0f) v = std::fmod(v, 360.0f);
    } else if (v < 0.0f) {
        // Adding 360 to -a rounds exactly as subtracting 360 from a, mirrored; the steps stop at a > 0.
        // Below 2^27 they are exact down to the remainder r, and only the last one, -r + 360, rounds.
        const float r = std::fmod(step_down_360(-v, 0.0f), 360.0f);
        v = r == 0.0f ? 0.0f : 360.0f - r;
    }
    return ret(vm, v);
}

VmResult<void> bitshift(Vm& vm, VmHost&) {
    int32_t n = float_to_int(vm_parm_float(vm, 0));
    int32_t s = float_to_int(vm_parm_float(vm, 1));
    int32_t r;
    if (s >= 0) {
        r = static_cast<int32_t>(static_cast<uint32_t>(n) << (s % 32));
    } else {
        auto amount = static_cast<uint32_t>(-static_cast<int64_t>(s) % 32);
        r = n >> amount;
    }
    return ret(vm, static_cast<float>(r));
}

VmResult<void> ftoi(Vm& vm, VmHost&) {
    vm_return_int(vm, float_to_int(vm_parm_float(vm, 0)));
    return vm_ok();
}

VmResult<void> itof(Vm& vm, VmHost&) {
    return ret(vm, static_cast<float>(vm_parm_int(vm, 0)));
}

} // namespace zvm::ops
