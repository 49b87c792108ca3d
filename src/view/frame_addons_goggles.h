// The goggles' heat view: a map from model to heat class, kept across frames, and each instance's class.
//
//   GogglesClassMap                        the map and what it was built for
//   GogglesInputs                          what the stage reads of the frame
//   goggles_frame(map, in, instances)      the frame's goggles mode (0 off, 1 night vision, 2 thermal);
//                                          in the thermal view it writes every instance's class
#pragma once

#include "src/view/frame_view.h"

#include "zframe/render_types.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorva::view {

struct GogglesClassMap {
    std::unordered_map<zframe::ModelId, uint8_t> classes;
    std::string map_name;
    uint64_t stamp = UINT64_MAX; // model table entries plus name-cache entries; none built yet
    uint64_t builds = 0;
};

struct NamedModel {
    std::string_view name;
    ModelLoadResult result;
};

struct GogglesInputs {
    uint8_t mode = 0; // the host's goggles: 0 off, 1 night vision, 2 thermal
    bool intermission = false;
    std::string_view map_name;
    std::span<const std::string> model_names; // the client's model table's names
    std::span<const ModelLoadResult> models;  // its load results, by the same index
    std::vector<NamedModel> cached;           // the name cache's entries
    std::function<uint8_t(std::string_view)> heat_class;
};

uint8_t goggles_frame(GogglesClassMap& map, const GogglesInputs& in, std::span<EntityInstance> instances);

} // namespace zorva::view
