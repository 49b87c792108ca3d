// Skins of replacement models, found as separate pictures by name and through optional skin files.
//
//   SkinImage, SkinAnim, SurfaceSkins    the renderer's prepared skin, skin group and skin set
//   SkinPicture, skin_picture_load(fs, name)      the .tga, .lmp or .pcx behind a name, with its stem
//   skin_image_prepare(port, fs, picture, transparent)   a picture with its glow and colour-map layers
//   skin_picture_find(port, fs, name, transparent)       a name under progs/, then textures/
//   SkinFileEntry, skin_files_load(fs, path, stem, surfaces)   the model's skin files 0..31
//   skin_file_frames(port, fs, entry, surface, transparent)     the frames one skin file gives a surface
//   surface_named_skins_find(port, fs, surface, shaders, transparent)   skins named after the surface
//   surface_skins_assemble(port, fs, entries, surface, shaders, transparent)   one IZM or MD3 surface
//   md5_render_model_build(port, fs, model name, mesh shaders, transparent)   one set per MD5 mesh
//   path_stem(path)                       the path without the extension of its last part
//   default_skin()                        the grey 1 x 1 picture of a surface without any skin
//
// Every file is read through the game file system, which never opens a path that could leave the game
// folders (absolute, a drive letter, "..", control bytes): names from skin files and shader lists are
// outside input. Every miss is silent.
#pragma once

#include "src/view/model_port.h"

#include "zcore/fs.h"
#include "zformats/skin.h"
#include "zframe/render_types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::assets {

using view::ModelRenderPort;
using SkinImage = zframe::PreparedSkin;
using SkinAnim = zframe::SkinGroupDesc;
using SurfaceSkins = zframe::MeshSkinSet;

struct SkinPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // RGBA, or palette indices when `indexed`
    bool indexed = false;
    std::string stem;
};

std::optional<SkinPicture> skin_picture_load(const zcore::SearchPath& fs, std::string_view name);
SkinImage skin_image_prepare(const ModelRenderPort& port, const zcore::SearchPath& fs,
                             const SkinPicture& picture, bool transparent);
std::optional<SkinImage> skin_picture_find(const ModelRenderPort& port, const zcore::SearchPath& fs,
                                           std::string_view name, bool transparent);

// One skin number's pairs of (surface, picture), or nothing when no file of that number parsed.
using SkinFileEntry = std::optional<std::vector<zformats::SkinAssignment>>;
std::vector<SkinFileEntry> skin_files_load(const zcore::SearchPath& fs, std::string_view model_path,
                                           std::string_view stem, std::span<const std::string> surfaces);
std::vector<SkinImage> skin_file_frames(const ModelRenderPort& port, const zcore::SearchPath& fs,
                                        const std::vector<zformats::SkinAssignment>& entry,
                                        std::string_view surface, bool transparent);
std::vector<SkinAnim> surface_named_skins_find(const ModelRenderPort& port, const zcore::SearchPath& fs,
                                               std::string_view surface, std::span<const std::string> shaders,
                                               bool transparent);
SurfaceSkins surface_skins_assemble(const ModelRenderPort& port, const zcore::SearchPath& fs,
                                    std::span<const SkinFileEntry> entries, std::string_view surface,
                                    std::span<const std::string> shaders, bool transparent);
std::vector<SurfaceSkins> md5_render_model_build(const ModelRenderPort& port, const zcore::SearchPath& fs,
                                                 std::string_view model_name,
                                                 std::span<const std::string> shaders, bool transparent);

// The path up to the last '.' after its last '/' (the whole path without one).
std::string path_stem(std::string_view path);

SkinImage default_skin();
// A skin of these frames, each 0.1 s longer than the one before (a single frame has no times).
SkinAnim skin_anim_of(std::vector<SkinImage> frames);

} // namespace zorva::assets
