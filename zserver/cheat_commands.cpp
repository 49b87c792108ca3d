// The cheat and debug commands. They stay open in cooperative games: only deathmatch shuts them.
#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zserver/binding.h"
#include "zserver/commands.h"
#include "zserver/game_commands.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zvm/progs.h"
#include "zvm/vm.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace zserver {

namespace {

// The game program reads the same flags and movetype fields, so these values have to agree with
// its own. The FL_ values are single bits that combine in one number; the MOVETYPE_ values are
// plain codes, and an entity has one of them at a time.
constexpr int32_t FL_MONSTER = 32;
constexpr int32_t FL_GODMODE = 64;
constexpr int32_t FL_NOTARGET = 128;
constexpr int32_t MOVETYPE_WALK = 3;
constexpr int32_t MOVETYPE_FLY = 5;
constexpr int32_t MOVETYPE_NOCLIP = 8;

constexpr std::string_view kPortalUsage = "portal_set <0|1> [ox oy oz nx ny nz ux uy uz]\n";

// The player a cheat acts on, when a map runs and its slot is active and spawned.
std::optional<uint64_t> gated_player(const Server& sv) {
    // Callers rely on a returned slot without testing again: loaded_map can be dereferenced and
    // sv.clients[slot] exists. The size test has to stay ahead of the index below.
    if (!sv.loaded_map) return std::nullopt;
    uint64_t slot = sv_acting_slot(sv);
    if (slot >= sv.clients.size()) return std::nullopt;
    const Client& c = sv.clients[slot];
    if (!c.active || !c.spawned) return std::nullopt;
    return slot;
}

// Dereferences loaded_map, so a caller must know that a map runs, either from gated_player or from
// its own test earlier in the same condition. Any value other than zero counts as deathmatch.
bool deathmatch_off(const Server& sv) {
    return zvm::vm_gfloat(*sv.loaded_map->vm, static_cast<uint32_t>(sv.level.globals.deathmatch)) == 0.0f;
}

// Entity 0 is the world, so players start at entity 1: slot 0 plays entity 1, slot 3 plays entity
// 4.
uint32_t entity_of(uint64_t slot) {
    return static_cast<uint32_t>(slot + 1);
}

// Entity fields are raw 32-bit words, so the float goes in by its bit pattern: 1.0 is stored as
// 0x3F800000. A numeric cast would store the integer 1, which the program would read back as a
// tiny fraction.
void set_float(Server& sv, uint32_t e, uint64_t ofs, float v) {
    edict_set_word(sv.loaded_map->vm->edicts, e, ofs, std::bit_cast<uint32_t>(v));
}

void report(Server& sv, uint64_t slot, std::string_view text) {
    sv_write_print(sv.clients[slot].message, text);
    sv_print(sv, text);
}

// The usage line is built from the first two names and the ON/OFF report from the last. They are
// kept apart because a command and its report can differ: "fly" answers "flymode ON".
struct ToggleNames {
    std::string_view usage_first, usage_second, state;
};

// The new state of a toggle: flipped without an argument, the argument's truth with one, none (after the
// usage text) with more.
std::optional<bool> toggle_state(Server& sv, const std::vector<std::string>& argv, const ToggleNames& names,
                                 bool currently_on) {
    // argv[0] is the command word itself, so a size of 1 means that no argument was given.
    if (argv.size() == 1) return !currently_on;
    if (argv.size() == 2) return zcore::cvar_parse_value(argv[1]) != 0.0f;
    sv_print(sv, fmt::format("{} [value] : toggle {}. values: 0 = off, 1 = on\n", names.usage_first,
                             names.usage_second));
    return std::nullopt;
}

// The field holds a float but is edited as an integer: read, changed in one bit, then cast back.
// With flags at 8, switching on bit 64 gives 72 and switching it off gives 8 again, so the other
// flags survive. Nothing is written or reported when toggle_state has printed the usage text.
void toggle_flag(Server& sv, const std::vector<std::string>& argv, int32_t bit, const ToggleNames& names) {
    auto slot = gated_player(sv);
    if (!slot || !deathmatch_off(sv)) return;
    uint32_t e = entity_of(*slot);
    uint64_t ofs = sv.level.fields.flags;
    int32_t flags = edict_int(sv.loaded_map->vm->edicts, e, ofs);
    auto on = toggle_state(sv, argv, names, (flags & bit) != 0);
    if (!on) return;
    flags = *on ? flags | bit : flags & ~bit;
    set_float(sv, e, ofs, static_cast<float>(flags));
    report(sv, *slot, fmt::format("{} {}\n", names.state, *on ? "ON" : "OFF"));
}

// A movetype is one code, not a set of bits, so "on" means that the field equals this type. A
// flying player (5) who enters "noclip" counts as off and goes to 8. Switching off does not bring
// back the earlier type: it puts the player on MOVETYPE_WALK.
void toggle_movetype(Server& sv, const std::vector<std::string>& argv, int32_t type,
                     const ToggleNames& names) {
    auto slot = gated_player(sv);
    if (!slot || !deathmatch_off(sv)) return;
    uint32_t e = entity_of(*slot);
    uint64_t ofs = sv.level.fields.movetype;
    auto on = toggle_state(sv, argv, names, edict_int(sv.loaded_map->vm->edicts, e, ofs) == type);
    if (!on) return;
    set_float(sv, e, ofs, static_cast<float>(*on ? type : MOVETYPE_WALK));
    report(sv, *slot, fmt::format("{} {}\n", names.state, *on ? "ON" : "OFF"));
}

// Digits with an optional leading '+'; a sign alone, another character or an overflow is no number.
std::optional<uint32_t> parse_unsigned(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Both tests are needed: ec catches an overflow such as 4294967296, while the end pointer
    // catches trailing characters, as in "1x", where from_chars succeeds on the first digit.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// A whole token as a float (sign, decimals, exponent, inf, nan); anything else is 0.
float parse_whole_float(std::string_view s) {
    bool negative = false;
    // from_chars accepts a leading '-' but no '+', so the sign is taken off here and applied at
    // the end. A second sign is refused, since "--5" would otherwise be read as minus five and
    // then negated to 5.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return 0.0f;
    }
    if (s.empty()) return 0.0f;
    float v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (end != s.data() + s.size()) return 0.0f;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a float: what strtof gives, an infinity or a zero.
        double d = 0;
        auto [dend, dec] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (dend != s.data() + s.size()) return 0.0f;
        if (dec != std::errc()) return 0.0f;
        constexpr double kMax = std::numeric_limits<float>::max();
        // A double still holds values that a float cannot: 1e39 lies above kMax and becomes
        // infinity, while 1e-50 is cast down to 0. The sign is added afterwards, so -1e39 gives
        // minus infinity.
        v = d > kMax ? std::numeric_limits<float>::infinity() : static_cast<float>(d);
    } else if (ec != std::errc()) {
        return 0.0f;
    }
    return negative ? -v : v;
}

