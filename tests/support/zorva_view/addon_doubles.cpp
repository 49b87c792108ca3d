#include "tests/support/zorva_view/addon_doubles.h"

namespace zorva::view::testing {

uint8_t RecordingAddonPort::model_heat_class(std::string_view name) {
    heat_asked.emplace_back(name);
    auto it = heat.find(std::string(name));
    return it == heat.end() ? 0 : it->second;
}

std::optional<std::vector<uint8_t>> RecordingAddonPort::stroke_texture_pixels() {
    if (stroke_fails) return std::nullopt;
    return std::vector<uint8_t>(256 * 256 * 4, 255);
}

RailBeam rail_beam(Vec3 start, Vec3 end, double time) {
    RailBeam b;
    b.start = start;
    b.end = end;
    b.time = time;
    b.core_colour = {200, 230, 255};
    b.spiral_colour = {40, 110, 250};
    return b;
}

} // namespace zorva::view::testing
