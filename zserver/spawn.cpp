/*
 * Turns a map name into a running level. sv_spawn_server loads and checks the game program and the
 * map, replaces sv.level, runs the entity text through the Vm, steps physics twice and then sends
 * the result to the connected clients. The old map is dropped at the start, so a failure at any
 * later point leaves it gone. sv_spawn_server_report wraps this with the file watch, the spawn
 * count and the error message. The horde helpers rewrite the entity text before the loader sees
 * it.
 */
#include "zserver/spawn.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zserver/addons.h"
#include "zserver/client_commands.h"
#include "zserver/commands.h"
#include "zserver/connect.h"
#include "zserver/physics.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zvm/edict.h"
#include "zvm/progs.h"
#include "zvm/spawn.h"
#include "zworld/hull.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>

namespace zserver {

namespace {

// Float to a 32-bit integer toward zero: NaN gives 0 and values past the range saturate.
int32_t trunc_i32(float v) {
    // NaN fails both range comparisons below and would reach the cast, where the conversion is
    // undefined.
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

float cvar_or(const Server& sv, std::string_view name, float fallback) {
    return zcore::cvar_value(sv.cvars, name).value_or(fallback);
}

// Quotes a string and escapes quotes, backslashes and control characters for an error message.
// Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable.
std::string dump_escaped(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and
        // count as control characters.
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            out += fmt::format("\\u{{{:x}}}", u);
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// Gives no stamp when there is no disk path or the time can't be read; the error_code overload
// keeps a vanished file from throwing. The tick count is useful only for comparison with other
// stamps made here.
std::optional<MapFileStamp> stamp_of(const std::optional<std::filesystem::path>& path) {
    if (!path) return std::nullopt;
    std::error_code ec;
    auto t = std::filesystem::last_write_time(*path, ec);
    if (ec) return std::nullopt;
    return MapFileStamp{*path, static_cast<int64_t>(t.time_since_epoch().count())};
}

// Gives the fewest digits that read back as the same float, without an exponent: 56.0 becomes "56"
// and 0.1 becomes "0.1".
std::string shortest_float(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc{}) return "0";
    return std::string(buf, r.ptr);
}

// The views point into the entity text being expanded, which must outlive the block. Pairs keep
// their order and any repeated keys.
struct HordeBlock {
    std::string_view text;
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
};

// Needs exactly three well-formed numbers. Malformed pieces are skipped without being counted, so
// "10 abc 20 30" gives (10, 20, 30), while "10 20" and "1 2 3 4" give nothing.
std::optional<zcore::Vec3> horde_origin(std::string_view value) {
    float xyz[3]{};
    int count = 0;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
        size_t start = i;
        while (i < value.size() && !std::isspace(static_cast<unsigned char>(value[i]))) ++i;
        if (start == i) break;
        std::string_view piece = value.substr(start, i - start);
        float v = 0;
        auto r = std::from_chars(piece.data(), piece.data() + piece.size(), v);
        // The end check rejects pieces that are numeric only at the front, such as "12x".
        if (r.ec != std::errc{} || r.ptr != piece.data() + piece.size()) continue;
        if (count < 3) xyz[count] = v;
        ++count;
    }
    if (count != 3) return std::nullopt;
    return zcore::Vec3{xyz[0], xyz[1], xyz[2]};
}

// For a repeated key the first value decides. The pointer is into b.pairs and lasts until that
// vector changes.
const std::string_view* first_value(const HordeBlock& b, std::string_view key) {
    for (const auto& [k, v] : b.pairs)
        if (k == key) return &v;
    return nullptr;
}

zcore::Error vm_failure(const zvm::VmError& err) {
    return zcore::Error{zvm::vm_error_fmt(err)};
}

} // namespace

// Rounds to the nearest whole skill, then clamps: 1.4 gives 1, 1.5 gives 2, 7 gives 3, and
// negative values or NaN give 0.
int32_t sv_spawn_skill(float skill) {
    return std::clamp(trunc_i32(skill + 0.5f), 0, 3);
}

// A missing cvar, a negative value and NaN all end at kMinEdicts.
uint32_t sv_spawn_edict_limit(std::optional<float> max_edicts) {
    if (!max_edicts) return kMinEdicts;
    return std::clamp(sv_float_to_u32(*max_edicts), kMinEdicts, kMaxEdicts);
}

// Only exact 999 and 15 are honoured; any other value, or no cvar, selects 666.
std::pair<uint32_t, znet::ProtocolFlags> sv_spawn_protocol(std::optional<float> sv_protocol) {
    if (sv_protocol && *sv_protocol == 999.0f) return {999, 0x82};
    if (sv_protocol && *sv_protocol == 15.0f) return {15, 0};
    return {666, 0};
}

bool progs_global_equals_32(const zvm::Vm& vm, std::string_view name) {
    const zvm::ProgsDef* d = zvm::progs_find_global(vm.progs, name);
    // vm_gint returns the raw 32 bits, so they are reinterpreted as a float, not converted.
    return d && std::bit_cast<float>(zvm::vm_gint(vm, d->offset)) == 32.0f;
}

// Returns the original blocks in order, followed by n extra copies of each eligible monster. Text
// outside the braces is dropped, as is a last block that is never closed.
std::string horde_expand_entities(std::string_view text, int n) {
    std::vector<HordeBlock> blocks;
    bool quoted = false;
    std::optional<size_t> open;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            // Tracking quotes keeps a brace inside a value from opening or closing a block.
            quoted = !quoted;
        } else if (!quoted && c == '{') {
            if (!open) open = i;
        } else if (!quoted && c == '}' && open) {
            blocks.push_back({text.substr(*open, i - *open + 1), {}});
            open.reset();
            quoted = false;
        }
    }
    std::string out;
    for (HordeBlock& b : blocks) {
        out.append(b.text);
        out += '\n';
        std::vector<std::string_view> tokens;
        size_t pos = 0;
        for (size_t piece = 0;; ++piece) {
            size_t q = b.text.find('"', pos);
            std::string_view part =
                b.text.substr(pos, q == std::string_view::npos ? std::string_view::npos : q - pos);
            // Splitting at quotes puts quoted text in the odd pieces: {"a" "b"} splits into {, a,
            // a space, b and }, so pieces 1 and 3 are kept.
            if (piece % 2 == 1) tokens.push_back(part);
            if (q == std::string_view::npos) break;
            pos = q + 1;
        }
        // Tokens pair up as key and value; an unpaired last token is ignored.
        for (size_t k = 0; k + 1 < tokens.size(); k += 2) b.pairs.emplace_back(tokens[k], tokens[k + 1]);
    }
    // A second pass, so that copies come after all the original blocks and the originals keep
    // their order.
    for (const HordeBlock& b : blocks) {
        const std::string_view* cls = first_value(b, "classname");
        const std::string_view* org = first_value(b, "origin");
        if (!cls || !cls->starts_with("monster_") || !org) continue;
        std::optional<zcore::Vec3> o = horde_origin(*org);
        if (!o) continue;
        for (int i = 0; i < n; ++i) {
            // Copies stand in rings of six around the original. For i = 7, ring is 1, the radius
            // is 2 * 56 = 112 and the angle is 0.5 + 2π/6, about 1.55 radians; the half radian per
            // ring keeps copies from lining up with the ring inside.
            float ring = std::floor(static_cast<float>(i) / 6.0f);
            float r = (ring + 1.0f) * 56.0f;
            float a = ring * 0.5f + (static_cast<float>(i % 6) * 6.2831855f) / 6.0f;
            std::string origin =
                fmt::format("{} {} {}", shortest_float(o->x + std::cos(a) * r),
                            shortest_float(o->y + std::sin(a) * r), shortest_float(o->z + 8.0f));
            out += "{\n";
            for (const auto& [k, v] : b.pairs) {
                // Without these keys a copy doesn't point at the entities its original points at.
                // Other keys, targetname included, carry over.
                if (k == "target" || k == "killtarget") continue;
                out += fmt::format("\"{}\" \"{}\"\n", k, k == "origin" ? std::string_view(origin) : v);
            }
            out += "}\n";
        }
    }
    return out;
}

