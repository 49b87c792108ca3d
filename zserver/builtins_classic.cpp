// The script host object and the classic builtins of entities, precaches, prints, cvars and commands.
#include "zcore/ascii.h"
#include "zcore/cmd.h"
#include "zcore/game_text.h"
#include "zserver/commands.h"
#include "zserver/messages.h"
#include "zserver/model_load.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zvm/builtins.h"
#include "zvm/edict.h"

#include <fmt/format.h>

#include <array>
#include <bit>

namespace zserver {

namespace {

using zcore::Vec3;
using zvm::Vm;
using zvm::VmResult;

// Carries out the builtin calls a game program makes through the VM. sv_builtin_by_number picks a
// handler by number; the handler reads its arguments from the VM's parameter slots, acts on
// entities, precache lists, cvars or client messages, and leaves any result in the return slot.
// Errors from argument readers such as pf_arg_entity and pf_arg_string travel back up as VM
// errors, while some milder mistakes are printed and the call still succeeds. Moving or resizing
// an entity ends in sv_link_edict and dropping one goes through sv_free_edict, which keeps the
// world and the leaf records in step with the entity.
VmResult<void> fail(const Vm& vm, std::string message) {
    return zvm::vm_error_traced(vm, std::move(message));
}

// A VM error that carries no stack lines gets the current ones.
zvm::VmError traced(const Vm& vm, zvm::VmError err) {
    // An existing trace is kept, because it was taken nearer to the point of failure than this one
    // would be.
    if (err.trace.empty()) err.trace = zvm::vm_stack_trace(vm);
    return err;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Text starting with '$' is a key into the localisation table. A key with no entry comes back
// unchanged, '$' included, so a missing translation shows up as its key and is not an error.
std::string localised(const Server& sv, std::string_view s) {
    if (!s.empty() && s[0] == '$')
        if (auto t = loc_get(sv.localisation, s)) return std::string(*t);
    return std::string(s);
}

// Replaces {n} with values[n] in one pass over the text. With values "A" and "B", "{1} met {0}"
// gives "B met A". Inserted text is not scanned again, so a value that itself holds "{0}" stays
// literal. An index past the end of values is replaced by nothing.
std::string fill_placeholders(std::string_view text, const std::vector<std::string>& values) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '{' && i + 1 < text.size()) {
            size_t j = i + 1;
            uint64_t n = 0;
            while (j < text.size() && is_digit(text[j])) {
                uint64_t d = static_cast<uint64_t>(text[j] - '0');
                // The index sticks at the maximum instead of wrapping round, so a very long run of
                // digits cannot come out as a small, valid index.
                n = n > (UINT64_MAX - d) / 10 ? UINT64_MAX : n * 10 + d;
                ++j;
            }
            // "{}" passes as well: no digits were read, n is still 0, and the first value goes in.
            // For anything else, such as "{x}" or an unclosed brace, the '{' is copied as plain
            // text and the scan resumes right after it.
            if (j < text.size() && text[j] == '}') {
                if (n < values.size()) out += values[static_cast<size_t>(n)];
                i = j + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// Accepts the same forms as fill_placeholders, "{}" included. pf_print_text chooses between
// filling and appending by this answer, so the two scans have to agree.
bool has_placeholder(std::string_view text) {
    // Written as i + 1 < size, since size - 1 would wrap round on an empty text.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '{') continue;
        size_t j = i + 1;
        while (j < text.size() && is_digit(text[j])) ++j;
        if (j < text.size() && text[j] == '}') return true;
    }
    return false;
}

int32_t client_arg(const Vm& vm) {
    return zvm::vm_parm_int(vm, 0);
}
// Client entities take the numbers from 1 up to the client count, and entity 0 is the world. With
// 4 clients, 1 to 4 pass. Callers then use client - 1 as the slot, which is in range only after
// this test. The sign is tested first because a negative number would turn huge in the unsigned
// cast.
bool is_client(const Server& sv, int32_t client) {
    return client >= 1 && static_cast<uint64_t>(client) <= sv.clients.size();
}

VmResult<void> not_handled(const Vm& vm, uint16_t number) {
    return fail(vm, fmt::format("builtin {} not handled", zvm::builtin_name(number)));
}

VmResult<void> pf_setorigin(ServerVmHost& h, Vm& vm) {
    auto e = pf_arg_entity(vm);
    if (!e) return traced(vm, e.error());
    edict_write_vec3(vm, *e, h.server.level.fields.origin, zvm::vm_parm_vector(vm, 1));
    // The world keeps its own record of where an entity is, so it has to be linked again once the
    // new origin is written.
    sv_link_edict(h, vm, *e);
    return {};
}

// The model must already be in the precache list; its position there becomes modelindex. The
// entity then takes the size of that model's box through pf_setsize, which also links it, so no
// separate link is needed here.
VmResult<void> pf_setmodel(ServerVmHost& h, Vm& vm) {
    auto e = pf_arg_entity(vm);
    if (!e) return traced(vm, e.error());
    auto name = pf_arg_string(vm, 1);
    if (!name) return name.error();
    ServerLevel& lv = h.server.level;
    size_t index = 0;
    while (index < lv.model_precache.size() && lv.model_precache[index] != *name) ++index;
    if (index == lv.model_precache.size())
        return fail(vm, fmt::format("no precache: {}", text_from_bytes_lossy(*name)));
    // name is a view of text held by the VM's strings, and interning adds to those same strings,
    // so the text is copied out first.
    std::string copy(*name);
    int32_t handle = zvm::vm_intern_string(vm.strings, copy);
    edict_set_word(vm.edicts, *e, lv.fields.model, static_cast<uint32_t>(handle));
    edict_field_set(vm.edicts, lv.fields.modelindex, *e, static_cast<float>(index));
    const ModelBox box = sv_model_box(lv.model_info, index);
    return pf_setsize(h, vm, *e, box.mins, box.maxs);
}

VmResult<void> pf_setsize_builtin(ServerVmHost& h, Vm& vm) {
    auto e = pf_arg_entity(vm);
    if (!e) return traced(vm, e.error());
    return pf_setsize(h, vm, *e, zvm::vm_parm_vector(vm, 1), zvm::vm_parm_vector(vm, 2));
}

VmResult<std::string> error_message(const Vm& vm) {
    auto msg = zvm::vm_var_string(vm, 0);
    if (!msg) return traced(vm, msg.error());
    return text_from_bytes_lossy(*msg);
}

// Prints the message with a dump of the self entity, then returns an error, so the calling program
// does not carry on. pf_objerror differs: it frees self and returns success.
VmResult<void> pf_error(ServerVmHost& h, Vm& vm) {
    auto msg = error_message(vm);
    if (!msg) return msg.error();
    auto trace = zvm::vm_stack_trace(vm);
    std::string location = trace.empty() ? std::string() : trace.front();
    uint32_t self = zvm::vm_gint(vm, vm.ofs_self);
    uint32_t count = vm.edicts.slot_count();
    // self is a raw global and may hold any number, so it is held to the last slot. With 5 slots,
    // a self of 9 dumps entity 4.
    uint32_t dump_edict = count == 0 ? 0 : std::min(self, count - 1);
    std::string dump = count == 0 ? std::string() : zvm::ed_print(vm, dump_edict);
    sv_print(h.server, fmt::format("======SERVER ERROR in {}:\n{}\n{}", location, *msg, dump));
    return fail(vm, fmt::format("Program error: {}", *msg));
}

VmResult<void> pf_objerror(ServerVmHost& h, Vm& vm) {
    auto msg = error_message(vm);
    if (!msg) return msg.error();
    sv_print(h.server, fmt::format("======OBJECT ERROR:\n{}\n", *msg));
    uint32_t self = zvm::vm_gint(vm, vm.ofs_self);
    // The world, entity 0, is not freed, nor is a number outside the slots. In those cases the
    // message alone is the effect.
    if (self != 0 && self < vm.edicts.slot_count()) sv_free_edict(vm, h.server, h.world, self);
    return {};
}

VmResult<void> pf_spawn(ServerVmHost& h, Vm& vm) {
    auto e = zvm::ED_Alloc(vm);
    if (!e) return traced(vm, e.error());
    // The slot may have belonged to an earlier entity, so its leaf list and last sent alpha are
    // reset before the new one uses it.
    sv_edict_leafs_entry(h.server, *e) = EdictLeafs{};
    zvm::vm_return_int(vm, static_cast<int32_t>(*e));
    return {};
}

VmResult<void> pf_remove(ServerVmHost& h, Vm& vm) {
    auto e = pf_arg_entity(vm);
    if (!e) return traced(vm, e.error());
    // Removing the world is reported and ignored, so the program runs on. An entity number out of
    // range, by contrast, has already failed above.
    if (*e == 0) {
        sv_print(h.server, "PF_Remove: tried to remove world\n");
        return {};
    }
    sv_free_edict(vm, h.server, h.world, *e);
    return {};
}

// Returns the first entity in use after start whose string field equals the text, or 0 when there
// is none. A program walks through the matches by passing each result back as the next start. The
// world is not searched, which leaves 0 free to mean the end.
VmResult<void> pf_find(Vm& vm) {
    int32_t start = zvm::vm_parm_int(vm, 0);
    int32_t field = zvm::vm_parm_int(vm, 1);
    auto text = pf_arg_string(vm, 2);
    if (!text) return text.error();
    // The field is a word offset inside an entity that comes from the program, so it is checked
    // before it is used for reading.
    if (field < 0 || static_cast<uint32_t>(field) >= vm.edicts.entity_fields)
        return fail(vm, "PF_Find: bad field");
    const uint32_t count = vm.edicts.slot_count();
    // Widened to 64 bits so that adding 1 to the largest start does not overflow. A start of 0 or
    // below begins at entity 1.
    int64_t from = std::max<int64_t>(static_cast<int64_t>(start) + 1, 1);
    for (int64_t e = from; e < count; ++e) {
        uint32_t n = static_cast<uint32_t>(e);
        if (!vm.edicts.in_use(n)) continue;
        auto s = zvm::PR_GetString(
            vm.strings, static_cast<int32_t>(edict_word(vm.edicts, n, static_cast<uint32_t>(field))));
        // A field whose word does not resolve to a string is passed over, not treated as an error.
        if (!s || *s != *text) continue;
        zvm::vm_return_int(vm, static_cast<int32_t>(n));
        return {};
    }
    zvm::vm_return_int(vm, 0);
    return {};
}

// Works while the level is loading and fails otherwise. Lists only grow here and a repeated name
// is accepted without adding an entry, so an index handed out earlier stays valid.
VmResult<void> pf_precache(ServerVmHost& h, Vm& vm, bool model) {
    ServerLevel& lv = h.server.level;
    if (!lv.loading) return fail(vm, "PF_Precache_*: Precache can only be done in spawn functions");
    // The call returns its own argument. The raw word is copied across, and this happens before
    // the checks, so a name that is already listed gives the same result as a new one.
    zvm::vm_set_gint(vm, zvm::kOfsReturn, zvm::vm_gint(vm, zvm::vm_parm_index(0)));
    auto name = pf_arg_string(vm, 0);
    if (!name) return name.error();
    // The cast to unsigned matters where char is signed: a byte above 127 would otherwise be
    // negative and be refused along with spaces and control characters.
    if (name->empty() || static_cast<uint8_t>((*name)[0]) <= 32) return fail(vm, "Bad string");
    std::string text = text_from_bytes_lossy(*name);
    auto& list = model ? lv.model_precache : lv.sound_precache_names;
    if (name_list_contains(text, list)) return {};
    if (model) {
        if (list.size() >= kMaxModelPrecache) return fail(vm, "PF_precache_model: overflow");
        // The name is added only after the load succeeds, so the list size is the index the model
        // will get. A failed load leaves the list as it was.
        uint64_t index = list.size();
        auto info = sv_model_load(h.server, h.world, vm, text, index);
        if (!info) return info.error();
        // Kept beside the name list: entry i belongs to model index i.
        lv.model_info.resize(static_cast<size_t>(index));
        lv.model_info.push_back(std::move(*info));
        list.push_back(std::move(text));
        return {};
    }
    if (list.size() >= kMaxSoundPrecache) return fail(vm, "PF_precache_sound: overflow");
    list.push_back(std::move(text));
    return {};
}

VmResult<void> pf_stuffcmd(ServerVmHost& h, Vm& vm) {
    int32_t client = client_arg(vm);
    // Unlike pf_sprint, which prints a note and goes on, a target that is not a client is an error
    // here.
    if (!is_client(h.server, client)) return fail(vm, "Parm 0 not a client");
    auto text = pf_arg_string(vm, 1);
    if (!text) return text.error();
    sv_client_write_byte_string(h.server, static_cast<size_t>(client - 1), svc_stufftext, *text);
    return {};
}

// Returns the solid entities whose box centre lies within the radius, as a list linked through
// their chain fields. If entities 3 and 7 match, 7 is returned, 7 chains to 3 and 3 chains to 0.
// The chain fields are overwritten by the next search that finds the same entities, so a program
// must finish with one list first.
VmResult<void> pf_findradius(ServerVmHost& h, Vm& vm) {
    const EntityFieldOffsets& f = h.server.level.fields;
    const Vec3 org = zvm::vm_parm_vector(vm, 0);
    const float radius = zvm::vm_parm_float(vm, 1);
    const float r2 = radius * radius;
    uint32_t chain = 0;
    const zpool::EdictStore& s = vm.edicts;
    for (uint32_t e = 1; e < s.slot_count(); ++e) {
        if (!s.in_use(e) || edict_int(s, e, f.solid) == 0) continue;
        // Distance is measured to the middle of the box, not to the origin. With mins.z -24 and
        // maxs.z 32, the point used is 4 above the origin.
        Vec3 o = edict_vec3(s, e, f.origin), mn = edict_vec3(s, e, f.mins), mx = edict_vec3(s, e, f.maxs);
        // Written as "not within" so that a NaN radius or distance finds nothing instead of everything.
        float dx = org.x - (o.x + (mn.x + mx.x) * 0.5f);
        float d2 = dx * dx;
        // The sum of squares can only grow, so a miss on one axis settles it without working out
        // the others.
        if (!(d2 <= r2)) continue;
        float dy = org.y - (o.y + (mn.y + mx.y) * 0.5f);
        d2 += dy * dy;
        if (!(d2 <= r2)) continue;
        float dz = org.z - (o.z + (mn.z + mx.z) * 0.5f);
        d2 += dz * dz;
        if (!(d2 <= r2)) continue;
        edict_set_word(vm.edicts, e, f.chain, chain);
        chain = e;
    }
    zvm::vm_return_int(vm, static_cast<int32_t>(chain));
    return {};
}

VmResult<void> pf_bprint(ServerVmHost& h, Vm& vm) {
    auto text = pf_print_text(h.server, vm, 0);
    if (!text) return text.error();
    // The server's own print gets the text made valid as UTF-8, while clients get the original
    // bytes, since game text may use byte values that are not UTF-8.
    sv_print(h.server, text_from_bytes_lossy(*text));
    for (Client& c : h.server.clients) {
        // Both flags are needed: a client still on its way into the level does not get the print.
        if (!c.active || !c.spawned) continue;
        znet::msg_write_byte(c.message, svc_print);
        znet::msg_write_string(c.message, *text);
    }
    return {};
}

// Serves both the plain and the centred print, which differ in the message byte. The text starts
// at parameter 1 because parameter 0 holds the client, and it is built first, so a bad string
// fails even when the target is not a client.
VmResult<void> pf_sprint(ServerVmHost& h, Vm& vm, uint8_t message) {
    auto text = pf_print_text(h.server, vm, 1);
    if (!text) return text.error();
    int32_t client = client_arg(vm);
    if (!is_client(h.server, client)) {
        sv_print(h.server, "tried to sprint to a non-client\n");
        return {};
    }
    sv_client_write_byte_string(h.server, static_cast<size_t>(client - 1), message, *text);
    return {};
}

VmResult<void> pf_eprint(ServerVmHost& h, Vm& vm) {
    auto e = pf_arg_entity(vm);
    if (!e) return traced(vm, e.error());
    sv_print(h.server, zvm::ed_print(vm, *e));
    return {};
}

VmResult<void> pf_cvar(ServerVmHost& h, Vm& vm) {
    auto name = pf_arg_string(vm, 0);
    if (!name) return name.error();
    // An unknown cvar reads as 0, so a program cannot tell it from one set to 0 by this call.
    zvm::vm_return_float(vm, zcore::cvar_value(h.server.cvars, text_from_bytes_lossy(*name)).value_or(0.0f));
    return {};
}

VmResult<void> pf_localcmd(ServerVmHost& h, Vm& vm) {
    auto text = pf_arg_string(vm, 0);
    if (!text) return text.error();
    // Marked as the program's, so the host can refuse what a game program may not run.
    zcore::cbuf_add_text(h.server.command_buffer, text_from_bytes_lossy(*text),
                         zcore::CmdOrigin::game_program);
    return {};
}

// Steps through the entities in use, skipping free slots, and returns 0 after the last. As in
// pf_find, the 64-bit start keeps the addition from overflowing, and the world is not returned.
VmResult<void> pf_nextent(Vm& vm) {
    int32_t start = zvm::vm_parm_int(vm, 0);
    int64_t from = std::max<int64_t>(static_cast<int64_t>(start) + 1, 1);
    for (int64_t e = from; e < vm.edicts.slot_count(); ++e) {
        if (!vm.edicts.in_use(static_cast<uint32_t>(e))) continue;
        zvm::vm_return_int(vm, static_cast<int32_t>(e));
        return {};
    }
    zvm::vm_return_int(vm, 0);
    return {};
}

// The name goes into command text: a ';', a quote or a control character would end or break the command.
bool map_name_safe(std::string_view name) {
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || c == ';' || c == '"') return false;
    }
    return true;
}

VmResult<void> pf_changelevel(ServerVmHost& h, Vm& vm) {
    // Further calls do nothing once a change has been queued, so a program that asks on several
    // frames, or from several entities, queues one command.
    if (h.server.changelevel_issued) return {};
    auto name = pf_arg_string(vm, 0);
    if (!name) return name.error();
    std::string text = text_from_bytes_lossy(*name);
    if (!map_name_safe(text)) {
        sv_print(h.server, "changelevel: refused a map name holding control characters, ';' or '\"'\n");
        return {};
    }
    // Set only after the name has passed, so a refused name does not block a later call with a
    // good one.
    h.server.changelevel_issued = true;
    zcore::cbuf_add_text(h.server.command_buffer, fmt::format("changelevel {}\n", text),
                         zcore::CmdOrigin::game_program);
    return {};
}

VmResult<void> pf_cvar_set(ServerVmHost& h, Vm& vm) {
    auto name = pf_arg_string(vm, 0);
    if (!name) return name.error();
    auto value = pf_arg_string(vm, 1);
    if (!value) return value.error();
    std::string n = text_from_bytes_lossy(*name);
    // The refusal comes before the set, because cvar_set is not told here that the request is from
    // the game program.
    if (zcore::cvar_refuses_origin(h.server.cvars, n, zcore::CmdOrigin::game_program)) {
        sv_print(h.server, fmt::format("Cvar_Set: the game program may not change {}\n", n));
        return {};
    }
    auto r = zcore::cvar_set(h.server.cvars, n, text_from_bytes_lossy(*value));
    if (r.status == zcore::CVAR_SET_MISSING)
        sv_print(h.server, fmt::format("Cvar_Set: variable {} not found\n", n));
    return {};
}

VmResult<void> pf_setspawnparms(ServerVmHost& h, Vm& vm) {
    int32_t client = client_arg(vm);
    if (!is_client(h.server, client)) return fail(vm, "Entity is not a client");
    // The parms come from the server's client record and go into 16 consecutive globals starting
    // at parm1, where the program reads them.
    const auto& parms = h.server.clients[static_cast<size_t>(client - 1)].spawn_parms;
    const uint64_t first = h.server.level.globals.parm1;
    for (uint32_t i = 0; i < 16; ++i) zvm::vm_set_gfloat(vm, static_cast<uint32_t>(first + i), parms[i]);
    return {};
}

} // namespace

