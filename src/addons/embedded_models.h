// The add-on weapons' models, built on first use from the blocks the program carries (or in code for the
// sticky bomb), quantised to the game palette, registered and kept under their "@" pseudo names in the
// frame's name-to-model cache. Every later request is a lookup, failures included.
//
//   ModelFaultReport                  where a damaged carried block is reported (once: the failure is cached)
//   palette_nearest(palette, rgb, last)   the nearest palette index 0..last, ties to the lower
//   skin_quantise(palette, rgb)       one index (0..223) per RGB pixel
//   glow_layer_build(rgb)             the generic member's glow layer, one RGBA pixel per skin pixel
//   embedded_model_get(name, geometry, skin, glow, cache, fs, port)   the generic member
//   ModelGenerator, procedural_model_get(name, generator, cache, fs, port)
//   sticky_palette_nearest(palette, glowing)   a 16 x 16 skin of the sticky bomb
//   sticky_bomb_model_generate / sticky_launcher_model_build / boomerang_model_build /
//   boomerang_view_model_build (palette)       the generators
//   railgun_model_load / portal_projector_model_load / hookshot_model_load   the three special members'
//                                     builds (the view-model calls of view_models.h place them)
//   addon_model_ensure(name, ...)     any "@" name: the member's model, built on first use; absent for a
//                                     name no member has
#pragma once

#include "src/addons/embedded_blocks.h"
#include "src/addons/render_port.h"
#include "src/view/frame_models.h"
#include "src/view/model_port.h"

#include "zcore/fs.h"
#include "zcore/result.h"
#include "zformats/mdl.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zorva::addons {

using view::ModelCache;
using view::ModelLoadResult;

using ModelFaultReport = std::function<void(std::string_view)>;

uint8_t palette_nearest(std::span<const uint8_t> palette, std::array<uint8_t, 3> rgb, uint32_t last);
std::vector<uint8_t> skin_quantise(std::span<const uint8_t> palette, std::span<const uint8_t> rgb);
std::vector<uint8_t> glow_layer_build(std::span<const uint8_t> rgb);

std::optional<zframe::ModelId> embedded_model_get(std::string_view name, const EmbeddedBlock& geometry,
                                                  const EmbeddedBlock& skin, bool glow, ModelCache& cache,
                                                  const zcore::SearchPath& fs, AddonRenderPort& port,
                                                  const ModelFaultReport& report = {});

// A generator takes the bytes of gfx/palette.lmp (possibly empty) and gives a complete model with its
// skins palette-indexed, or the stage text of what failed.
using ModelGenerator = std::function<zcore::Result<zformats::AliasModel>(std::span<const uint8_t> palette)>;
std::optional<ModelLoadResult> procedural_model_get(std::string_view name, const ModelGenerator& generator,
                                                    ModelCache& cache, const zcore::SearchPath& fs,
                                                    AddonRenderPort& port,
                                                    const ModelFaultReport& report = {});

zformats::AliasSkin sticky_palette_nearest(std::span<const uint8_t> palette, bool glowing);
zcore::Result<zformats::AliasModel> sticky_bomb_model_generate(std::span<const uint8_t> palette);
zcore::Result<zformats::AliasModel> sticky_launcher_model_build(std::span<const uint8_t> palette);
zcore::Result<zformats::AliasModel> boomerang_model_build(std::span<const uint8_t> palette);
zcore::Result<zformats::AliasModel> boomerang_view_model_build(std::span<const uint8_t> palette);

std::optional<ModelLoadResult> railgun_model_load(ModelCache& cache, const zcore::SearchPath& fs,
                                                  AddonRenderPort& port, const ModelFaultReport& report = {});
std::optional<ModelLoadResult> portal_projector_model_load(ModelCache& cache, const zcore::SearchPath& fs,
                                                           AddonRenderPort& port,
                                                           const ModelFaultReport& report = {});
std::optional<ModelLoadResult> hookshot_model_load(ModelCache& cache, const zcore::SearchPath& fs,
                                                   AddonRenderPort& port,
                                                   const ModelFaultReport& report = {});

// The portal colour schemes: first and second portal of each.
inline constexpr std::array<std::array<std::array<uint8_t, 3>, 2>, 4> kPortalColours{{
    {{{40, 130, 255}, {255, 140, 20}}},
    {{{60, 230, 90}, {180, 70, 255}}},
    {{{40, 230, 230}, {240, 50, 50}}},
    {{{250, 230, 40}, {240, 60, 200}}},
}};

// The cached result (present or failed) of any "@" name; nothing for a name that is no add-on model.
std::optional<ModelLoadResult> addon_model_ensure(std::string_view name, ModelCache& cache,
                                                  const zcore::SearchPath& fs, AddonRenderPort& port,
                                                  const ModelFaultReport& report = {});

} // namespace zorva::addons
