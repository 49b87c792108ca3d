// Bounding box and radius of a skeletal (IZM) model, for precache and model registration.
//
//   ModelBounds                   mins, maxs, radius
//   model_compute_bounds(model)   from the per-frame bounds, else the vertex positions, else a 32-unit box
#pragma once

#include "zformats/izm.h"

namespace zformats {

struct ModelBounds {
    zcore::Vec3 mins, maxs;
    float radius = 0;
};

ModelBounds model_compute_bounds(const IzmModel& model);

} // namespace zformats
