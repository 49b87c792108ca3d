// The client-side program in the host: its call context from the host, the level's load, the HUD call of
// the frame, the event step's entries and the console's command entry.
//
//   cszc_context(host)              the context of a call outside the frame (window size, no drawing),
//                                   with the host's ports; the frame's calls add their draw context, virtual
//                                   size, frame time and view
//   cszc_load(host)                 reads csprogs.dat and starts it; the level load calls it
//   cszc_level_shutdown(host)       the old program's CSZC_Shutdown and an empty state
//   cszc_draw_hud(host, draw, dt)   CSZC_DrawHud, then CSZC_DrawScores, into the frame's 2D list
//   cszc_hud_wanted(host)           a program that draws the HUD and takes no view of its own
//   cszc_parse_print / _centerprint / _stuffcmd / _event   the event step's entries; false when the program
//                                   lacks the entry, so the engine's own handling runs
//   cszc_install(host)              the console's command port and the frame's HUD hook
#pragma once

#include "src/cszc/cszc.h"

#include "zui/draw2d.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zorva::program {

struct Host;

cszc::CszcCallContext cszc_context(Host& host);
void cszc_load(Host& host);
void cszc_level_shutdown(Host& host);
std::optional<float> cszc_draw_hud(Host& host, zui::DrawContext& draw, float frame_time);
bool cszc_hud_wanted(const Host& host);

bool cszc_parse_print(Host& host, std::string_view text);
bool cszc_parse_centerprint(Host& host, std::string_view text);
bool cszc_parse_stuffcmd(Host& host, std::string_view text);
bool cszc_parse_event(Host& host, std::span<const uint8_t> bytes);

void cszc_install(Host& host);

} // namespace zorva::program
