/*
 * Opens the help page from the console, at the topic in the first argument or with an empty one,
 * and does nothing when the menus don't draw that page.
 */
#include "src/program/help_page.h"

#include "src/menu/menu_help_page.h"
#include "src/program/dispatch.h"
#include "src/program/host.h"

namespace zorva::program {

namespace {

void cmd_menu_help(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (!host.menus->draws_page(host, menu::kPageHelp)) return;
    menu::menu_open_help(host.menu,
                         args.argv.size() > 1 ? std::string_view(args.argv[1]) : std::string_view());
    // Comes after the open, because the key target follows the menu shown.
    input_mode_sync(host);
}

constexpr zui::CommandBinding kBindings[] = {
    {"menu_help", cmd_menu_help},
    {"help", cmd_menu_help},
};

} // namespace

std::span<const zui::CommandBinding> help_page_bindings() {
    return kBindings;
}

} // namespace zorva::program
