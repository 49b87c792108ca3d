/*
 * Console commands that inspect a running game or put test effects into it. The handlers take the
 * host from the console with host_of and either print what the client or the local server holds,
 * or store something in the host, such as a marker time, an impact, a particle request or a light,
 * for other code to pick up. entities_text and point_file_read work on their arguments alone and
 * need no host. One table joins the handlers to their names, and debug_command_bindings hands it
 * out.
 */
#include "src/program/debug_commands.h"

#include "src/program/host.h"
#include "src/program/music_commands.h"
#include "src/program/options.h"
#include "src/program/settings.h"

#include "zcore/cvar.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zpart/counters.h"
#include "zpart/numbers.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zui/unicode.h"
#include "zvm/edict.h"
#include "zvm/vm.h"
#include "zworld/hull.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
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
    // Slots count from 0: with 600 slots, 599 is the last to print, while 600 and -1 get the
    // message. The sign is tested before the cast, which would turn -1 into a huge number.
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
    // Each component is written on every call: component i takes argument i + 1, and one with no
    // argument is read from an empty string instead of keeping its old value.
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
    // A kill flag counts only until its marker ends. After a kill at 10.0, shown until 10.35, a
    // hit at 10.2 changes nothing, while one at 10.4 clears the flag and shows until 10.62.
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
    // A unit vector, so callers scale it by a distance. Positive pitch looks down, hence the minus
    // on z: pitch 90 gives z -1, and pitch 0 with yaw 90 gives (0, 1, 0).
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
    // A fraction of 1 means the ray of 1024 units met nothing, so there is no surface to place an
    // impact on.
    if (t.fraction >= 1) return;
    const float pull = kind->second;
    const zcore::Vec3& n = t.plane_normal;
    // The offset follows the surface normal: an explosion at x 100 on a wall whose normal is (-1,
    // 0, 0) goes to x 92. Bullets and nails have a pull of 0 and stay at the hit point.
    cl.impacts.push_back(zclient::Impact{
        kind->first, {t.endpos.x + pull * n.x, t.endpos.y + pull * n.y, t.endpos.z + pull * n.z}});
}

void cmd_pointfile(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    // Cleared before the tests, so a call that fails leaves no points of an earlier file.
    host.point_file_points.clear();
    const zclient::ClientState& cl = host.client.state;
    if (cl.signon <= 0 || cl.map_name.empty()) return;
    const bool leak = args.argv.size() >= 2 && args.argv[1] == "leak";
    const std::string name = fmt::format("maps/{}.pts", cl.map_name);
    auto bytes = zcore::fs_load_file(zserver::sv_search_path(*host.server), name);
    if (!bytes) {
        print(host, fmt::format("couldn't open {}\n", name));
        return;
    }
    if (!leak) print(host, fmt::format("Reading {}...\n", name));
    const std::string text =
        zcore::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // The count is of lines read, the list of points kept: three points on one straight line
    // report 3 read and 2 significant.
    const std::size_t lines = point_file_read(text, host.point_file_points);
    print(host, leak
                    ? std::string("map appears to have leaks!\n")
                    : fmt::format("{} points read ({} significant)\n", lines, host.point_file_points.size()));
}

} // namespace

