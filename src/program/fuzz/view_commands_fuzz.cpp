// The view, split-screen and menu commands on random lines from every origin: the view size stays a whole
// number in range, the free camera and the zoom stay finite, a split player's toy is a toy or none, the
// video menu's choice is one of three and the map list holds plain map names.
#include "src/program/fuzz/fuzz_host.h"
#include "src/program/host.h"
#include "src/program/view_commands.h"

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

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    // Per line: the command's number in kNames, the origin, then the arguments.
    return zsupport::FuzzInputs{
        text("\x00\x09\x00 10 20 30 -15 90\n\x09\x00 1e999 0 0\n\x00\x02\n"
             "\x0a\x00 nv\n\x0b\x00 nv\n\x02\x00\n"sv),
        text("\x01\x0c\x00 2 name Big Bad\n\x0d\x00 2 9\n\x0e\x00 2 +attack\n\x0e\x06 2 impulse +007\n"
             "\x0e\x01 99999999999 -fire"sv),
        text("\x01\x0c\x05 \t 2 \t\n\x05\x01\n\x07\x03\n\x0a\x04 cycle"sv),
    };
});

constexpr std::array<std::string_view, 18> kNames = {
    "sizeup",       "sizedown",   "togglezoom",       "+zoom",     "-zoom",       "messagemode",
    "messagemode2", "centerview", "force_centerview", "freecam",   "goggles",     "equip",
    "splitcmd",     "splittoy",   "splitbtn",         "_vid_menu", "menu_preset", "_netmaps"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& p = fuzzing::fuzz_host();
    Host& host = *p.host;
    zsupport::FuzzBytes in{data, size};
    // With an extra player the split commands have someone to drive; without, the free camera may come on.
    p.set("cl_splitscreen", in.byte() % 2 ? "2" : "1");
    split_players_sync(host);
    // Each line: a command byte, an origin byte, then argument text up to a line break.
    while (!in.done()) {
        std::string line(kNames[in.byte() % kNames.size()]);
        const auto origin = static_cast<zcore::CmdOrigin>(in.byte() % 8);
        while (!in.done()) {
            const char c = static_cast<char>(in.byte());
            if (c == '\n') break;
            line += c;
        }
        zcore::cbuf_add_text(host.command_buffer, line + "\n", origin);
        zui::cbuf_execute(host);
    }
    const std::string view = zcore::cvar_get(host.cvars, "viewsize")->text;
    ZORVA_FUZZ_CHECK(view.find_first_not_of("0123456789") == std::string::npos);
    for (float v : {host.freecam.camera.origin.x, host.freecam.camera.origin.y, host.freecam.camera.origin.z,
                    host.freecam.camera.angles.x, host.freecam.camera.angles.y})
        ZORVA_FUZZ_CHECK(std::isfinite(v));
    ZORVA_FUZZ_CHECK(host.zoom_direction == 0 || host.zoom_direction == 1 || host.zoom_direction == -1);
    ZORVA_FUZZ_CHECK(!(host.goggles[0] && host.goggles[1]));
    for (const auto& sp : host.split_players) ZORVA_FUZZ_CHECK(sp.toy <= 7 || sp.toy == 255);
    ZORVA_FUZZ_CHECK(host.video_menu.fullscreen <= 2);
    for (const auto& m : host.net_maps)
        ZORVA_FUZZ_CHECK(!m.name.empty() && m.name.find('/') == std::string::npos);

    const auto step = view_size_step(fuzzing::fuzz_float(in), in.byte() % 2 ? 10.0f : -10.0f);
    ZORVA_FUZZ_CHECK(step == 0 || (step >= 30 && step <= 130));
    return 0;
}
