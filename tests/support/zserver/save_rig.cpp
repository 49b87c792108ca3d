/*
 * Writes a game folder holding a small program and a one-room map, spawns a server from it with
 * one player signed on, and lets tests read and write that server's entity fields and globals by
 * name. Each access looks the name up in the loaded program's definitions and works on the word at
 * its offset. The rest supports checks on loading: one function copies a server's state into
 * values that compare with ==, and a builder joins a save text from hand-set lines.
 */
#include "tests/support/zserver/save_rig.h"

#include "zserver/binding.h"
#include "zserver/client_commands.h"
#include "zserver/save_game.h"
#include "zserver/script_host.h"
#include "zserver/spawn.h"
#include "zvm/strings.h"

#include <bit>
#include <stdexcept>

namespace zsupport {

namespace {

// A misspelt name in a test ends here with that name in the message, before the null pointer can
// be dereferenced for its offset.
const zvm::ProgsDef& def_or_throw(const zvm::ProgsDef* def, std::string_view name) {
    if (!def) throw std::runtime_error("save rig: no definition " + std::string(name));
    return *def;
}

} // namespace

void save_rig_folder(GameFolder& folder, const GameFolder::ProgramExtras& extras) {
    folder.program([&](ProgramBuilder& b) {
        b.field("message", kString);
        // The 0x8000 bit on the type marks a global as saved. unsaved_float goes without it, so a
        // test can check both kinds.
        b.global("saved_float", kFloat | 0x8000, {std::bit_cast<uint32_t>(0.0f)});
        b.global("saved_text", kString | 0x8000, {0});
        b.global("saved_ent", kEntity | 0x8000, {0});
        b.global("unsaved_float", kFloat, {0});
        if (extras) extras(b);
    });
    folder.map("start", box_room_map(),
               entity_block({{"classname", "worldspawn"}, {"message", "Hall of Echoes"}}) +
                   entity_block({{"classname", "info_player_start"}, {"origin", "0 0 24"}}));
}

zserver::Server save_rig_server(const GameFolder& folder, uint64_t slots) {
    zserver::Server sv = folder.server(slots);
    // The host registers the split-screen count; the load sets it.
    zcore::cvar_register(sv.cvars, "cl_splitscreen", "1", 0);
    auto spawned = zserver::sv_spawn_server(sv, "start");
    if (!spawned) throw std::runtime_error("save rig spawn: " + spawned.error());
    if (!zserver::sv_connect_client(sv, "one", 0).first) throw std::runtime_error("save rig: no player");
    return sv;
}

// The comma expression fixes the order: the program and map must be in the folder before the
// server is spawned from it. It also relies on folder being declared before sv, so that folder is
// already constructed here.
SaveRig::SaveRig(uint64_t slots, const GameFolder::ProgramExtras& extras)
    : sv((save_rig_folder(folder, extras), save_rig_server(folder, slots))) {}

uint32_t SaveRig::field(std::string_view name) const {
    return def_or_throw(zvm::progs_find_field(sv.loaded_map->vm->progs, name), name).offset;
}

uint32_t SaveRig::global(std::string_view name) const {
    return def_or_throw(zvm::progs_find_global(sv.loaded_map->vm->progs, name), name).offset;
}

// The edict stores plain 32-bit words, so the float goes in as its bit pattern: 1.0 is stored as
// 0x3f800000, not as the integer 1.
void SaveRig::set(uint32_t e, std::string_view name, float v) {
    zserver::edict_set_word(vm().edicts, e, field(name), std::bit_cast<uint32_t>(v));
}

// A string field holds a handle, not characters, so the bytes are interned in the VM first and the
// handle is what lands in the field.
void SaveRig::set_string(uint32_t e, std::string_view name, std::string_view bytes) {
    int32_t h = zvm::vm_intern_string(vm().strings, bytes);
    zserver::edict_set_word(vm().edicts, e, field(name), static_cast<uint32_t>(h));
}

void SaveRig::set_global(std::string_view name, float v) {
    zvm::vm_set_gfloat(vm(), global(name), v);
}

void SaveRig::set_global_string(std::string_view name, std::string_view bytes) {
    zvm::vm_set_gint(vm(), global(name), static_cast<uint32_t>(zvm::vm_intern_string(vm().strings, bytes)));
}

float SaveRig::get(uint32_t e, std::string_view name) const {
    return zserver::edict_float(sv.loaded_map->vm->edicts, e, field(name));
}

float SaveRig::get_global(std::string_view name) const {
    return zvm::vm_gfloat(*sv.loaded_map->vm, global(name));
}

// A handle that names no string gives empty text instead of an exception, so an empty result alone
// does not prove that the handle is valid.
std::string SaveRig::string(uint32_t e, std::string_view name) const {
    const zvm::Vm& vm = *sv.loaded_map->vm;
    auto s =
        zvm::PR_GetString(vm.strings, static_cast<int32_t>(zserver::edict_word(vm.edicts, e, field(name))));
    return s ? std::string(*s) : std::string();
}

std::string SaveRig::global_string(std::string_view name) const {
    const zvm::Vm& vm = *sv.loaded_map->vm;
    auto s = zvm::PR_GetString(vm.strings, static_cast<int32_t>(zvm::vm_gint(vm, global(name))));
    return s ? std::string(*s) : std::string();
}

// Entity 0 is the world itself, so the walk starts at 1.
void SaveRig::link_all() {
    zserver::ServerVmHost host(sv, sv.loaded_map->world);
    for (uint32_t e = 1; e < vm().edicts.slot_count(); ++e) zserver::sv_link_edict(host, vm(), e);
}

// Everything is copied, so a snapshot taken before a load stays as it was. Cvars and clients
// compare in list order, and of a pending error only its presence is kept, not its text.
RunningGameSnapshot running_game_snapshot(const zserver::Server& sv) {
    RunningGameSnapshot s;
    s.save_text = zserver::save_game_write(sv);
    for (const zcore::Cvar& c : sv.cvars.cvars) s.cvars.emplace_back(c.name, c.text);
    for (const zserver::Client& c : sv.clients) s.clients.emplace_back(c.active, c.name);
    s.spawn_count = sv.spawn_count;
    s.map_name = sv.level.map_name;
    s.level_active = sv.level.active;
    s.pending_error = sv.level.pending_error.has_value();
    return s;
}

// Quotes inside keys or values are written as they come, without escaping. The line ending is
// taken from eol at the time of the call, so a test that wants another one must set it before
// adding its first block.
HandSave& HandSave::block(const std::vector<std::pair<std::string, std::string>>& pairs) {
    blocks += "{" + eol;
    for (const auto& [k, v] : pairs) blocks += "\"" + k + "\" \"" + v + "\"" + eol;
    blocks += "}" + eol;
    return *this;
}

std::string HandSave::text() const {
    std::string out = version + eol;
    // The game line depends only on game being set; changing version to "6" does not add it. With
    // the defaults, 85 lines come before the blocks: version, comment, 16 parameters, skill, map,
    // time and 64 styles.
    if (game) out += *game + eol;
    out += comment + eol;
    for (const std::string& p : parms) out += p + eol;
    out += skill + eol + map + eol + time + eol;
    for (const std::string& s : styles) out += s + eol;
    return out + blocks;
}

} // namespace zsupport
