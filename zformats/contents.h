// Contents values of map leaves, clip nodes and brushes: one home for every library that reads maps.
#pragma once

#include <cstdint>

namespace zformats {

inline constexpr int32_t kContentsEmpty = -1;
inline constexpr int32_t kContentsSolid = -2;
inline constexpr int32_t kContentsWater = -3;
inline constexpr int32_t kContentsSlime = -4;
inline constexpr int32_t kContentsLava = -5;
inline constexpr int32_t kContentsSky = -6;
inline constexpr int32_t kContentsClip = -8;         // brush lists only
inline constexpr int32_t kContentsCurrent0 = -9;     // first of the six current directions
inline constexpr int32_t kContentsCurrentDown = -14; // last of them

} // namespace zformats
