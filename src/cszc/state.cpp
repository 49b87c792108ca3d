/*
 * Loads a client program, binds the globals, fields and entry functions it declares, and runs its
 * entries. Starting first shuts down the previous program, then builds a complete new state aside
 * and moves it in only once the VM exists, so a failed load leaves an empty state and a console
 * message. To run an entry, a caller refreshes the globals, writes the parameters and then makes
 * the call, since all three work on the same VM global area. Names are resolved once at load, and
 * later code uses the stored offsets.
 */
#include "src/cszc/cszc.h"
#include "src/cszc/host.h"

#include "zvm/progs.h"
#include "zvm/strings.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

namespace zorva::cszc {

namespace {

// Without a console the text is dropped.
void print(const CszcCallContext& ctx, std::string_view text) {
    if (ctx.console) zui::console_print(*ctx.console, text);
}

// A function counts only with a body: a builtin declaration (negative) or a prototype (0) is no entry.
std::optional<uint32_t> defined_function(const zvm::Progs& progs, std::string_view name) {
    auto fn = zvm::progs_find_function(progs, name);
    if (!fn || *fn >= progs.functions.size() || progs.functions[*fn].first_statement <= 0)
        return std::nullopt;
    return fn;
}

// A global is kept only where all of its words lie inside the global area: the host writes one word for
// a float and three for a vector whatever the program declared, and must never write past the area.
uint32_t global_offset(const zvm::Progs& progs, std::string_view name, uint32_t words) {
    const zvm::ProgsDef* d = zvm::progs_find_global(progs, name);
    // Offset 0 stands for an absent global, which is why writers test the offset before using it.
    if (!d || d->offset == 0) return 0;
    // Widened to 64 bits so that a huge offset cannot wrap around and pass the check.
    if (static_cast<uint64_t>(d->offset) + words > progs.globals.size()) return 0;
    return d->offset;
}

// Returns an optional because, unlike for globals, offset 0 is accepted as a field's place. The
// whole width must fit in an entity: a three-word field at offset 10 needs at least 13 words.
std::optional<uint32_t> field_offset(const zvm::Progs& progs, std::string_view name, uint32_t words) {
    const zvm::ProgsDef* d = zvm::progs_find_field(progs, name);
    if (!d || static_cast<uint64_t>(d->offset) + words > progs.entity_fields) return std::nullopt;
    return d->offset;
}

// Looks up every name the host uses; one the program lacks stays 0 or empty and is skipped when
// used. The word counts must match what is later written or read: 1 for a float, 3 for a vector.
void bind(CszcState& s, const zvm::Progs& p) {
    for (std::size_t i = 0; i < kEntryCount; ++i) s.entries[i] = defined_function(p, kEntryNames[i]);
    auto& g = s.globals;
    g.time = global_offset(p, "time", 1);
    g.frametime = global_offset(p, "frametime", 1);
    g.cltime = global_offset(p, "cltime", 1);
    g.player_localentnum = global_offset(p, "player_localentnum", 1);
    g.player_localnum = global_offset(p, "player_localnum", 1);
    g.maxclients = global_offset(p, "maxclients", 1);
    g.intermission = global_offset(p, "intermission", 1);
    g.intermission_time = global_offset(p, "intermission_time", 1);
    g.sb_showscores = global_offset(p, "sb_showscores", 1);
    g.v_forward = global_offset(p, "v_forward", 3);
    g.v_right = global_offset(p, "v_right", 3);
    g.v_up = global_offset(p, "v_up", 3);
    g.view_angles = global_offset(p, "view_angles", 3);
    g.pmove_org = global_offset(p, "pmove_org", 3);
    g.pmove_vel = global_offset(p, "pmove_vel", 3);
    g.input_angles = global_offset(p, "input_angles", 3);
    auto& t = s.trace;
    t.allsolid = global_offset(p, "trace_allsolid", 1);
    t.startsolid = global_offset(p, "trace_startsolid", 1);
    t.fraction = global_offset(p, "trace_fraction", 1);
    t.endpos = global_offset(p, "trace_endpos", 3);
    t.plane_normal = global_offset(p, "trace_plane_normal", 3);
    t.plane_dist = global_offset(p, "trace_plane_dist", 1);
    t.ent = global_offset(p, "trace_ent", 1);
    t.inopen = global_offset(p, "trace_inopen", 1);
    t.inwater = global_offset(p, "trace_inwater", 1);
    auto& f = s.fields;
    f.origin = field_offset(p, "origin", 3);
    f.angles = field_offset(p, "angles", 3);
    f.model = field_offset(p, "model", 1);
    f.modelindex = field_offset(p, "modelindex", 1);
    f.frame = field_offset(p, "frame", 1);
    f.frame2 = field_offset(p, "frame2", 1);
    f.lerpfrac = field_offset(p, "lerpfrac", 1);
    f.skin = field_offset(p, "skin", 1);
    f.colormap = field_offset(p, "colormap", 1);
    f.alpha = field_offset(p, "alpha", 1);
    f.effects = field_offset(p, "effects", 1);
    f.renderflags = field_offset(p, "renderflags", 1);
    f.drawmask = field_offset(p, "drawmask", 1);
    f.mins = field_offset(p, "mins", 3);
    f.maxs = field_offset(p, "maxs", 3);
}

// Resets everything but the textures pointer, which is carried across because a new state would
// lose it.
void empty(CszcState& s) {
    CszcTextures* textures = s.pictures.textures;
    s.program.reset();
    s = CszcState{};
    s.pictures.textures = textures;
}

} // namespace

void cszc_start(CszcState& state, std::span<const uint8_t> bytes, const CszcCallContext& ctx) {
    // The old program's Shutdown entry must run before anything of it is replaced. This happens
    // even if the new bytes then turn out to be unusable.
    cszc_shutdown(state, ctx);
    auto progs = zvm::progs_load(bytes, false);
    // Too small a global area is turned into a load error here, so one branch below reports both
    // kinds of failure.
    if (progs && progs->globals.size() < kMinGlobalWords)
        progs = zvm::progs_error(
            fmt::format("global area of {} words is below {}", progs->globals.size(), kMinGlobalWords));
    if (!progs) {
        print(ctx, fmt::format("CSZC: csprogs.dat parse error: {}\n", zvm::vm_error_fmt(progs.error())));
        return;
    }
    CszcState fresh;
    fresh.pictures.textures = state.pictures.textures;
    // Must come before the VM is made, because the program is moved into it on the next step.
    bind(fresh, *progs);
    auto vm = zvm::vm_new_for_client(std::move(*progs), kCszcMaxEntities);
    if (!vm) {
        print(ctx, fmt::format("CSZC: init error: {}\n", zvm::vm_error_fmt(vm.error())));
        return;
    }
    fresh.program = std::move(*vm);
    state = std::move(fresh);
    // Globals go in before Init runs, so that entry already sees the current time and player
    // values when there is a client.
    cszc_set_globals(state, ctx);
    // Init receives 0, the host's name and 1 as its three parameters. Its result is ignored: a
    // failing Init is printed by cszc_call, and the program stays loaded.
    if (auto init = cszc_entry(state, CszcEntry::Init)) {
        cszc_param_float(state, 0, 0);
        zvm::vm_set_gint(
            *state.program, zvm::vm_parm_index(1),
            static_cast<uint32_t>(zvm::vm_intern_string(state.program->strings, "zorva-source-port")));
        cszc_param_float(state, 2, 1);
        (void)cszc_call(state, *init, ctx);
    }
}

void cszc_shutdown(CszcState& state, const CszcCallContext& ctx) {
    // The result is ignored so that an error in the program's own Shutdown cannot stop the state
    // from being emptied.
    if (auto fn = cszc_entry(state, CszcEntry::Shutdown)) (void)cszc_call(state, *fn, ctx);
    empty(state);
}

// Discards the program without running its Shutdown entry, for which no call context is at hand.
void cszc_drop(CszcState& state) {
    empty(state);
}

// Runs one function with a host that lives only for this call. Parameters must already be in
// place. The answer is the return word read as a float; empty means there was no program or the
// run failed, and a failure is printed but does not unload the program.
std::optional<float> cszc_call(CszcState& state, uint32_t function, const CszcCallContext& ctx) {
    if (!state.program) return std::nullopt;
    CszcHost host(state, ctx);
    zvm::Vm& vm = *state.program;
    auto r = zvm::PR_ExecuteProgram(vm, host, function);
    if (!r) {
        print(ctx, fmt::format("CSZC error: {}\n", zvm::vm_error_fmt(r.error())));
        return std::nullopt;
    }
    return zvm::vm_gfloat(vm, zvm::kOfsReturn);
}

void cszc_param_float(CszcState& state, uint32_t k, float v) {
    if (state.program) zvm::vm_set_gfloat(*state.program, zvm::vm_parm_index(k), v);
}

void cszc_param_vector(CszcState& state, uint32_t k, Vec3 v) {
    if (state.program) set_global_vector(*state.program, zvm::vm_parm_index(k), v);
}

void cszc_param_temp_string(CszcState& state, uint32_t k, std::string_view text) {
    if (!state.program) return;
    // The parameter holds the string's handle as an integer, not as a float.
    const int32_t h = zvm::strings_temp(state.program->strings, text);
    zvm::vm_set_gint(*state.program, zvm::vm_parm_index(k), static_cast<uint32_t>(h));
}

// Copies the client's state into the program's globals. Without a client nothing is written, and
// the earlier values remain.
void cszc_set_globals(CszcState& state, const CszcCallContext& ctx) {
    if (!state.program || !ctx.client) return;
    zvm::Vm& vm = *state.program;
    const zclient::ClientState& cl = *ctx.client;
    const CszcGlobals& g = state.globals;
    vm.vm_time = cl.time;
    auto put = [&](uint32_t ofs, float v) {
        if (ofs) zvm::vm_set_gfloat(vm, ofs, v);
    };
    auto put3 = [&](uint32_t ofs, Vec3 v) {
        if (ofs) set_global_vector(vm, ofs, v);
    };
    put(g.time, static_cast<float>(cl.time));
    put(g.frametime, ctx.frame_time);
    put(g.cltime, static_cast<float>(ctx.real_time));
    put(g.player_localentnum, static_cast<float>(cl.view_entity));
    // Players count from 0 and entities from 1, so entity 1 is player 0. Entity 0 is held at 0
    // instead of going below it.
    put(g.player_localnum, cl.view_entity == 0 ? 0.0f : static_cast<float>(cl.view_entity - 1));
    put(g.maxclients, static_cast<float>(cl.max_clients));
    put(g.intermission, static_cast<float>(cl.intermission));
    put(g.intermission_time, static_cast<float>(cl.intermission_time));
    put(g.sb_showscores, ctx.show_scores ? 1.0f : 0.0f);
    put3(g.view_angles, cl.view_angles);
    put3(g.input_angles, cl.view_angles);
    // Angles to radians in single precision, their sines and cosines in double, products in single.
    constexpr double kPi = 3.14159265358979323846;
    auto rad = [](float deg) { return static_cast<float>(deg * static_cast<float>(kPi / 180.0)); };
    const float p = rad(cl.view_angles.x), y = rad(cl.view_angles.y), r = rad(cl.view_angles.z);
    const auto sp = static_cast<float>(std::sin(static_cast<double>(p)));
    const auto cp = static_cast<float>(std::cos(static_cast<double>(p)));
    const auto sy = static_cast<float>(std::sin(static_cast<double>(y)));
    const auto cy = static_cast<float>(std::cos(static_cast<double>(y)));
    const auto sr = static_cast<float>(std::sin(static_cast<double>(r)));
    const auto cr = static_cast<float>(std::cos(static_cast<double>(r)));
    // Positive pitch looks down, hence the minus on z. With pitch and roll 0 and yaw 90, forward
    // is (0, 1, 0), right is (1, 0, 0) and up is (0, 0, 1).
    put3(g.v_forward, {cp * cy, cp * sy, -sp});
    put3(g.v_right, {-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp});
    put3(g.v_up, {cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp});
    // The view entity may lie beyond the entity list, in which case the previous origin is left
    // standing.
    if (cl.view_entity < cl.entities.size()) put3(g.pmove_org, cl.entities[cl.view_entity].origin);
    put3(g.pmove_vel, cl.velocity);
}

} // namespace zorva::cszc
