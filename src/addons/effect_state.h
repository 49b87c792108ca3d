// State the add-on effects share: the boomerang's owner tables and the procedural texture the gel effects
// are drawn with.
//
//   kMaxFxOwner                        the largest owner number a line may carry
//   fx_owner_index(owner)              a line's owner value as an index
//   fx_entity_slots_ensure(marked, flights, owner)   (ok, index): both owner tables of the client's
//                                      boomerang state grown to hold it; above 255 refused, nothing changed
//   stroke_texture_build()             the 256 x 256 RGBA8 gel stroke texture: three splashes and a blob
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace zorva::addons {

inline constexpr uint64_t kMaxFxOwner = 255;

// The owner value of a boomerang line as an index: negative and NaN give 0, values past the 64-bit range
// the largest, anything else truncates.
uint64_t fx_owner_index(float owner);

// Both per-owner tables (marked targets and flight records; any growable lists) are made long enough for
// the owner; an index above 255 is refused and changes nothing.
template <typename Marks, typename Flights>
std::pair<bool, uint64_t> fx_entity_slots_ensure(Marks& marked, Flights& flights, float owner) {
    const uint64_t index = fx_owner_index(owner);
    if (index > kMaxFxOwner) return {false, index};
    if (marked.size() < index + 1) marked.resize(index + 1);
    if (flights.size() < index + 1) flights.resize(index + 1);
    return {true, index};
}

inline constexpr uint32_t kStrokeTextureSide = 256;
std::vector<uint8_t> stroke_texture_build();

} // namespace zorva::addons
