// The save pages' lists and the death menu's choices, as the host runs them.
//
//   save_list_build(host)          the lists of the open save page (or the Load Game page), the menu's
//                                  rows and the page's cursor and scroll brought within them
//   save_pages_facts(host)         what the cards draw from besides the lists: the host's lists, the time now
//                                  and the local-time conversion
//   death_prompt(host, choice)     one of the death menu's four choices (any other number does nothing)
//   save_page_bindings()           menu_load, menu_autosaves, menu_save, _scansaves, _death_choice
#pragma once

#include "zui/commands.h"

#include <cstdint>
#include <span>

namespace zorva::program {

struct Host;

void save_list_build(Host& host);
void save_pages_facts(Host& host);
void death_prompt(Host& host, uint32_t choice);
std::span<const zui::CommandBinding> save_page_bindings();

} // namespace zorva::program
