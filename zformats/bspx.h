// Extension lumps behind the standard lumps of a map: a "BSPX" directory of named lumps.
//
//   bspx_find_lump(file, name)        the bytes of the first good entry of that name (ASCII case folded)
//   bspx_e5bgr9_read / _lightingdir_read (luxels, lump)
//   bspx_lmshift_read / _lmstyle_read / _lmoffset_read / _decoupled_lm_read (faces, lump)
//   bspx_brushlist_read(lump), bspx_facenormals_read(lump, faces)
//
// None of these reports an error: a lump that breaks its rule is dropped whole and the map loads
// without it.
#pragma once

#include "zformats/bsp.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zformats {

inline constexpr uint32_t kBspxMaxEntries = 1024;

std::optional<std::span<const uint8_t>> bspx_find_lump(std::span<const uint8_t> file, std::string_view name);

// luxels: the map's luxel count; 0 accepts any non-empty lump of whole records.
std::optional<std::vector<uint32_t>> bspx_e5bgr9_read(uint64_t luxels, std::span<const uint8_t> lump);
std::optional<std::vector<uint8_t>> bspx_lightingdir_read(uint64_t luxels, std::span<const uint8_t> lump);

std::optional<std::vector<uint8_t>> bspx_lmshift_read(uint64_t faces, std::span<const uint8_t> lump);
std::optional<std::vector<std::array<uint8_t, 4>>> bspx_lmstyle_read(uint64_t faces,
                                                                     std::span<const uint8_t> lump);
std::optional<std::vector<uint32_t>> bspx_lmoffset_read(uint64_t faces, std::span<const uint8_t> lump);
std::optional<std::vector<DecoupledLightmap>> bspx_decoupled_lm_read(uint64_t faces,
                                                                     std::span<const uint8_t> lump);

// Blocks whose model number is at or above max_models are dropped (a damaged map must not make the
// collision world build a tree table of billions of entries).
std::optional<std::vector<BrushListModel>> bspx_brushlist_read(std::span<const uint8_t> lump,
                                                               uint32_t max_models);
std::optional<FaceNormals> bspx_facenormals_read(std::span<const uint8_t> lump,
                                                 std::span<const BspFace> faces);

} // namespace zformats
