/*
 * Turns one model file into a registered render model, choosing the parser by the file's first
 * bytes and not by its extension. A classic alias model may first give way to a companion in
 * another format; each candidate must load, parse, pass its consistency check and register, or the
 * next one is tried, down to the alias model itself. Replacement meshes get one skin set per
 * surface, in surface order, before they go to the port. The classic model's flags are carried
 * into the result whichever form wins.
 */
#include "src/assets/model_load.h"

#include "src/assets/skins.h"

#include "zformats/spr.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace zorva::assets {

namespace {

// All 16 bytes are compared, the closing zero included.
constexpr char kIzmMagic[16] = {'V', 'U', 'Z', 'E', 'D', 'I', 'D', 'A',
                                'D', 'A', 'Z', 'U', 'D', 'A', 'R', '\0'};

std::optional<std::vector<uint8_t>> file_bytes(const zcore::SearchPath& fs, std::string_view name) {
    auto bytes = zcore::fs_load_file(fs, name);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// The third field carries the state: kModelFailed here, and 0 or 1 from loaded().
ModelLoadResult failed() {
    return ModelLoadResult{0, 0, kModelFailed, 0};
}

// The parameters are not in the order of the result's fields, which are id, kind, state and flags.
ModelLoadResult loaded(zframe::ModelId id, uint32_t flags, uint8_t kind, uint8_t replaced) {
    return ModelLoadResult{id, kind, replaced, flags};
}

// Standard error shows the text as it is, so bytes from a damaged file must not steer the terminal.
std::string without_controls(std::string_view text) {
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise be negative
    // and pass for a control. Such bytes stay as they are, and the length does not change.
    std::string out(text);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return out;
}

// Drops the port's error text, so callers see only whether there is a handle and go on to their
// next fallback.
std::optional<zframe::ModelId> registered(const zcore::Result<zframe::ModelId>& id) {
    if (!id) return std::nullopt;
    return *id;
}

struct SurfaceShaders {
    std::string name;
    std::vector<std::string> shaders;
};

// The skins of every surface of an IZM or MD3 model, the model's skin files read once for all of them.
std::vector<SurfaceSkins> replacement_skins(const zcore::SearchPath& fs, ModelRenderPort& port,
                                            std::string_view model_path,
                                            const std::vector<SurfaceShaders>& surfaces, bool transparent) {
    // The names go in first because the skin files are parsed against the full list of surfaces.
    // The returned sets keep the order of `surfaces`, which ties each set to its mesh.
    std::vector<std::string> names;
    for (const auto& s : surfaces) names.push_back(s.name);
    const auto files = skin_files_load(fs, model_path, path_stem(model_path), names);
    std::vector<SurfaceSkins> skins;
    for (const auto& s : surfaces)
        skins.push_back(surface_skins_assemble(port, fs, files, s.name, s.shaders, transparent));
    return skins;
}

} // namespace

ModelMagic model_magic_of(std::span<const uint8_t> bytes) {
    // The length checks come before the compares, so a short file is never read past its end: 3
    // bytes give none at once, and the 16-byte magic is tried only on files that can hold it.
    if (bytes.size() < 4) return ModelMagic::none;
    if (std::memcmp(bytes.data(), "KXPO", 4) == 0) return ModelMagic::alias;
    if (bytes.size() >= 16 && std::memcmp(bytes.data(), kIzmMagic, 16) == 0) return ModelMagic::izm;
    if (std::memcmp(bytes.data(), "KXSP", 4) == 0) return ModelMagic::sprite;
    if (std::memcmp(bytes.data(), "KXP3", 4) == 0) return ModelMagic::md3;
    return ModelMagic::none;
}

std::optional<std::vector<uint8_t>> companion_load(const zcore::SearchPath& fs, std::string_view main_path,
                                                   std::string_view companion_path) {
    // Entries are searched from the last one back: a companion counts from the main file's own entry or
    // one after it in the list, so an older pack's or folder's file never dresses a newer model.
    auto main = zcore::fs_find(fs.entries, main_path);
    auto companion = zcore::fs_find(fs.entries, companion_path);
    if (!main || !companion) return std::nullopt;
    // Both pointers lead into fs.entries, so comparing them compares positions. With the main file
    // at 3, a companion at 1 is refused and one at 3 or 5 is loaded.
    if (companion->entry < main->entry) return std::nullopt;
    return file_bytes(fs, companion_path);
}

std::optional<zframe::ModelId> izm_render_model_build(const zcore::SearchPath& fs, ModelRenderPort& port,
                                                      std::string_view model_path,
                                                      const zformats::IzmModel& model, bool transparent) {
    // Must come before the meshes are used: an inconsistent model is dropped before any skin is
    // loaded or anything is registered.
    if (!izm_model_consistent(model)) return std::nullopt;
    std::vector<SurfaceShaders> surfaces;
    for (const auto& mesh : model.meshes) {
        SurfaceShaders& s = surfaces.emplace_back(SurfaceShaders{mesh.name, {}});
        // An empty material adds no shader name, so the skin search has no such name to fall back
        // on.
        if (!mesh.material.empty()) s.shaders.push_back(mesh.material);
    }
    return registered(
        port.register_skeletal(model, replacement_skins(fs, port, model_path, surfaces, transparent)));
}

std::optional<zframe::ModelId> md3_render_model_build(const zcore::SearchPath& fs, ModelRenderPort& port,
                                                      std::string_view model_path,
                                                      const zformats::Md3Model& model, bool transparent) {
    if (!md3_model_consistent(model)) return std::nullopt;
    std::vector<SurfaceShaders> surfaces;
    // An MD3 surface can bring several shader names; their order is kept, and the skin search
    // takes the first that loads.
    for (const auto& s : model.surfaces) surfaces.push_back({s.name, s.shaders});
    return registered(
        port.register_mesh(model, replacement_skins(fs, port, model_path, surfaces, transparent)));
}

std::optional<zformats::Md5Model> md5_model_load(const zcore::SearchPath& fs, std::string_view name) {
    const std::string stem = path_stem(name);
    // Only the mesh file decides whether there is a replacement; without it the result is empty
    // and nothing is printed.
    auto mesh = companion_load(fs, name, stem + ".md5mesh");
    if (!mesh) return std::nullopt;
    auto anim = file_bytes(fs, stem + ".md5anim");
    // The span looks into `anim`, which must stay alive until md5_read returns. A missing
    // animation file is passed on as no span, not as an empty one.
    std::optional<std::span<const uint8_t>> anim_span;
    if (anim) anim_span = std::span<const uint8_t>(*anim);
    auto model = zformats::md5_read(*mesh, anim_span);
    if (!model) {
        const std::string line =
            without_controls(fmt::format("{}.md5mesh: {}; using the .mdl", stem, model.error()));
        // The newline is added after the cleaning, which would have turned it into a question
        // mark.
        std::fputs((line + "\n").c_str(), stderr);
        return std::nullopt;
    }
    return std::move(*model);
}

ModelLoadResult model_load_by_magic(const zcore::SearchPath& fs, ModelRenderPort* port, std::string_view name,
                                    bool replacements, impacts::AliasModelTable* aliases) {
    // Checked before the file is read, since without a renderer no model could be registered.
    if (!port || !port->available()) return failed();
    auto bytes = file_bytes(fs, name);
    if (!bytes) return failed();
    switch (model_magic_of(*bytes)) {
    case ModelMagic::alias: {
        auto model = zformats::mdl_read(*bytes);
        if (!model || !alias_model_consistent(*model)) return failed();
        // Copied out because the model may be moved into `aliases` below, while the flags are
        // still needed for the result.
        const uint32_t flags = model->flags;
        const bool transparent = (flags & kMdlTransparentFlag) != 0;
        if (replacements) {
            const std::string stem = path_stem(name);
            const std::string izm_path = stem + ".izm";
            // The companion's own magic is checked as well, so a file that merely has the right
            // extension is not handed to the parser.
            if (auto izm_bytes = companion_load(fs, name, izm_path);
                izm_bytes && model_magic_of(*izm_bytes) == ModelMagic::izm) {
                if (auto izm = zformats::izm_read(*izm_bytes))
                    if (auto id = izm_render_model_build(fs, *port, izm_path, *izm, transparent))
                        return loaded(*id, flags, kKindAlias, 1);
            }
            const std::string md3_path = stem + ".md3";
            if (auto md3_bytes = companion_load(fs, name, md3_path);
                md3_bytes && model_magic_of(*md3_bytes) == ModelMagic::md3) {
                if (auto md3 = zformats::md3_read(*md3_bytes))
                    if (auto id = md3_render_model_build(fs, *port, md3_path, *md3, transparent))
                        return loaded(*id, flags, kKindAlias, 1);
            }
            if (auto md5 = md5_model_load(fs, name); md5 && md3_model_consistent(md5->model)) {
                // Despite its name this call builds only the skin sets; the mesh is registered on
                // the next line. The classic model's path is passed for its folder, where the
                // pictures are looked up.
                auto skins = md5_render_model_build(*port, fs, name, md5->mesh_shaders, transparent);
                if (auto id = registered(port->register_mesh(md5->model, skins)))
                    return loaded(*id, flags, kKindAlias, 1);
            }
        }
        auto id = registered(port->register_alias(*model));
        if (!id) return failed();
        if (aliases) {
            // Read before the move on the next line: braces evaluate from left to right, so the
            // model would already be moved from when its radius was taken.
            const float radius = model->bounding_radius;
            (*aliases)[*id] = {std::make_shared<const zformats::AliasModel>(std::move(*model)), radius, 1};
        }
        return loaded(*id, flags, kKindAlias, 0);
    }
    case ModelMagic::izm: {
        auto model = zformats::izm_read(*bytes);
        if (!model) return failed();
        // A model asked for directly in this format has no classic flags, so it is built without
        // transparency and returns flags 0. It still reports state 1, like a replacement, whatever
        // `replacements` says.
        auto id = izm_render_model_build(fs, *port, name, *model, false);
        if (!id) return failed();
        return loaded(*id, 0, kKindAlias, 1);
    }
    case ModelMagic::sprite: {
        auto sprite = zformats::spr_read(*bytes);
        if (!sprite) return failed();
        // Sprites take no skins or companions and are the one case here that returns kKindSprite.
        auto id = registered(port->register_sprite(*sprite));
        if (!id) return failed();
        return loaded(*id, 0, kKindSprite, 0);
    }
    case ModelMagic::md3: {
        auto model = zformats::md3_read(*bytes);
        if (!model) return failed();
        auto id = md3_render_model_build(fs, *port, name, *model, false);
        if (!id) return failed();
        return loaded(*id, 0, kKindAlias, 1);
    }
    case ModelMagic::none:
        break;
    }
    // Reached when no known magic matched; the other cases return by themselves.
    return failed();
}

} // namespace zorva::assets
