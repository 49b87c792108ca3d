// The builtins reached by name: text output, custom stats, cvar and command queries, model indices, a
// queued client command, the file builtins, the surface queries, the particle builtins and two stubs.
#include "zcore/ascii.h"
#include "zcore/cvar.h"
#include "zserver/commands.h"
#include "zserver/file_builtins.h"
#include "zserver/model_load.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zserver/surface_query.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

namespace zserver {

namespace {

using zcore::Vec3;
using zvm::Vm;
using zvm::VmResult;

using NamedFn = VmResult<void> (*)(ServerVmHost& h, Vm& vm);

// The raw parameter is a float, so whole-number arguments go through here. Handlers whose argument
// is already a raw word, such as a field offset, call vm_parm_int instead.
int32_t arg_int(const Vm& vm, uint32_t k) {
    return zcore::float_to_int(zvm::vm_parm_float(vm, k));
}

// A float used as a list index: negative and NaN give 0, values past the range the largest.
uint64_t arg_index(const Vm& vm, uint32_t k) {
    float v = zvm::vm_parm_float(vm, k);
    // The test is negated so that NaN, which fails every comparison, also lands on 0. A plain v <=
    // 0 would let it reach the cast below.
    if (!(v > 0.0f)) return 0;
    // The constant is 2 to the 64th, the first float that uint64_t cannot hold. Casting it or
    // anything larger is undefined, so such values stop here. Below it the cast drops the
    // fraction: 3.9 gives 3.
    if (v >= 18446744073709551616.0f) return UINT64_MAX;
    return static_cast<uint64_t>(v);
}

void return_vec(Vm& vm, Vec3 v) {
    zvm::vm_return_vector(vm, v.x, v.y, v.z);
}

VmResult<void> pf_print(ServerVmHost& h, Vm& vm) {
    auto text = zvm::vm_var_string(vm, 0);
    if (!text) return text.error();
    sv_print(h.server, text_from_bytes_lossy(*text));
    return {};
}

// Registers a per-player stat: argument 0 is the stat number, 1 its type and 2 a field offset,
// read as a raw word and not as a float. Bad numbers and offsets are dropped silently, so the
// program gets no error and no list entry.
VmResult<void> pf_clientstat(ServerVmHost& h, Vm& vm) {
    const int32_t number = arg_int(vm, 0);
    const int32_t type = arg_int(vm, 1);
    const int64_t offset = zvm::vm_parm_int(vm, 2);
    if (number < 32 || number > 255) return {};
    // The offset comes from the program: the stats sender reads the player's fields through it each frame.
    const int64_t width = type == 3 ? 3 : 1;
    // Type 3 covers three consecutive words and needs room for all of them. With 105 entity
    // fields, offset 102 passes for type 3 (102 + 3 = 105), while 103 is refused though it would
    // do for a one-word type. The 64-bit sum cannot overflow.
    if (offset < 0 || offset + width > static_cast<int64_t>(vm.edicts.entity_fields)) return {};
    ClientStatList& list = h.server.level.client_stats;
    // Removing the old entry first keeps at most one entry per number, so registering a number
    // again replaces it, even when the earlier one came from globalstat.
    client_stats_remove(list, static_cast<uint32_t>(number));
    list.push_back(
        {static_cast<uint32_t>(number), static_cast<uint32_t>(type), true, static_cast<uint64_t>(offset)});
    return {};
}

// Works like pf_clientstat, but takes the name of a global and resolves it to an offset once, at
// registration. The false in the entry marks the offset as one into the globals and not into a
// player's fields.
VmResult<void> pf_globalstat(ServerVmHost& h, Vm& vm) {
    const int32_t number = arg_int(vm, 0);
    const int32_t type = arg_int(vm, 1);
    auto name = pf_arg_string(vm, 2);
    if (!name) return name.error();
    if (number < 32 || number > 255) return {};
    const zvm::ProgsDef* def = zvm::progs_find_global(vm.progs, text_from_bytes_lossy(*name));
    // An unknown name returns before the removal below, so an earlier stat under the same number
    // stays registered.
    if (!def) return {};
    ClientStatList& list = h.server.level.client_stats;
    client_stats_remove(list, static_cast<uint32_t>(number));
    list.push_back({static_cast<uint32_t>(number), static_cast<uint32_t>(type), false, def->offset});
    return {};
}

// A cvar that does not exist reads as an empty string and raises no error, so the program cannot
// tell it from a cvar whose text is empty.
VmResult<void> pf_cvar_string(ServerVmHost& h, Vm& vm) {
    auto name = pf_arg_string(vm, 0);
    if (!name) return name.error();
    const zcore::Cvar* c = zcore::cvar_get(h.server.cvars, text_from_bytes_lossy(*name));
    zvm::vm_return_temp_string(vm, c ? std::string_view(c->text) : std::string_view());
    return {};
}

// Returns 1 only when this call created the cvar. A refused name and an existing cvar both return
// 0, and only the refusal prints a message.
VmResult<void> pf_registercvar(ServerVmHost& h, Vm& vm) {
    auto name = pf_arg_string(vm, 0);
    if (!name) return name.error();
    auto value = pf_arg_string(vm, 1);
    if (!value) return value.error();
    std::string n = text_from_bytes_lossy(*name);
    // A name the console could not type back as one word would turn the configuration it is archived
    // to, or a `set` line naming it, into other commands.
    if (auto refusal = zcore::cvar_name_refusal(n)) {
        sv_print(h.server, fmt::format("registercvar: refused a cvar name: {}\n", *refusal));
        zvm::vm_return_float(vm, 0.0f);
        return {};
    }
    // An existing cvar keeps its current value; the value passed by the program is ignored.
    if (zcore::cvar_find(h.server.cvars, n)) {
        zvm::vm_return_float(vm, 0.0f);
        return {};
    }
    zcore::cvar_register(h.server.cvars, n, text_from_bytes_lossy(*value), 0);
    zvm::vm_return_float(vm, 1.0f);
    return {};
}

// Returns 1 for a game command, 3 for a cvar and 0 for neither. Commands are tested first, so a
// name that is both gives 1. The lowered name serves both lookups.
VmResult<void> pf_checkcommand(ServerVmHost& h, Vm& vm) {
    auto name = pf_arg_string(vm, 0);
    if (!name) return name.error();
    std::string n = zcore::ascii_lower(text_from_bytes_lossy(*name));
    float r = 0.0f;
    if (name_list_contains(n, h.server.game_command_names))
        r = 1.0f;
    else if (zcore::cvar_find(h.server.cvars, n))
        r = 3.0f;
    zvm::vm_return_float(vm, r);
    return {};
}

// Sets the model name, the model index and the bounding box together, so the three fields describe
// the same index. An index without a precached name still gets written to modelindex, with a name
// handle of 0.
VmResult<void> pf_setmodelindex(ServerVmHost& h, Vm& vm) {
    auto e = pf_arg_entity(vm);
    if (!e) return e.error();
    const uint64_t index = arg_index(vm, 1);
    ServerLevel& lv = h.server.level;
    uint32_t handle = 0;
    // The bounds test must come first, since the list is indexed right after it.
    if (index < lv.model_precache.size() && !lv.model_precache[index].empty())
        handle = static_cast<uint32_t>(zvm::vm_intern_string(vm.strings, lv.model_precache[index]));
    edict_set_word(vm.edicts, *e, lv.fields.model, handle);
    edict_field_set(vm.edicts, lv.fields.modelindex, *e, static_cast<float>(index));
    const ModelBox box = sv_model_box(lv.model_info, index);
    return pf_setsize(h, vm, *e, box.mins, box.maxs);
}

// The result is a string handle, so "no such model" is the integer 0 and not a float or a temp
// string.
VmResult<void> pf_modelnameforindex(ServerVmHost& h, Vm& vm) {
    const uint64_t index = arg_index(vm, 0);
    const auto& list = h.server.level.model_precache;
    if (index < list.size() && !list[index].empty())
        zvm::vm_return_temp_string(vm, list[index]);
    else
        zvm::vm_return_int(vm, 0);
    return {};
}

// Client numbers count from 1 in the program and from 0 in the client list and the queue: client 1
// is stored as 0. The text is only queued here and not run inside the call.
VmResult<void> pf_clientcommand(ServerVmHost& h, Vm& vm) {
    const int32_t client = zvm::vm_parm_int(vm, 0);
    auto text = pf_arg_string(vm, 1);
    if (!text) return text.error();
    Server& sv = h.server;
    // Testing for values below 1 first keeps client - 1 from going negative and wrapping when it
    // becomes an index. A bad client only prints a message, and the program runs on.
    if (client < 1 || static_cast<uint64_t>(client) > sv.clients.size() ||
        !sv.clients[static_cast<size_t>(client - 1)].active) {
        sv_print(sv, "PF_clientcommand: not a client\n");
        return {};
    }
    sv.queued_client_commands.push_back({static_cast<uint64_t>(client - 1), text_from_bytes_lossy(*text)});
    return {};
}

// Lets a program that calls one of these names carry on with a 0, where a name missing from the
// table would raise an error.
VmResult<void> pf_stub_zero(ServerVmHost&, Vm& vm) {
    zvm::vm_return_float(vm, 0.0f);
    return {};
}

// --- files

VmResult<void> pf_fopen(ServerVmHost& h, Vm& vm) {
    auto name = pf_arg_string(vm, 0);
    if (!name) return name.error();
    int32_t handle = file_open(h.server.level.files, h.server.fs, *name, arg_int(vm, 1));
    zvm::vm_return_float(vm, static_cast<float>(handle));
    return {};
}

VmResult<void> pf_fclose(ServerVmHost& h, Vm& vm) {
    file_close(h.server.level.files, arg_int(vm, 0));
    return {};
}

// No line to read returns integer 0, while an empty line still returns a temp string, so the two
// cases take different paths.
VmResult<void> pf_fgets(ServerVmHost& h, Vm& vm) {
    auto line = file_read_line(h.server.level.files, arg_int(vm, 0));
    if (line)
        zvm::vm_return_temp_string(vm, *line);
    else
        zvm::vm_return_int(vm, 0);
    return {};
}

// The text starts at argument 1 because argument 0 is the handle. It is fetched before the file is
// touched, so a bad string writes nothing.
VmResult<void> pf_fputs(ServerVmHost& h, Vm& vm) {
    auto text = zvm::vm_var_string(vm, 1);
    if (!text) return text.error();
    file_write(h.server.level.files, arg_int(vm, 0), *text);
    return {};
}

// With one argument the position stays unset, which file_seek receives as distinct from position
// 0. The position is read as an integer word, but the handle is a float.
VmResult<void> pf_fseek(ServerVmHost& h, Vm& vm) {
    std::optional<int32_t> position;
    if (vm.argc >= 2) position = zvm::vm_parm_int(vm, 1);
    zvm::vm_return_int(vm, file_seek(h.server.level.files, arg_int(vm, 0), position));
    return {};
}

// --- surfaces

// The entity's surface set and submodel, or none when its model has no surfaces.
VmResult<const SurfaceRef*> entity_surfaces(ServerVmHost& h, const Vm& vm) {
    // Callers see three outcomes: an error for a bad entity argument, a null pointer for a model
    // without surfaces, and a pointer into the level's list. The pointer is borrowed and must not
    // outlive a change to that list.
    auto e = pf_arg_entity(vm);
    if (!e) return e.error();
    float mi = edict_float(vm.edicts, *e, h.server.level.fields.modelindex);
    // The same clamping as arg_index, applied to an entity field: NaN, zero and negatives give 0,
    // and huge values give an index that the size test below rejects.
    uint64_t index =
        !(mi > 0.0f) ? 0 : (mi >= 18446744073709551616.0f ? UINT64_MAX : static_cast<uint64_t>(mi));
    const auto& list = h.server.level.model_surfaces;
    if (index >= list.size() || !list[index].set) return static_cast<const SurfaceRef*>(nullptr);
    return &list[index];
}

// The surface named by argument 1, or none for a negative number or a missing surface.
VmResult<const Surface*> arg_surface(ServerVmHost& h, const Vm& vm) {
    auto ref = entity_surfaces(h, vm);
    if (!ref) return ref.error();
    int32_t n = arg_int(vm, 1);
    // A negative number must be caught before the cast to uint64_t, which would turn it into a
    // huge index.
    if (!*ref || n < 0) return static_cast<const Surface*>(nullptr);
    return surface_get(*(*ref)->set, (*ref)->submodel, static_cast<uint64_t>(n));
}

VmResult<void> pf_getsurfacenumpoints(ServerVmHost& h, Vm& vm) {
    auto s = arg_surface(h, vm);
    if (!s) return s.error();
    zvm::vm_return_float(vm, *s ? static_cast<float>((*s)->vertices.size()) : 0.0f);
    return {};
}

VmResult<void> pf_getsurfacepoint(ServerVmHost& h, Vm& vm) {
    auto s = arg_surface(h, vm);
    if (!s) return s.error();
    int32_t p = arg_int(vm, 2);
    Vec3 v;
    if (*s && p >= 0 && static_cast<size_t>(p) < (*s)->vertices.size())
        v = (*s)->vertices[static_cast<size_t>(p)];
    return_vec(vm, v);
    return {};
}

// The stored normal is the plane's, so a surface on the plane's back side needs it reversed: (0,
// 0, 1) is returned as (0, 0, -1).
VmResult<void> pf_getsurfacenormal(ServerVmHost& h, Vm& vm) {
    auto s = arg_surface(h, vm);
    if (!s) return s.error();
    Vec3 n;
    if (*s) {
        n = (*s)->normal;
        if ((*s)->back_side) n = {-n.x, -n.y, -n.z};
    }
    return_vec(vm, n);
    return {};
}

VmResult<void> pf_getsurfacetexture(ServerVmHost& h, Vm& vm) {
    auto s = arg_surface(h, vm);
    if (!s) return s.error();
    if (*s)
        zvm::vm_return_int(vm, zvm::vm_intern_string(vm.strings, (*s)->texture_name));
    else
        zvm::vm_return_int(vm, 0);
    return {};
}

// Argument 1 is a point here and not a surface number, so this goes through entity_surfaces.
// Nothing found is -1, because 0 is a valid surface number.
VmResult<void> pf_getsurfacenearpoint(ServerVmHost& h, Vm& vm) {
    auto ref = entity_surfaces(h, vm);
    if (!ref) return ref.error();
    std::optional<uint64_t> n;
    if (*ref) n = surface_find_nearest(*(*ref)->set, (*ref)->submodel, zvm::vm_parm_vector(vm, 1));
    zvm::vm_return_float(vm, n ? static_cast<float>(*n) : -1.0f);
    return {};
}

// The surface set may be null and the number negative; both are passed on unchecked by this
// function, so surface_clipped_point has to accept them.
VmResult<void> pf_getsurfaceclippedpoint(ServerVmHost& h, Vm& vm) {
    auto ref = entity_surfaces(h, vm);
    if (!ref) return ref.error();
    return_vec(vm, surface_clipped_point(*ref, arg_int(vm, 1), zvm::vm_parm_vector(vm, 2)));
    return {};
}

// A convex polygon cut into a fan has two triangles fewer than vertices: 5 vertices give 3. The n
// > 2 test keeps the unsigned subtraction from wrapping.
VmResult<void> pf_getsurfacenumtriangles(ServerVmHost& h, Vm& vm) {
    auto s = arg_surface(h, vm);
    if (!s) return s.error();
    size_t n = *s ? (*s)->vertices.size() : 0;
    zvm::vm_return_float(vm, n > 2 ? static_cast<float>(n - 2) : 0.0f);
    return {};
}

// Returns three vertex numbers, not positions. All triangles of the fan share vertex 0, so
// triangle 1 is (0, 2, 3). With 5 vertices, 0 to 2 are valid. Signed 64-bit values let n - 2 go
// negative for tiny surfaces, so that no triangle matches.
VmResult<void> pf_getsurfacetriangle(ServerVmHost& h, Vm& vm) {
    auto s = arg_surface(h, vm);
    if (!s) return s.error();
    int64_t t = arg_int(vm, 2);
    int64_t n = *s ? static_cast<int64_t>((*s)->vertices.size()) : 0;
    if (*s && t >= 0 && t < n - 2)
        return_vec(vm, {0.0f, static_cast<float>(t + 1), static_cast<float>(t + 2)});
    else
        return_vec(vm, {});
    return {};
}

VmResult<void> pf_getsurfacepointattribute(ServerVmHost& h, Vm& vm) {
    auto ref = entity_surfaces(h, vm);
    if (!ref) return ref.error();
    int32_t s = arg_int(vm, 1), p = arg_int(vm, 2);
    uint32_t attribute = sv_float_to_u32(zvm::vm_parm_float(vm, 3));
    // Both numbers are cast to unsigned below, so negatives are answered here.
    if (!*ref || s < 0 || p < 0) {
        return_vec(vm, {});
        return {};
    }
    return_vec(vm, surface_point_attribute(*(*ref)->set, (*ref)->submodel, static_cast<uint64_t>(s),
                                           static_cast<uint64_t>(p), attribute));
    return {};
}

// --- particles

VmResult<void> pf_particleeffectnum_named(ServerVmHost& h, Vm& vm) {
    // These wrappers only adapt the signature: the particle functions take the server, while a
    // table entry takes the host.
    return pf_particleeffectnum(h.server, vm);
}
VmResult<void> pf_pointparticles_named(ServerVmHost& h, Vm& vm) {
    return pf_pointparticles(h.server, vm);
}
VmResult<void> pf_trailparticles_named(ServerVmHost& h, Vm& vm) {
    return pf_trailparticles(h.server, vm);
}
VmResult<void> pf_te_particlerain(ServerVmHost& h, Vm& vm) {
    return pf_te_particleweather(h.server, vm, false);
}
VmResult<void> pf_te_particlesnow(ServerVmHost& h, Vm& vm) {
    return pf_te_particleweather(h.server, vm, true);
}

// The name is matched byte for byte, so case matters.
struct NamedBuiltin {
    std::string_view name;
    NamedFn fn;
};

// The array size must equal the number of entries. A larger one would leave entries with an empty
// name and a null function, which a lookup of an empty name would then call.
constexpr std::array<NamedBuiltin, 30> kNamedBuiltins = {{
    {"fopen", pf_fopen},
    {"fclose", pf_fclose},
    {"fgets", pf_fgets},
    {"fputs", pf_fputs},
    {"fseek", pf_fseek},
    {"print", pf_print},
    {"clientstat", pf_clientstat},
    {"globalstat", pf_globalstat},
    {"cvar_string", pf_cvar_string},
    {"registercvar", pf_registercvar},
    {"checkcommand", pf_checkcommand},
    {"setmodelindex", pf_setmodelindex},
    {"modelnameforindex", pf_modelnameforindex},
    {"clientcommand", pf_clientcommand},
    {"particleeffectnum", pf_particleeffectnum_named},
    {"trailparticles", pf_trailparticles_named},
    {"pointparticles", pf_pointparticles_named},
    {"te_particlerain", pf_te_particlerain},
    {"te_particlesnow", pf_te_particlesnow},
    {"getsurfacenumpoints", pf_getsurfacenumpoints},
    {"getsurfacepoint", pf_getsurfacepoint},
    {"getsurfacenormal", pf_getsurfacenormal},
    {"getsurfacetexture", pf_getsurfacetexture},
    {"getsurfacenearpoint", pf_getsurfacenearpoint},
    {"getsurfaceclippedpoint", pf_getsurfaceclippedpoint},
    {"getsurfacepointattribute", pf_getsurfacepointattribute},
    {"getsurfacenumtriangles", pf_getsurfacenumtriangles},
    {"getsurfacetriangle", pf_getsurfacetriangle},
    {"ex_walkpathtogoal", pf_stub_zero},
    {"ex_CheckPlayerEXFlags", pf_stub_zero},
}};

// Names grouped by length (5 to 24), so a lookup compares the bytes of only the few names that could
// match; built once, no allocation per call.
struct NameIndex {
    // One more than the longest name, "getsurfacepointattribute" with 24 characters, since a
    // length is used directly as a row number. Each row holds 8 names; the fullest one now, length
    // 5, holds 5.
    static constexpr size_t kMaxLen = 25;
    std::array<std::array<uint8_t, 8>, kMaxLen> rows{};
    std::array<uint8_t, kMaxLen> counts{};
    constexpr NameIndex() {
        for (size_t i = 0; i < kNamedBuiltins.size(); ++i) {
            size_t len = kNamedBuiltins[i].name.size();
            rows[len][counts[len]++] = static_cast<uint8_t>(i);
        }
    }
};

// Being constexpr, the constructor runs in the compiler, where an out-of-range write is an error.
// A ninth name of one length, or a name of 25 characters, therefore fails the build.
constexpr NameIndex kNameIndex{};

} // namespace

// A pending level error is returned before any lookup, so no builtin runs while one is set. An
// unknown name is an error that carries the name.
VmResult<void> sv_builtin_by_name(ServerVmHost& h, Vm& vm, std::string_view name) {
    if (h.server.level.pending_error) return *h.server.level.pending_error;
    // Longer names have no row, so this test guards both array accesses below.
    if (name.size() < NameIndex::kMaxLen) {
        const auto& row = kNameIndex.rows[name.size()];
        for (uint8_t k = 0; k < kNameIndex.counts[name.size()]; ++k) {
            const NamedBuiltin& b = kNamedBuiltins[row[k]];
            if (b.name == name) return b.fn(h, vm);
        }
    }
    return zvm::vm_error_traced(vm, fmt::format("unimplemented builtin {}", name));
}

} // namespace zserver
