// The files beside a map: its lighting files and the replacement pictures of its textures.
//
//   map_lighting_files_find(fs, map path, map, coloured, refusals)   coloured, high-range and direction
//                         samples from .lit2/.lit and .dlit/.lux beside the map, else the map's own lumps;
//                         the world load takes the choice as final
//   TexturePalette, texture_file_find(fs, name, min position, palette)   the picture behind a name
//                         (.png, .tga, .jpg, .pcx, .lmp; the latest search-path entry wins)
//   external_texture_find(fs, map path, map, is world)     one replacement per texture of the map
//   search_entry_position(fs, path)   the search-path position of the entry that provides a file
//
// Every miss is silent: the map keeps its own lighting and pictures. The one exception is a coloured
// lighting file for a map without light samples of its own that holds no whole number of samples: it is
// refused with a line (into `refusals`) naming the file.
#pragma once

#include "src/view/map_load.h"

#include "zcore/fs.h"
#include "zformats/bsp.h"
#include "zformats/picture.h"
#include "zframe/render_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::assets {

using view::MapLighting;

MapLighting map_lighting_files_find(const zcore::SearchPath& fs, std::string_view map_path,
                                    const zformats::BspFile& map, bool coloured,
                                    std::vector<std::string>* refusals = nullptr);

std::optional<uint64_t> search_entry_position(const zcore::SearchPath& fs, std::string_view path);

// The game palette of one texture search, read on first need.
struct TexturePalette {
    enum class State : uint8_t { unread, absent, present } state = State::unread;
    std::array<uint8_t, 768> colours{};
};

std::optional<zformats::RgbaImage> texture_file_find(const zcore::SearchPath& fs, std::string_view name,
                                                     uint64_t min_position, TexturePalette& palette);
std::vector<zframe::ExternalTexture> external_texture_find(const zcore::SearchPath& fs,
                                                           std::string_view map_path,
                                                           const zformats::BspFile& map, bool is_world);

} // namespace zorva::assets
