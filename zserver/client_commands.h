// Client string commands and the sign-on stages.
//
//   sv_client_command(sv, slot, text)          a client's string command: pext, sign-on, program, console
//   sv_client_console_command(sv, slot, text)  an allowed console command with the client as the source
//   pext_parse_number(token)                   a number of a "pext" answer (decimal or 0x hexadecimal)
//   sv_connect_client(sv, name, color)         a local player into the first free slot, signed on at once
//   sv_signon_client(sv, slot)                 the whole sign-on of a local slot
//   sv_run_queued_client_commands(sv)          the commands the program queued for clients
//   sv_cmd_prespawn / sv_cmd_spawn / sv_cmd_begin   the sign-on stage commands
//   sv_client_text(text)                       client-given text as the server prints or stores it
//   sv_player_name(text), sv_player_color_part(v)   a name and one colour as the name and color commands
//                                              keep them
#pragma once

#include "zserver/records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zserver {

// A program that queues a command from the queued command itself would otherwise never let go.
inline constexpr int kMaxQueuedCommandPasses = 32;

void sv_client_command(Server& sv, uint64_t slot, std::string_view text);
void sv_client_console_command(Server& sv, uint64_t slot, std::string_view text);
uint32_t pext_parse_number(std::string_view token);
// The name is kept as the name command keeps it; the colour byte as given.
std::pair<bool, uint64_t> sv_connect_client(Server& sv, std::string_view name, uint32_t color);
void sv_signon_client(Server& sv, uint64_t slot);
void sv_run_queued_client_commands(Server& sv);

// Line breaks and every other control byte become spaces, so that no client's text can start a line of its
// own on the server console or in another player's messages. Bytes from 128 up (UTF-8, game charset) stay.
std::string sv_client_text(std::string_view text);

// A player's name as the server keeps it: its text made safe and cut to 15 bytes.
inline constexpr size_t kMaxNameLength = 15;
std::string sv_player_name(std::string_view name);
// One colour (top or bottom) as the server keeps it: its low four bits, held at 13.
uint32_t sv_player_color_part(int32_t value);

void sv_cmd_prespawn(Server& sv, const zcore::CmdArgs& args);
void sv_cmd_spawn(Server& sv, const zcore::CmdArgs& args);
void sv_cmd_begin(Server& sv, const zcore::CmdArgs& args);

} // namespace zserver
