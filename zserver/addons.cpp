/*
 * Decides when add-ons and modifiers apply, and carries out several of their rules on the running
 * program's entities. Modifier values are written to and read from saved games as text lines, and
 * outside a custom game without deathmatch their defaults are used instead. Shotgun traces can be
 * turned into flying pellets, whose class name later identifies them when their damage is judged.
 * Portal helpers test whether a box touches a portal's surface and continue a trace from the exit
 * with the movement that is left. The functions keep no state of their own: it lives in the
 * server, the cvars and the entity store.
 */
#include "zserver/addons.h"

#include "zcore/game_text.h"
#include "zserver/addon_block.h"
#include "zserver/addons_internal.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zvm/edict.h"
#include "zvm/strings.h"
#include "zworld/vec.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace zserver {

namespace {

// A cvar that doesn't exist counts as off.
bool deathmatch_off(const zcore::CvarRegistry& cvars) {
    auto dm = zcore::cvar_value(cvars, "deathmatch");
    return !dm || *dm == 0.0f; // a value that is no number counts as on
}

// A word that holds text of the saved-game line: a float with sign, digits, point, exponent, inf or nan.
std::optional<float> parse_save_number(std::string_view word) {
    // Copied because strtof needs a terminating zero, which a view doesn't promise.
    std::string w(word);
    const char* begin = w.c_str();
    char* end = nullptr;
    float v = std::strtof(begin, &end);
    // The whole word must be a number: "12x" is refused, not read as 12.
    if (end == begin || *end != '\0') return std::nullopt;
    return v;
}

// Converting a float outside the target's range is undefined in C++, so both ends are handled
// before the cast. The limit is 2^64; in between, the fraction is dropped and 3.9 gives 3.
uint64_t to_u64_saturating(float v) {
    if (!(v > 0)) return 0; // negative and NaN
    if (v >= 18446744073709551616.0f) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(v);
}

} // namespace

// One active client that isn't local turns the add-ons off for the whole server.
bool addons_allowed(const Server& sv) {
    if (!sv.custom_game || !deathmatch_off(sv.cvars)) return false;
    for (const Client& c : sv.clients)
        if (c.active && !c.local) return false;
    return true;
}

// Unlike addons_allowed, this doesn't look at who is connected. In a custom game a missing cvar
// reads as 0, not as the row's default; elsewhere the default applies whatever the cvar holds. A
// name outside the table gives 0 there.
float modifier_get(const Server& sv, std::string_view name) {
    if (sv.custom_game && deathmatch_off(sv.cvars)) return zcore::cvar_value(sv.cvars, name).value_or(0.0f);
    for (const ModifierRow& row : kModifierRows)
        if (row.name == name) return zcore::cvar_parse_value(row.default_text);
    return 0.0f;
}

// Leaves a value that is already set alone. Otherwise it gives 2 when the program's self is a
// pellet made by addon_shotgun_spawn_pellets, and 0 for anything else.
int32_t is_shotgun_pellet(const zvm::Vm& vm, uint64_t classname_offset, int32_t value) {
    uint32_t self = zvm::vm_gint(vm, vm.ofs_self);
    if (value != 0 || self == 0) return value;
    if (self >= vm.edicts.slot_count()) return 0;
    uint32_t handle = edict_word(vm.edicts, self, classname_offset);
    auto name = zvm::PR_GetString(vm.strings, static_cast<int32_t>(handle));
    return name && *name == "vem_shotgun_pellet" ? 2 : 0;
}

// Words that aren't numbers are skipped, so a label may stand in front: "players 3 7 100 0 1"
// gives five values. Four or six numbers refuse the line.
std::optional<PlayersLine> players_line_parse(std::string_view line) {
    std::vector<float> numbers;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string_view rest = text;
    while (true) {
        rest = zcore::skip_unicode_white_space(rest);
        if (rest.empty()) break;
        // Counts the bytes of the next word, moving on by whole characters so that a multi-byte
        // one is never split.
        size_t n = 0;
        while (n < rest.size()) {
            size_t at = n;
            char32_t c = zcore::utf8_next(rest, at);
            if (zcore::is_unicode_white_space(c)) break;
            n = at;
        }
        if (auto v = parse_save_number(rest.substr(0, n))) numbers.push_back(*v);
        rest.remove_prefix(n);
    }
    if (numbers.size() != 5) return std::nullopt;
    return PlayersLine{to_u64_saturating(numbers[0]), to_u64_saturating(numbers[1]), numbers[2], numbers[3],
                       numbers[4]};
}

