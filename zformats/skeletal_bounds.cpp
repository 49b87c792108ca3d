/*
 * Computes a box and a radius around a skeletal model from the best source it has. The per-frame
 * bounds are merged first, vertex positions serve when there are none or the merged x range is not
 * finite, and a fixed box is the last resort. The radius is measured from the model's origin, not
 * from the centre of the box.
 */
#include "zformats/skeletal_bounds.h"

#include <cfloat>
#include <cmath>

namespace zformats {

namespace {

// Running minimum and maximum that a NaN candidate leaves unchanged.
void take_min(float& running, float v) {
    if (v < running) running = v;
}
void take_max(float& running, float v) {
    if (v > running) running = v;
}

zcore::Vec3 largest() {
    return {FLT_MAX, FLT_MAX, FLT_MAX};
}
zcore::Vec3 lowest() {
    return {-FLT_MAX, -FLT_MAX, -FLT_MAX};
}

} // namespace

ModelBounds model_compute_bounds(const IzmModel& model) {
    if (!model.bounds.empty()) {
        ModelBounds b{largest(), lowest(), 0};
        float stored = 0;
        for (const IzmBounds& rec : model.bounds) {
            take_min(b.mins.x, rec.bbmin.x);
            take_min(b.mins.y, rec.bbmin.y);
            take_min(b.mins.z, rec.bbmin.z);
            take_max(b.maxs.x, rec.bbmax.x);
            take_max(b.maxs.y, rec.bbmax.y);
            take_max(b.maxs.z, rec.bbmax.z);
            take_max(stored, rec.radius);
        }
        if (std::isfinite(b.mins.x) && std::isfinite(b.maxs.x)) {
            // The farthest corner takes the larger magnitude on each axis: mins (-3, 0, 0) and
            // maxs (1, 4, 0) give (3, 4, 0) and a radius of 5. A larger stored radius wins.
            const float ax = std::fmax(std::fabs(b.mins.x), std::fabs(b.maxs.x));
            const float ay = std::fmax(std::fabs(b.mins.y), std::fabs(b.maxs.y));
            const float az = std::fmax(std::fabs(b.mins.z), std::fabs(b.maxs.z));
            const float corner = std::sqrt(ax * ax + ay * ay + az * az);
            b.radius = corner > stored ? corner : stored;
            return b;
        }
    }
    if (!model.positions.empty()) {
        ModelBounds b{largest(), lowest(), 0};
        float longest = 0;
        for (const zcore::Vec3& p : model.positions) {
            take_min(b.mins.x, p.x);
            take_min(b.mins.y, p.y);
            take_min(b.mins.z, p.z);
            take_max(b.maxs.x, p.x);
            take_max(b.maxs.y, p.y);
            take_max(b.maxs.z, p.z);
            // Squared lengths are compared, so one square root after the loop is enough.
            take_max(longest, p.x * p.x + p.y * p.y + p.z * p.z);
        }
        b.radius = std::sqrt(longest);
        return b;
    }
    // The corner of this box lies sqrt(3 * 16 * 16), about 27.7, from the origin; 28 rounds that
    // up.
    return {{-16, -16, -16}, {16, 16, 16}, 28};
}

} // namespace zformats
