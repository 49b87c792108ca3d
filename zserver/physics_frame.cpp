// One physics frame: the program's frame hooks, the edict loop by move type, pushers, the think interval
// the entity send carries, the gameplay modifiers and the add-on hooks around the loop.
#include "zserver/addons.h"
#include "zserver/addons_internal.h"
#include "zserver/client_commands.h"
#include "zserver/messages.h"
#include "zserver/move.h"
#include "zserver/physics.h"
#include "zvm/edict.h"
#include "zworld/vec.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace zserver {

using zcore::Vec3;
using zworld::vadd;
using zworld::vma;
using zworld::vscale;

namespace {

float global_float(SvPhysics& ph, uint64_t ofs) {
    return zvm::vm_gfloat(ph.vm(), static_cast<uint32_t>(ofs));
}

int32_t global_function(SvPhysics& ph, uint64_t ofs) {
    return static_cast<int32_t>(ph.global_word(ofs));
}

// Flying edicts take part in portals but not in gel bounces.
bool moves_with_addons(int32_t type, bool portal) {
    return type == kMoveTypeWalk || type == kMoveTypeStep || type == kMoveTypeToss ||
           type == kMoveTypeBounce || (portal && type == kMoveTypeFly);
}

// Records where edicts were and how fast they moved before the loop moves them. Both lists are
// emptied first, so nothing from the last frame survives when there is neither a complete portal
// pair nor a splat of kind 0.
void collect_addon_snapshots(SvPhysics& ph) {
    Server& sv = ph.sv;
    const AddonStates& addons = sv.loaded_map->addons;
    sv.portal_premove_positions.clear();
    sv.gel_bounce_candidates.clear();
    bool portal_pair =
        std::any_of(addons.portals.pairs.begin(), addons.portals.pairs.end(),
                    [](const PortalPair& p) { return p.ends[0].placed != 0 && p.ends[1].placed != 0; });
    bool bouncing_splat = std::any_of(addons.gel.splats.begin(), addons.gel.splats.end(),
                                      [](const GelSplat& s) { return s.kind == 0; });
    if (!portal_pair && !bouncing_splat) return;
    for (uint32_t n = 1; n < ph.edict_count(); ++n) {
        if (!ph.in_use(n)) continue;
        int32_t type = ph.integer(n, ph.f().movetype);
        Vec3 origin = ph.vec(n, ph.f().origin), velocity = ph.vec(n, ph.f().velocity);
        if (portal_pair && moves_with_addons(type, true))
            sv.portal_premove_positions.push_back({n, origin, velocity});
        if (bouncing_splat && moves_with_addons(type, false))
            sv.gel_bounce_candidates.push_back(
                {n, origin, velocity, static_cast<uint8_t>((ph.flags(n) & kEdictFlagOnGround) ? 1 : 0)});
    }
}

// A player's blue-gel bounce is judged right after its own movement, by the fluids step's rules; a
// player it threw is not judged again at the end of the frame.
void sv_gel_bounce(SvPhysics& ph, uint32_t n) {
    Server& sv = ph.sv;
    auto& list = sv.gel_bounce_candidates;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.edict == n; });
    // A candidate that was not thrown stays in the list. A thrown one is overwritten by the last
    // entry, so the order of the list is not kept.
    if (it == list.end() || !gel_bounce(ph, sv.loaded_map->addons.gel, *it)) return;
    *it = list.back();
    list.pop_back();
}

