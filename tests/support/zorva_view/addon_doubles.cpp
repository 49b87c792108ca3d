/*
 * Answers the add-on stages with settable values and logs what they ask. addon_stages_install puts
 * a fake renderer and the recording port into a frame state and hands back bare pointers to both,
 * so a test can set answers before a frame and read the logs after it.
 */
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

RecordingAddonPort* addon_stages_install(FrameAssemblyState& state, FakeRenderer*& renderer) {
    auto fake = std::make_unique<FakeRenderer>();
    renderer = fake.get();
    state.render_port = std::move(fake);
    auto port = std::make_unique<RecordingAddonPort>();
    // Taken before the move, which leaves port null. Ownership goes to the stages, so the pointer
    // must not outlive them.
    RecordingAddonPort* kept = port.get();
    state.stages = std::make_unique<FrameAddons>(nullptr, std::move(port));
    state.model_table = frame_model_table();
    return kept;
}

FrameInputs addon_frame_inputs(const zcore::CvarRegistry& cvars, zclient::ClientState& client) {
    FrameInputs in;
    in.cvars = &cvars;
    in.client = &client;
    in.has_view = true;
    in.main_view.warp_mode = 0;
    in.view_weapon.kind = 2;
    return in;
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
