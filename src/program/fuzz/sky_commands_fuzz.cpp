// The fog, sky-wind and shader-parameter commands on random lines from every origin: the fog and the wind
// stay finite and in range, and `r_shader_params` always reads back as entries of the preset's own
// parameters within their limits.
#include "src/program/fuzz/fuzz_host.h"
#include "src/program/host.h"
#include "src/view/shader_presets.h"

#include "zcore/cmd.h"
#include "zcore/cvar.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace zorva::program;
using namespace std::string_view_literals;

// Takes a view because the seeds hold NUL bytes, for command 0 and origin 0: the sv suffix on the
// literals carries the full length, where a plain C string would end at the first NUL.
std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    // Per line: the command's number in kNames, the origin, then the arguments.
    return zsupport::FuzzInputs{
        text("\x00\x00 2 0.5 -1\n\x01\x00 5 -30 12 100\n\x03\x00 1e999 nan\n\x04\x00 370 -1e999\n"sv),
        text(
            "\x05\x00 GAMMA 9\n\x05\x00 SCAN 0.25\n\x05\x00 GAMMA default\n\x05\x00 SCAN 1e-50\n\x06\x00\n"sv),
        text("\x05\x00 SCAN inf\n\x05\x00 GAMMA -0\n\x00\x00 1e999 1e999 1e999 1e999\n\x02\x07\n"sv),
    };
});

// The order is part of the input format: the seeds pick commands by index, so a name put in the
// middle would make them run others. Indexes wrap, so byte 9 picks entry 2, skywind_save.
constexpr std::array<std::string_view, 7> kNames = {"fog",
                                                    "skywind",
                                                    "skywind_save",
                                                    "skywind_lookdir",
                                                    "skywind_rotate",
                                                    "r_shader_param",
                                                    "r_shader_param_reset"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& p = fuzzing::fuzz_host();
    Host& host = *p.host;
    zsupport::FuzzBytes in{data, size};
    host.map_assets.installed_sky = "fuzz";
    auto& presets = host.frame_assembly.shader_presets;
    presets.loaded = true;
    // The limits, 1 to 3 and 0 to 1, are written out again in the last check below, so both places
    // change together.
    presets.parameters = {{"GAMMA", "Gamma", 2.2f, 1, 3, 0.1f}, {"SCAN", "Scanlines", 0.5f, 0, 1, 0.05f}};
    (void)zcore::cvar_set(host.cvars, "r_shader_params", "");
    while (!in.done()) {
        std::string line(kNames[in.byte() % kNames.size()]);
        const auto origin = static_cast<zcore::CmdOrigin>(in.byte() % 8);
        // Any byte but a line break joins the line, so quotes, semicolons and NULs reach the
        // command buffer too. The last line may end with the input instead.
        while (!in.done()) {
            const char c = static_cast<char>(in.byte());
            if (c == '\n') break;
            line += c;
        }
        zcore::cbuf_add_text(host.command_buffer, line + "\n", origin);
        zui::cbuf_execute(host);
    }
    const auto& fog = host.client.state.fog;
    for (float v : fog) ZORVA_FUZZ_CHECK(std::isfinite(v));
    ZORVA_FUZZ_CHECK(fog[0] >= 0);
    for (int i = 1; i < 4; ++i) ZORVA_FUZZ_CHECK(fog[i] >= 0 && fog[i] <= 1);
    const auto& w = host.frame_assembly.sky_wind;
    for (float v : {w.strength, w.yaw, w.pitch, w.period}) ZORVA_FUZZ_CHECK(std::isfinite(v));
    ZORVA_FUZZ_CHECK(w.strength >= -2 && w.strength <= 2);
    ZORVA_FUZZ_CHECK(w.yaw > -360 && w.yaw < 360);
    // The range is one full turn with one end open, so each direction has a single value: 90
    // passes, while -270, the same angle, fails.
    ZORVA_FUZZ_CHECK(w.pitch > -270 && w.pitch <= 90);
    for (const auto& [name, value] :
         zorva::view::shader_params_parse(zcore::cvar_get(host.cvars, "r_shader_params")->text)) {
        const bool gamma = name == "GAMMA", scan = name == "SCAN";
        ZORVA_FUZZ_CHECK(gamma || scan);
        // NaN fails these comparisons too. After the seed's GAMMA 9, an entry for GAMMA may read
        // back as 3 at most.
        ZORVA_FUZZ_CHECK(gamma ? value >= 1 && value <= 3 : value >= 0 && value <= 1);
    }
    return 0;
}