void ServerLinkHost::set_edict_leafs(uint32_t e, std::span<const uint32_t> leafs) {
    sv_edict_leafs_entry(sv_, e).leafs.assign(leafs.begin(), leafs.end());
}

// world_fields is worked out from the level's field offsets at this point, so those offsets must
// be filled in before the host is built.
ServerVmHost::ServerVmHost(Server& sv, zworld::World& w)
    : server(sv), world(w), world_fields(sv_world_fields(sv.level.fields)), link_host(sv) {}

VmResult<void> ServerVmHost::call_builtin_by_number(Vm& vm, uint16_t number, uint32_t) {
    return sv_builtin_by_number(*this, vm, number);
}
VmResult<void> ServerVmHost::call_builtin_by_name(Vm& vm, std::string_view name) {
    return sv_builtin_by_name(*this, vm, name);
}
std::optional<uint32_t> ServerVmHost::particle_effect_num(std::string_view name) {
    auto n = sv_particle_effect_num(server, name);
    if (!n) return std::nullopt;
    return static_cast<uint32_t>(*n);
}
bool ServerVmHost::has_extension(std::string_view name) {
    return sv_has_extension(server, name);
}
bool ServerVmHost::checkextension_enabled() {
    return sv_checkextension_enabled(server);
}
void ServerVmHost::developer_print(std::string_view text) {
    sv_host_developer_print(server, text);
}
void ServerVmHost::print(std::string_view text) {
    sv_host_print(server, text);
}
VmResult<bool> ServerVmHost::on_damage_enter(Vm& vm) {
    return sv_on_damage_enter(*this, vm);
}
VmResult<void> ServerVmHost::on_damage_exit(Vm& vm) {
    sv_on_damage_exit(*this, vm);
    return {};
}

