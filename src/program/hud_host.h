// What the HUD's per-frame update reads of the host: filled once a frame before the render-frame
// assembly, and the sources the HUD reads from.
//
//   HudNeighbours          the HUD's sources (the personal bests from the statistics file)
//   hud_host_fill(host)    the host's HudHost of this frame (the HUD editor is menu page 69)
//   hud_presets_refresh(host)   the user's HUD presets, read again from the user-data folder
#pragma once

#include "src/hud/update.h"

#include <memory>

namespace zorva::program {

struct Host;

struct HudNeighbours {
    std::unique_ptr<hud::HudStatsSource> stats;
};

void hud_host_fill(Host& host);
void hud_presets_refresh(Host& host);

} // namespace zorva::program