// Expects a as the box's lowest corner and b as its highest. The box must lie close to the
// surface's plane and also reach into the disc around its centre.
bool portal_box_touches(const SplatSurface& s, zcore::Vec3 a, zcore::Vec3 b) {
    const zcore::Vec3& c = s.centre;
    const zcore::Vec3& n = s.normal;
    zcore::Vec3 m{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    zcore::Vec3 h{(b.x - a.x) * 0.5f, (b.y - a.y) * 0.5f, (b.z - a.z) * 0.5f};
    // The distance from the plane to the box's nearest side: the centre's distance less the box's
    // half size along the normal. A box 32 wide with its centre 18 units out gives 18 - 16 = 2,
    // which is within -6 to 4.
    float dist = (m.x - c.x) * n.x + (m.y - c.y) * n.y + (m.z - c.z) * n.z -
                 (std::fabs(n.x) * h.x + std::fabs(n.y) * h.y + std::fabs(n.z) * h.z);
    if (!(dist >= -6.0f && dist <= 4.0f)) return false;
    // The point of the box nearest to the surface's centre, found by clamping each coordinate.
    zcore::Vec3 q{std::fmin(std::fmax(c.x, a.x), b.x), std::fmin(std::fmax(c.y, a.y), b.y),
                  std::fmin(std::fmax(c.z, a.z), b.z)};
    zcore::Vec3 d{q.x - c.x, q.y - c.y, q.z - c.z};
    // Taking out the part along the normal leaves the offset within the plane, since depth was
    // judged above. A surface of radius 40 is touched within 34 units.
    float dn = d.x * n.x + d.y * n.y + d.z * n.z;
    zcore::Vec3 p{d.x - dn * n.x, d.y - dn * n.y, d.z - dn * n.z};
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) < 0.85f * s.radius;
}

// Gives 2 for blast damage, 1 for a close hit dealt by the attacker directly, and 0 for the rest.
uint8_t hitstop_damage_weapon(const zvm::Vm& vm, uint64_t origin_offset, uint32_t target, uint32_t attacker) {
    // The hook runs before the damage function's frame is entered: the running function is its caller.
    if (zvm::vm_function_name(vm.progs, vm.current_function) == "T_RadiusDamage") return 2;
    // The damage call's second argument. When it differs from the attacker, something else, such
    // as a projectile, did the harm.
    uint32_t inflictor = zvm::vm_gint(vm, zvm::vm_parm_index(1));
    if (inflictor != attacker) return 0;
    zcore::Vec3 ao = edict_vec3(vm.edicts, attacker, origin_offset);
    zcore::Vec3 to = edict_vec3(vm.edicts, target, origin_offset);
    // Worked out in doubles between the two origins, not the box edges. The negated test also
    // turns a NaN distance into 0.
    double dx = double{ao.x} - to.x, dy = double{ao.y} - to.y, dz = double{ao.z} - to.z;
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= 96.0)) return 0;
    // Another weapon value doesn't end the check: a close hit still gives 1 if the attacker's
    // current ammo is used up or the program has no such field.
    if (const zvm::ProgsDef* w = zvm::progs_find_field(vm.progs, "weapon"))
        if (edict_float(vm.edicts, attacker, w->offset) == 4096.0f) return 1;
    const zvm::ProgsDef* ammo = zvm::progs_find_field(vm.progs, "currentammo");
    if (!ammo) return 1;
    return edict_float(vm.edicts, attacker, ammo->offset) <= 0.0f ? 1 : 0;
}