void sv_host_print(Server& sv, std::string_view text) {
    sv_print(sv, text);
}

// Silent when the developer cvar is missing or 0.
void sv_host_developer_print(Server& sv, std::string_view text) {
    auto dev = zcore::cvar_value(sv.cvars, "developer");
    if (dev && *dev != 0.0f) sv_print(sv, text);
}

// Checks the range only. The world and slots that are free both pass, so a caller that cannot
// accept them has to test for itself, as pf_remove does for entity 0.
VmResult<uint32_t> pf_arg_entity_at(const Vm& vm, uint32_t k) {
    int32_t e = zvm::vm_parm_int(vm, k);
    if (e < 0 || static_cast<uint32_t>(e) >= vm.edicts.slot_count())
        return zvm::vm_error_traced(vm, fmt::format("bad entity {}", e));
    return static_cast<uint32_t>(e);
}

VmResult<uint32_t> pf_arg_entity(const Vm& vm) {
    return pf_arg_entity_at(vm, 0);
}

// The result is a view, not a copy. Take a copy before doing anything that may change the VM's
// strings, as pf_setmodel does.
VmResult<std::string_view> pf_arg_string(const Vm& vm, uint32_t n) {
    auto s = zvm::PR_GetString(vm.strings, zvm::vm_parm_int(vm, n));
    if (!s) return traced(vm, s.error());
    return *s;
}

