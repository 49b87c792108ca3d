// Host initialisation and the host's own console commands.
//
//   HostInitInputs                 what start-up hands over: search path, renderer, palette, arguments
//   host_init(inputs)              builds the Host: cvars, input state, server, commands, start-up files,
//                                  console characters, the queued "exec zorva.rc\n"
//   host_command_bindings()        the handlers this program gives to host command names
//   stuff_cmdline_commands(host)   the +command arguments as command text, once per process
//   exec_origin(host, entry)       the trust of a config file by where it lies: the user's own folder,
//                                  content, or a server's downloads (zcore::cmd_exec_origin adds the asker)
//   default_layout_origin(host, entry, asker)   the origin of the default key layout's text: a
//                                  default.cfg found at `entry`, or (no entry) the program's own
//   conchars_rgba(lump, palette)   the 128 x 128 console characters, index 0 transparent
#pragma once

#include "src/program/host.h"

#include "zui/commands.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zorva::program {

struct HostInitInputs {
    zcore::SearchPath search_path;
    zrender::RendererPtr renderer; // null in tests that need no GPU
    std::array<uint8_t, 768> palette{};
    std::vector<std::string> args;
    std::filesystem::path user_game_folder;     // the search path's user-folder entry
    std::unique_ptr<zsound::SoundHandle> sound; // none with -nosound
};

std::unique_ptr<Host> host_init(HostInitInputs inputs);

std::span<const zui::CommandBinding> host_command_bindings();

void stuff_cmdline_commands(Host& host);

zcore::CmdOrigin exec_origin(const Host& host, const zcore::SearchPathEntry* entry);
// Where the text would run as game content, the base game's default.cfg and the program's own layout
// run as game_defaults, whose bindings config.cfg keeps; a mod's default.cfg stays content.
zcore::CmdOrigin default_layout_origin(const Host& host, const zcore::SearchPathEntry* entry,
                                       zcore::CmdOrigin asker);

std::vector<uint8_t> conchars_rgba(std::span<const uint8_t> lump, const std::array<uint8_t, 768>& palette);

} // namespace zorva::program
