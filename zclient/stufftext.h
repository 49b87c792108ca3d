// Stufftext: whole lines out of the stufftext bytes, add-on effect lines into events and lists.
//
//   cl_filter_stufftext(state, bytes)     append bytes, handle every complete line
//   cl_parse_rail_line / cl_parse_cable_line / cl_parse_portal_line   the numeric add-on lines
//
// Ordinary lines become StuffText events carrying the server (or demo) origin, never console input.
#pragma once

#include "zclient/client_state.h"

#include <string_view>

namespace zclient {

void cl_filter_stufftext(ClientState& state, std::string_view bytes);

void cl_parse_rail_line(ClientState& state, std::string_view text);
void cl_parse_cable_line(ClientState& state, std::string_view text);
void cl_parse_portal_line(ClientState& state, std::string_view text);

} // namespace zclient
