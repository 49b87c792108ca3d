// Stand-ins for the effect world and the impact effects, until their own library comes. Each says
// "NAME is not available yet" once, the first time it is used, and none of them reports success.
//
//   StandInNotes                          the names already reported, and where the report goes
//   fx_world_build(map, hulls, notes)     the frame's effect world: traces and contents against the map's
//                                         point hull only (no brush entities, no decal surfaces)
//   TeleporterImpactContext, teleporter_impacts_update(...)   never takes an impact
#pragma once

#include "zformats/bsp.h"
#include "zpart/runtime.h"
#include "zworld/hull.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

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

} // namespace zorva::view
