// Contents values and the result record shared by every trace.
//
//   kContents*        contents values of leaves and brushes
//   Trace             result of a hull, brush or world trace
//   trace_new(end)    the state a trace starts from
#pragma once

#include "zcore/mathlib.h"
#include "zformats/contents.h"

#include <cstdint>
#include <optional>

namespace zworld {

using zformats::kContentsClip;
using zformats::kContentsCurrent0;
using zformats::kContentsCurrentDown;
using zformats::kContentsEmpty;
using zformats::kContentsLava;
using zformats::kContentsSky;
using zformats::kContentsSlime;
using zformats::kContentsSolid;
using zformats::kContentsWater;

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
