// Stufftext: whole lines out of the stufftext bytes, add-on effect lines into events and lists.
//
//   cl_filter_stufftext(state, bytes)     append bytes, handle every complete line
//   cl_parse_rail_line / cl_parse_cable_line / cl_parse_portal_line   the numeric add-on lines
//
// Ordinary lines become StuffText events carrying the server (or demo) origin, never console input. A line
// that begins with "//" is an extension message and never command text: "//st N V" sets stat N (a demo
// recorder writes the stats above 31 so), the add-on lines become events, and any other one is dropped.
//
// The add-on lists the filter keeps are bounded, so that a server that floods effect lines costs a
// fixed amount of memory and time per line: `hooks` and `cables` hold at most one record per key byte;
// `sticky_bombs` and `portal_ends` keep their newest kMaxStickyBombs and kMaxPortalEnds records, the
// oldest giving way to a new one. Each line's work is bounded by those sizes, and every byte of the
// stufftext is scanned once.
#pragma once

#include "zclient/client_state.h"

#include <cstddef>
#include <string_view>

namespace zclient {

// Four times the server's own limit of 64 bombs a level, for servers that allow more.
inline constexpr size_t kMaxStickyBombs = 256;
// Both ends of 256 pairs (a pair per client slot on the server that places them).
inline constexpr size_t kMaxPortalEnds = 512;

void cl_filter_stufftext(ClientState& state, std::string_view bytes);

void cl_parse_rail_line(ClientState& state, std::string_view text);
void cl_parse_cable_line(ClientState& state, std::string_view text);
void cl_parse_portal_line(ClientState& state, std::string_view text);

} // namespace zclient
