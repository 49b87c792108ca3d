// Server model loading: what the server keeps of a precached model.
//
//   ModelInfo                        name, box and brush flag of one model index
//   kDefaultModelMins/Maxs           the box of an alias, sprite or skeletal model that gives none
//   mdl_bounds / md3_bounds          the box over every vertex, or none without vertices
//   sv_model_load(sv, world, vm, name, index)
//                                    the ModelInfo of a new precache; brush models also register their
//                                    hulls with the world and their surfaces in the level's list
//   sv_model_box(infos, index)       the box setmodel gives an entity of a model index
//
// Only boxes, hulls and surfaces are read: no skins, textures or animation.
#pragma once

#include "zcore/mathlib.h"
#include "zformats/md3.h"
#include "zformats/mdl.h"
#include "zvm/vm.h"
#include "zworld/world.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zserver {

struct Server;

struct ModelInfo {
    std::string name;
    zcore::Vec3 mins, maxs;
    uint8_t brush = 0;
};

inline constexpr zcore::Vec3 kDefaultModelMins{-16, -16, -16};
inline constexpr zcore::Vec3 kDefaultModelMaxs{16, 16, 16};

struct ModelBox {
    zcore::Vec3 mins, maxs;
};

std::optional<ModelBox> mdl_bounds(const zformats::AliasModel& model);
std::optional<ModelBox> md3_bounds(const zformats::Md3Model& model);

// Zeros for an index without an entry. A map model's box is ordered per axis: map compilers store the
// box of a one-unit-thin brush model inverted by a unit on its thin axis, and the size check would refuse
// it. Other models keep their box as read, so a program's own backwards box still fails that check.
ModelBox sv_model_box(const std::vector<std::optional<ModelInfo>>& infos, uint64_t index);

// No ModelInfo for an inline submodel ("*n"); an error (with the call stack) for a missing file or a map
// file that does not parse.
zvm::VmResult<std::optional<ModelInfo>> sv_model_load(Server& sv, zworld::World& world, const zvm::Vm& vm,
                                                      std::string_view name, uint64_t index);

} // namespace zserver
