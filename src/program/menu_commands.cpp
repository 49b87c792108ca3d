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
    menu_page_open(host, kMenuMainPage);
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

bool menu_page_open(Host& host, uint32_t page) {
    if (page != kMenuNoPage && !host.menus->draws_page(host, page)) return false;
    host.menu_page = page;
    host.menus->set_page(host, page);
    return true;
}

bool menu_shown(const Host& host) {
    return host.menu_page != kMenuNoPage && host.menus->draws_page(host, host.menu_page);
}

void menu_undrawn_close(Host& host) {
    // A page asked for by setting it (the death prompt's) that the menus do not draw would otherwise stay
    // "open" for ever and keep the autosaves and the automap's camera waiting for it to close.
    if (host.menu_page != kMenuNoPage && !menu_shown(host)) host.menu_page = kMenuNoPage;
}

std::span<const zui::CommandBinding> menu_command_bindings() {
    return kMenuBindings;
}

} // namespace zorva::program
