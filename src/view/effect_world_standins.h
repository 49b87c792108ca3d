// Stand-ins for the effect world and the impact effects, until their own library comes. Each says
// "NAME is not available yet" once, the first time it is used, and none of them reports success.
//
//   StandInNotes                          the names already reported, and where the report goes
//   fx_world_build(map, hulls, notes)     the frame's effect world over the client's map (the impact
//                                         library's; without a map, traces against the point hull only)
//   TeleporterImpactContext, teleporter_impacts_update(...)   never takes an impact
//   hit_source_estimate(notes, fallback, point)   the fallback: no shooters or surfaces are known
//   hitfx_surface_info(notes, world, hit)         class 7 (none): no surface is classified
//   hitspark_emit_debris / _dust / _hot           emit nothing
//   debris_update(notes, enabled, settings)       moves nothing (says so only when debris is on)
//   impact_mark_trace(notes, store, world, ...)   places no mark
#pragma once

#include "zformats/bsp.h"
#include "zpart/runtime.h"
#include "zworld/hull.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::view {

struct StandInNotes {
    std::set<std::string, std::less<>> said;
    std::function<void(std::string_view)> print;
    void say(std::string_view name);
};

std::unique_ptr<zpart::FxWorld> fx_world_build(const zformats::BspFile* map, const zworld::HullModel* hulls,
                                               StandInNotes& notes);

struct TeleporterImpactContext {
    zpart::FxWorld* world = nullptr;
    bool windows = false, impacts_on = false;
    double now = 0;
    StandInNotes* notes = nullptr;
};

bool teleporter_impacts_update(TeleporterImpactContext& context, bool shot, uint8_t impact_class,
                               const zpart::Vec3& point);

zpart::Vec3 hit_source_estimate(StandInNotes& notes, const zpart::Vec3& fallback, const zpart::Vec3& point);
// Class in bits 0-7, red 8-15, green 16-23, blue 24-31.
uint32_t hitfx_surface_info(StandInNotes& notes, zpart::FxWorld& world, const zpart::FxTrace& hit);

struct Spark;
struct HitEmitter;
void hitspark_emit_debris(StandInNotes& notes, std::vector<Spark>& sparks, const HitEmitter& at, float rate,
                          float speed, std::array<uint8_t, 3> colour, float size, float stretch,
                          uint8_t bounces);
void hitspark_emit_dust(StandInNotes& notes, std::vector<Spark>& sparks, const HitEmitter& at, float rate,
                        std::array<uint8_t, 3> colour, float alpha, float size, float kick);
void hitspark_emit_hot(StandInNotes& notes, std::vector<Spark>& sparks, const HitEmitter& at, float rate,
                       float speed, std::array<uint8_t, 3> colour);

struct ImpactStore;
void impact_mark_trace(StandInNotes& notes, ImpactStore& store, zpart::FxWorld& world,
                       const zpart::Vec3& start, const zpart::Vec3& end, uint8_t kind, double now);

struct DebrisSettings;
void debris_update(StandInNotes& notes, bool enabled, const DebrisSettings& settings);

} // namespace zorva::view