std::string text_from_bytes_lossy(std::string_view bytes) {
    return zcore::utf8_lossy(bytes);
}

// slot counts from 0, so callers pass the client entity number less 1. A slot out of range is
// ignored.
void sv_client_write_byte_string(Server& sv, size_t slot, uint8_t byte, std::string_view bytes) {
    if (slot >= sv.clients.size()) return;
    znet::MsgWriter& w = sv.clients[slot].message;
    znet::msg_write_byte(w, byte);
    znet::msg_write_string(w, bytes);
}

// Builds print text from parameter first onwards. With a localisation table loaded and a
// placeholder in the first text, the other arguments fill the placeholders, and those not referred
// to are left out. Otherwise they are appended in order: "a", "b" and "c" give "abc".
VmResult<std::string> pf_print_text(const Server& sv, const Vm& vm, uint32_t first) {
    // A call with too few arguments prints empty text and does not read stale parameter slots.
    if (first >= vm.argc) return std::string();
    auto head = pf_arg_string(vm, first);
    if (!head) return head.error();
    std::string text = localised(sv, *head);
    std::vector<std::string> values;
    for (uint32_t k = first + 1; k < vm.argc; ++k) {
        auto s = pf_arg_string(vm, k);
        if (!s) return s.error();
        values.push_back(localised(sv, *s));
    }
    if (!sv.localisation.entries.empty() && has_placeholder(text)) return fill_placeholders(text, values);
    for (const std::string& v : values) text += v;
    return text;
}