// The add-on state of a frame in which the add-ons do not run: whatever still holds something is taken
// away, and the clients are told.
void sv_addon_teardown(Server& sv) {
    AddonStates& a = sv.loaded_map->addons;
    PortalState& portals = a.portals;
    // Lines still waiting count as held state even when no portal is placed, so they are sent
    // before the reset.
    bool portal_held = !portals.pending_lines.empty();
    for (size_t i = 0; i < portals.pairs.size(); ++i)
        for (uint8_t end = 0; end < 2; ++end) {
            PortalEnd& e = portals.pairs[i].ends[end];
            if (e.placed == 0) continue;
            portal_held = true;
            e.placed = 0;
            if (auto line = portal_line(i, end, nullptr)) portals.pending_lines.push_back(std::move(*line));
        }
    if (portal_held) {
        // Sent before the reset, which would drop the pending lines.
        portal_send_updates(portals, sv.clients);
        portals = {};
        sv.active_portals.clear();
    }
    sv.portal_moved_this_frame.clear();

    AddonTextQueue& boomerang = a.boomerang;
    // Each slot in flight and each slot with marks gets its own line; they are flushed before the
    // queue is replaced, or they would be lost.
    if (!boomerang.slots.empty() || !boomerang.stuns.empty() || !boomerang.pending_lines.empty()) {
        for (size_t i = 0; i < boomerang.slots.size(); ++i) {
            if (boomerang.slots[i].flight)
                boomerang.pending_lines.push_back(fmt::format("//vem_boom c {}\n", i));
            if (!boomerang.slots[i].marked.empty())
                boomerang.pending_lines.push_back(fmt::format("//vem_boom m {}\n", i));
        }
        addon_flush_text(boomerang, sv.clients);
        boomerang = {};
    }
    if (!a.sticky.stickies.empty() || !a.sticky.pending_events.empty())
        sticky_send_events(a.sticky, sv.clients);
    GelState& gel = a.gel;
    if (!gel.splats.empty() || !gel.blobs.empty() || !gel.pending_lines.empty()) {
        // The lists are emptied before the update goes out, and a single line is queued for all
        // splats and blobs together.
        gel.splats.clear();
        gel.blobs.clear();
        gel.pending_lines.emplace_back("//vem_gel c\n");
        gel_send_updates(gel, sv.clients);
    }
    a.monster_falls.clear();
    // Hooks go idle and cables are dropped, with no line for either.
    for (HookRecord& h : a.hook.hooks) h = HookRecord{};
    for (std::optional<Cable>& c : a.cable.cables) c.reset();
}

// Runs one player's frame: PlayerPreThink, movement, gel bounce, PlayerPostThink. For a local
// player, a weapon snapshot around the movement catches its own pickups, and a second one taken
// after PlayerPostThink is left in switches for those that come while later edicts move.
void player_step(SvPhysics& ph, uint32_t n, const PhysicsSettings& s, bool addons,
                 std::vector<std::pair<uint32_t, WeaponSwitchSnapshot>>& switches) {
    Server& sv = ph.sv;
    // The slot is looked up again after each program call rather than held by reference.
    auto slot_local = [&] { return n - 1 < sv.clients.size() && sv.clients[n - 1].local; };
    if (n - 1 >= sv.clients.size() || !sv.clients[n - 1].active) return;
    ph.set_global_float(ph.g().time, static_cast<float>(ph.vm().vm_time));
    ph.set_global_word(ph.g().self, n);
    sv_run_function(ph, global_function(ph, ph.g().PlayerPreThink));
    bool local = slot_local();
    bool ok;
    if (local) {
        WeaponSwitchSnapshot snap = weapon_switch_snapshot(ph.vm(), ph.f(), n);
        ok = sv_physics_client(ph, n, s);
        if (ok) weapon_switch_on_pickup(snap, ph.vm(), ph.f(), sv.cvars, n);
    } else {
        ok = sv_physics_client(ph, n, s);
    }
    // A player whose physics reports false gets no gel bounce and no PlayerPostThink.
    if (!ok) return;
    if (addons) sv_gel_bounce(ph, n);
    // Programs run during the movement may have changed time and self, so both are set again.
    ph.set_global_float(ph.g().time, static_cast<float>(ph.vm().vm_time));
    ph.set_global_word(ph.g().self, n);
    sv_run_function(ph, global_function(ph, ph.g().PlayerPostThink));
    if (local && ph.in_use(n)) switches.emplace_back(n, weapon_switch_snapshot(ph.vm(), ph.f(), n));
}

