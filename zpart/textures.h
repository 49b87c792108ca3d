// Particle textures: which picture every defined effect draws with, shared slots, and RGBA8 pixels.
//
//   part_load_textures(library, files)       a slot for every defined effect without one
//   part_find_image_file(files, base)        base + .png, .tga, .jpg, .pcx, .lmp: the first that loads
//   part_load_image(files, path, palette, premultiply)   RGBA8 pixels of a picture file, or none
//   part_decode_image(bytes, ext, palette, premultiply)  the same from bytes already read
//   part_procedural_texture(kind)            the six textures made in code (0 spark ... 5 classic)
//   part_indexed_to_rgba(indices, entries)   palette pictures to RGBA8 (index 255 transparent)
//   part_palette_colors(palette)             256 RGB entries, black without a palette
//   kMaxParticleImageSide                    larger pictures are refused before anything is allocated
#pragma once

#include "zpart/file_source.h"
#include "zpart/records.h"

#include "zformats/picture.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zpart {

enum ProceduralKind : uint8_t {
    kTexSpark = 0,
    kTexBeam = 1,
    kTexSparkfan = 2,
    kTexSoftDisc = 3,
    kTexFuzzyBlob = 4,
    kTexClassic = 5,
};

inline constexpr uint32_t kMaxParticleImageSide = 4096;

using Palette = std::optional<std::array<uint8_t, 768>>;
using RgbEntry = std::array<uint8_t, 3>;

void part_load_textures(EffectLibrary& library, FileSource& files);
std::optional<std::string> part_find_image_file(FileSource& files, std::string_view base);
std::optional<zformats::RgbaImage> part_load_image(FileSource& files, std::string_view path,
                                                   const Palette& palette, bool premultiply);
std::optional<zformats::RgbaImage> part_decode_image(std::span<const uint8_t> bytes,
                                                     std::string_view extension, const Palette& palette,
                                                     bool premultiply);
zformats::RgbaImage part_procedural_texture(uint8_t kind);
std::vector<uint8_t> part_indexed_to_rgba(std::span<const uint8_t> indices,
                                          std::span<const RgbEntry> entries);
std::vector<RgbEntry> part_palette_colors(const Palette& palette);

// The PNG and JPEG decoders (RGBA8 out; none for damaged data or a picture over the size cap).
std::optional<zformats::RgbaImage> part_decode_png(std::span<const uint8_t> bytes);
std::optional<zformats::RgbaImage> part_decode_jpeg(std::span<const uint8_t> bytes);

} // namespace zpart