void sv_link_edict(ServerVmHost& host, Vm& vm, uint32_t e) {
    zworld::world_link_edict(host.world, zworld::EdictAccess{vm.edicts, host.world_fields}, host.link_host, e,
                             false);
}

VmResult<void> pf_setsize(ServerVmHost& host, Vm& vm, uint32_t e, Vec3 mins, Vec3 maxs) {
    // Checked before any write, so a refused box leaves the entity's size alone. Equal corners are
    // allowed and make a point.
    if (mins.x > maxs.x || mins.y > maxs.y || mins.z > maxs.z) return fail(vm, "backwards mins/maxs");
    const EntityFieldOffsets& f = host.server.level.fields;
    edict_write_vec3(vm, e, f.mins, mins);
    edict_write_vec3(vm, e, f.maxs, maxs);
    // size is derived from the corners, so the three fields must be written together: mins.x -16
    // and maxs.x 16 give size.x 32.
    edict_write_vec3(vm, e, f.size, {maxs.x - mins.x, maxs.y - mins.y, maxs.z - mins.z});
    sv_link_edict(host, vm, e);
    return {};
}

void sv_free_edict(Vm& vm, Server& sv, zworld::World& world, uint32_t e) {
    // Unlinked before it is freed, so the world does not go on holding a slot that may be handed
    // to another entity.
    zworld::world_unlink_edict(world, e);
    zvm::ed_free(vm, e);
    EdictLeafs& rec = sv_edict_leafs_entry(sv, e);
    rec.leafs.clear();
    // pf_makestatic reads alpha_sent when the program has no alpha field, so a value left behind
    // would carry over to the next entity in this slot.
    rec.alpha_sent = 0;
}

