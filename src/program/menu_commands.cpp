#include "src/program/menu_commands.h"

#include "src/program/host.h"
#include "src/program/map_list.h"
#include "src/program/video_mode.h"

#include "zserver/local_game.h"

namespace zorva::program {

namespace {

void cmd_vid_menu(zui::ConsoleHost& h, const zui::CommandArgs&) {
    vid_mode_list(host_of(h));
}

void cmd_menu_preset(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    host.menus->set_page(host, kMenuMainPage);
    // Asked for now, so the main menu need not offer it again by itself.
    host.first_start_prompt = false;
    host.menus->open_preset_chooser(host);
}

void cmd_netmaps(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    const auto& sp = zserver::sv_search_path(*host.server);
    const std::string game = sp.game_dirs.empty() ? std::string(zcore::kBaseGameDir) : sp.game_dirs.back();
    const std::filesystem::path root = sp.base_dir.empty() ? host.base_dir : sp.base_dir;
    host.net_maps = map_list_build(std::span<const std::filesystem::path>(&root, 1), game);
}

constexpr zui::CommandBinding kMenuBindings[] = {
    {"_vid_menu", cmd_vid_menu},
    {"menu_preset", cmd_menu_preset},
    {"_netmaps", cmd_netmaps},
};

} // namespace

std::span<const zui::CommandBinding> menu_command_bindings() {
    return kMenuBindings;
}

} // namespace zorva::program
