// The gore class of a drawn model, from nothing but its file name: 0 other, 1 a piece (heads, gibs,
// missiles, spikes), 2 a creature, 3 excluded from gore (projectiles, flames, explosions, lights). The
// renderer gets it, capped at 3, in two bits of each alias instance's draw flags.
//
//   gib_model_class(name)   the class of a model path such as a precache name
#pragma once

#include <cstdint>
#include <string_view>

namespace zorva::blood {

inline constexpr uint8_t kGoreOther = 0, kGorePiece = 1, kGoreCreature = 2, kGoreExcluded = 3;

uint8_t gib_model_class(std::string_view name);

} // namespace zorva::blood
