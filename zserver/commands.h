// The server's command layer and its two report channels.
//
//   sv_print(sv, text)                 one console line for the host (at most 4096 kept; the oldest 2048 go)
//   Host_Error(sv, err)                the first error of the running level is printed and kept
//   sv_cmd_execute(sv, line, origin)   commands (handed the tokenized line), then aliases (text in front of
//                                      the buffer, with the weaker origin), then cvars
//   sv_is_command / sv_cmd_complete    the host's view of the server's command names
//   sv_cbuf_run(sv)                    runs the server's command buffer at the start of a frame
//   sv_cmd_wait ... sv_cmd_toggle      the seven core commands
//   kMaxCommandsPerStep                bound on the commands one buffer step runs
#pragma once

#include "zcore/cmd.h"
#include "zvm/vm_error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zserver {

struct Server;

// An alias that expands to itself would otherwise keep one buffer step busy forever.
inline constexpr size_t kMaxCommandsPerStep = 10000;

void sv_print(Server& sv, std::string_view text);
void Host_Error(Server& sv, zvm::VmError err);

// A line of unknown source is trusted least: clients' commands come through here with that origin.
void sv_cmd_execute(Server& sv, std::string_view line, zcore::CmdOrigin origin = zcore::CmdOrigin::server);
bool sv_is_command(const Server& sv, std::string_view name);
std::vector<std::string> sv_cmd_complete(const Server& sv, std::string_view prefix);
void sv_cbuf_run(Server& sv);

void sv_cmd_wait(Server& sv, const zcore::CmdArgs& args);
void sv_cmd_echo(Server& sv, const zcore::CmdArgs& args);
void sv_cmd_alias(Server& sv, const zcore::CmdArgs& args);
void sv_cmd_unalias(Server& sv, const zcore::CmdArgs& args);
void sv_cmd_set(Server& sv, const zcore::CmdArgs& args);
void sv_cmd_seta(Server& sv, const zcore::CmdArgs& args);
void sv_cmd_toggle(Server& sv, const zcore::CmdArgs& args);

} // namespace zserver