void other_step(SvPhysics& ph, uint32_t n, const PhysicsSettings& settings) {
    // A copy, so the higher speed limit applies to this edict alone.
    PhysicsSettings s = settings;
    auto name = zvm::ed_get_string(ph.vm(), n, static_cast<uint32_t>(ph.f().classname));
    // Raises a lower limit to 30000 and leaves a higher one as it is.
    if (name && *name == "vem_shotgun_pellet") s.max_velocity = std::max(s.max_velocity, 30000.0f);
    switch (ph.integer(n, ph.f().movetype)) {
    case kMoveTypeNone:
        sv_physics_none(ph, n, s);
        break;
    case kMoveTypeStep:
        sv_physics_step(ph, n, s);
        break;
    case kMoveTypeFly:
    case kMoveTypeToss:
    case kMoveTypeFlyMissile:
    case kMoveTypeBounce:
    case kMoveTypeBounceMissile:
        sv_physics_toss(ph, n, s);
        break;
    case kMoveTypePush:
        sv_physics_pusher(ph, n, s);
        break;
    case kMoveTypeNoclip:
        sv_physics_noclip(ph, n, s);
        break;
    // Other move types, walking included, neither move nor think here.
    default:
        break;
    }
}

// Kept in double: a program may leave any value in these fields, and a cast of a huge one is undefined.
double round_half_away(double v) {
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return std::round(v);
}

} // namespace

// Runs StartFrame, takes the add-on snapshots, steps the edicts in number order, then advances the
// clock and runs modifiers and add-ons. An error ends the loop and skips the modifiers and
// add-ons, but the clock still advances and queued client commands still run.
void sv_physics(Server& sv, zvm::VmHost& host, double frame_time) {
    PhysicsSettings s = sv_physics_settings(sv, frame_time);
    sv.level.physics = s;
    bool freeze = zcore::cvar_value(sv.cvars, "sv_freezenonclients").value_or(0.0f) != 0.0f;
    if (!sv.loaded_map || !sv.loaded_map->vm) return;

    SvPhysics ph(sv, host);
    const GlobalOffsets& g = ph.g();
    ph.set_global_word(g.self, 0);
    ph.set_global_word(g.other, 0);
    ph.set_global_float(g.time, static_cast<float>(ph.vm().vm_time));
    sv_run_function(ph, global_function(ph, g.StartFrame));

    // Decided once, after StartFrame, so the snapshots, the gel bounces and the add-on step at the
    // end agree for the whole frame.
    bool addons = addons_allowed(sv);
    if (addons) collect_addon_snapshots(ph);

    std::vector<std::pair<uint32_t, WeaponSwitchSnapshot>> switches;
    uint64_t slots = sv.clients.size();
    // Frozen, the loop covers the world and the client slots. Otherwise the count is taken once,
    // so edicts added past it during the loop wait for the next frame.
    uint64_t count = freeze ? slots + 1 : ph.edict_count();
    bool stopped = false;
    for (uint64_t i = 0; i < count; ++i) {
        if (sv.level.pending_error) {
            stopped = true;
            break;
        }
        auto n = static_cast<uint32_t>(i);
        // Checked at each turn because an earlier edict's program may have freed this one.
        if (n >= ph.edict_count() || !ph.in_use(n)) continue;
        // Relinking with triggers makes edicts that stand still touch the triggers they are in.
        if (global_float(ph, g.force_retouch) != 0.0f) ph.link(n, true);
        if (n >= 1 && n <= slots) {
            if (n - 1 >= sv.clients.size() || !sv.clients[n - 1].active) continue;
            player_step(ph, n, s, addons, switches);
        } else {
            other_step(ph, n, s);
        }
        if (sv.level.pending_error) {
            stopped = true;
            break;
        }
        sv_update_send_interval(ph, n);
    }
    // Compares each local player with the snapshot from the end of its own step; after an error
    // the comparison is skipped.
    if (!stopped)
        for (const auto& [n, snap] : switches) weapon_switch_on_pickup(snap, ph.vm(), ph.f(), sv.cvars, n);

    float retouch = global_float(ph, g.force_retouch);
    // Counts down one per frame, so a value of 2 relinks the edicts in two frames.
    if (retouch != 0.0f) ph.set_global_float(g.force_retouch, retouch - 1.0f);
    // Advanced after the loop, so every edict in it was stepped against the same clock.
    if (!freeze) ph.vm().vm_time += frame_time;
    if (!sv.level.pending_error) {
        // A changed number of slots resets all states; as they are then not valid, the next
        // modifier pass only records and scales nothing.
        if (sv.modifier_states.size() != slots) sv.modifier_states.assign(slots, Server::ModifierState{});
        if (sv.custom_game && global_float(ph, g.deathmatch) == 0.0f) sv_apply_modifiers(ph, frame_time);
        if (addons)
            addons_frame(sv);
        else
            sv_addon_teardown(sv);
    }
    // Commands the program queued for clients during the frame run at its end, even after an error.
    sv_run_queued_client_commands(sv);
}

