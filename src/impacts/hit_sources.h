// Hit sources: where a hit most likely came from, estimated from the fast movers of the latest server
// message and the muzzle flashes of the last 0.15 s.
//
//   FastMover, RecentShot, HitSources   the memory, with the world's collision data when a map is loaded
//   kHitSourceNoModel                   a model index without a loaded model in the kinds list
//   hit_sources_refresh(state, client, model_kinds, now)   rebuilt once a frame from the entity states
//   hit_source_estimate(state, fallback, point)            back along a mover, else a shooter in sight,
//                                                          else the fallback
#pragma once

#include "zclient/client_state.h"
#include "zcore/mathlib.h"
#include "zworld/hull.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zorva::impacts {

struct FastMover {
    zcore::Vec3 position, velocity;
};

struct RecentShot {
    uint32_t has_position = 0; // 0 for the view entity, whose shots come from the view
    zcore::Vec3 position;      // origin raised by 16
    double time = 0;
    uint64_t entity = 0;
};

struct HitSources {
    std::vector<FastMover> fast_movers;
    std::vector<RecentShot> recent_shots;
    std::shared_ptr<const zworld::HullModel> collision; // none: no traces are made
};

// Per model index of the client's model list: its kind (1 alias model), or kHitSourceNoModel.
inline constexpr uint8_t kHitSourceNoModel = 255;

void hit_sources_refresh(HitSources& state, const zclient::ClientState& client,
                         std::span<const uint8_t> model_kinds, double now);
zcore::Vec3 hit_source_estimate(const HitSources& state, const zcore::Vec3& fallback,
                                const zcore::Vec3& point);

} // namespace zorva::impacts
