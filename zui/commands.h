// The host's command table and alias table, and the basic commands.
//
//   CommandArgs                    tokenized arguments with the origin of the text they came from
//   CommandFn                      a command handler: the host and the arguments, no result
//   CommandTable                   hash map keyed by the ASCII lower-cased name
//   AliasEntry, AliasTable         zcore's aliases, each with the origin of the text that defined it
//   CommandRegistry                the two tables of the host
//   cmd_table_insert(t, name, fn)  add or replace a command
//   alias_find(reg, name)          the alias of a name, or null
//   cmd_names_matching(reg, f)     command and alias names starting with a filter, sorted by bytes
//   host_command_names()           the host's command names, in their registration order
//   CommandBinding                 a name and the handler another library supplies for it
//   host_commands_register(reg, b) registers every host command name, in order, with its handler
//   host_command_stand_ins(reg)    the names, in registration order, whose feature is not built yet
//   cmd_not_available              their one handler: "NAME is not available yet"
//   cmd_wait ... cmd_toggle        the basic commands; cmd_quit, cmd_delay, cmd_bash the console's own
#pragma once

#include "zcore/alias.h"
#include "zcore/cmd.h"

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zui {

struct ConsoleHost;

// The origin rides with the arguments so a handler that stores command text stores where it came from.
// zcore's tokenized command line, which carries the origin of its text.
using CommandArgs = zcore::CmdArgs;

using CommandFn = void (*)(ConsoleHost& host, const CommandArgs& args);

struct CommandEntry {
    std::string name; // as registered
    CommandFn handler = nullptr;
};

using CommandTable = std::unordered_map<std::string, CommandEntry>;
using AliasEntry = zcore::AliasEntry;
using AliasTable = zcore::AliasTable;

struct CommandRegistry {
    CommandTable commands;
    AliasTable aliases;
};

void cmd_table_insert(CommandTable& table, std::string_view name, CommandFn handler);
const AliasEntry* alias_find(const CommandRegistry& reg, std::string_view name);
std::vector<std::string> cmd_names_matching(const CommandRegistry& reg, std::string_view filter);

std::span<const std::string_view> host_command_names();

struct CommandBinding {
    std::string_view name;
    CommandFn handler;
};
// Names without a binding here or among the console's own handlers get the stand-in handler, until the
// library that owns them binds one.
void host_commands_register(CommandRegistry& reg, std::span<const CommandBinding> bindings = {});
std::vector<std::string> host_command_stand_ins(const CommandRegistry& reg);

// Says so instead of pretending to work: a stand-in never looks like it saved, loaded or connected.
void cmd_not_available(ConsoleHost& host, const CommandArgs& args);
void cmd_wait(ConsoleHost& host, const CommandArgs& args);
void cmd_echo(ConsoleHost& host, const CommandArgs& args);
void cmd_alias(ConsoleHost& host, const CommandArgs& args);
void cmd_unalias(ConsoleHost& host, const CommandArgs& args);
void cmd_set(ConsoleHost& host, const CommandArgs& args);
void cmd_seta(ConsoleHost& host, const CommandArgs& args);
void cmd_toggle(ConsoleHost& host, const CommandArgs& args);
void cmd_quit(ConsoleHost& host, const CommandArgs& args);
void cmd_delay(ConsoleHost& host, const CommandArgs& args);
void cmd_bash(ConsoleHost& host, const CommandArgs& args);

} // namespace zui
