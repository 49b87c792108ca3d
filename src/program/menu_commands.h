// The menus as the host commands reach them, and the commands that serve the menus.
//
//   kMenuNoPage ...            the page numbers the host itself names
//   MenuPort                   the menus' calls (page changes, the preset chooser) and the pages they
//                              draw; until the menus are part of the program it does nothing and draws
//                              no page, and a test records it
//   menu_page_open(host, page) asks for a page (kMenuNoPage closes it); only a page the menus draw is
//                              kept, so a page that nothing draws never takes the keys or holds the world
//   menu_shown(host)           whether a page is up: asked for and drawn
//   menu_undrawn_close(host)   forgets a page set without asking that the menus do not draw
//   menu_command_bindings()    _vid_menu, menu_preset, _netmaps
#pragma once

#include "zui/exec.h"

#include <cstdint>
#include <span>

namespace zorva::program {

struct Host;

inline constexpr uint32_t kMenuNoPage = 53, kMenuMainPage = 54, kMenuDeathPage = 61, kMenuHudEditorPage = 69;

class MenuPort {
public:
    virtual ~MenuPort() = default;
    virtual void set_page(Host&, uint32_t) {}
    virtual bool draws_page(const Host&, uint32_t) const { return false; }
    // The chooser titled "Choose a Graphics Preset".
    virtual void open_preset_chooser(Host&) {}
};

// True when the page is up afterwards (always for kMenuNoPage).
bool menu_page_open(Host& host, uint32_t page);
bool menu_shown(const Host& host);
void menu_undrawn_close(Host& host);

std::span<const zui::CommandBinding> menu_command_bindings();

} // namespace zorva::program
