// Teleporter impacts: a shot that crosses a teleporter face ("*tele...") ripples the face instead of
// leaving its ordinary mark.
//
//   TeleporterRipple, TeleporterExplosion, TeleporterImpacts   the faces per submodel and what was recorded
//   teleporter_face_next(map, face, end)    the next teleporter face's polygon from `face` on, if any
//   teleporter_impacts_build(state, map)    the faces of every submodel, once per map; whether any exists
//   polygon_list_segment_hit(polygons, a, b)   the nearest fraction at which the segment crosses one
//   TeleporterContext, teleporter_impacts_update(context, shot, class, point)   true: drop the event's
//                                           ordinary effect
#pragma once

#include "src/impacts/effect_world.h"
#include "src/impacts/hit_sources.h"
#include "src/impacts/impact_marks.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace zorva::impacts {

struct TeleporterRipple {
    zcore::Vec3 position;
    float time = 0;
};
struct TeleporterExplosion {
    zcore::Vec3 position;
    double time = 0;
};

using FacePolygon = std::vector<zcore::Vec3>;

struct TeleporterImpacts {
    std::optional<std::vector<std::vector<FacePolygon>>> polygons; // per submodel, own coordinates
    bool any = false;
    std::vector<TeleporterRipple> ripples;      // at most 12
    std::deque<TeleporterExplosion> explosions; // at most 64
};

inline constexpr std::size_t kTeleporterRipples = 12, kTeleporterExplosions = 64;

// Advances `face` past the face it answers; faces with bad references are skipped.
std::optional<FacePolygon> teleporter_face_next(const zformats::BspFile& map, uint64_t& face, uint64_t end);
bool teleporter_impacts_build(TeleporterImpacts& state, const zformats::BspFile& map);
std::optional<float> polygon_list_segment_hit(std::span<const FacePolygon> polygons, const zcore::Vec3& start,
                                              const zcore::Vec3& end);

struct TeleporterContext {
    EffectWorld* world = nullptr; // none without a map or a teleporter face
    const HitSources& sources;
    zcore::Vec3 fallback;
    TeleporterImpacts& state;
    bool windows = false;    // r_teleportwindows
    bool effects_on = false; // r_impact_fx >= 1 with the enhanced effects
    ImpactFlags flags;
    double now = 0;
};

bool teleporter_impacts_update(TeleporterContext& context, bool shot, uint8_t event_class,
                               const zcore::Vec3& point);

} // namespace zorva::impacts