void sv_physics_none(SvPhysics& ph, uint32_t n, const PhysicsSettings& s) {
    sv_think_if_due(ph, n, s);
}

void sv_physics_step(SvPhysics& ph, uint32_t n, const PhysicsSettings& s) {
    if (!(ph.flags(n) & (kEdictFlagFly | kEdictFlagSwim | kEdictFlagOnGround))) {
        // Read before gravity and the move change the velocity. With a gravity of 800 the landing
        // sound needs a fall faster than 80.
        bool hit_sound = ph.vec(n, ph.f().velocity).z < s.gravity * -0.1f;
        sv_add_gravity(ph, n, s.frame_time, s.gravity);
        sv_check_velocity(ph, n, s.max_velocity);
        sv_fly_move(ph, n, static_cast<float>(s.frame_time), nullptr);
        ph.link(n, true);
        // The ground flag was clear on entry, so finding it set here means that the edict has just
        // landed.
        if ((ph.flags(n) & kEdictFlagOnGround) && hit_sound)
            SV_StartSound(ph.sv, n, 0, "demon/dland2.wav", 255, 1.0f);
    }
    sv_think_if_due(ph, n, s);
    sv_check_water_transition(ph, n);
}

void sv_physics_noclip(SvPhysics& ph, uint32_t n, const PhysicsSettings& s) {
    // Thinks first, so a velocity set by the think already counts in this frame. The think may
    // also free the edict, hence the check that follows.
    sv_think_if_due(ph, n, s);
    if (!ph.in_use(n)) return;
    auto dt = static_cast<float>(s.frame_time);
    const EntityFieldOffsets& f = ph.f();
    ph.set_vec(n, f.angles, vma(ph.vec(n, f.angles), dt, ph.vec(n, f.avelocity)));
    ph.set_vec(n, f.origin, vma(ph.vec(n, f.origin), dt, ph.vec(n, f.velocity)));
    // Linked without trigger touches, so a noclip move sets off no triggers.
    ph.link(n, false);
}

// Pushers run on their own clock, ltime, which advances only as far as the next think. With ltime
// 5.0, a frame of 0.1 and nextthink 5.05, the pusher moves for 0.05 and then thinks. With
// nextthink at or behind ltime, the move time is 0 and it stands still.
void sv_physics_pusher(SvPhysics& ph, uint32_t p, const PhysicsSettings& s) {
    const EntityFieldOffsets& f = ph.f();
    float old_ltime = ph.num(p, f.ltime);
    float think_time = ph.num(p, f.nextthink);
    float move_time;
    if (static_cast<double>(old_ltime) + s.frame_time > static_cast<double>(think_time))
        move_time = std::max(think_time - old_ltime, 0.0f);
    else
        move_time = static_cast<float>(s.frame_time);
    if (move_time != 0.0f) sv_push_move(ph, p, move_time, s);
    // ltime is read again because a blocked push turns it back; the think then waits until the
    // move succeeds.
    if (think_time > old_ltime && think_time <= ph.num(p, f.ltime)) {
        ph.set_num(p, f.nextthink, 0.0f);
        sv_run_think(ph, p, s.time);
    }
}

