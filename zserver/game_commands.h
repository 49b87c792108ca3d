// The game, player, cheat and debug commands of the server's command table.
//
//   CommandSender, sv_command_sender(sv)   who issued the running command: a slot and its name, else the host
//   sv_sender_print(sv, text)              svc_print to that slot, else the server console
//   sv_acting_slot(sv)                     the slot a command acts on: the client's, or 0 from the console
//   sv_write_print(w, text)                one svc_print into a message
//   sv_translated(text)                    the text in the current language
//   average_ping_ms(client)                the mean of the ping samples in milliseconds
//   cmd_status ... cmd_pause               game and player commands            (game_commands.cpp)
//   cmd_god ... cmd_prof_wake              cheat and debug commands            (cheat_commands.cpp)
//   portal_end_from_args(argv)             the end record of an 11-word portal_set
//   kGameCommandRows                       name and handler of every command registered by sv_init
//
// Every handler takes the whole tokenized line: chat, names and private messages read its raw argument
// text, the others its words.
#pragma once

#include "zcore/cmd.h"
#include "znet/msg.h"
#include "zserver/addons.h"
#include "zserver/records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zserver {

struct CommandSender {
    std::optional<uint64_t> slot;
    std::string name;
};

CommandSender sv_command_sender(const Server& sv);
void sv_sender_print(Server& sv, std::string_view text);
uint64_t sv_acting_slot(const Server& sv);
void sv_write_print(znet::MsgWriter& w, std::string_view text);
std::string sv_translated(std::string_view text);
int32_t average_ping_ms(const Client& c);

void cmd_status(Server& sv, const zcore::CmdArgs& args);
void cmd_restart(Server& sv, const zcore::CmdArgs& args);
void cmd_maxplayers(Server& sv, const zcore::CmdArgs& args);
void cmd_changelevel(Server& sv, const zcore::CmdArgs& args);
void cmd_map(Server& sv, const zcore::CmdArgs& args);
void cmd_say(Server& sv, const zcore::CmdArgs& args);
void cmd_say_team(Server& sv, const zcore::CmdArgs& args);
void cmd_kick(Server& sv, const zcore::CmdArgs& args);
void cmd_kill(Server& sv, const zcore::CmdArgs& args);
void cmd_name(Server& sv, const zcore::CmdArgs& args);
void cmd_ping(Server& sv, const zcore::CmdArgs& args);
void cmd_tell(Server& sv, const zcore::CmdArgs& args);
void cmd_color(Server& sv, const zcore::CmdArgs& args);
void cmd_pause(Server& sv, const zcore::CmdArgs& args);

void cmd_say_common(Server& sv, const zcore::CmdArgs& args, bool team_only);

void cmd_god(Server& sv, const zcore::CmdArgs& args);
void cmd_notarget(Server& sv, const zcore::CmdArgs& args);
void cmd_noclip(Server& sv, const zcore::CmdArgs& args);
void cmd_fly(Server& sv, const zcore::CmdArgs& args);
void cmd_setpos(Server& sv, const zcore::CmdArgs& args);
void cmd_viewpos(Server& sv, const zcore::CmdArgs& args);
void cmd_portal_set(Server& sv, const zcore::CmdArgs& args);
void cmd_give(Server& sv, const zcore::CmdArgs& args);
void cmd_prof_wake(Server& sv, const zcore::CmdArgs& args);

// argv of 11 words: name, end, origin, n, u; n and u normalised, the fourth vector u x n.
PortalEnd portal_end_from_args(const std::vector<std::string>& argv);

struct GameCommandRow {
    std::string_view name;
    ServerCommandFn fn;
};

inline constexpr std::array<GameCommandRow, 23> kGameCommandRows = {{
    {"god", cmd_god},
    {"notarget", cmd_notarget},
    {"noclip", cmd_noclip},
    {"fly", cmd_fly},
    {"setpos", cmd_setpos},
    {"viewpos", cmd_viewpos},
    {"portal_set", cmd_portal_set},
    {"give", cmd_give},
    {"map", cmd_map},
    {"changelevel", cmd_changelevel},
    {"restart", cmd_restart},
    {"prof_wake", cmd_prof_wake},
    {"kill", cmd_kill},
    {"color", cmd_color},
    {"name", cmd_name},
    {"maxplayers", cmd_maxplayers},
    {"say", cmd_say},
    {"say_team", cmd_say_team},
    {"tell", cmd_tell},
    {"status", cmd_status},
    {"kick", cmd_kick},
    {"ping", cmd_ping},
    {"pause", cmd_pause},
}};

} // namespace zserver
