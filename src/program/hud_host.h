// What the HUD's per-frame update reads of the host: filled once a frame before the render-frame
// assembly, and the sources the HUD reads from.
//
//   HudNeighbours          the HUD's sources (the personal bests from the statistics file)
//   hud_host_fill(host)    the host's HudHost of this frame (the HUD editor is menu page 69)
//   hud_presets_refresh(host)   the user's HUD presets, read again from the user-data folder
//   input_sequence_record(host, player, event)   a gameplay input into player 1's (none) or an extra
//                                      player's input sequence, while the layout shows one
//   overlay_views_fill(host, overlay)  each view's own inputs (aim and aim-assist lock, client, damage,
//                                      centre print, wheel), the server traced in and the open menu
#pragma once

#include "src/hud/update.h"
#include "src/view/frame_overlay.h"

#include "zinput/records.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace zorva::program {

struct Host;

struct HudNeighbours {
    std::unique_ptr<hud::HudStatsSource> stats;
};

void hud_host_fill(Host& host);
void hud_presets_refresh(Host& host);
void input_sequence_record(Host& host, std::optional<std::size_t> player, const zinput::InputEvent& event);
void overlay_views_fill(const Host& host, view::OverlayState& overlay);

} // namespace zorva::program
