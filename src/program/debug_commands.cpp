#include "src/program/debug_commands.h"

#include "src/program/host.h"
#include "src/program/music_commands.h"

#include "zcore/cvar.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zvm/edict.h"
#include "zvm/vm.h"
#include "zworld/hull.h"

#include <fmt/format.h>

#include <cmath>
#include <numbers>
#include <utility>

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

// Where the player looks from, and which way (pitch and yaw in degrees).
void view_ray(const zclient::ClientState& cl, zcore::Vec3& eye, zcore::Vec3& dir) {
    eye = cl.view_entity < cl.entities.size() ? cl.entities[cl.view_entity].origin : zcore::Vec3{};
    eye.z += cl.view_height;
    const double p = cl.view_angles.x * std::numbers::pi / 180, y = cl.view_angles.y * std::numbers::pi / 180;
    dir = {static_cast<float>(std::cos(p) * std::cos(y)), static_cast<float>(std::cos(p) * std::sin(y)),
           static_cast<float>(-std::sin(p))};
}

// A test impact where the view meets the world, queued for the frame's impact effects; an explosion
// sits a little in front of the wall, as a real one would.
void cmd_impact_test(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    static constexpr std::pair<std::string_view, std::pair<uint8_t, float>> kKinds[] = {
        {"bullet", {0, 0}}, {"nail", {1, 0}}, {"explosion", {2, 8}}};
    const std::pair<uint8_t, float>* kind = nullptr;
    for (const auto& [name, k] : kKinds)
        if (args.argv.size() >= 2 && args.argv[1] == name) kind = &k;
    if (!kind) {
        print(host, "impact_test bullet|nail|explosion\n");
        return;
    }
    const zworld::HullModel* hulls = client_world_hulls(host.client_world);
    if (!hulls) return;
    zclient::ClientState& cl = host.client.state;
    zcore::Vec3 eye, dir;
    view_ray(cl, eye, dir);
    const zcore::Vec3 end{eye.x + 1024 * dir.x, eye.y + 1024 * dir.y, eye.z + 1024 * dir.z};
    const zworld::Trace t = zworld::hull_trace_line(zworld::model_hull(*hulls, 0, 0), eye, end);
    if (t.fraction >= 1) return;
    const float pull = kind->second;
    const zcore::Vec3& n = t.plane_normal;
    cl.impacts.push_back(zclient::Impact{
        kind->first, {t.endpos.x + pull * n.x, t.endpos.y + pull * n.y, t.endpos.z + pull * n.z}});
}

constexpr zui::CommandBinding kDebugBindings[] = {
    {"entities", cmd_entities},       {"edict", cmd_edict},       {"edicts", cmd_edicts},
    {"edictcount", cmd_edictcount},   {"v_cshift", cmd_v_cshift}, {"hitmarker_test", cmd_hitmarker_test},
    {"impact_test", cmd_impact_test},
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