// Reads argv[first] to argv[first + 2] without a bounds check; the caller has to verify the word
// count first.
zcore::Vec3 vec_arg(const std::vector<std::string>& argv, size_t first) {
    return {parse_whole_float(argv[first]), parse_whole_float(argv[first + 1]),
            parse_whole_float(argv[first + 2])};
}

// The sum is taken in double because the square of a large float would overflow a float. The
// negated comparison sends a NaN length to the zero vector too, along with a length of 0, and so
// avoids the division.
zcore::Vec3 normalised(zcore::Vec3 v) {
    double len = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                           static_cast<double>(v.z) * v.z);
    if (!(len > 0)) return {};
    return {static_cast<float>(v.x / len), static_cast<float>(v.y / len), static_cast<float>(v.z / len)};
}

zcore::Vec3 cross(zcore::Vec3 a, zcore::Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

void cmd_god(Server& sv, const zcore::CmdArgs& args) {
    toggle_flag(sv, args.argv, FL_GODMODE, {"godmode", "godmode", "godmode"});
}

void cmd_notarget(Server& sv, const zcore::CmdArgs& args) {
    toggle_flag(sv, args.argv, FL_NOTARGET, {"notarget", "notarget", "notarget"});
}

void cmd_noclip(Server& sv, const zcore::CmdArgs& args) {
    toggle_movetype(sv, args.argv, MOVETYPE_NOCLIP, {"noclip", "noclip", "noclip"});
}

void cmd_fly(Server& sv, const zcore::CmdArgs& args) {
    toggle_movetype(sv, args.argv, MOVETYPE_FLY, {"fly", "flymode", "flymode"});
}

void cmd_setpos(Server& sv, const zcore::CmdArgs& args) {
    const std::vector<std::string>& argv = args.argv;
    auto slot = gated_player(sv);
    // The slot test must come first: it proves that a map is loaded before deathmatch_off
    // dereferences it.
    if (!slot || !deathmatch_off(sv)) return;
    // The counts include the command word: 4 is a position alone, 7 a position with angles.
    if (argv.size() != 4 && argv.size() != 7) {
        sv_print(sv, "setpos x y z [pitch yaw roll]\n");
        return;
    }
    auto num = [&](size_t i) { return zcore::cvar_parse_value(argv[i]); };
    zvm::Vm& vm = *sv.loaded_map->vm;
    const EntityFieldOffsets& f = sv.level.fields;
    uint32_t e = entity_of(*slot);
    edict_set_vec3_at(vm.edicts, e, f.origin, {num(1), num(2), num(3)});
    // The speed is cleared so that the player does not carry the old motion on from the new place.
    edict_set_vec3_at(vm.edicts, e, f.velocity, {});
    if (argv.size() == 7) {
        edict_set_vec3_at(vm.edicts, e, f.angles, {num(4), num(5), num(6)});
        // fixangle asks for the new angles to be forced on the client, whose own view would
        // otherwise replace them.
        set_float(sv, e, f.fixangle, 1.0f);
    }
    ServerVmHost host(sv, sv.loaded_map->world);
    // Linking comes last because it files the entity in the world by its current origin; without
    // it, collision and trigger checks would still find the player at the old place.
    sv_link_edict(host, vm, e);
}

// This only reads the entity, so it has no deathmatch test, unlike the commands here that change
// something.
void cmd_viewpos(Server& sv, const zcore::CmdArgs&) {
    auto slot = gated_player(sv);
    if (!slot) return;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    uint32_t e = entity_of(*slot);
    zcore::Vec3 o = edict_vec3(vm.edicts, e, sv.level.fields.origin);
    zcore::Vec3 a = edict_vec3(vm.edicts, e, sv.level.fields.v_angle);
    using zcore::float_to_int;
    report(sv, *slot,
           fmt::format("Viewpos: ({} {} {}) {} {} {}\n", float_to_int(o.x), float_to_int(o.y),
                       float_to_int(o.z), float_to_int(a.x), float_to_int(a.y), float_to_int(a.z)));
}

void cmd_give(Server& sv, const zcore::CmdArgs& args) {
    const std::vector<std::string>& argv = args.argv;
    auto slot = gated_player(sv);
    if (!slot || !deathmatch_off(sv)) return;
    // Only the first character counts, so "give health 50" does the same as "give h 50". A missing
    // item leaves '\0', which matches no case, and a missing value is 0.
    char letter = argv.size() > 1 && !argv[1].empty() ? argv[1][0] : '\0';
    float value = argv.size() > 2 ? zcore::cvar_parse_value(argv[2]) : 0.0f;
    zvm::Vm& vm = *sv.loaded_map->vm;
    const EntityFieldOffsets& f = sv.level.fields;
    uint32_t e = entity_of(*slot);
    auto items = [&] { return edict_int(vm.edicts, e, f.items); };
    if (letter >= '2' && letter <= '9') {
        // The digit picks one bit of items: '2' sets 1 << 0 = 1 and '9' sets 1 << 7 = 128. The
        // shift binds tighter than the |, so items already held are kept.
        set_float(sv, e, f.items, static_cast<float>(items() | 1 << (letter - '2')));
        return;
    }
    switch (letter) {
    case 'a': {
        float type = 0.3f;
        int32_t bit = 0x2000;
        if (value > 150) {
            type = 0.8f;
            bit = 0x8000;
        } else if (value > 100) {
            type = 0.6f;
            bit = 0x4000;
        }
        set_float(sv, e, f.armortype, type);
        // 0xE000 covers the three armour bits 0x2000, 0x4000 and 0x8000. They are cleared before
        // the new one is set, so the player never shows two armours. A value of 120 gives type 0.6
        // with bit 0x4000.
        set_float(sv, e, f.items, static_cast<float>((items() & ~0xE000) | bit));
        set_float(sv, e, f.armorvalue, value);
        break;
    }
    case 'c':
        set_float(sv, e, f.ammo_cells, value);
        break;
    case 'h':
        set_float(sv, e, f.health, value);
        break;
    case 'l':
    case 'r':
        set_float(sv, e, f.ammo_rockets, value);
        break;
    case 'n':
        set_float(sv, e, f.ammo_nails, value);
        break;
    case 's':
        set_float(sv, e, f.ammo_shells, value);
        break;
    default:
        break;
    }
}

// Without the nine numbers the end comes back default-constructed, with placed not set here. With
// them, v is derived from the two unit vectors: u = (0,0,1) and n = (1,0,0) give v = (0,1,0).
PortalEnd portal_end_from_args(const std::vector<std::string>& argv) {
    PortalEnd end;
    if (argv.size() != 11) return end;
    end.placed = 1;
    end.origin = vec_arg(argv, 2);
    end.n = normalised(vec_arg(argv, 5));
    end.u = normalised(vec_arg(argv, 8));
    end.v = cross(end.u, end.n);
    return end;
}

void cmd_portal_set(Server& sv, const zcore::CmdArgs& args) {
    const std::vector<std::string>& argv = args.argv;
    auto slot = gated_player(sv);
    if (!slot) return;
    std::optional<uint32_t> which = argv.size() > 1 ? parse_unsigned(argv[1]) : std::nullopt;
    // Two words name an end alone, eleven add its nine numbers. Unlike the other cheats, this one
    // answers with the usage text in deathmatch instead of staying silent.
    if (!which || *which > 1 || !deathmatch_off(sv) || (argv.size() != 2 && argv.size() != 11)) {
        sv_print(sv, kPortalUsage);
        return;
    }
    // A pair is a client slot; the portal list takes no more than there can be slots.
    if (*slot >= kMaxPortalPairs) {
        sv_print(sv, fmt::format("portal_set: pair {} is out of range (at most {})\n", *slot,
                                 kMaxPortalPairs - 1));
        return;
    }
    PortalEnd end = portal_end_from_args(argv);
    // An end no client could be told of (and no save could keep) is refused.
    for (const zcore::Vec3& v : {end.origin, end.n, end.u, end.v})
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            sv_print(sv, "portal_set: the numbers must be finite\n");
            return;
        }
    portal_place(sv.loaded_map->addons.portals, *slot, static_cast<uint8_t>(*which), end);
    portal_collect_active(sv.loaded_map->addons.portals, sv);
}

