// The add-on objects left in the world: planted sticky bombs blinking with a small red light, and
// boomerangs in flight, spinning, smoothed between their 72 Hz steps and whooshing.
//
//   BoomerangFlight          one boomerang as the frame reads it (its whoosh time written back)
//   sticky_bombs_frame(...)  the bombs' instances and the lights of the blinking ones
//   boomerangs_frame(...)    the flying boomerangs' instances; the positions that whoosh now
#pragma once

#include "src/view/frame_view.h"

#include "zclient/client_state.h"
#include "zframe/render_types.h"

#include <span>
#include <vector>

namespace zorva::view {

struct BoomerangFlight {
    bool active = false;
    double step_time = 0;      // its last physics step
    double whoosh_time = -100; // its last whoosh
    Vec3 previous, position;
};

void sticky_bombs_frame(std::span<const zclient::StickyBomb> bombs, double time, zframe::ModelId model,
                        std::vector<EntityInstance>& instances, std::vector<zframe::DynamicLight>& lights);
// The whooshes are left in `whooshes`, one position per boomerang due one.
void boomerangs_frame(std::vector<BoomerangFlight>& flights, double time, zframe::ModelId model,
                      std::vector<EntityInstance>& instances, std::vector<Vec3>& whooshes);

} // namespace zorva::view
