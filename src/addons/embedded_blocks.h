// The add-on weapons' models as the program carries them: zlib streams made by the build
// (tools/addon_model_gen.cpp), each with the exact length it inflates to.
//
//   EmbeddedBlock        one zlib stream and its inflated length
//   EmbeddedModel        a pseudo name ("@railgun", ...), its MDL geometry, its RGB skin, its glow flag
//   embedded_models()    every carried model; embedded_model_find(name) one of them by pseudo name
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zorva::addons {

struct EmbeddedBlock {
    std::span<const uint8_t> stream;
    uint32_t size = 0;
};

struct EmbeddedModel {
    std::string_view pseudo_name;
    EmbeddedBlock geometry, skin;
    bool glow = false;
};

std::span<const EmbeddedModel> embedded_models();
const EmbeddedModel* embedded_model_find(std::string_view pseudo_name);

} // namespace zorva::addons
