// Gathering the secondary views of a 3D view: the limits by portal quality, the candidate test shared by
// portal views and teleporter windows, planar water reflection planes, and the first-level and nested
// destination lists.
//
//   DestinationLimits, destination_limits    views, depth and distance allowed by the settings
//   DestinationCandidate, destination_candidate_passes   facing, frustum and distance tests
//   ReflectionPlane, reflection_planes_gather           the nearest two water planes under the eye
//   DestinationSlot, destinations_first_level           portals, reflections, windows, cut to 4
//   destinations_nest              portal views seen through portals, until 8 or the depth limit
//   isolation_camera               the eye that looks back at an isolated teleporter destination
#pragma once

#include "zframe/render_types.h"
#include "zrender/view.h"
#include "zrender/world.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zrender {

inline constexpr uint32_t kFirstLevelDestinations = 4;
inline constexpr uint32_t kMaxDestinations = 8;
inline constexpr uint32_t kMaxReflectionPlanes = 2;

struct DestinationLimits {
    uint32_t views = 0, depth = 0;
    float distance = 0;
};
DestinationLimits destination_limits(const zframe::RenderSettings& settings);

// A window or portal: a point and normal of its plane, its box and the point whose distance counts.
struct DestinationCandidate {
    Vec3f point{}, normal{};
    Vec3f mins{}, maxs{};
};
// The eye more than 1 unit in front, the box in the frustum and, with a limit, the point strictly closer
// to distance_eye than the limit.
bool destination_candidate_passes(const DestinationCandidate& c, const Vec3f& eye, const Frustum& frustum,
                                  const Vec3f& distance_eye, const float* max_distance);

struct ReflectionPlane {
    Vec3f normal{};
    float distance = 0;
    WorldBox box{};
};
// The water surfaces of the eye's leaf that face up towards it, merged by plane, nearest two first.
std::vector<ReflectionPlane> reflection_planes_gather(RenderWorld& world, const Vec3f& eye,
                                                      const Frustum& frustum);

enum class DestinationKind : uint8_t { Portal, Reflection, Window };
struct DestinationSlot {
    uint32_t source = 0;                            // index into the caller's list of that kind
    DestinationKind kind = DestinationKind::Portal; // only portal views may be looked through
    uint32_t parent = kNone;                        // the slot it was seen through
    uint32_t depth = 0;
};
std::vector<DestinationSlot> destinations_first_level(uint32_t portals, uint32_t reflections,
                                                      uint32_t windows);
// through(slot) gives the portal views seen through a portal slot, nearest first.
void destinations_nest(std::vector<DestinationSlot>& list, uint32_t depth_limit,
                       const std::function<std::vector<uint32_t>(const DestinationSlot&)>& through);

// From the destination's base point along its direction by `distance`, looking back along it, level.
struct IsolationCamera {
    Vec3f origin{}, angles{};
};
IsolationCamera isolation_camera(const Vec3f& base, const Vec3f& direction, float distance);

} // namespace zrender
