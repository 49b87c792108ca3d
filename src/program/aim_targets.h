// What the aim assistance of player 1 may pull toward: the local server's living monsters and players,
// and whether the map and its doors, lifts and other brush models hide them.
//
//   aim_targets_collect(host)                      the candidates, by ascending entity number
//   line_of_sight_clear(placements, from, to)      the segment misses the world and every placed brush model
//   aim_context_build(host)                        the input step's context, or none without a map
#pragma once

#include "src/view/brush_sets.h"

#include "zcore/mathlib.h"
#include "zinput/aim.h"

#include <optional>
#include <vector>

namespace zorva::program {

struct Host;

std::vector<zinput::AimTarget> aim_targets_collect(const Host& host);
bool line_of_sight_clear(const view::BrushPlacements& placements, const zcore::Vec3& from,
                         const zcore::Vec3& to);
// `with_targets`: whether this frame's aim help wants candidates at all.
std::optional<zinput::AimContext> aim_context_build(Host& host, bool with_targets);

} // namespace zorva::program
