/*
 * Decodes the texture lump of a map into one entry per slot. miptex_read walks the slot table with
 * one reader and opens a second one on the same lump for each record, since record offsets count
 * from the lump's start. It reads the record's header, charges the declared pixels against a
 * budget shared by the whole lump, and only then copies, pads or rebuilds the four levels. The
 * kind comes from the name alone, through texture_kind.
 */
#include "zformats/miptex.h"

#include "zcore/ascii.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace zformats {

namespace {

constexpr const char* kFormat = "bsp";
// Decoded pixels of one map may not pass this many bytes, nor 64 times the lump, so that a damaged record
// declaring a huge texture in a tiny lump fails instead of allocating hundreds of MiB. The floor keeps
// small maps with padded levels working.
constexpr uint64_t kMaxDecodedBytes = 256ull << 20;
constexpr uint64_t kMinDecodedLimit = 1ull << 20;

// In numbers: a 1000-byte lump would get 64000 bytes and is lifted to 1 MiB, a 1 MiB lump gets 64
// MiB, and from 4 MiB on the limit stays at 256 MiB.
uint64_t decoded_limit(uint64_t lump_size) {
    return std::min(kMaxDecodedBytes, std::max(kMinDecodedLimit, lump_size * 64));
}

} // namespace

TextureKind texture_kind(std::string_view name) {
    if (name.size() >= 3 && zcore::ascii_iequals(name.substr(0, 3), "sky")) return TextureKind::Sky;
    if (!name.empty() && name[0] == '*') return TextureKind::Liquid;
    if (!name.empty() && name[0] == '{') return TextureKind::Masked;
    return TextureKind::Plain;
}

FormatResult<std::vector<std::optional<MipTexture>>> miptex_read(std::span<const uint8_t> lump,
                                                                 bool console) {
    std::vector<std::optional<MipTexture>> out;
    if (lump.empty()) return out;

    FormatReader slots(lump, kFormat);
    ZCORE_TRY(const uint32_t count, reader_count(slots, "miptex", 4));
    out.reserve(count);

    const uint64_t limit = decoded_limit(lump.size());
    uint64_t decoded = 0;

    for (uint32_t i = 0; i < count; ++i) {
        ZCORE_TRY(const int32_t offset, reader_i32_le(slots));
        if (offset < 0) {
            // A negative offset marks a slot without a texture. The empty entry keeps later
            // textures at their own slot number.
            out.emplace_back();
            continue;
        }
        FormatReader r(lump, kFormat);
        auto seek = reader_seek(r, static_cast<uint64_t>(offset));
        if (!seek) return format_error(kFormat, fmt::format("miptex {}: {}", i, seek.error().message));

        MipTexture tex;
        ZCORE_TRY(tex.name, reader_name16(r));
        ZCORE_TRY(tex.width, reader_u32_le(r));
        ZCORE_TRY(tex.height, reader_u32_le(r));
        if (console) {
            ZCORE_TRY(tex.extra, reader_u32_le(r));
        }
        std::array<uint32_t, 4> mip_offsets{};
        for (auto& m : mip_offsets) {
            ZCORE_TRY(m, reader_u32_le(r));
        }
        if (tex.width > MipTexture::kMaxSize || tex.height > MipTexture::kMaxSize)
            return format_error(kFormat,
                                fmt::format("miptex {} has bad size {}x{}", tex.name, tex.width, tex.height));

        if (mip_offsets[0] != 0) {
            uint64_t total = 0;
            for (int k = 0; k < 4; ++k)
                total += static_cast<uint64_t>(tex.width >> k) * static_cast<uint64_t>(tex.height >> k);
            // The sum runs over all records and is checked before this one allocates. A 64x64
            // texture costs 4096 + 1024 + 256 + 64 = 5440 bytes.
            decoded += total;
            if (decoded > limit) return format_error(kFormat, "textures too large");

            tex.mips.resize(4);
            for (int k = 0; k < 4; ++k) {
                const uint64_t w = tex.width >> k, h = tex.height >> k, size = w * h;
                // Level offsets count from the start of the record, not of the lump.
                const uint64_t start = static_cast<uint64_t>(offset) + mip_offsets[k];
                auto& level = tex.mips[k];
                // Console records take only level 0 from the lump; their smaller levels are
                // rebuilt below even when the bytes are present.
                if (start + size <= lump.size() && (!console || k == 0)) {
                    level.assign(lump.begin() + static_cast<ptrdiff_t>(start),
                                 lump.begin() + static_cast<ptrdiff_t>(start + size));
                } else if (k == 0) {
                    level.assign(size, 0);
                    if (start < lump.size()) {
                        const uint64_t have = std::min<uint64_t>(size, lump.size() - start);
                        std::memcpy(level.data(), lump.data() + start, have);
                    }
                } else {
                    // Every second pixel of every second row of the level above.
                    const auto& above = tex.mips[k - 1];
                    // The stride is the real width of the level above, not 2 * w: a level 5 wide
                    // halves to 2, and the copy reads columns 0 and 2 of rows 5 bytes long.
                    const uint64_t above_w = tex.width >> (k - 1);
                    level.resize(size);
                    for (uint64_t y = 0; y < h; ++y)
                        for (uint64_t x = 0; x < w; ++x) level[y * w + x] = above[(2 * y) * above_w + 2 * x];
                }
            }
        }
        tex.kind = texture_kind(tex.name);
        out.emplace_back(std::move(tex));
    }
    return out;
}

} // namespace zformats
