// The split-screen views of a frame: the view records, the view masks of the shared instance list and
// each extra player's own instances.
//
//   view_bit(v)                  a view's bit in an instance's view mask
//   placement_key(name, origin)  a temporary placement's identity to the nearest unit
//   split_views_build(ctx)       the view list and the extra players' instances
#pragma once

#include "src/view/frame_assembly.h"

#include <string>
#include <tuple>

namespace zorva::view {

inline uint8_t view_bit(uint32_t view) {
    return static_cast<uint8_t>(1u << (view % 8));
}

using PlacementKey = std::tuple<std::string, int32_t, int32_t, int32_t>;
PlacementKey placement_key(std::string_view name, Vec3 origin);

void split_views_build(FrameContext& ctx);

} // namespace zorva::view
