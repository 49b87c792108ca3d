// The menus as the host commands reach them, and the commands that serve the menus.
//
//   MenuPort                   the menus' calls (page changes, the preset chooser); each does nothing
//                              until the menus are part of the program, and a test records them
//   menu_command_bindings()    _vid_menu, menu_preset, _netmaps
#pragma once

#include "zui/exec.h"

#include <cstdint>
#include <span>

namespace zorva::program {

struct Host;

inline constexpr uint32_t kMenuMainPage = 54;

class MenuPort {
public:
    virtual ~MenuPort() = default;
    virtual void set_page(Host&, uint32_t) {}
    // The chooser titled "Choose a Graphics Preset".
    virtual void open_preset_chooser(Host&) {}
};

std::span<const zui::CommandBinding> menu_command_bindings();

} // namespace zorva::program
