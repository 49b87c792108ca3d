// The held add-on weapon drawn in front of the view: one call per add-on that gets its model (built on
// first use) and fills one view-model instance with its bob, kick and shake. The frame assembly calls
// the one of the weapon the player holds (addon_view_model_get by held-add-on code), for each view.
//
//   AddonView                 a view's origin and angles (degrees)
//   PortalShotRecord, WasherSprayRecord   the per-slot records the portal gun and power washer calls read
//   AddonModelServices        the model cache, the game files and the renderer port the models need
//   addon_view_axes(angles)   forward, right and up of a view
//   addon_view_slot(entity)   the player slot of a view entity (0 for entity 0)
//   portal_projector_model_get / boomerang_viewmodel_update / sticky_launcher_viewmodel_update /
//   hookshot_model_get / railgun_model_get / gelsprayer_viewmodel_update / powerwasher_viewmodel_update
//                             (view, time, slot, the add-on's per-slot state, services) -> instance,
//                             kind 2 when nothing is drawn
//   AddonViewStates, addon_view_model_get(code, ...)   the call of held-add-on code 0..6
#pragma once

#include "src/addons/embedded_models.h"
#include "src/view/frame_view.h"

#include "zcore/mathlib.h"

#include <array>
#include <cstdint>
#include <span>

namespace zorva::addons {

using ModelInstance = view::EntityInstance;

struct AddonView {
    zcore::Vec3 origin, angles; // pitch, yaw, roll
};

struct PortalShotRecord {
    uint64_t present = 0; // 1 when set
    uint32_t side = 0;
    double time = 0;
};
struct WasherSprayRecord {
    uint8_t spraying = 0;
    double time = 0;
};

struct AddonModelServices {
    ModelCache& cache;
    const zcore::SearchPath& fs;
    AddonRenderPort& port;
    ModelFaultReport report;
};

struct AddonViewAxes {
    zcore::Vec3 forward, right, up;
};
AddonViewAxes addon_view_axes(const zcore::Vec3& angles);
uint32_t addon_view_slot(uint32_t view_entity);

ModelInstance portal_projector_model_get(const AddonView& view, double time, uint32_t slot,
                                         std::span<const PortalShotRecord> shots,
                                         AddonModelServices& services);
// in_flight: the boomerang flight records' in-flight flags by slot.
ModelInstance boomerang_viewmodel_update(const AddonView& view, double time, uint32_t slot,
                                         std::span<const uint8_t> in_flight, AddonModelServices& services);
ModelInstance sticky_launcher_viewmodel_update(const AddonView& view, double time, uint32_t slot,
                                               AddonModelServices& services);
// hook_times: the time of each slot's last hook shot.
ModelInstance hookshot_model_get(const AddonView& view, double time, uint32_t slot,
                                 std::span<const double> hook_times, AddonModelServices& services);
ModelInstance railgun_model_get(const AddonView& view, double time, uint32_t slot,
                                std::span<const double> fire_times, AddonModelServices& services);
ModelInstance gelsprayer_viewmodel_update(const AddonView& view, double time, uint32_t slot,
                                          std::span<const double> shot_times, AddonModelServices& services);
ModelInstance powerwasher_viewmodel_update(const AddonView& view, double time, uint32_t slot,
                                           std::span<const WasherSprayRecord> sprays,
                                           AddonModelServices& services);

struct AddonViewStates {
    std::span<const PortalShotRecord> portal;
    std::span<const uint8_t> boomerang_in_flight;
    std::span<const double> hook_times, rail_fire_times, gel_shot_times;
    std::span<const WasherSprayRecord> washer;
};
// Codes 0..6 (portal gun, boomerang, sticky launcher, hookshot, railgun, gel sprayer, power washer); the
// cable (7) has its own rig, and any other code draws nothing.
ModelInstance addon_view_model_get(uint32_t code, const AddonView& view, double time, uint32_t slot,
                                   const AddonViewStates& states, AddonModelServices& services);

} // namespace zorva::addons
