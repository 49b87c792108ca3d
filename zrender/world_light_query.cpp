/*
 * Answers a light lookup at a point by tracing the loaded world, or nothing when none is loaded.
 */
#include "zrender/renderer_state.h"
#include "zrender/world.h"

namespace zrender {

std::optional<LightSample> render_world_light(Renderer& r, const std::array<float, 3>& p,
                                              std::span<const int32_t> styles) {
    if (!r.world) return std::nullopt;
    return world_trace(*r.world, p, styles);
}

} // namespace zrender