// Needs no player, only a map, which is tested before deathmatch_off uses it.
void cmd_prof_wake(Server& sv, const zcore::CmdArgs&) {
    if (!sv.loaded_map || !deathmatch_off(sv)) return;
    zvm::Vm& vm = *sv.loaded_map->vm;
    const EntityFieldOffsets& f = sv.level.fields;
    const GlobalOffsets& g = sv.level.globals;
    // The field is looked up by name, as a program need not define it. Without it the monsters
    // still get their enemy and are counted, but no function runs.
    const zvm::ProgsDef* th_run = zvm::progs_find_field(vm.progs, "th_run");
    uint64_t woken = 0;
    // Starts after the world (0) and the first player (1), who becomes the target of every monster
    // woken.
    for (uint32_t e = 2; e < vm.edicts.slot_count(); ++e) {
        if (!vm.edicts.in_use(e)) continue;
        if ((edict_int(vm.edicts, e, f.flags) & FL_MONSTER) == 0) continue;
        if (edict_float(vm.edicts, e, f.health) <= 0.0f) continue;
        // Entity fields hold the entity number as a plain integer word, so 1 is written directly
        // and not through set_float.
        edict_set_word(vm.edicts, e, f.enemy, 1);
        edict_set_word(vm.edicts, e, f.goalentity, 1);
        ++woken;
        if (!th_run) continue;
        // self and other are set again for each monster, because the function run for the previous
        // one may have changed them.
        zvm::vm_set_gint(vm, static_cast<uint32_t>(g.self), e);
        zvm::vm_set_gint(vm, static_cast<uint32_t>(g.other), 1);
        auto fn = static_cast<int32_t>(edict_word(vm.edicts, e, th_run->offset));
        // Function 0 means that the monster has no run function. Once an error is pending no more
        // program code is started, though the remaining monsters are still given their enemy and
        // counted.
        if (fn <= 0 || sv.level.pending_error) continue;
        ServerVmHost host(sv, sv.loaded_map->world);
        auto r = zvm::PR_ExecuteProgram(vm, host, static_cast<uint32_t>(fn));
        if (!r) Host_Error(sv, r.error());
    }
    sv_print(sv, fmt::format("prof_wake: {} monsters hunting\n", woken));
}

} // namespace zserver
