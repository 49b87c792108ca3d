// Models by the magic bytes at the start of their files, and the replacements of classic models.
//
//   ModelMagic, model_magic_of(bytes)   which model format a file's first bytes name, if any
//   companion_load(fs, main, companion)   a file beside another that counts only from the same
//                                       search-path entry or one searched before it
//   model_load_by_magic(fs, port, name, replacements)   one model file parsed by its magic and registered,
//                                       a classic MDL giving way to its .izm, .md3 or .md5mesh
//   izm_render_model_build / md3_render_model_build   a replacement model with its skins, registered
//   md5_model_load(fs, name)            the MD5 pair that replaces a model (a malformed one is reported
//                                       on standard error)
//
// Every failure is silent and gives the failed result (`state` kModelFailed) or the next fallback.
#pragma once

#include "src/impacts/impact_marks.h"
#include "src/view/frame_view.h"
#include "src/view/model_port.h"

#include "zcore/fs.h"
#include "zformats/izm.h"
#include "zformats/md3.h"
#include "zformats/md5_mesh.h"
#include "zformats/mdl.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::assets {

using view::alias_model_consistent;
using view::izm_model_consistent;
using view::kModelFailed;
using view::md3_model_consistent;
using view::ModelLoadResult;
using view::ModelRenderPort;

inline constexpr uint8_t kKindBrush = 0, kKindAlias = 1, kKindSprite = 2;
// The MDL flag bit that makes palette index 255 of a palette skin transparent.
inline constexpr uint32_t kMdlTransparentFlag = 0x4000;

enum class ModelMagic : uint8_t { none, alias, izm, sprite, md3 };
ModelMagic model_magic_of(std::span<const uint8_t> bytes);

std::optional<std::vector<uint8_t>> companion_load(const zcore::SearchPath& fs, std::string_view main_path,
                                                   std::string_view companion_path);

// A classic alias model that is registered as itself is kept in `aliases` under its handle when one is
// given (the effects pose its vertices).
ModelLoadResult model_load_by_magic(const zcore::SearchPath& fs, ModelRenderPort* port, std::string_view name,
                                    bool replacements, impacts::AliasModelTable* aliases = nullptr);

std::optional<zframe::ModelId> izm_render_model_build(const zcore::SearchPath& fs, ModelRenderPort& port,
                                                      std::string_view model_path,
                                                      const zformats::IzmModel& model, bool transparent);
std::optional<zframe::ModelId> md3_render_model_build(const zcore::SearchPath& fs, ModelRenderPort& port,
                                                      std::string_view model_path,
                                                      const zformats::Md3Model& model, bool transparent);
std::optional<zformats::Md5Model> md5_model_load(const zcore::SearchPath& fs, std::string_view name);

} // namespace zorva::assets