std::string entities_text(const zclient::ClientState& cl) {
    std::string out;
    for (std::size_t i = 0; i < cl.entities.size(); ++i) {
        const zclient::ClientEntity& e = cl.entities[i];
        // The index is tested against the list before it is used on it; index 0, one past the end
        // and an empty name all print as EMPTY.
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

namespace {

// The whole piece a decimal number; a value too large for a float, or none, ends the file.
std::optional<float> strict_coordinate(std::string_view piece) {
    float v = 0;
    const char* first = piece.data();
    // std::from_chars takes a minus sign but no plus, so a plus is stepped over first.
    if (!piece.empty() && piece.front() == '+') ++first;
    auto [end, ec] = std::from_chars(first, piece.data() + piece.size(), v);
    // The number must use up the whole piece, so "12x" fails. from_chars also reads "inf" and
    // "nan", which the last test turns away.
    if (first == piece.data() + piece.size() || ec != std::errc() || end != piece.data() + piece.size() ||
        !std::isfinite(v))
        return std::nullopt;
    return v;
}

float distance(const zcore::Vec3& a, const zcore::Vec3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

void cmd_r_testlight(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const auto& a = args.argv;
    if (a.size() == 2 && a[1] == "clear") {
        host.test_lights.clear();
        return;
    }
    if (a.size() != 5 && a.size() != 8) {
        print(host,
              fmt::format("r_testlight x y z radius [r g b] | clear ({} lights)\n", host.test_lights.size()));
        return;
    }
    // A piece that is no number takes its fallback and the light is still added: "r_testlight 10
    // 20 x 300" puts it at z 0.
    auto number = [&](size_t i, float fallback) { return strict_coordinate(a[i]).value_or(fallback); };
    zframe::DynamicLight light;
    light.origin = {number(1, 0), number(2, 0), number(3, 0)};
    light.radius = number(4, 200);
    if (a.size() == 8) light.colour = {number(5, 1), number(6, 1), number(7, 1)};
    host.test_lights.push_back(light);
}

// The particle system's report: its configs, definitions and live counts, and each active effect.
void cmd_r_partinfo(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    print(host, zpart::part_info_text(host.particles.library, host.particles.system,
                                      host.client.state.particle_precache));
}

// A named particle effect 128 units ahead of the player's origin raised to eye height.
void cmd_pxf_spawn(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() < 2) {
        print(host, "pxf_spawn <effect> [count]\n");
        return;
    }
    const zclient::ClientState& cl = host.client.state;
    zcore::Vec3 eye, dir;
    view_ray(cl, eye, dir);
    // view_ray has added the view height; this swaps it for a fixed 22. With an origin at z 24 and
    // a view height of 10, 34 becomes 46, which is 24 + 22.
    eye.z += 22 - cl.view_height;
    view::preq::Effect e;
    e.name = args.argv[1];
    e.origin = {eye.x + 128 * dir.x, eye.y + 128 * dir.y, eye.z + 128 * dir.z};
    e.count = args.argv.size() == 2 ? 1.0f : zpart::part_parse_float(args.argv[2]);
    host.particle_requests.emplace_back(std::move(e));
}

void cmd_toy(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    // The value kept when the argument is missing, no number, 8 or more, or a toy that is not
    // switched on; it then replaces the earlier choice.
    uint8_t toy = 255;
    if (args.argv.size() >= 2)
        if (const auto n = parse_unsigned_strict(args.argv[1]); n && *n < 8) {
            const auto enabled = addon_switches_read(host).weapons;
            if (std::find(enabled.begin(), enabled.end(), *n) != enabled.end())
                toy = static_cast<uint8_t>(*n);
        }
    host.selected_toy = toy;
    // The toy goes into the hand: the HUD marks it and the next tick sends it.
    host.weapon_slots.selected_addon = toy;
}

constexpr zui::CommandBinding kDebugBindings[] = {
    {"entities", cmd_entities},       {"edict", cmd_edict},         {"edicts", cmd_edicts},
    {"edictcount", cmd_edictcount},   {"v_cshift", cmd_v_cshift},   {"hitmarker_test", cmd_hitmarker_test},
    {"impact_test", cmd_impact_test}, {"pointfile", cmd_pointfile}, {"r_testlight", cmd_r_testlight},
    {"r_partinfo", cmd_r_partinfo},   {"pxf_spawn", cmd_pxf_spawn}, {"toy", cmd_toy},
};

} // namespace

// Appends to points without clearing them and returns the number of lines accepted. The first line
// without three leading numbers, a blank one included, ends the read, and the points before it
// stay.
std::size_t point_file_read(std::string_view text, std::vector<zcore::Vec3>& points) {
    std::size_t lines = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::array<float, 3> v{};
        std::size_t got = 0, pos = 0;
        // ASCII decides most bytes at once; the rest go through the Unicode table.
        auto white_at = [&](std::size_t i, std::size_t& next) {
            const auto b = static_cast<unsigned char>(line[i]);
            if (b < 0x80) {
                next = i + 1;
                return b == ' ' || (b >= '\t' && b <= '\r');
            }
            // utf8_next moves next past the whole character, so the scan does not stop inside a
            // multi-byte one.
            next = i;
            return zui::uni_is_white_space(zcore::utf8_next(line, next));
        };
        while (got < 3) {
            std::size_t start = pos, next = 0;
            while (start < line.size() && white_at(start, next)) start = next;
            if (start >= line.size()) break;
            std::size_t end = start;
            while (end < line.size() && !white_at(end, next)) end = next;
            auto n = strict_coordinate(line.substr(start, end - start));
            if (!n) return lines;
            v[got++] = *n;
            pos = end;
        }
        if (got < 3) return lines;
        ++lines;
        points.push_back({v[0], v[1], v[2]});
        const std::size_t n = points.size();
        if (n >= 3) {
            // From (0, 0, 0) by (10, 0, 0) to (20, 0, 0), 20.0002 exceeds 10 + 10, so the middle
            // point goes; without the factor the two sides would be equal and it would stay. With
            // a corner, ending at (10, 10, 0), about 14.14 is less than 20 and all three stay.
            const zcore::Vec3 &a = points[n - 3], &b = points[n - 2], &c = points[n - 1];
            // B on the segment from A to C, within a small tolerance, adds nothing to the path.
            if (distance(c, a) * 1.00001f > distance(c, b) + distance(b, a)) {
                // c refers to the last element, so it is copied into B's place before pop_back
                // removes it.
                points[n - 2] = c;
                points.pop_back();
            }
        }
    }
    return lines;
}

// The span points at the static table, so it stays valid for the whole run.
std::span<const zui::CommandBinding> debug_command_bindings() {
    return kDebugBindings;
}

} // namespace zorva::program
