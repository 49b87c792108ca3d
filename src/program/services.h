// Small host services with state in the Host: the language, the free camera and the goggles.
//
//   language_apply(host)        the process language and the game program's texts follow `language`
//   freecam_set(host, on)       switches the free camera, refusing where it cannot be used
//   goggles_toggle(host, kind)  night vision (0) or thermal (1), at most one on, with a centre message and
//                               the switch sound
//   goggles_switch_sound(host, on)   the goggles' on or off sound at the view entity
#pragma once

#include "zui/commands.h"

#include <cstdint>

namespace zorva::program {

struct Host;

void language_apply(Host& host);
void freecam_set(Host& host, bool on);
void goggles_toggle(Host& host, uint8_t kind);
void goggles_switch_sound(Host& host, bool on);

} // namespace zorva::program
