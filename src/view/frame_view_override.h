// A client-side program's say over the main view: after its view call, the camera it chose, which of
// the engine's instances stay, its own instances and lights, and whether the HUD and the crosshair show.
// The program's side (the call itself) is src/program/frame_view_override.cpp; this is what the frame
// does with the answer.
//
//   ViewOverrideAnswer            what the program left after its view call
//   ViewOverrideSwitches          the HUD pass's two switches (both on when nothing was overridden)
//   view_override_apply(view, engine, answer, model_known, instances, lights)
//   kViewOverrideEntities / kViewOverrideLights   the most a program adds in one frame
#pragma once

#include "src/view/frame_view.h"

#include "zframe/render_types.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace zorva::view {

inline constexpr std::size_t kViewOverrideEntities = 4096, kViewOverrideLights = 256;

struct ViewOverrideAnswer {
    bool scene_rendered = false;
    Vec3 origin, angles;
    float fov = 90;
    bool draw_hud = false, draw_crosshair = false;
    bool add_world_entities = false, add_view_models = false;
    std::vector<EntityInstance> entities;
    std::vector<zframe::DynamicLight> lights;
};

struct ViewOverrideSwitches {
    bool draw_hud = true, draw_crosshair = true;
};

// `engine` is the frame's instance list moved aside before the call; `instances` receives the frame's
// new list. A program's instance whose model the frame does not know is dropped, as is a camera that is
// not finite (the engine's view stays); the fov is kept within 10..170, 90 when it is not a number.
ViewOverrideSwitches view_override_apply(ViewBlock& view, std::vector<EntityInstance> engine,
                                         const ViewOverrideAnswer& answer,
                                         const std::function<bool(zframe::ModelId)>& model_known,
                                         std::vector<EntityInstance>& instances,
                                         std::vector<zframe::DynamicLight>& lights);

} // namespace zorva::view
