/*
 * Turns a program's answer into the frame's camera, instance list and lights. An answer without a
 * rendered scene passes the engine's instances through and returns both switches on, leaving view
 * and lights alone. Otherwise the kept engine instances go in first, then the program's, while its
 * lights join those already listed.
 */
#include "src/view/frame_view_override.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

namespace {

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

ViewOverrideSwitches view_override_apply(ViewBlock& view, std::vector<EntityInstance> engine,
                                         const ViewOverrideAnswer& answer,
                                         const std::function<bool(zframe::ModelId)>& model_known,
                                         std::vector<EntityInstance>& instances,
                                         std::vector<zframe::DynamicLight>& lights) {
    if (!answer.scene_rendered) {
        instances = std::move(engine);
        return {};
    }
    if (finite(answer.origin) && finite(answer.angles)) {
        view.origin = answer.origin;
        view.angles = answer.angles;
    }
    // NaN is caught first, since clamp only compares and would hand it back; an infinite fov ends
    // at 170 or 10.
    view.fov = std::isnan(answer.fov) ? 90.0f : std::clamp(answer.fov, 10.0f, 170.0f);
    instances.clear();
    for (EntityInstance& e : engine)
        if (e.is_view_model ? answer.add_view_models : answer.add_world_entities)
            instances.push_back(std::move(e));
    std::size_t added = 0;
    for (const EntityInstance& e : answer.entities) {
        // Only accepted instances count, so dropped ones use up none of the cap.
        if (added == kViewOverrideEntities) break;
        if (!finite(e.origin) || !finite(e.angles) || !model_known || !model_known(e.model)) continue;
        instances.push_back(e);
        ++added;
    }
    const std::size_t room = std::min(answer.lights.size(), kViewOverrideLights);
    lights.insert(lights.end(), answer.lights.begin(),
                  answer.lights.begin() + static_cast<std::ptrdiff_t>(room));
    return {answer.draw_hud, answer.draw_crosshair};
}

} // namespace zorva::view
