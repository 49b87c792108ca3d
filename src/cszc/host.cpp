/*
 * Connects the virtual machine to the client: builtin calls are passed on to the dispatchers by
 * number or name, and prints go to the console. The free functions beside it answer what the
 * builtins ask about extensions, cvars, sounds, model names and the map's collision hulls.
 * Pointers in the call context may be null, and the functions that use them check first and fall
 * back to an empty or default answer.
 */
#include "src/cszc/host.h"

#include "zcore/ascii.h"

#include <fmt/format.h>

#include <algorithm>

namespace zorva::cszc {

namespace {

constexpr std::array<std::string_view, 10> kExtensions{
    "ext_cszc",        "vb_con_set",       "pxf_strings",       "vb_zc_sprintf",      "vb_zc_tracebox",
    "vb_registercvar", "VB_ZC_GETSURFACE", "VB_ZC_CVAR_STRING", "PXF_CSZC_BASEFRAME", "VB_CSZC_ENTITYNOCULL"};

bool cvar_set_on(const zcore::CvarRegistry* cvars, std::string_view name) {
    if (!cvars) return false;
    const zcore::Cvar* cv = zcore::cvar_get(*cvars, name);
    return cv && cv->value != 0;
}

// Tries every start position, ignoring case. An empty word matches any text.
bool contains_folded(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
        if (zcore::ascii_iequals(text.substr(i, word.size()), word)) return true;
    return false;
}

// Judges only the start of the text: after blanks, an optional sign and an optional point there
// must be a digit. "-.5" and "1x" pass, "on" and "+" do not.
bool looks_numeric(std::string_view t) {
    std::size_t i = t.find_first_not_of(" \t");
    if (i == std::string_view::npos) return false;
    if (t[i] == '-' || t[i] == '+') ++i;
    if (i < t.size() && t[i] == '.') ++i;
    return i < t.size() && t[i] >= '0' && t[i] <= '9';
}

} // namespace

bool cszc_has_extension(std::string_view name) {
    return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::string_view e) {
        return e.size() == name.size() && zcore::ascii_iequals(e, name);
    });
}

bool CszcHost::has_extension(std::string_view name) {
    return cszc_has_extension(name);
}

bool CszcHost::checkextension_enabled() {
    // A text that is not a number counts as on: only a value of 0 turns the query off.
    if (!context.cvars) return false;
    const zcore::Cvar* cv = zcore::cvar_get(*context.cvars, "pr_checkextension");
    // A missing cvar counts as off. The text matters only when the value is 0, to tell a written
    // "0" from a word.
    return cv && (cv->value != 0 || !looks_numeric(cv->text));
}

void CszcHost::developer_print(std::string_view text) {
    if (cvar_set_on(context.cvars, "developer") && context.console)
        zui::console_print(*context.console, text);
}

void CszcHost::print(std::string_view text) {
    if (context.console) zui::console_print(*context.console, text);
}

zvm::VmResult<void> CszcHost::call_builtin_by_number(zvm::Vm& vm, uint16_t number, uint32_t) {
    return cszc_builtin_by_number(*this, vm, number);
}

zvm::VmResult<void> CszcHost::call_builtin_by_name(zvm::Vm& vm, std::string_view name) {
    return cszc_builtin_by_name(*this, vm, name);
}

bool cszc_cvar_hidden(const zcore::CvarRegistry& cvars, std::string_view name) {
    // The user-only gate is zcore's; secrets go by their name, as no flag marks them.
    return zcore::cvar_refuses_origin(cvars, name, zcore::CmdOrigin::game_program) ||
           contains_folded(name, "password");
}

std::optional<zsound::SfxRef> cszc_sound(const CszcCallContext& ctx, std::string_view name) {
    if (!ctx.sound || name.empty()) return std::nullopt;
    auto sfx = zsound::sound_precache(*ctx.sound, name);
    // An empty reference inside a filled optional also counts as no sound, so callers have one
    // case to test.
    if (!sfx || !*sfx) return std::nullopt;
    return sfx;
}

// Positive indices name the server's precached models and negative ones the client's own, counted
// from -1: -1 is entry 0 and -2 is entry 1. Zero and indices past either list give an empty name.
std::string cszc_model_name(const CszcState& state, const CszcCallContext& ctx, int32_t index) {
    if (index > 0) {
        if (!ctx.client) return {};
        const auto& list = ctx.client->model_precache;
        return static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)] : "";
    }
    if (index < 0) {
        const auto pos = static_cast<std::size_t>(-(static_cast<int64_t>(index) + 1));
        return pos < state.client_models.size() ? state.client_models[pos] : "";
    }
    return {};
}

// Walks down from node 0 until a child number is negative; that number is the contents value.
// Without hulls the answer is -1, and a bad index or a walk that finds no leaf gives -2.
float cszc_point_contents(const zworld::HullModel* hulls, Vec3 p) {
    if (!hulls) return -1;
    const auto& nodes = hulls->hull0_nodes;
    int32_t num = 0;
    // A looping tree from a damaged map must end: no walk is longer than the node count.
    for (std::size_t steps = 0; steps <= nodes.size(); ++steps) {
        // This test must precede the cast below, which would turn a negative leaf into a huge
        // index and report -2.
        if (num < 0) return static_cast<float>(num);
        if (static_cast<std::size_t>(num) >= nodes.size()) return -2;
        const zworld::ClipNode& n = nodes[static_cast<std::size_t>(num)];
        if (n.plane >= hulls->planes.size()) return -2;
        const float d = zworld::plane_distance(hulls->planes[n.plane], p);
        // A point exactly on the plane takes child 0.
        num = n.children[d < 0 ? 1 : 0];
    }
    return -2;
}

// Traces a line through hull 0 of the map alone and copies the outcome into the program's trace
// globals.
void cszc_map_trace(CszcHost& host, zvm::Vm& vm, Vec3 start, Vec3 end) {
    const zworld::HullModel* hulls = host.context.ports ? host.context.ports->hulls() : nullptr;
    zworld::Trace t = zworld::trace_new(end);
    if (hulls) {
        const zworld::Hull hull = zworld::model_hull(*hulls, 0, 0);
        zworld::hull_recursive_check(hull, hull.first_clip_node, 0, 1, start, end, t);
    } else {
        // With no map the trace reports its full length, with allsolid set and startsolid clear.
        t.allsolid = true;
        t.startsolid = false;
        t.fraction = 1;
    }
    const CszcTraceGlobals& g = host.state.trace;
    auto put = [&](uint32_t ofs, float v) {
        // Offset 0 means there is no such global to write, so that result is skipped.
        if (ofs) zvm::vm_set_gfloat(vm, ofs, v);
    };
    put(g.allsolid, t.allsolid ? 1.0f : 0.0f);
    put(g.startsolid, t.startsolid ? 1.0f : 0.0f);
    put(g.fraction, t.fraction);
    if (g.endpos) set_global_vector(vm, g.endpos, t.endpos);
    if (g.plane_normal) set_global_vector(vm, g.plane_normal, t.plane_normal);
    put(g.plane_dist, t.plane_dist);
    // Entity 0 is stored whether or not something was hit, since no other entity is tested.
    if (g.ent) zvm::vm_set_gint(vm, g.ent, 0);
    put(g.inopen, t.inopen ? 1.0f : 0.0f);
    put(g.inwater, t.inwater ? 1.0f : 0.0f);
}

} // namespace zorva::cszc
