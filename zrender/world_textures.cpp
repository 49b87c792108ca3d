// World texture conversion: map textures (palette indices, or replacement images) to mipmapped slots,
// glow layers for fullbright colours, and the two layers of the classic sky.
#include "zrender/world_textures.h"
#include "zrender/renderer_state.h"

#include <algorithm>
#include <cstring>

namespace zrender {

// Averages 2x2 source blocks, rounding down. A side of 1 stays 1 and is read twice; an odd side
// loses its last row or column, so 5 texels become 2 and column 4 is not sampled. A zero side or a
// source under w * h * 4 bytes gives a zero-filled level instead of a read out of bounds.
std::vector<uint8_t> mip_downsample(std::span<const uint8_t> src, uint32_t w, uint32_t h,
                                    bool alpha_weighted) {
    uint32_t dw = std::max(w / 2, 1u), dh = std::max(h / 2, 1u);
    std::vector<uint8_t> out(uint64_t{dw} * dh * 4, 0);
    if (w == 0 || h == 0 || src.size() < uint64_t{w} * h * 4) return out;
    for (uint32_t y = 0; y < dh; ++y) {
        uint32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        for (uint32_t x = 0; x < dw; ++x) {
            uint32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            const uint8_t* p[4] = {&src[(uint64_t{y0} * w + x0) * 4], &src[(uint64_t{y0} * w + x1) * 4],
                                   &src[(uint64_t{y1} * w + x0) * 4], &src[(uint64_t{y1} * w + x1) * 4]};
            uint8_t* o = &out[(uint64_t{y} * dw + x) * 4];
            if (!alpha_weighted) {
                for (int c = 0; c < 4; ++c)
                    o[c] = static_cast<uint8_t>((p[0][c] + p[1][c] + p[2][c] + p[3][c]) >> 2);
                continue;
            }
            uint32_t a = p[0][3] + p[1][3] + p[2][3] + p[3][3];
            if (a == 0) continue;
            for (int c = 0; c < 3; ++c) {
                uint32_t sum = 0;
                // Weighting by alpha keeps the colour of clear texels out of the edges: one opaque
                // texel of red 200 among three clear black ones gives 200 * 255 / 255 = 200, where
                // a plain average gives 50.
                for (int k = 0; k < 4; ++k) sum += uint32_t{p[k][c]} * p[k][3];
                o[c] = static_cast<uint8_t>(sum / a);
            }
            o[3] = static_cast<uint8_t>(a >> 2);
        }
    }
    return out;
}

// Each level is reduced from the one before, so 4 x 1 gives 4 x 1, 2 x 1 and 1 x 1. The image must
// hold width * height * 4 bytes, which is not checked here; convert_world_textures calls
// image_counts first.
MipChain external_mip_chain(const zformats::RgbaImage& image, bool alpha_weighted, bool force_opaque) {
    MipChain chain;
    chain.width = image.width;
    chain.height = image.height;
    uint64_t bytes = uint64_t{image.width} * image.height * 4;
    chain.levels.emplace_back(image.pixels.begin(), image.pixels.begin() + static_cast<ptrdiff_t>(bytes));
    // Done before the lower levels are built, so they inherit the full alpha.
    if (force_opaque)
        for (uint64_t i = 3; i < bytes; i += 4) chain.levels[0][i] = 255;
    uint32_t w = image.width, h = image.height;
    while (w > 1 || h > 1) {
        chain.levels.push_back(mip_downsample(chain.levels.back(), w, h, alpha_weighted));
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    return chain;
}

namespace {

bool image_counts(const std::optional<zformats::RgbaImage>& image) {
    return image && image->width != 0 && image->height != 0 &&
           image->pixels.size() >= uint64_t{image->width} * image->height * 4;
}

// Yields palette indices, not RGBA, so the checkerboard takes the same conversion path as a map
// texture. Texel (0, 0) gets 0, (8, 0) gets 15 and (8, 8) gets 0 again.
std::vector<uint8_t> missing_texture() {
    std::vector<uint8_t> out(16 * 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) out[y * 16 + x] = ((x / 8 + y / 8) % 2 == 0) ? 0 : 15;
    return out;
}

zcore::Result<uint32_t> slot_from_levels(Renderer& r, UploadBatch& batch, uint32_t w, uint32_t h,
                                         const std::vector<std::vector<uint8_t>>& levels) {
    std::vector<std::span<const uint8_t>> spans(levels.begin(), levels.end());
    return texture_slot_create(r, batch, w, h, spans, kSlotMap, kSamplerUser);
}

} // namespace

// Pushes one record to entries and one to kinds per texture, absent ones included, so map texture
// indices fit both tables if they arrive empty. The first slot that fails ends the run with its
// error, and the records pushed before it stay.
zcore::Result<void> convert_world_textures(Renderer& r, UploadBatch& batch, const zformats::BspFile& map,
                                           std::span<const ExternalTexture> replacements,
                                           std::vector<WorldTextureEntry>& entries,
                                           std::vector<WorldTextureKind>& kinds) {
    const auto& pal = r.palette;
    for (size_t i = 0; i < map.textures.size(); ++i) {
        const std::optional<zformats::MipTexture>& mt = map.textures[i];
        std::vector<uint8_t> checker;
        std::span<const uint8_t> level0;
        uint32_t w = 16, h = 16, level_count = 1;
        uint8_t kind = 0;
        std::string_view name;
        if (mt) {
            kind = static_cast<uint8_t>(mt->kind);
            name = mt->name;
        }
        // An absent texture, a zero side or too few texels leads to the checkerboard; a present
        // texture still keeps its kind and name, and so its flags.
        if (mt && !mt->mips.empty() && mt->width > 0 && mt->height > 0 &&
            mt->mips[0].size() >= uint64_t{mt->width} * mt->height) {
            level0 = mt->mips[0];
            w = mt->width;
            h = mt->height;
            level_count = static_cast<uint32_t>(std::min<size_t>(mt->mips.size(), 4));
            // A texture under 8 texels on its longer side has fewer levels than the map stores.
            uint32_t chain = 1;
            // Counts the sizes down to 1: a 4 x 2 texture goes 4, 2, 1 and gets at most 3 levels.
            for (uint32_t side = std::max(w, h); side > 1; side >>= 1) ++chain;
            level_count = std::min(level_count, chain);
        } else {
            checker = missing_texture();
            level0 = checker;
        }
        uint32_t flags = kind == kSurfaceLiquid ? liquid_kind_from_name(name)
                                                : (kind == kSurfaceFence ? kWorldTextureFence : 0u);

        // Once sky_back_slot is set, further sky textures skip this block and get only their
        // ordinary base slot.
        if (kind == kSurfaceSky && r.sky_back_slot == kNone && !checker.size()) {
            bool console = map.variant == zformats::BspVariant::ConsoleEdition;
            std::vector<uint8_t> front, back;
            uint32_t lw = 0, lh = 0;
            // Here the layers are stacked: the top half is the front, at alpha 128 throughout, the
            // bottom half the opaque back. A 128 x 256 texture gives two 128 x 128 layers, the
            // back starting at texel 16384.
            if (console && w > 0 && h >= 2 && level0.size() >= uint64_t{h / 2} * w * 2) {
                lw = w, lh = h / 2;
                front.resize(uint64_t{lw} * lh * 4);
                back.resize(uint64_t{lw} * lh * 4);
                for (uint64_t p = 0; p < uint64_t{lw} * lh; ++p) {
                    uint8_t f = level0[p], b = level0[uint64_t{lw} * lh + p];
                    std::memcpy(&front[p * 4], &pal[f * 3], 3);
                    front[p * 4 + 3] = 128;
                    std::memcpy(&back[p * 4], &pal[b * 3], 3);
                    back[p * 4 + 3] = 255;
                }
            } else if (!console && w / 2 > 0 && level0.size() >= uint64_t{w} * h) {
                // Here the layers lie side by side, front on the left. With w = 256, lw is 128 and
                // column 3 of the back comes from column 131. Index 0 in the front stays fully
                // transparent.
                lw = w / 2, lh = h;
                front.resize(uint64_t{lw} * lh * 4);
                back.resize(uint64_t{lw} * lh * 4);
                for (uint32_t y = 0; y < lh; ++y) {
                    for (uint32_t x = 0; x < lw; ++x) {
                        uint64_t o = (uint64_t{y} * lw + x) * 4;
                        uint8_t f = level0[uint64_t{y} * w + x], b = level0[uint64_t{y} * w + lw + x];
                        if (f != 0) {
                            std::memcpy(&front[o], &pal[f * 3], 3);
                            front[o + 3] = 255;
                        }
                        std::memcpy(&back[o], &pal[b * 3], 3);
                        back[o + 3] = 255;
                    }
                }
            }
            if (lw > 0) {
                auto back_slot = slot_from_levels(r, batch, lw, lh, {back});
                if (!back_slot) return std::move(back_slot).take_error();
                auto front_slot = slot_from_levels(r, batch, lw, lh, {front});
                if (!front_slot) return std::move(front_slot).take_error();
                // Stored only after both slots exist, so an error above does not leave the sky
                // half set.
                r.sky_back_slot = *back_slot;
                r.sky_front_slot = *front_slot;
            }
        }

        std::vector<std::vector<uint8_t>> colour, glow;
        uint32_t cw = w, ch = h, gw = w, gh = h;
        const ExternalTexture* ext = i < replacements.size() ? &replacements[i] : nullptr;
        if (ext && image_counts(ext->base)) {
            MipChain c = external_mip_chain(*ext->base, kind == kSurfaceFence, kind != kSurfaceFence);
            colour = std::move(c.levels);
            cw = c.width, ch = c.height;
            // A replacement glow counts only beside a replacement base and may differ from it in
            // size. A replaced base without one has no glow, as the map's fullbright texels are
            // not examined on this path.
            if ((kind == kSurfaceNormal || kind == kSurfaceFence) && image_counts(ext->glow)) {
                MipChain g = external_mip_chain(*ext->glow, kind == kSurfaceFence, false);
                glow = std::move(g.levels);
                gw = g.width, gh = g.height;
            }
        } else {
            bool fence = kind == kSurfaceFence;
            bool fullbrights = false;
            if (kind == kSurfaceNormal || fence) {
                // One fullbright texel is enough to ask for a glow level; without any, the glow
                // slot stays kNone. Index 255 is a hole in a fence, so it does not count there.
                for (uint64_t p = 0; p < uint64_t{w} * h && !fullbrights; ++p) {
                    uint8_t m = level0[p];
                    fullbrights = fence ? (m >= 224 && m <= 254) : m > 223;
                }
            }
            std::vector<uint8_t> c0(uint64_t{w} * h * 4, 0), g0;
            if (fullbrights) g0.assign(c0.size(), 0);
            for (uint64_t p = 0; p < uint64_t{w} * h; ++p) {
                uint8_t m = level0[p];
                uint8_t* c = &c0[p * 4];
                // Must precede the fullbright test, which would otherwise take 255 as glowing and
                // fill the hole.
                if (fence && m == 255) continue;
                // A fullbright texel is opaque black in the base and has its colour in the glow
                // level, where the other texels stay zero.
                if (fullbrights && m > 223) {
                    c[3] = 255;
                    std::memcpy(&g0[p * 4], &pal[m * 3], 3);
                    g0[p * 4 + 3] = 255;
                    continue;
                }
                std::memcpy(c, &pal[m * 3], 3);
                c[3] = 255;
            }
            colour.push_back(std::move(c0));
            if (fullbrights) glow.push_back(std::move(g0));
            // The map's smaller mips decide only how many levels there are; their texels are not
            // read. Averaging happens on RGBA because the mean of two palette indices can be an
            // unrelated colour.
            for (uint32_t k = 0; k + 1 < level_count; ++k) {
                uint32_t sw = std::max(w >> k, 1u), sh = std::max(h >> k, 1u);
                colour.push_back(mip_downsample(colour.back(), sw, sh, fence));
                if (fullbrights) glow.push_back(mip_downsample(glow.back(), sw, sh, false));
            }
        }
        auto base = slot_from_levels(r, batch, cw, ch, colour);
        if (!base) return std::move(base).take_error();
        uint32_t glow_slot = kNone;
        if (!glow.empty()) {
            auto g = slot_from_levels(r, batch, gw, gh, glow);
            if (!g) return std::move(g).take_error();
            glow_slot = *g;
        }
        // Records the map's own size even when a replacement is larger: 64 x 128 packs as 128 <<
        // 16 | 64 = 8388672. The clamp keeps a huge width out of the height's bits.
        uint32_t tw = checker.empty() ? mt->width : 16, th = checker.empty() ? mt->height : 16;
        entries.push_back({*base, glow_slot, flags, std::min(th, 65535u) << 16 | std::min(tw, 65535u)});
        kinds.push_back({kind, flags});
    }
    // Gives a map without textures one placeholder record, so the tables are not left empty.
    if (map.textures.empty()) {
        entries.push_back({kNone, kNone, 0, 0});
        kinds.push_back({0, 0});
    }
    return zcore::ok();
}

} // namespace zrender
