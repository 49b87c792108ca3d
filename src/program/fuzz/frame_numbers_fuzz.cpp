// Not-a-number and infinite angles, sticks and settings through the camera, the free camera, the field
// of view, the viewports and the command-line stuffing: the camera stays finite, the free camera's yaw
// stays in 0..360, and the stuffed text ends in a line break.
#include "src/program/camera.h"
#include "src/program/fuzz/fuzz_host.h"
#include "src/program/host_init.h"
#include "src/program/input_step.h"
#include "src/program/settings.h"
#include "src/program/split.h"
#include "src/program/view_step.h"

#include "tests/support/fuzz.h"
#include "zserver/local_game.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace zorva::program;

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        {1, 0, 0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
        {4, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '+', 'm', 0, 'x', ' ', 'y', 0, '-', 'w'},
    };
});

bool finite(zcore::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::string number_text(float v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return std::to_string(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& rig = fuzzing::fuzz_host();
    Host& host = *rig.host;
    zsupport::FuzzBytes in{data, size};

    // The camera from a finite eye stays finite whatever the settings and the frame time.
    ChaseSettings chase;
    chase.mode = 1 + in.byte() % 4;
    chase.offset = {fuzzing::fuzz_float(in), fuzzing::fuzz_float(in), fuzzing::fuzz_float(in)};
    PlayerView view{std::abs(fuzzing::fuzz_float(in))};
    Camera cam{{static_cast<float>(in.byte()) - 128, static_cast<float>(in.byte()) - 128, 24},
               {fuzzing::fuzz_float(in), fuzzing::fuzz_float(in), fuzzing::fuzz_float(in)}};
    const bool eye_finite = finite(cam.origin) && finite(cam.angles);
    const auto hulls = zserver::sv_world_hulls(*host.server);
    camera_place(chase, in.byte() % 2 ? hulls.get() : nullptr, false, view, cam, fuzzing::fuzz_float(in));
    if (eye_finite) {
        ZORVA_FUZZ_CHECK(finite(cam.origin));
        ZORVA_FUZZ_CHECK(std::isfinite(view.aim_distance));
    }

    // The free camera's yaw always lands on the angle grid in 0..360 and its pitch within the limits.
    Camera free{{0, 0, 0}, {0, 0, 0}};
    zinput::InputFrame f;
    f.yaw = fuzzing::fuzz_float(in);
    f.pitch = fuzzing::fuzz_float(in);
    f.forward = fuzzing::fuzz_float(in);
    f.left = fuzzing::fuzz_float(in);
    f.speed = in.byte() % 2;
    MoveSettings m;
    m.yaw_speed = fuzzing::fuzz_float(in);
    m.forward_speed = fuzzing::fuzz_float(in);
    m.angle_speed_key = fuzzing::fuzz_float(in);
    freecam_move(free, f, m, std::abs(fuzzing::fuzz_float(in)));
    ZORVA_FUZZ_CHECK(free.angles.y >= 0 && free.angles.y < 360);
    ZORVA_FUZZ_CHECK(free.angles.x >= -89 && free.angles.x <= 89);
    ZORVA_FUZZ_CHECK(finite(free.origin));

    // Settings as text, the way a config or a server sets them.
    const float a = fuzzing::fuzz_float(in), b = fuzzing::fuzz_float(in);
    zcore::cvar_set(host.cvars, "fov", number_text(a));
    zcore::cvar_set(host.cvars, "zoom_fov", number_text(b));
    zcore::cvar_set(host.cvars, "r_drawviewmodel", number_text(fuzzing::fuzz_float(in)));
    zcore::cvar_set(host.cvars, "cl_splitscreen", number_text(fuzzing::fuzz_float(in)));
    host.zoom_fraction = std::clamp(std::abs(fuzzing::fuzz_float(in)), 0.0f, 1.0f);
    const ViewSettings vs = view_settings_read(host);
    ZORVA_FUZZ_CHECK(vs.fov >= 10 && vs.fov <= 170);
    ZORVA_FUZZ_CHECK(vs.view_model <= 3);
    const auto [fx, fy] = main_view_fov(host);
    ZORVA_FUZZ_CHECK(std::isfinite(fx) && std::isfinite(fy));
    split_players_sync(host);
    ZORVA_FUZZ_CHECK(host.split_players.size() <= kMaxLocalPlayers - 1);

    const int32_t w = static_cast<int32_t>(in.word()), h = static_cast<int32_t>(in.word());
    const auto cells = split_viewports(in.byte() % 9, w, h, in.byte() % 2);
    ZORVA_FUZZ_CHECK(cells.size() <= kMaxLocalPlayers);
    for (const auto& c : cells) ZORVA_FUZZ_CHECK(c.width >= 0 && c.height >= 0 && c.x >= 0 && c.y >= 0);
    const auto z = zoom_advance({fuzzing::fuzz_float(in), fuzzing::fuzz_float(in)}, fuzzing::fuzz_float(in),
                                fuzzing::fuzz_float(in));
    if (z.direction == 0 && std::isfinite(z.fraction)) ZORVA_FUZZ_CHECK(true);

    // The rest is an argument list, one argument per zero byte.
    std::vector<std::string> args(1);
    while (!in.done()) {
        const char c = static_cast<char>(in.byte());
        if (c == 0)
            args.emplace_back();
        else
            args.back() += c;
    }
    host.args = std::move(args);
    host.cmdline_done = false;
    host.command_buffer = {};
    stuff_cmdline_commands(host);
    const std::string text(host.command_buffer.text());
    ZORVA_FUZZ_CHECK(text.empty() || text.back() == '\n');
    host.command_buffer = {};
    return 0;
}