// Looks for the .ent file under the same cvar and age condition as the spawn does. A file that
// isn't found leaves its stamp empty, so its appearing or vanishing changes the state too.
MapFileState sv_map_file_state(const Server& sv, std::string_view map_name) {
    MapFileState state;
    std::string map_path = fmt::format("maps/{}.bsp", map_name);
    if (auto hit = zcore::fs_find(sv.fs.entries, map_path)) state.map = stamp_of(hit->disk_path);
    if (cvar_or(sv, "external_ents", 0) != 0.0f) {
        std::string ent_path = fmt::format("maps/{}.ent", map_name);
        if (auto loc = zcore::fs_find_not_older(sv.fs, ent_path, std::string_view(map_path)))
            state.entities = stamp_of(loc->disk_path);
    }
    return state;
}

// Does nothing while the watch is off; otherwise it takes a new reference state and cancels a
// pending change.
void map_reload_refresh(Server& sv, std::string_view map_name) {
    if (sv.map_watch.mode == MapWatch::Mode::off) return;
    sv.map_watch.stored = sv_map_file_state(sv, map_name);
    sv.map_watch.mode = MapWatch::Mode::watching;
}

// map_name must not view into sv.level, which is replaced before the name is last read. An error
// returned before that replacement leaves the old level record in place but no loaded map.
zcore::Result<void> sv_spawn_server(Server& sv, std::string_view map_name,
                                    std::optional<ReloadSnapshot> reload) {
    sv.changelevel_issued = false;
    sv.active_portals.clear();
    sv.portal_moved_this_frame.clear();
    // Coop wins when both modes are set.
    if (cvar_or(sv, "coop", 0) != 0.0f) zcore::cvar_set(sv.cvars, "deathmatch", "0");
    int32_t skill = sv_spawn_skill(cvar_or(sv, "skill", 0));
    // Written back so that the cvar shows the rounded, clamped skill the map really runs at.
    zcore::cvar_set(sv.cvars, "skill", std::to_string(skill));
    sv.skill = skill;
    // Frees the old Vm and World before the new ones are built, so the two maps are never held
    // together.
    sv.loaded_map.reset();

    auto [protocol, protocol_flags] = sv_spawn_protocol(zcore::cvar_value(sv.cvars, "sv_protocol"));
    auto progs_bytes = zcore::fs_load_file(sv.fs, "progs.dat");
    if (!progs_bytes) return zcore::Error{"couldn't load progs.dat"};
    uint32_t edict_limit = sv_spawn_edict_limit(zcore::cvar_value(sv.cvars, "max_edicts"));
    auto progs = zvm::progs_load(*progs_bytes, true);
    if (!progs) return vm_failure(progs.error());
    auto made = zvm::vm_new(std::move(*progs), edict_limit, static_cast<uint32_t>(sv.clients.size()));
    if (!made) return vm_failure(made.error());
    std::unique_ptr<zvm::Vm> vm = std::move(*made);
    auto fields = sv_bind_entity_fields(vm->progs);
    if (!fields) return vm_failure(fields.error());
    auto globals = sv_bind_globals(vm->progs);
    if (!globals) return vm_failure(globals.error());
    if (auto checked = zworld::world_check_fields(sv_world_fields(*fields), vm->progs.entity_fields);
        !checked)
        return zcore::Error{checked.error()};

    std::string world_model_name = fmt::format("maps/{}.bsp", map_name);
    auto map_bytes = zcore::fs_load_file(sv.fs, world_model_name);
    if (!map_bytes) return zcore::Error{fmt::format("{} not found", world_model_name)};
    auto bsp = zformats::bsp_read(*map_bytes);
    if (!bsp) {
        const zformats::FormatError& e = bsp.error();
        return zcore::Error{fmt::format("{}: Error {{ format: {}, msg: {} }}", world_model_name,
                                        dump_escaped(e.format), dump_escaped(e.message))};
    }
    // One hull set is shared by the world, its submodels and the visibility data.
    auto hulls = std::make_shared<const zworld::HullModel>(zworld::model_build_hulls(*bsp));
    auto surfaces = std::make_shared<const SurfaceSet>(model_surfaces_build(*bsp));
    zworld::World world = zworld::world_new(hulls);

    // The default mask clears 0x70, the bits 16, 32 and 64. All bits are let through only if the
    // program defines EF_QUADLIGHT as 16 and one of the two pent names as 32.
    uint32_t effects_mask = 0xFFFFFF8Fu;
    if (const zvm::ProgsDef* quad = zvm::progs_find_global(vm->progs, "EF_QUADLIGHT");
        quad && std::bit_cast<float>(zvm::vm_gint(*vm, quad->offset)) == 16.0f &&
        (progs_global_equals_32(*vm, "EF_PENTLIGHT") || progs_global_equals_32(*vm, "EF_PENTALIGHT")))
        effects_mask = 0xFFFFFFFFu;

    // Loading and checking of the files is done by now. Assigning in place keeps the level
    // reference below valid.
    sv.level = sv_level_new();
    ServerLevel& level = sv.level;
    level.protocol = protocol;
    level.protocol_flags = protocol_flags;
    level.fields = *fields;
    level.globals = *globals;
    level.parse_client_command_fn = zvm::progs_find_function(vm->progs, "SV_ParseClientCommand");
    level.effects_mask = effects_mask;
    level.map_name = std::string(map_name);
    level.world_model_name = world_model_name;
    // The empty entry at index 0 puts the world at index 1, the value written to its modelindex
    // below.
    level.model_precache = {"", world_model_name};
    level.signon.emplace_back(kSignonBufferSize);
    level.edict_leafs.resize(edict_limit);
    level.vis = vis_data_build(hulls, *bsp);
    level.reload_spawn = reload.has_value();
    if (reload) level.reload_slots = std::move(*reload);
    level.active = false;
    level.loading = true;

    // The precache, info and surface lists share one index and have to grow together.
    level.model_info.resize(2);
    level.model_surfaces.resize(1);
    ModelInfo world_info{world_model_name, {}, {}, 1};
    if (!bsp->models.empty()) {
        world_info.mins = bsp->models[0].mins;
        world_info.maxs = bsp->models[0].maxs;
    }
    level.model_info[1] = world_info;
    level.model_surfaces.push_back(SurfaceRef{surfaces, 0});
    // Submodel i lands at index i + 1: "*1" is model 2 and uses hull 1.
    for (size_t i = 1; i < bsp->models.size(); ++i) {
        std::string name = fmt::format("*{}", i);
        level.model_precache.push_back(name);
        level.model_info.emplace_back(ModelInfo{name, bsp->models[i].mins, bsp->models[i].maxs, 1});
        level.model_surfaces.push_back(SurfaceRef{surfaces, i});
        zworld::world_set_model_hulls(world, i + 1, hulls, i);
    }
    // The active flag is left alone, as the loops at the end use it to find whom to send the new
    // map to.
    for (Client& c : sv.clients) c.spawned = false;

    vm->vm_time = 1.0;
    // A fixed seed starts each spawn from the same random state.
    vm->random_state = kRandomSeed;
    for (uint32_t w = 0; w < vm->progs.entity_fields; ++w) vm->edicts.word(0, w) = 0;
    auto set_world = [&](uint64_t ofs, uint32_t word) { edict_set_word(vm->edicts, 0, ofs, word); };
    set_world(level.fields.model,
              static_cast<uint32_t>(zvm::vm_intern_string(vm->strings, world_model_name)));
    set_world(level.fields.modelindex, std::bit_cast<uint32_t>(1.0f));
    set_world(level.fields.solid, std::bit_cast<uint32_t>(4.0f));
    set_world(level.fields.movetype, std::bit_cast<uint32_t>(7.0f));

    float coop = cvar_or(sv, "coop", 0);
    if (coop != 0.0f)
        zvm::vm_set_gfloat(*vm, static_cast<uint32_t>(level.globals.coop), coop);
    else
        zvm::vm_set_gfloat(*vm, static_cast<uint32_t>(level.globals.deathmatch),
                           cvar_or(sv, "deathmatch", 0));
    zvm::vm_set_gint(*vm, static_cast<uint32_t>(level.globals.mapname),
                     static_cast<uint32_t>(zvm::vm_intern_string(vm->strings, map_name)));
    // Kept in the Server, not the level, so the flags survive the replacement above.
    zvm::vm_set_gfloat(*vm, static_cast<uint32_t>(level.globals.serverflags), sv.saved_serverflags);

    std::string entity_text = bsp->entities;
    if (cvar_or(sv, "external_ents", 0) != 0.0f) {
        auto ent = zcore::fs_load_if_not_older(sv.fs, world_model_name, fmt::format("maps/{}.ent", map_name));
        if (ent) {
            std::string_view raw(reinterpret_cast<const char*>(ent->data()), ent->size());
            entity_text = zcore::latin1_to_utf8_string(raw);
            // Stored before horde expansion, so it holds the converted file text without the
            // copies.
            level.external_entities = entity_text;
        }
    }
    // The larger of the cvar and the modifier counts, and fmax ignores a single NaN. Clamping
    // comes before the cast to keep it in range; fractions are cut, so 2.7 gives 2 copies.
    float horde = std::fmax(cvar_or(sv, "sv_horde", 0), modifier_get(sv, "modifier_horde"));
    int n = std::isnan(horde) ? 0 : static_cast<int>(std::clamp(horde, 0.0f, static_cast<float>(kMaxHorde)));
    if (n > 0) entity_text = horde_expand_entities(entity_text, n);

    {
        // This host is built on the local world, which is moved into sv.loaded_map further down,
        // so it is confined to this block. The physics steps make new hosts on the moved world.
        ServerVmHost host(sv, world);
        zvm::EntityLoadFlags flags{skill, cvar_or(sv, "deathmatch", 0) != 0.0f,
                                   cvar_or(sv, "nomonsters", 0) != 0.0f};
        // The inhibited count reaches the console as the loader's own developer message.
        zvm::EntityLoadReport report = zvm::ed_load_entities(*vm, host, entity_text, flags);
        if (report.error) {
            if (report.failed_line > 0)
                sv_print(sv, fmt::format("entity {} at line {} failed\n", report.failed_entity,
                                         report.failed_line));
            Host_Error(sv, *report.error);
        }
    }
    if (level.pending_error) return vm_failure(*level.pending_error);
    // Only a reload insists here that edict 0 came out as worldspawn.
    if (level.reload_spawn && zvm::ed_classname(*vm, 0) != "worldspawn")
        return zcore::Error{"missing worldspawn"};

    level.active = true;
    level.loading = false;
    vm->level_running = true;
    AddonStates addons;
    // Has to read the parse before it is moved into level.reload_map below.
    addons.materials = surface_materials_build(*bsp);
    sv.loaded_map.emplace(LoadedMap{std::move(vm), std::move(world), std::move(addons)});
    sv.dodges.assign(sv.clients.size(), DodgeRecord{});

    // Two steps let entities settle, for instance by dropping to the floor, before the baselines
    // are taken from them.
    for (int i = 0; i < 2; ++i) {
        ServerVmHost host(sv, sv.loaded_map->world);
        sv_physics(sv, host, 0.1);
    }
    // The map is already loaded and marked active at this point; sv_spawn_server_report clears the
    // active flag on this error.
    if (level.pending_error) return vm_failure(*level.pending_error);

    // The local player's new-map load takes this parse instead of reading and parsing the file again.
    // Kept on every spawn: `map` drops the local player before the spawn and seats it again after, and a
    // first `map` seats it only in the host's next frame, so no slot says yet whether one will come.
    level.reload_map = std::move(*bsp);
    sv_create_baselines(sv);
    for (uint64_t i = 0; i < sv.clients.size(); ++i)
        if (sv.clients[i].active) sv_send_serverinfo(sv, i);
    for (uint64_t i = 0; i < sv.clients.size(); ++i)
        if (sv.clients[i].active && sv.clients[i].local) sv_signon_client(sv, i);
    return zcore::ok();
}

zcore::Result<void> sv_spawn_server_report(Server& sv, std::string_view map_name) {
    // Stamps are taken before the files are read, so a change made during the load still shows up
    // as a difference later.
    map_reload_refresh(sv, map_name);
    zcore::Result<void> result = sv_spawn_server(sv, map_name);
    // Failed attempts count as well.
    ++sv.spawn_count;
    if (!result) {
        constexpr std::string_view kLine = "Couldn't spawn server {}: {}\n";
        // The fixed text with its {} places is what gets translated; the map name and error are
        // filled in afterwards.
        std::string line = zcore::lang_console_translate()
                               ? zcore::lang_translate(zcore::lang_current(), kLine)
                               : std::string(kLine);
        sv_print(sv, zcore::lang_format(line, {std::string(map_name), result.error()}));
        // After an early failure sv.level is still the previous map's record, whose Vm and World
        // are already gone, so it must not stay active.
        sv.level.active = false;
        // An error recorded during the spawn is kept, being the more direct cause.
        if (!sv.level.pending_error) sv.level.pending_error = zvm::vm_error(result.error());
    }
    return result;
}

} // namespace zserver
