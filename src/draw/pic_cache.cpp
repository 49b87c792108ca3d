/*
 * Turns a picture name into a texture. pic_cache_get answers from the entries map; on a first
 * request resolve picks a source by the shape of the name, the pixels become RGBA, and the
 * renderer's call makes the texture. All state lives in PicCache. The palette and gfx.wad must be
 * in place before names that need them are asked for, because pictures and remembered misses are
 * not resolved again and loading the wad does not clear them.
 */
#include "src/draw/pic_cache.h"

#include "src/draw/preview_clip.h"

#include "zcore/ascii.h"
#include "zcore/path.h"
#include "zformats/picture.h"
#include "zframe/render_text.h"

namespace zorva::draw {

namespace {

constexpr std::string_view kClipPrefix = "addons/previews/";

std::optional<std::vector<uint8_t>> game_file(const zcore::SearchPath& sp, std::string_view name) {
    // Names reach here from the HUD layout and the client-side program too: none may leave the game.
    if (!zcore::game_path_ok(name)) return std::nullopt;
    auto bytes = zcore::fs_load_file(sp, name);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::optional<Pic> upload(PicTextures& textures, uint32_t w, uint32_t h, std::span<const uint8_t> rgba,
                          zframe::SamplerIndex sampler) {
    auto id = textures.create_texture(w, h, rgba, sampler);
    if (!id) return std::nullopt; // the error text is not the menu's to show
    return Pic{*id, w, h};
}

std::optional<Pic> palette_pic(PicCache& cache, PicTextures& textures, std::span<const uint8_t> bytes) {
    // lmp_read checks width x height against the bytes before anything is converted.
    auto image = zformats::lmp_read(bytes);
    if (!image || image->width == 0 || image->height == 0) return std::nullopt;
    auto rgba = zframe::palette_to_rgba(cache.palette, image->pixels, true, 255);
    return upload(textures, image->width, image->height, rgba, kPicSamplerNearest);
}

// Splits a name such as "addons/previews/railgun/+47.tga" into the key "railgun" and the frame
// text "+47". Anything that does not fit this shape gives none.
std::optional<Pic> clip_pic(const PicCache& cache, PicTextures& textures, std::string_view name) {
    if (!name.starts_with(kClipPrefix)) return std::nullopt;
    std::string_view rest = name.substr(kClipPrefix.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view key = rest.substr(0, slash);
    std::string_view frame_part = rest.substr(slash + 1);
    // Cannot cut too far: ".tga" has no slash in it, so all four characters lie after the slash
    // found above.
    frame_part.remove_suffix(4); // ".tga", which the caller checked
    auto frame = preview_clip_frame_number(frame_part);
    if (!frame || *frame >= kPreviewClipFrames) return std::nullopt;
    bool known = false;
    // The key must be on the known list before any lookup runs, so a clips function put in by a
    // caller is not asked for arbitrary text.
    for (auto k : kPreviewClipKeys) known = known || k == key;
    if (!known) return std::nullopt;
    const auto clip = cache.clips ? cache.clips(key) : preview_clip_builtin(key);
    auto pixels = preview_clip_frame(clip, *frame);
    if (!pixels) return std::nullopt;
    return upload(textures, pixels->width, pixels->height, pixels->rgba, kPicSamplerLinearClamp);
}

std::optional<Pic> resolve(PicCache& cache, const zcore::SearchPath& sp, PicTextures& textures,
                           std::string_view name) {
    if (name.size() >= 4 && name.ends_with(".tga")) {
        // A file in the game data wins over the built-in clip. One that is missing or cannot be
        // decoded falls through to the clip.
        if (auto bytes = game_file(sp, name)) {
            if (auto image = zformats::tga_read(*bytes)) {
                // A picture this large is not one the menus meant; the clip does not stand in for it.
                if (image->width > kMaxTgaSide || image->height > kMaxTgaSide || image->width == 0 ||
                    image->height == 0)
                    return std::nullopt;
                return upload(textures, image->width, image->height, image->pixels, kPicSamplerLinearClamp);
            }
        }
        return clip_pic(cache, textures, name);
    }
    // Tested before the slash, since "gfx/menuplyr.lmp#4,13" has both and would otherwise be
    // looked up as a file with the colours in its name.
    if (const auto hash = name.find('#'); hash != std::string_view::npos) {
        const std::string_view file = name.substr(0, hash), colours = name.substr(hash + 1);
        const auto comma = colours.find(',');
        // For "#4,13" the top is 4 and the bottom 13. With no comma both take the whole text, so
        // "#4" colours both with 4.
        const uint8_t top = pic_colour_piece(colours.substr(0, comma));
        const uint8_t bottom =
            pic_colour_piece(comma == std::string_view::npos ? colours : colours.substr(comma + 1));
        auto bytes = game_file(sp, file);
        if (!bytes) return std::nullopt;
        auto image = zformats::lmp_read(*bytes);
        if (!image || image->width == 0 || image->height == 0) return std::nullopt;
        // Works on palette indices, so it has to come before the conversion to RGBA.
        pic_translate_colours(image->pixels, top, bottom);
        auto rgba = zframe::palette_to_rgba(cache.palette, image->pixels, true, 255);
        return upload(textures, image->width, image->height, rgba, kPicSamplerNearest);
    }
    if (name.find('/') != std::string_view::npos) {
        auto bytes = game_file(sp, name);
        if (!bytes) return std::nullopt;
        return palette_pic(cache, textures, *bytes);
    }
    if (!cache.wad) return std::nullopt;
    for (const auto& lump : cache.wad->lumps)
        if (zcore::ascii_iequals(lump.name, name)) return palette_pic(cache, textures, lump.data);
    return std::nullopt;
}

} // namespace

void pic_cache_load_wad(PicCache& cache, const zcore::SearchPath& sp) {
    // Cleared first, so a missing or unreadable file leaves no lumps from an earlier load.
    cache.wad.reset();
    auto bytes = zcore::fs_load_file(sp, "gfx.wad");
    if (!bytes) return;
    auto wad = zformats::wad_read(*bytes);
    if (wad) cache.wad = std::move(*wad);
}

std::optional<Pic> pic_cache_get(PicCache& cache, const zcore::SearchPath& sp, PicTextures* textures,
                                 std::string_view name) {
    // An entry may hold no picture: that is a remembered miss, and it is returned as one without
    // another search.
    if (auto it = cache.entries.find(name); it != cache.entries.end()) return it->second;
    // Nothing is stored here, so the same name can still succeed once there is a renderer.
    if (!textures) return std::nullopt;
    auto pic = resolve(cache, sp, *textures, name);
    if (!pic) {
        // Beyond the limit a failing name is resolved anew on every request. Pictures that were
        // found are kept without counting towards it.
        if (cache.misses >= kMaxRememberedMisses) return std::nullopt;
        ++cache.misses;
    }
    cache.entries.emplace(std::string(name), pic);
    return pic;
}

// Accepts one leading plus. "+4" gives 4 and "200" is limited to 13, while empty text, a non-digit
// or a value over 255 gives 0.
uint8_t pic_colour_piece(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    uint32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<uint32_t>(c - '0');
        // Checked after every digit, so n never exceeds 2559 and a long row of digits cannot
        // overflow it.
        if (n > 255) return 0;
    }
    return static_cast<uint8_t>(std::min<uint32_t>(n, 13));
}

void pic_translate_colours(std::span<uint8_t> pixels, uint8_t top, uint8_t bottom) {
    auto row = [](uint8_t c, uint8_t k) {
        // Colours below 8 keep the shade order and the others reverse it. Shade 2 becomes 66 in
        // colour 4 (64 + 2) and 221 in colour 13 (223 - 2). Colours must stay below 16 for the
        // result to fit a byte.
        return static_cast<uint8_t>(c < 8 ? c * 16 + k : c * 16 + 15 - k);
    };
    for (uint8_t& p : pixels) {
        const auto k = static_cast<uint8_t>(p % 16);
        // Indices 16 to 31 are the top's and 96 to 111 the bottom's. Each pixel takes one branch
        // at most, so a top recoloured with 6, which lands in 96 to 111, is not recoloured again
        // as a bottom.
        if (p >= 16 && p <= 31)
            p = row(top, k);
        else if (p >= 96 && p <= 111)
            p = row(bottom, k);
    }
}

} // namespace zorva::draw
