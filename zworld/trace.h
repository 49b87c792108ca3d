// Contents values and the result record shared by every trace.
//
//   kContents*        contents values of leaves and brushes
//   Trace             result of a hull, brush or world trace
//   trace_new(end)    the state a trace starts from
#pragma once

#include "zcore/mathlib.h"

#include <cstdint>
#include <optional>

namespace zworld {

inline constexpr int32_t kContentsEmpty = -1;
inline constexpr int32_t kContentsSolid = -2;
inline constexpr int32_t kContentsWater = -3;
inline constexpr int32_t kContentsSlime = -4;
inline constexpr int32_t kContentsLava = -5;
inline constexpr int32_t kContentsSky = -6;
inline constexpr int32_t kContentsClip = -8;
inline constexpr int32_t kContentsCurrent0 = -9;
inline constexpr int32_t kContentsCurrentDown = -14;

struct Trace {
    std::optional<uint32_t> entity; // edict hit, absent when nothing was hit
    float fraction = 1.0f;
    zcore::Vec3 endpos;
    zcore::Vec3 plane_normal;
    float plane_dist = 0.0f;
    bool allsolid = true;
    bool startsolid = false;
    bool inopen = false;
    bool inwater = false;
};

inline Trace trace_new(zcore::Vec3 end) {
    Trace t;
    t.endpos = end;
    return t;
}

} // namespace zworld
