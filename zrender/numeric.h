// Float-to-integer conversions that never overflow: every size or index the renderer derives from a
// float goes through these, so a NaN or a huge value from a file or a setting stays defined.
//
//   saturate_u32 / saturate_i32    truncation toward zero, clamped to the type's range, NaN as 0
//   size_from_float                rounded (halves away from zero), negative as 0, at least 1
#pragma once

#include <cmath>
#include <cstdint>

namespace zrender {

inline uint32_t saturate_u32(double v) {
    if (!(v > 0.0)) return 0; // NaN too
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

inline int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

inline uint32_t size_from_float(double v) {
    uint32_t n = saturate_u32(std::round(v));
    return n < 1 ? 1 : n;
}

} // namespace zrender
