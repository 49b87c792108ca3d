// Wall textures embedded in a map (lump 2): a slot table of miptex records with four mip levels each.
//
//   MipTexture                     name, size, console extra word, mips (none or four levels), kind
//   TextureKind                    Plain, Sky, Liquid, Masked, from the name
//   texture_kind(name)             the classification alone
//   miptex_read(lump, console)     one optional MipTexture per slot, or a FormatError of format "bsp"
//
// Levels the file does not hold completely are repaired: a short level 0 is padded with zeros and a
// missing smaller level is rebuilt from the level above. The total of decoded pixels is capped per map so
// that a huge declared size in a tiny lump fails with "textures too large" instead of allocating.
#pragma once

#include "zformats/format_reader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zformats {

enum class TextureKind : uint8_t { Plain = 0, Sky = 1, Liquid = 2, Masked = 3 };

struct MipTexture {
    static constexpr uint32_t kMaxSize = 16384;
    std::string name;
    uint32_t width = 0, height = 0;
    uint32_t extra = 0;                     // console-edition records only
    std::vector<std::vector<uint8_t>> mips; // empty, or four levels of (width >> k) x (height >> k) bytes
    TextureKind kind = TextureKind::Plain;
};

TextureKind texture_kind(std::string_view name);
FormatResult<std::vector<std::optional<MipTexture>>> miptex_read(std::span<const uint8_t> lump, bool console);

} // namespace zformats
