// The frame's dynamic lights, the contents at a camera, and the small per-frame facts of the view prelude.
//
//   frame_lights_gather(dlights, time, addon, out)   client lights alive now with a radius, then add-on
//   lights ClientWorldTree, contents_client_world(tree, p)  the client map's node tree walk
//   contents_server_hull(hull, p)                    the server world's clip hull 0 walk
//   HitStopRecord, hit_stop_kick(record, server_time)
//   extra_views_needed(portal_ends, cvars)
#pragma once

#include "src/view/frame_view.h"

#include "zclient/client_state.h"
#include "zformats/bsp.h"
#include "zworld/hull.h"

#include <span>
#include <vector>

namespace zorva::view {

void frame_lights_gather(std::span<const zclient::Dlight> dlights, double time,
                         std::span<const zframe::DynamicLight> addon, std::vector<zframe::DynamicLight>& out);

struct ClientWorldTree {
    std::span<const zformats::BspNode> nodes;
    std::span<const zformats::BspPlane> planes;
    std::span<const zformats::BspLeaf> leaves;
};

// Both walks stop after node count + 1 steps: a looping tree in a downloaded map cannot hang the frame.
// The client walk then answers leaf 0's contents like any out-of-range node; the server walk answers
// solid.
int32_t contents_client_world(const ClientWorldTree& tree, Vec3 p);
int32_t contents_server_hull(std::span<const zworld::ClipNode> nodes, std::span<const zworld::Plane> planes,
                             Vec3 p);

struct HitStopRecord {
    int32_t kind = 0; // 1: a kick runs
    double start = 0;
    float first = 0, second = 0;
};

struct HitStopKick {
    float offset_first = 0, offset_second = 0, roll = 0;
};
HitStopKick hit_stop_kick(const HitStopRecord& record, double server_time);

bool extra_views_needed(bool portals_open, const zcore::CvarRegistry& cvars);

} // namespace zorva::view
