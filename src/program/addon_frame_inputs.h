// The client's add-on effect tables as the add-on visuals read them: the per-slot records of the view
// models and the gel splats of the coat, made from the tables the effect events keep.
//
//   AddonViewInputs, addon_view_inputs(fx)   the view models' per-slot records; states() as spans
//   gel_splats_of(fx)                        the coat's splats, in the order the client received them
#pragma once

#include "src/addons/gel_coat.h"
#include "src/addons/view_models.h"
#include "src/program/addon_fx.h"

#include <cstdint>
#include <vector>

namespace zorva::program {

struct AddonViewInputs {
    std::vector<addons::PortalShotRecord> portal;
    std::vector<uint8_t> boomerang_in_flight;
    std::vector<double> hook_times, rail_fire_times, gel_shot_times;
    std::vector<addons::WasherSprayRecord> washer;
    addons::AddonViewStates states() const {
        return {portal, boomerang_in_flight, hook_times, rail_fire_times, gel_shot_times, washer};
    }
};

AddonViewInputs addon_view_inputs(const AddonFxState& fx);
std::vector<addons::GelSplat> gel_splats_of(const AddonFxState& fx);

} // namespace zorva::program
