// Secondary views: the record every one of them is described by, and the teleporter windows of a map.
//
//   DestinationRecord              a teleporter window, planar reflection or portal view
//   destination_to_far / destination_to_near   a point carried through the window and back
//   planar_reflection_record       the record of a kept reflection plane
//   bounds_apart                   a surface box and a brush model box apart on some axis (2-unit margin)
//   teleport_windows_collect       the windows of a map: its vertical teleporter surfaces inside the box of
//                                  a trigger_teleport with exactly one valid destination
//
// Portal view records are portal_views.h's; destinations_pass.h renders every kind.
#pragma once

#include "zformats/bsp.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zrender {

struct RenderWorld;

struct DestinationRecord {
    uint64_t kind = 0; // 0 teleporter window or planar reflection, 1 portal view
    uint64_t portal_number = 0;
    std::array<float, 3> box_min{}, box_max{};
    std::array<float, 3> normal{};                   // towards the side the window is seen from
    std::array<float, 3> point{};                    // P
    std::array<float, 3> destination{};              // D
    std::array<std::array<float, 3>, 3> transform{}; // M, row by row
    std::array<float, 3> vis_point{}; // V: the destination view sees the surfaces of this point's leaf
    uint8_t mirror = 0;
};

// M (x - P) + D, and back: Mᵀ (y - D) + P (M is a rotation or a reflection).
std::array<float, 3> destination_to_far(const DestinationRecord& d, const std::array<float, 3>& x);
std::array<float, 3> destination_to_near(const DestinationRecord& d, const std::array<float, 3>& y);

DestinationRecord planar_reflection_record(const std::array<float, 3>& normal, float distance,
                                           const std::array<float, 3>& box_min,
                                           const std::array<float, 3>& box_max,
                                           const std::array<float, 3>& eye);

bool bounds_apart(const std::array<float, 3>& surface_min, const std::array<float, 3>& surface_max,
                  const std::array<float, 3>& model_min, const std::array<float, 3>& model_max);

// Empty when the entity text does not parse; a teleporter whose keys do not read is skipped alone.
std::vector<DestinationRecord> teleport_windows_collect(const zformats::BspFile& map,
                                                        const RenderWorld& world);

} // namespace zrender