// Writes every row, with 0 for a missing cvar, in the form that modifiers_load reads back.
std::string modifiers_save_lines(const zcore::CvarRegistry& cvars) {
    std::string out;
    for (const ModifierRow& row : kModifierRows)
        out += fmt::format("modifier {} {}\n", row.name,
                           zcore::cvar_format_value(zcore::cvar_value(cvars, row.name).value_or(0.0f)));
    return out;
}

// Only the modifier rows are set, and only to finite numbers: a saved game names no other cvar. The rows
// are neutral first, so a save without modifier lines, or with only bad ones, plays a plain game.
void modifiers_load(zcore::CvarRegistry& cvars, std::string_view text) {
    // A cvar that doesn't exist yet is created with the archive flag, so loading doesn't depend on
    // it being registered before.
    auto set = [&](std::string_view name, std::string_view value) {
        if (auto index = zcore::cvar_find(cvars, name))
            zcore::cvar_set_index(cvars, *index, value);
        else
            zcore::cvar_set_or_create(cvars, name, value, zcore::CVAR_ARCHIVE);
    };
    for (const ModifierRow& row : kModifierRows) set(row.name, row.default_text);
    for (std::string_view line : save_text_lines(text)) {
        std::vector<std::string_view> words = save_split_words(line);
        // Words after the third are ignored. When a modifier appears twice, the later valid line
        // wins.
        if (words.size() < 3 || words[0] != "modifier") continue;
        bool known = false;
        for (const ModifierRow& row : kModifierRows) known = known || row.name == words[1];
        auto value = save_parse_f32(words[2]);
        if (!known || !value || !std::isfinite(*value)) continue;
        set(words[1], words[2]);
    }
}

// The position in the list is the model index an entity needs, so a map that hasn't precached the
// spike has no usable index.
std::optional<size_t> find_spike_model_index(const std::vector<std::string>& model_precache) {
    for (size_t i = 0; i < model_precache.size(); ++i)
        if (model_precache[i] == "progs/spike.mdl") return i;
    return std::nullopt;
}

// Turns one trace of the shotgun code into one flying pellet. True means the pellet was spawned in
// place of the trace; false leaves the shot an instant hit. Everything that can refuse comes
// before the entity is filled in, so no half-made pellet stays behind.
bool addon_shotgun_spawn_pellets(ServerVmHost& h, zvm::Vm& vm, const PelletShot& shot) {
    Server& sv = h.server;
    // Every trace of the program comes here: the cheap tests go first, the cvar lookups last.
    if (shot.nomonsters != 0) return false;
    // The function index is checked against the table before its name is read.
    if (vm.current_function >= vm.progs.functions.size() ||
        zvm::progs_string_bytes(vm.progs, vm.progs.functions[vm.current_function].name) != "FireBullets")
        return false;
    if (!addons_allowed(sv) || !addon_cvar_on(sv.cvars, "addon_projectile_shotguns")) return false;
    // The pellet borrows the program's own touch and removal functions and the spike model; if one
    // is missing, it couldn't hit, vanish or be shown.
    auto touch = zvm::progs_find_function(vm.progs, "spike_touch");
    auto think = zvm::progs_find_function(vm.progs, "SUB_Remove");
    auto model = find_spike_model_index(sv.level.model_precache);
    if (!touch || !think || !model) return false;
    const zcore::Vec3 delta = zworld::vsub(shot.end, shot.start);
    const float d = zworld::vlength(delta);
    // The velocity is scaled by speed / d, so a trace of almost no length or with a NaN is
    // refused.
    if (!std::isfinite(d) || !(d >= 1.0f)) return false;

    // A full entity store (horde copies can fill it) must not end the game on every shotgun blast: the
    // shot stays an instant hit instead.
    auto e = zvm::ED_Alloc(vm);
    if (!e) return false;
    // Cleared before linking, so that leafs from an earlier use of the slot don't count for the
    // pellet.
    sv_edict_leafs_entry(sv, *e) = EdictLeafs{};

    const EntityFieldOffsets& f = sv.level.fields;
    zpool::EdictStore& s = vm.edicts;
    const float speed = addon_cvar_clamped(sv.cvars, "addon_shotgun_speed", 100.0f, 30000.0f);
    const zcore::Vec3 velocity = zworld::vscale(delta, speed / d);
    constexpr float kDegrees = 57.29578f;
    const float pitch =
        std::atan2(velocity.z, std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y)) * kDegrees;
    const float yaw = std::atan2(velocity.y, velocity.x) * kDegrees;
    // Two kinds of write: word stores raw bits for string handles, function numbers and entity
    // references, number stores a float. Mixing them up would corrupt the field.
    auto word = [&](uint64_t ofs, uint32_t v) { edict_set_word(s, *e, ofs, v); };
    auto number = [&](uint64_t ofs, float v) { edict_field_set(s, ofs, *e, v); };
    word(f.classname, static_cast<uint32_t>(zvm::vm_intern_string(vm.strings, "vem_shotgun_pellet")));
    word(f.model, static_cast<uint32_t>(zvm::vm_intern_string(vm.strings, "progs/spike.mdl")));
    number(f.modelindex, static_cast<float>(*model));
    number(f.effects, 128.0f);
    // The entity that the trace was to ignore becomes the owner.
    word(f.owner, shot.pass);
    number(f.movetype, 5.0f);
    number(f.solid, 2.0f);
    edict_set_vec3_at(s, *e, f.origin, shot.start);
    edict_set_vec3_at(s, *e, f.velocity, velocity);
    edict_set_vec3_at(s, *e, f.angles, {pitch, yaw, 0.0f});
    word(f.touch, *touch);
    word(f.think, *think);
    // Removed once it has flown 2048 units.
    number(f.nextthink, static_cast<float>(vm.vm_time + 2048.0 / speed));
    // Linked last, when origin, model and solidity have their final values.
    sv_link_edict(h, vm, *e);
    return true;
}