// Moves the pusher to its end position first, then carries or shoves each edict in the way. If one
// cannot be freed, the pusher, its clock and all edicts moved so far go back.
void sv_push_move(SvPhysics& ph, uint32_t p, float t, const PhysicsSettings& s) {
    const EntityFieldOffsets& f = ph.f();
    Vec3 vel = ph.vec(p, f.velocity);
    // A pusher without velocity still has to advance its clock, or its think would never come due.
    if (vel == Vec3{}) {
        ph.set_num(p, f.ltime, ph.num(p, f.ltime) + t);
        return;
    }
    Vec3 move = vscale(vel, t);
    // The bounds at the end of the move, used as a cheap test before the exact one.
    Vec3 box_min = vadd(ph.vec(p, f.absmin), move), box_max = vadd(ph.vec(p, f.absmax), move);
    Vec3 push_origin = ph.vec(p, f.origin);
    ph.set_vec(p, f.origin, vadd(push_origin, move));
    ph.set_num(p, f.ltime, ph.num(p, f.ltime) + t);
    ph.link(p, false);

    // The moved list lives in the world's scratch buffer, four words per entry (edict, origin), so
    // pushing allocates nothing once it has grown.
    std::vector<uint32_t> moved = std::move(ph.world().physics_scratch);
    moved.clear();
    // Puts each recorded edict back at its saved origin and relinks it without touching triggers.
    auto restore_all = [&] {
        for (size_t i = 0; i + 3 < moved.size(); i += 4) {
            uint32_t m = moved[i];
            ph.set_vec(m, f.origin,
                       {std::bit_cast<float>(moved[i + 1]), std::bit_cast<float>(moved[i + 2]),
                        std::bit_cast<float>(moved[i + 3])});
            ph.link(m, false);
        }
    };

    // Taken before any program runs, so edicts that touch functions add past this number are not
    // pushed.
    uint32_t count = ph.edict_count();
    for (uint32_t c = 1; c < count; ++c) {
        if (!ph.in_use(c)) continue;
        int32_t type = ph.integer(c, f.movetype);
        if (type == kMoveTypeNone || type == kMoveTypePush || type == kMoveTypeNoclip) continue;
        // An edict standing on the pusher is carried even when it overlaps nothing; others are
        // moved only if the pusher's new position leaves them stuck.
        bool riding = (ph.flags(c) & kEdictFlagOnGround) && ph.word(c, f.groundentity) == p;
        if (!riding) {
            Vec3 cmin = ph.vec(c, f.absmin), cmax = ph.vec(c, f.absmax);
            bool overlaps = true;
            // Strict comparisons: boxes that merely share a face do not overlap.
            for (int k = 0; k < 3; ++k)
                if (!(cmin[k] < box_max[k] && cmax[k] > box_min[k])) overlaps = false;
            if (!overlaps || !ph.test_position(c).stuck) continue;
        }
        // Edicts that are not walking lose the ground flag.
        if (type != kMoveTypeWalk) ph.set_flags(c, ph.flags(c) & ~kEdictFlagOnGround);
        Vec3 saved = ph.vec(c, f.origin);
        moved.insert(moved.end(), {c, std::bit_cast<uint32_t>(saved.x), std::bit_cast<uint32_t>(saved.y),
                                   std::bit_cast<uint32_t>(saved.z)});
        uint32_t pusher_solid = ph.word(p, f.solid);
        int32_t solid = ph.integer(p, f.solid);
        // The pusher is made non-solid during the push, or it would block the edict it is
        // carrying. Its solid field is put back as the raw word.
        if (solid == 2 || solid == 3 || solid == zworld::kSolidBsp) {
            ph.set_num(p, f.solid, 0.0f);
            sv_push_entity(ph, c, move);
            ph.set_word(p, f.solid, pusher_solid);
        }
        zworld::EntityPosition pos = ph.test_position(c);
        if (!pos.stuck) continue;
        // An edict whose box has no width cannot block the pusher; it stays where the push left
        // it.
        if (ph.vec(c, f.mins).x == ph.vec(c, f.maxs).x) continue;
        int32_t csolid = ph.integer(c, f.solid);
        // Non-solid and trigger edicts are squashed to a point instead of blocking: mins of (-16,
        // -16, -24) make both mins and maxs (0, 0, -24). The width test above then passes them on
        // later pushes.
        if (csolid == zworld::kSolidNot || csolid == zworld::kSolidTrigger) {
            Vec3 mins = ph.vec(c, f.mins);
            mins.x = mins.y = 0;
            ph.set_vec(c, f.mins, mins);
            ph.set_vec(c, f.maxs, mins);
            continue;
        }
        // A rider stuck in the pusher itself is lifted by 1/32 of a unit and stays there if that
        // frees it. A setting of 2 or more does this for all riders, a smaller non-zero one only
        // for client slots.
        if (riding && pos.blocker == p &&
            (s.elevator_fix >= 2.0f || (s.elevator_fix != 0.0f && c <= s.client_count))) {
            Vec3 o = ph.vec(c, f.origin);
            o.z += 0.03125f;
            ph.set_vec(c, f.origin, o);
            if (!ph.test_position(c).stuck) continue;
        }
        // The blocker, the pusher and the clock go back before the blocked function runs, so it
        // sees the pusher at its starting place. The other moved edicts are restored only after
        // that call.
        ph.set_vec(c, f.origin, saved);
        ph.link(c, true);
        ph.set_vec(p, f.origin, push_origin);
        ph.link(p, false);
        ph.set_num(p, f.ltime, ph.num(p, f.ltime) - t);
        sv_run_blocked(ph, p, c);
        restore_all();
        break;
    }
    // Hands the buffer back with its grown capacity for the next push.
    ph.world().physics_scratch = std::move(moved);
}

