// The add-on weapons' sounds, computed sample by sample at the output rate (no sound files): gel
// sprayer, railgun, cable, portal gun, hookshot and boomerang. Fixed seeds: the same variant at the same
// rate always gives the same samples.
//
//   gel_sound_synth(v, rate)          "gel/<v>", v 0..9 (larger is 9); 0, 7 and 8 loop
//   rail_sound_synth(v, rate)         "rail/<v>", v 0..3; 1 loops
//   cable_sound_synth(v, rate)        "cable/<v>", v 0..2 (larger is 2)
//   portal_sound_synth(v, portal, rate)   "portal/<v>_<portal>", v 0..3, portal 0 or 1
//   hookshot_sound_synth(v, rate)     "hookshot/<v>", v 0..3 (larger is 0.22 s of silence)
//   boomerang_sound_synth(v, rate)    "boomerang/<v>", v 0..3
#pragma once

#include "zsound/sound.h"

#include <cstdint>

namespace zsound {

Sfx gel_sound_synth(uint32_t variant, uint32_t rate);
Sfx rail_sound_synth(uint32_t variant, uint32_t rate);
Sfx cable_sound_synth(uint32_t variant, uint32_t rate);
Sfx portal_sound_synth(uint32_t variant, uint32_t portal, uint32_t rate);
Sfx hookshot_sound_synth(uint32_t variant, uint32_t rate);
Sfx boomerang_sound_synth(uint32_t variant, uint32_t rate);

} // namespace zsound
