// What the menus' tests read of a key's actions: the command text they queue, joined in order.
#pragma once

#include "src/menu/menu_state.h"

#include <string>

namespace zorva::menu {

inline std::string commands_of(const MenuActions& actions) {
    std::string out;
    for (const auto& a : actions)
        if (a.kind == MenuAction::Kind::command) out += a.text;
    return out;
}

} // namespace zorva::menu