// Decides whether the time from the last think to the next is worth sending. Nothing is sent when
// no think is pending, or when an edict that neither walks nor steps still shows the frame it had
// at its think.
void sv_update_send_interval(SvPhysics& ph, uint32_t n) {
    EdictLeafs& rec = sv_edict_leafs_entry(ph.sv, n);
    rec.send_interval = false;
    if (!ph.in_use(n)) return;
    float next = ph.num(n, ph.f().nextthink);
    if (!(static_cast<double>(next) > ph.vm().vm_time)) return;
    int32_t type = ph.integer(n, ph.f().movetype);
    if (type != kMoveTypeWalk && type != kMoveTypeStep && ph.num(n, ph.f().frame) == rec.think_frame) return;
    double i = round_half_away((static_cast<double>(next) - static_cast<double>(rec.think_time)) * 255.0);
    // The interval must fit a byte in units of 1/255 second: 0.2 gives 51 and is sent, 1.5 is too
    // long. An interval of 0.1 gives 25.5, which float error may round to 25 or 26, so both are
    // left out.
    rec.send_interval = i >= 0 && i <= 255 && i != 25 && i != 26;
}

// Finds gains by comparing each player's health and ammo with the values stored at the end of the
// last pass, then scales the difference. It therefore has to run after the frame's pickups and
// damage.
void sv_apply_modifiers(SvPhysics& ph, double frame_time) {
    Server& sv = ph.sv;
    const EntityFieldOffsets& f = ph.f();
    auto cvar = [&](std::string_view name) { return zcore::cvar_value(sv.cvars, name).value_or(0.0f); };
    // A factor that is no number reads as its lower clamp: a NaN would reach the health and ammo fields.
    float ammo_factor = addon_cvar_clamped(sv.cvars, "modifier_ammo", 0.5f, 4.0f);
    float health_factor = addon_cvar_clamped(sv.cvars, "modifier_health", 0.5f, 2.0f);
    bool infinite = cvar("modifier_infiniteammo") != 0.0f;
    bool regen = cvar("modifier_regen") != 0.0f;
    auto jumps = static_cast<uint32_t>(
        zcore::float_to_int(addon_cvar_clamped(sv.cvars, "modifier_jumps", 1.0f, 3.0f)));
    double now = ph.vm().vm_time;

    for (size_t i = 0; i < sv.clients.size() && i < sv.modifier_states.size(); ++i) {
        auto n = static_cast<uint32_t>(i + 1);
        Server::ModifierState& state = sv.modifier_states[i];
        // Clearing the state makes the first pass after a spawn a plain recording, so the starting
        // health and ammo are not scaled as gains.
        if (!sv.clients[i].spawned || !ph.in_use(n)) {
            state = {};
            continue;
        }
        float h = ph.num(n, f.health);
        float h2 = h;
        struct Ammo {
            uint64_t field;
            float cap;
            float* prev;
        };
        std::array<Ammo, 4> ammo{{{f.ammo_shells, 100, &state.shells},
                                  {f.ammo_nails, 200, &state.nails},
                                  {f.ammo_rockets, 100, &state.rockets},
                                  {f.ammo_cells, 100, &state.cells}}};
        std::array<float, 4> after{};
        for (size_t k = 0; k < 4; ++k) after[k] = ph.num(n, ammo[k].field);
        // The player must be alive both now and at the last pass, so health regained from death is
        // not taken for a pickup.
        if (h > 0 && state.valid && state.health > 0) {
            if (health_factor != 1.0f && h > state.health) {
                // With a factor of 2, going from 50 to 65 becomes 80. The result stops at 100 or
                // at the unscaled health if that is higher, so 90 to 105 stays 105.
                h2 = static_cast<float>(round_half_away(
                    std::min(state.health + (h - state.health) * health_factor, std::max(h, 100.0f))));
                if (h2 != h) ph.set_num(n, f.health, h2);
            }
            float current_ammo = ph.num(n, f.currentammo);
            for (size_t k = 0; k < 4; ++k) {
                float cur = after[k], prev = *ammo[k].prev, v;
                // Scaled like health but with a cap per ammo kind: 20 to 40 shells at a factor of
                // 2 become 60. Otherwise infinite ammo keeps the larger of the old and new
                // amounts, which gives back what was fired.
                if (ammo_factor != 1.0f && cur > prev)
                    v = static_cast<float>(round_half_away(
                        std::min(prev + (cur - prev) * ammo_factor, std::max(cur, ammo[k].cap))));
                else
                    v = infinite ? std::max(prev, cur) : cur;
                if (v != cur) {
                    ph.set_num(n, ammo[k].field, v);
                    if (current_ammo == cur) ph.set_num(n, f.currentammo, v);
                }
                after[k] = v;
            }
        }
        // The first recorded pass starts the waiting time too, as if the player had just been
        // hurt.
        if (state.health > h2 || !state.valid) state.last_hurt = now;
        // After five seconds without a loss, a living player gains 5 health per second up to 100,
        // which is 0.1 in a frame of 0.02.
        if (regen && h > 0 && h2 < 100 && now - state.last_hurt >= 5.0) {
            h2 = static_cast<float>(std::min(static_cast<double>(h2) + frame_time * 5.0, 100.0));
            ph.set_num(n, f.health, h2);
        }
        int32_t flags = ph.flags(n);
        // Standing on the ground or being in water of level 2 or more gives the air jumps back.
        if ((flags & kEdictFlagOnGround) || ph.num(n, f.waterlevel) >= 2.0f) {
            state.air_jumps = 0;
        } else if (ph.num(n, f.button2) != 0.0f && h > 0 && (flags & kEdictFlagJumpReleased)) {
            uint32_t k = state.air_jumps + 1;
            // The setting counts the ground jump as well, so 3 allows two jumps in the air and 1
            // allows none.
            if (k < jumps) {
                state.air_jumps = k;
                // Clearing the released flag keeps a held button from using up the next air jump
                // at once.
                ph.set_flags(n, flags & ~(kEdictFlagOnGround | kEdictFlagJumpReleased));
                Vec3 v = ph.vec(n, f.velocity);
                // The upward speed is set, not added, so the jump is as strong during a fast fall.
                ph.set_vec(n, f.velocity, {v.x, v.y, 270.0f});
                SV_StartSound(sv, n, 4, "player/plyrjmp8.wav", 255, 1.0f);
            }
        }
        // The scaled amounts are stored, not the raw ones, or the next pass would scale the same
        // gain again.
        for (size_t k = 0; k < 4; ++k) *ammo[k].prev = after[k];
        state.health = h2;
        state.valid = true;
    }
}

} // namespace zserver
