/*
 * Finds and prepares the pictures that dress replacement models. Skin files are loaded once per
 * model; then, for each surface, the pictures they name are tried first, pictures named after the
 * surface next, its shaders after that, and a plain grey pixel last. Every route passes through
 * the same loader, which settles the picture format, and the same preparation step, which adds
 * glow and colour-map layers. The frames of one skin are then wrapped as an animation, and the
 * finished set always has at least one group. MD5 models use a separate numbered naming scheme
 * with the same loader and grey fallback.
 */
#include "src/assets/skins.h"

#include "zcore/game_text.h"
#include "zformats/picture.h"
#include "zrender/models.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace zorva::assets {

namespace {

// Bounds the searches by number: skins run from 0 to 31, and a skin keeps at most four frames.
constexpr uint32_t kSkinNumbers = 32;
constexpr size_t kMaxFrames = 4;

// The result is a view into the argument, so it is valid only as long as that text is.
std::string_view trimmed(std::string_view s) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<std::vector<uint8_t>> bytes_of(const zcore::SearchPath& fs, const std::string& name) {
    auto bytes = zcore::fs_load_file(fs, name);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::array<uint8_t, 768> palette_of(const ModelRenderPort& port) {
    // Without the renderer's palette every palette colour reads black, as the loader of pictures does.
    return port.palette().value_or(std::array<uint8_t, 768>{});
}

// The pixels are taken over without a size check; callers pass four bytes for each pixel.
zformats::RgbaImage rgba_of(uint32_t w, uint32_t h, std::vector<uint8_t> pixels) {
    return zformats::RgbaImage{w, h, std::move(pixels)};
}

// A layer picture: RGBA as it is, palette indices through the palette without transparency.
zformats::RgbaImage layer_of(const ModelRenderPort& port, SkinPicture pic) {
    if (!pic.indexed) return rgba_of(pic.width, pic.height, std::move(pic.pixels));
    const auto palette = palette_of(port);
    // Only the base layer is kept, and transparency is off, so the transparent flag of a model
    // does not reach its glow pictures.
    auto layers = zrender::model_load_skin_layers(palette, pic.pixels, false);
    return rgba_of(pic.width, pic.height, std::move(layers.base));
}

std::optional<zformats::RgbaImage> layer_load(const ModelRenderPort& port, const zcore::SearchPath& fs,
                                              std::string_view name) {
    auto pic = skin_picture_load(fs, name);
    if (!pic) return std::nullopt;
    return layer_of(port, std::move(*pic));
}

// Folds ASCII letters only, byte by byte, so other bytes pass through and the locale plays no
// part.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

std::string path_stem(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "progs/v1.2/ogre" stays whole, while
    // "progs/ogre.mdl" becomes "progs/ogre".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(path);
    return std::string(path.substr(0, dot));
}

SkinImage default_skin() {
    SkinImage skin;
    // One opaque mid-grey pixel, which gives a surface without pictures something to draw.
    skin.base = rgba_of(1, 1, {128, 128, 128, 255});
    return skin;
}

SkinAnim skin_anim_of(std::vector<SkinImage> frames) {
    SkinAnim anim;
    // The intervals are running times, not lengths: three frames get about 0.1, 0.2 and 0.3. A
    // single frame gets none.
    if (frames.size() > 1)
        for (size_t i = 0; i < frames.size(); ++i) anim.intervals.push_back(0.1f * static_cast<float>(i + 1));
    anim.skins = std::move(frames);
    return anim;
}

// The extension in the name is ignored: "a.pcx" is tried as a.tga, then a.lmp, then a.pcx. A file
// that exists but does not parse falls through to the next format. Blanks around the name are cut
// and backslashes become slashes; an empty name finds nothing.
std::optional<SkinPicture> skin_picture_load(const zcore::SearchPath& fs, std::string_view name_in) {
    std::string name(trimmed(name_in));
    if (name.empty()) return std::nullopt;
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::string stem = path_stem(name);
    if (auto bytes = bytes_of(fs, stem + ".tga"))
        if (auto img = zformats::tga_read(*bytes))
            return SkinPicture{img->width, img->height, std::move(img->pixels), false, stem};
    // These pixels stay palette indices, one byte each, and `indexed` tells later steps to colour
    // them with the renderer's palette.
    if (auto bytes = bytes_of(fs, stem + ".lmp"))
        if (auto img = zformats::lmp_read(*bytes))
            return SkinPicture{img->width, img->height, std::move(img->pixels), true, stem};
    if (auto bytes = bytes_of(fs, stem + ".pcx")) {
        if (auto img = zformats::pcx_read(*bytes)) {
            std::vector<uint8_t> rgba(img->pixels.size() * 4);
            for (size_t i = 0; i < img->pixels.size(); ++i) {
                // A PCX is coloured at once from its own palette, three bytes an entry: index 2
                // reads bytes 6 to 8. The result is opaque RGBA, so it is not marked as indexed.
                const size_t p = size_t{img->pixels[i]} * 3;
                rgba[i * 4 + 0] = img->palette[p];
                rgba[i * 4 + 1] = img->palette[p + 1];
                rgba[i * 4 + 2] = img->palette[p + 2];
                rgba[i * 4 + 3] = 255;
            }
            return SkinPicture{img->width, img->height, std::move(rgba), false, stem};
        }
    }
    return std::nullopt;
}

SkinImage skin_image_prepare(const ModelRenderPort& port, const zcore::SearchPath& fs, const SkinPicture& pic,
                             bool transparent) {
    SkinImage out;
    // Palette pictures get their glow and colour map from the indices themselves, so no _glow or
    // _luma file is looked up for them. Only this branch uses `transparent`.
    if (pic.indexed) {
        const auto palette = palette_of(port);
        auto layers = zrender::model_load_skin_layers(palette, pic.pixels, transparent);
        out.base = rgba_of(pic.width, pic.height, std::move(layers.base));
        if (layers.glow) out.glow = rgba_of(pic.width, pic.height, std::move(*layers.glow));
        if (layers.colormap) out.colormap = rgba_of(pic.width, pic.height, std::move(*layers.colormap));
        return out;
    }
    out.base = rgba_of(pic.width, pic.height, pic.pixels);
    // The stem carries the folder the picture came from, so the glow is looked for beside it:
    // "progs/ogre" asks for "progs/ogre_glow", then "progs/ogre_luma".
    out.glow = layer_load(port, fs, pic.stem + "_glow");
    if (!out.glow) out.glow = layer_load(port, fs, pic.stem + "_luma");
    return out;
}

std::optional<SkinImage> skin_picture_find(const ModelRenderPort& port, const zcore::SearchPath& fs,
                                           std::string_view name, bool transparent) {
    // The second folder is tried also when a picture in the first exists but cannot be decoded.
    auto pic = skin_picture_load(fs, fmt::format("progs/{}", name));
    if (!pic) pic = skin_picture_load(fs, fmt::format("textures/{}", name));
    if (!pic) return std::nullopt;
    return skin_image_prepare(port, fs, *pic, transparent);
}

std::vector<SkinFileEntry> skin_files_load(const zcore::SearchPath& fs, std::string_view model_path,
                                           std::string_view stem, std::span<const std::string> surfaces) {
    std::vector<SkinFileEntry> entries;
    for (uint32_t n = 0; n < kSkinNumbers; ++n) {
        // For "progs/ogre.md3" number 0 this gives "progs/ogre.md3_0.skin", then
        // "progs/ogre_0.skin". The second is read only if the first is missing or gives no entry.
        const std::string candidates[2] = {fmt::format("{}_{}.skin", model_path, n),
                                           fmt::format("{}_{}.skin", stem, n)};
        bool any = false;
        SkinFileEntry entry;
        for (const auto& name : candidates) {
            auto bytes = bytes_of(fs, name);
            if (!bytes) continue;
            any = true;
            const std::string text = zcore::utf8_lossy(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            entry = zformats::skin_file_parse(text, surfaces);
            if (entry) break;
        }
        // Number 0 may be missing, but any later gap ends the list: with files 1, 2 and 4, number
        // 4 is never reached. A file that exists without giving an entry still counts as present.
        if (!any && n > 0) break;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<SkinImage> skin_file_frames(const ModelRenderPort& port, const zcore::SearchPath& fs,
                                        const std::vector<zformats::SkinAssignment>& entry,
                                        std::string_view surface, bool transparent) {
    std::vector<SkinImage> frames;
    std::vector<zformats::RgbaImage> layers;
    for (const auto& pair : entry) {
        // Several lines for the same surface are the frames of one skin, in file order. The
        // surface name must match exactly, while the glow test below ignores case.
        if (pair.surface != surface) continue;
        const std::string low = lower(pair.texture);
        if (low.find("_glow") != std::string::npos || low.find("_luma") != std::string::npos) {
            if (auto layer = layer_load(port, fs, pair.texture)) layers.push_back(std::move(*layer));
            continue;
        }
        // Skips instead of leaving the loop, because glow layers listed after the fourth frame
        // must still be collected.
        if (frames.size() >= kMaxFrames) continue;
        if (auto pic = skin_picture_load(fs, pair.texture))
            frames.push_back(skin_image_prepare(port, fs, *pic, transparent));
    }
    // Layers pair with frames by position. If the first frame already has a glow, the first layer
    // is dropped and the second still goes to the second frame.
    for (size_t i = 0; i < layers.size() && i < frames.size(); ++i)
        if (!frames[i].glow) frames[i].glow = std::move(layers[i]);
    return frames;
}

std::vector<SkinAnim> surface_named_skins_find(const ModelRenderPort& port, const zcore::SearchPath& fs,
                                               std::string_view surface, std::span<const std::string> shaders,
                                               bool transparent) {
    std::vector<SkinAnim> skins;
    for (uint32_t i = 0; i < kSkinNumbers; ++i) {
        std::vector<SkinImage> frames;
        for (uint32_t k = 0; k < kMaxFrames; ++k) {
            // For a surface "head" and skin 0 the names are "head_0_0" to "head_0_3"; the first
            // missing frame ends the animation.
            auto frame = skin_picture_find(port, fs, fmt::format("{}_{}_{}", surface, i, k), transparent);
            if (!frame) break;
            frames.push_back(std::move(*frame));
        }
        if (!frames.empty()) {
            skins.push_back(skin_anim_of(std::move(frames)));
            continue;
        }
        if (auto single = skin_picture_find(port, fs, fmt::format("{}_{}", surface, i), transparent)) {
            skins.push_back(skin_anim_of({std::move(*single)}));
            continue;
        }
        // The unnumbered fallbacks below stand in for skin 0 only; a later number without pictures
        // ends the search.
        if (i > 0) break;
        if (auto plain = skin_picture_find(port, fs, surface, transparent)) {
            skins.push_back(skin_anim_of({std::move(*plain)}));
            // The search goes on with number 1, so "head" and "head_1" together give two skins.
            continue;
        }
        bool found = false;
        for (const auto& shader : shaders) {
            // Shader names are used as paths just as they are, without the progs/ or textures/
            // folder, and the first that loads is taken.
            if (auto pic = skin_picture_load(fs, shader)) {
                skins.push_back(skin_anim_of({skin_image_prepare(port, fs, *pic, transparent)}));
                found = true;
                break;
            }
        }
        if (!found) break;
    }
    return skins;
}

SurfaceSkins surface_skins_assemble(const ModelRenderPort& port, const zcore::SearchPath& fs,
                                    std::span<const SkinFileEntry> entries, std::string_view surface,
                                    std::span<const std::string> shaders, bool transparent) {
    SurfaceSkins out;
    for (const auto& entry : entries) {
        // An entry without content adds no group at all, unlike a parsed one that has no picture
        // for this surface.
        if (!entry) continue;
        // A parsed file without a usable picture for this surface repeats the first group, so
        // later skins keep their place: if files 0 and 2 name pictures and 1 does not, the groups
        // are 0, 0 again and 2. Before the first group there is nothing to repeat.
        auto frames = skin_file_frames(port, fs, *entry, surface, transparent);
        if (!frames.empty())
            out.groups.push_back(skin_anim_of(std::move(frames)));
        else if (!out.groups.empty())
            out.groups.push_back(out.groups.front());
    }
    // The search by name runs only when the skin files gave nothing for this surface; the two
    // sources are never mixed.
    if (out.groups.empty()) out.groups = surface_named_skins_find(port, fs, surface, shaders, transparent);
    if (out.groups.empty()) out.groups.push_back(skin_anim_of({default_skin()}));
    out.flag = transparent ? 1 : 0;
    return out;
}

std::vector<SurfaceSkins> md5_render_model_build(const ModelRenderPort& port, const zcore::SearchPath& fs,
                                                 std::string_view model_name,
                                                 std::span<const std::string> shaders, bool transparent) {
    // The folder keeps its slash, so it can be put directly before the shader name; a model path
    // without a slash gives an empty folder.
    const size_t slash = model_name.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : model_name.substr(0, slash + 1);
    std::vector<SurfaceSkins> out;
    for (const auto& shader : shaders) {
        SurfaceSkins set;
        for (uint32_t s = 0; s < kSkinNumbers; ++s) {
            std::vector<SkinImage> frames;
            for (uint32_t f = 0; f < kMaxFrames; ++f) {
                // Both numbers have at least two digits: for "progs/ogre.mdl" and shader "body"
                // the first name is "progs/body_00_00". Skin files and the textures/ folder are
                // not consulted here.
                auto pic = skin_picture_load(fs, fmt::format("{}{}_{:02}_{:02}", folder, shader, s, f));
                if (!pic) break;
                frames.push_back(skin_image_prepare(port, fs, *pic, transparent));
            }
            // Skin numbers must follow on without a gap: the first one lacking frame 00 ends the
            // list.
            if (frames.empty()) break;
            set.groups.push_back(skin_anim_of(std::move(frames)));
        }
        if (set.groups.empty()) set.groups.push_back(skin_anim_of({default_skin()}));
        set.flag = transparent ? 1 : 0;
        // Pushed for each shader, even one without pictures, so the sets line up with the shaders
        // by index.
        out.push_back(std::move(set));
    }
    return out;
}

} // namespace zorva::assets
