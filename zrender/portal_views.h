// Portal views: the destination record of a placed portal pair, the record of a portal seen through
// another, the portals a view may look through, and the portal quads among the line draws.
//
//   portal_view_record             the record of an active portal: its frame carried onto the linked one
//   portal_pair_transform          a portal seen inside a parent view, expressed from the main view
//   PortalCandidate, portals_in_view   active portals in front of an eye, in the frustum and near enough
//   PortalQuadStore, portal_quads_add  one textured quad and one portal draw per portal record, merged
//                                  behind the host's lines
//   portal_draws_for_view          a view's line draws with each portal quad naming the image of the view
//                                  through it (and without the quad the view looks out of)
#pragma once

#include "zframe/render_types.h"
#include "zrender/draw_list_build.h"
#include "zrender/draw_lists.h"
#include "zrender/teleport_windows.h"
#include "zrender/view.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zrender {

// None for a record that is no active pair (kind 1 with the enabled bit), whose link is short, or whose
// axes are not finite or give no frame.
std::optional<DestinationRecord> portal_view_record(std::span<const zframe::PortalView> portals,
                                                    uint32_t index);

// `child` is the record of a portal as seen in the parent's destination space.
DestinationRecord portal_pair_transform(const DestinationRecord& parent, const DestinationRecord& child);

struct PortalCandidate {
    uint32_t index = 0; // into the frame's portal records
    DestinationRecord record;
    float distance2 = 0; // from the eye to the portal's centre
};
// Nearest first; with a limit, only portals whose centre is strictly closer than it.
std::vector<PortalCandidate> portals_in_view(std::span<const zframe::PortalView> portals, const Vec3f& eye,
                                             const Frustum& frustum, const float* max_distance);

struct PortalQuadStore {
    std::vector<zframe::LineVertex> vertices;
    std::vector<uint32_t> indices;
};
// The host's lines stay first; every portal record adds four vertices, six indices and a portal draw
// without a destination image. `lines` then refers to `store`.
void portal_quads_add(LineData& lines, PortalQuadStore& store, std::span<const zframe::PortalView> portals);

// The image slot of the view through each portal, by portal record index (none: no such view).
std::vector<LineDraw> portal_draws_for_view(std::span<const LineDraw> draws,
                                            std::span<const std::optional<uint32_t>> slot_by_portal,
                                            const std::optional<Vec3f>& looking_out_of,
                                            std::span<const zframe::PortalView> portals);

} // namespace zrender
