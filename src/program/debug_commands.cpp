#include "src/program/debug_commands.h"

#include "src/program/host.h"
#include "src/program/music_commands.h"

#include "zcore/cvar.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zvm/edict.h"
#include "zvm/vm.h"

#include <fmt/format.h>

namespace zorva::program {

namespace {

void print(Host& host, std::string_view text) {
    zui::console_print(host.console, text);
}

void cmd_entities(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    if (host.client.state.signon <= 0) return;
    print(host, entities_text(host.client.state));
}

void cmd_edict(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const zvm::Vm* vm = zserver::sv_loaded_vm(*host.server);
    if (!vm || !zserver::sv_map_running(*host.server)) return;
    const int32_t n =
        lenient_int(args.argv.size() >= 2 ? std::string_view(args.argv[1]) : std::string_view());
    if (n < 0 || static_cast<uint64_t>(n) >= vm->edicts.slot_count()) {
        print(host, "Bad edict number\n");
        return;
    }
    print(host, zvm::ed_print(*vm, static_cast<uint32_t>(n)));
}

void cmd_edicts(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    if (auto text = zserver::sv_edicts_dump(*host.server)) print(host, *text);
}

void cmd_edictcount(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    if (auto text = zserver::sv_edict_count(*host.server)) print(host, *text);
}

// Whole numbers, as the classic command stored them; the view blend reads the shift every frame.
void cmd_v_cshift(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    auto& shift = host.frame_assembly.main_view.custom_shift;
    for (std::size_t i = 0; i < shift.size(); ++i)
        shift[i] = static_cast<float>(
            lenient_int(i + 1 < args.argv.size() ? std::string_view(args.argv[i + 1]) : std::string_view()));
}

// Shows the HUD's hit marker as a hit or a kill would; it plays no sound. A kill marker still showing
// is left alone by a test hit.
void cmd_hitmarker_test(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    HitMarkerState& m = host.hit_marker;
    const double t = host.realtime;
    if (args.argv.size() >= 2 && args.argv[1] == "kill") {
        m.kill = true;
        m.marker_until = t + 0.35;
        m.next_sound_time = t + 0.045;
        return;
    }
    m.kill = m.kill && t < m.marker_until;
    if (m.kill) return;
    m.marker_until = t + 0.22;
    if (t >= m.next_sound_time) m.next_sound_time = t + 0.045;
}

constexpr zui::CommandBinding kDebugBindings[] = {
    {"entities", cmd_entities},     {"edict", cmd_edict},       {"edicts", cmd_edicts},
    {"edictcount", cmd_edictcount}, {"v_cshift", cmd_v_cshift}, {"hitmarker_test", cmd_hitmarker_test},
};

} // namespace

std::string entities_text(const zclient::ClientState& cl) {
    std::string out;
    for (std::size_t i = 0; i < cl.entities.size(); ++i) {
        const zclient::ClientEntity& e = cl.entities[i];
        if (e.model == 0 || e.model >= cl.model_precache.size() || cl.model_precache[e.model].empty()) {
            out += fmt::format("{:3}:EMPTY\n", i);
            continue;
        }
        out += fmt::format("{:3}:{}:{:2}  ({:5.1f},{:5.1f},{:5.1f}) [{:5.1f} {:5.1f} {:5.1f}]\n", i,
                           cl.model_precache[e.model], e.frame, e.origin.x, e.origin.y, e.origin.z,
                           e.angles.x, e.angles.y, e.angles.z);
    }
    return out;
}

std::span<const zui::CommandBinding> debug_command_bindings() {
    return kDebugBindings;
}

} // namespace zorva::program