// Movement into the entry comes out of the exit, the part along axis1 is kept and the part along
// axis2 is mirrored. For example, 100 into the entry with 20 along axis1 and 5 along axis2 leaves
// as 100 outwards, 20 and -5. Length is kept as long as each frame's axes are perpendicular unit
// vectors.
zcore::Vec3 portal_carry_vector(const PortalLink& link, zcore::Vec3 v) {
    using zworld::vdot;
    using zworld::vma;
    const PortalFrame& in = link.entry;
    const PortalFrame& out = link.exit;
    return vma(vma(zworld::vscale(out.normal, -vdot(v, in.normal)), vdot(v, in.axis1), out.axis1),
               -vdot(v, in.axis2), out.axis2);
}

// Gives the rest of a trace beyond a portal, or nothing if it crosses none.
std::optional<PortalContinuation> portal_trace_continue(const std::vector<PortalLink>& links,
                                                        zcore::Vec3 start, zcore::Vec3 end,
                                                        const PortalTrace& trace) {
    using zworld::vma;
    using zworld::vscale;
    const zcore::Vec3 delta = zworld::vsub(end, start);
    // No box is passed, so the crossing is judged for a thin line.
    std::optional<PortalCrossing> c = portal_sweep_test(links, start, delta, trace, std::nullopt);
    if (!c) return std::nullopt;
    const PortalFrame& out = c->link.exit;
    // Holds its own copy of the link, so it stays usable if the list of links changes. The start
    // is set half a unit off the exit, in front of its wall.
    PortalContinuation out_c;
    out_c.link = c->link;
    out_c.fraction = c->fraction;
    // along_axis1 is the crossing's height on the entry (up), along_axis2 its place across (right).
    out_c.start =
        vma(vma(vma(out.origin, -c->along_axis2, out.axis2), c->along_axis1, out.axis1), 0.5f, out.normal);
    // Only the unused part goes on: a 400-unit trace that crosses at 0.25 has 300 units left,
    // turned to the exit's direction.
    out_c.delta = portal_carry_vector(c->link, vscale(delta, std::max(0.0f, 1.0f - c->fraction)));
    return out_c;
}

} // namespace zserver