void edict_write_vec3(Vm& vm, uint32_t e, uint64_t offset, Vec3 v) {
    edict_set_vec3_at(vm.edicts, e, offset, v);
}

// A vector takes three consecutive global slots, x first.
Vec3 globals_read_vec3(const Vm& vm, uint32_t first) {
    return {zvm::vm_gfloat(vm, first), zvm::vm_gfloat(vm, first + 1), zvm::vm_gfloat(vm, first + 2)};
}

bool name_list_contains(std::string_view name, const std::vector<std::string>& list) {
    for (const std::string& s : list)
        if (s == name) return true;
    return false;
}

void client_stats_remove(ClientStatList& list, uint32_t number) {
    std::erase_if(list, [number](const ClientStatEntry& s) { return s.number == number; });
}

VmResult<void> sv_builtin_by_number(ServerVmHost& h, Vm& vm, uint16_t number) {
    // An error kept on the level makes builtin calls by number fail with a copy of it before they
    // do anything, so the program stops at its next such call.
    if (h.server.level.pending_error) return *h.server.level.pending_error;
    switch (number) {
    case 2:
        return pf_setorigin(h, vm);
    case 3:
        return pf_setmodel(h, vm);
    case 4:
        return pf_setsize_builtin(h, vm);
    case 8:
        return pf_sound(h, vm);
    case 10:
        return pf_error(h, vm);
    case 11:
        return pf_objerror(h, vm);
    case 14:
        return pf_spawn(h, vm);
    case 15:
        return pf_remove(h, vm);
    case 16:
        return pf_traceline(h, vm);
    case 17:
        return pf_checkclient(h, vm);
    case 18:
        return pf_find(vm);
    // Two numbers lead to the same sound precache, and 20 and 75 likewise share the model one.
    case 19:
    case 76:
        return pf_precache(h, vm, false);
    case 20:
    case 75:
        return pf_precache(h, vm, true);
    case 21:
        return pf_stuffcmd(h, vm);
    case 22:
        return pf_findradius(h, vm);
    case 23:
        return pf_bprint(h, vm);
    case 24:
        return pf_sprint(h, vm, svc_print);
    // Dumps every slot from the world up, free ones included.
    case 28:
        for (uint32_t e = 0; e < vm.edicts.slot_count(); ++e) sv_print(h.server, zvm::ed_print(vm, e));
        return {};
    case 31:
        return pf_eprint(h, vm);
    case 32:
        return pf_walkmove(h, vm);
    case 34:
        return pf_droptofloor(h, vm);
    case 35:
        return pf_lightstyle(h, vm);
    case 40:
        return pf_checkbottom(h, vm);
    case 41:
        return pf_pointcontents(h, vm);
    case 44:
        return pf_aim(h, vm);
    case 45:
        return pf_cvar(h, vm);
    case 46:
        return pf_localcmd(h, vm);
    case 47:
        return pf_nextent(vm);
    case 48:
        return pf_particle(h, vm);
    case 49:
        return pf_changeyaw(h, vm);
    // One handler serves 52 to 59 and is given the number to tell them apart.
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
        return pf_write(h, vm, number);
    case 67:
        return pf_movetogoal(h, vm);
    case 68:
    case 77:
        // The argument is returned as a raw word and nothing is loaded or listed.
        zvm::vm_set_gint(vm, zvm::kOfsReturn, zvm::vm_gint(vm, zvm::vm_parm_index(0)));
        return {};
    case 69:
        return pf_makestatic(h, vm);
    case 70:
        return pf_changelevel(h, vm);
    case 72:
        return pf_cvar_set(h, vm);
    case 73:
        return pf_sprint(h, vm, svc_centerprint);
    case 74:
        return pf_ambientsound(h, vm);
    case 78:
        return pf_setspawnparms(h, vm);
    case 79:
        zvm::vm_return_float(vm, 0.0f);
        return {};
    case 80:
        return pf_localsound(h, vm);
    // The VM answers its own builtins before asking the host; anything else reaching here is unknown.
    default:
        return not_handled(vm, number);
    }
}

} // namespace zserver
