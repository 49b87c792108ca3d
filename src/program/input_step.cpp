/*
 * Turns one frame of input into what the game is to receive: pending buttons, impulse and move for
 * player 1 and for each split player. player_input_step drives it: it builds the input frame,
 * gives it to the free camera or the player, settles the weapon choice, then runs the split
 * players, bullet time and game speed. The order matters, since game_speed_compute reads the wheel
 * and bullet time state set just before it. Button presses are bits that take_pressed clears, so
 * each is acted on once. State that must last between frames, such as the bullet time meter and
 * the autoswitch memory, lives on Host.
 */
#include "src/program/input_step.h"

#include "src/host/weapon_slots.h"
#include "src/hud/wheel.h"
#include "src/program/aim_targets.h"
#include "src/program/host.h"
#include "src/program/menu_commands.h"
#include "src/program/net_dispatch.h"
#include "src/program/services.h"
#include "src/program/settings.h"

#include "zcore/weapon_priority.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

namespace zorva::program {

namespace {

// Indices into ClientState::stats.
constexpr std::size_t kStatHealth = 0, kStatActiveWeapon = 10;
// Weapons 1..8: item bit and ammunition stat (0: none).
constexpr std::array<std::pair<int32_t, std::size_t>, 9> kWeapons = {
    {{0, 0}, {0x1000, 0}, {0x1, 6}, {0x2, 6}, {0x4, 7}, {0x8, 7}, {0x10, 8}, {0x20, 8}, {0x40, 9}}};

// True when this program plays in its own running map and every active slot is local. Inactive
// slots do not count; one remote player makes it false, which turns off the features that alter
// time or aim.
bool purely_local(const Host& host) {
    const zserver::Server& sv = *host.server;
    if (!host.client.local_slot || !zserver::sv_map_running(sv)) return false;
    for (uint64_t s = 0; s < zserver::sv_slot_count(sv); ++s)
        if (zserver::sv_slot_active(sv, s) && !zserver::sv_slot_local(sv, s)) return false;
    return true;
}

// A missing cvar counts as off.
bool deathmatch(const Host& host) {
    auto v = zcore::cvar_value(host.cvars, "deathmatch");
    return v && *v != 0;
}

int32_t health(const zclient::ClientState& c) {
    return c.stats[kStatHealth];
}

// The pressed-since-last-read bit, consumed.
bool take_pressed(zinput::KeyButton& b) {
    const bool p = b.state & zinput::KB_PRESSED;
    b.state = static_cast<uint8_t>(b.state & ~zinput::KB_PRESSED);
    return p;
}

bool held(const zinput::KeyButton& b) {
    return b.state & zinput::KB_HELD;
}

// The menu, the console, a forced console and chat each take the keys away from the split players.
bool input_focus(const Host& host) {
    return !menu_shown(host) && !host.console.open && !host.console.forced && !host.console.chat_active;
}

// Runs the goggles wheel: holding the equipment button opens it, the direction picks a kind, and
// closing it toggles that kind. Where goggles are not allowed they are taken off too; death, an
// intermission or a demo only drops the unfinished choice and leaves worn goggles alone.
void goggles_choice(Host& host, bool active) {
    auto& g = host.goggles_choice;
    const bool allowed = host.client.local_slot && zserver::sv_custom_game(*host.server) &&
                         purely_local(host) && cvar_flag(host.cvars, "addon_goggles") && !deathmatch(host);
    if (!allowed) {
        host.goggles = {};
        g = Host::GogglesChoice{};
        return;
    }
    if (health(host.client.state) < 1 || !active || host.demo_playing) {
        g = Host::GogglesChoice{};
        return;
    }
    const zinput::InputState& in = host.input;
    if (held(in.button(zinput::Button::equipwheel)) && in.key_destination == zinput::KEY_GAME) {
        g.open = true;
        // A centred stick keeps the last kind, so the stick may spring back before the button is
        // let go.
        if (in.wheel_dir[0] != 0 || in.wheel_dir[1] != 0)
            g.kind = goggles_kind_at(in.wheel_dir[0], in.wheel_dir[1]);
    } else if (g.open) {
        const auto kind = g.kind;
        // The choice is copied and cleared before the toggle, so one closing toggles once. Closing
        // without a direction chosen changes nothing.
        g = Host::GogglesChoice{};
        if (kind) goggles_toggle(host, *kind);
    }
}

} // namespace

// Snaps a yaw to 65536 steps per turn and wraps it into 0 to 360. 90 becomes 16384 steps and comes
// back as 90; -90 becomes -16384, which the mask turns into 49152, about 270.
float yaw_quantise(float yaw) {
    const int32_t units = zcore::float_to_int(yaw * 182.04445f);
    const auto u = static_cast<uint16_t>(static_cast<uint32_t>(units) & 0xFFFF);
    return static_cast<float>(u) * 0.005493164f;
}

// Moves the camera by one frame of input, with no collision test. The speed key scales turning and
// travel by separate settings. Key turning grows with dt, while f.yaw and f.pitch are added as
// they are.
void freecam_move(Camera& cam, const zinput::InputFrame& f, const MoveSettings& m, float dt) {
    const float k = f.speed ? dt * m.angle_speed_key : dt;
    float yaw = cam.angles.y;
    // With strafe held, left and right no longer turn; they add to the sideways speed further
    // down.
    if (!f.strafe) yaw += m.yaw_speed * k * (f.left - f.right);
    cam.angles.y = yaw_quantise(yaw + f.yaw);
    const float pitch = cam.angles.x + m.pitch_speed * k * (f.lookdown - f.lookup) + f.pitch;
    // NaN goes to the low end rather than through the clamp.
    cam.angles.x = pitch >= -89 ? std::min(pitch, 89.0f) : -89;
    float side = m.side_speed * (f.moveright - f.moveleft);
    if (f.strafe) side += m.side_speed * (f.right - f.left);
    float up = m.up_speed * (f.moveup - f.movedown + (f.jump ? 1.0f : 0.0f));
    float forward = f.forward * m.forward_speed - f.back * m.back_speed;
    if (f.speed) {
        side *= m.move_speed_key;
        up *= m.move_speed_key;
        forward *= m.move_speed_key;
    }
    // The axes come from the angles just updated, so forward follows the new view, up and down
    // included. With forward at 1, forward_speed 400 and dt 0.05, the camera moves 20 units.
    const auto v = zcore::angle_vectors(cam.angles.x, cam.angles.y, cam.angles.z);
    const zcore::Vec3 step{forward * v.forward.x + side * v.right.x + up * v.up.x,
                           forward * v.forward.y + side * v.right.y + up * v.up.y,
                           forward * v.forward.z + side * v.right.z + up * v.up.z};
    const zcore::Vec3 next{cam.origin.x + dt * step.x, cam.origin.y + dt * step.y,
                           cam.origin.z + dt * step.z};
    // A setting that is not a number must not throw the camera out of the world for good.
    if (std::isfinite(next.x) && std::isfinite(next.y) && std::isfinite(next.z)) cam.origin = next;
}

// Checks only the weapon impulses 1 to 8; others pass. Weapon 3 needs item bit 0x2 and at least 1
// in stats[6], while weapon 1 needs only its item bit.
bool weapon_pick_accept(const zclient::ClientState& client, uint8_t weapon) {
    if (weapon < 1 || weapon > 8) return true;
    const auto [bit, ammo] = kWeapons[weapon];
    if (!(static_cast<int32_t>(client.items) & bit)) return false;
    return ammo == 0 || client.stats[ammo] >= 1;
}

// Angles run clockwise from straight up, where y is negative. Kind 0 is the upper half, from 270
// through 0 to just under 90; kind 1 is the rest. Straight right gives (90 + 90) / 180 = 1, so
// kind 1.
uint8_t goggles_kind_at(float x, float y) {
    double a = std::atan2(static_cast<double>(x), -static_cast<double>(y)) * 180 / std::numbers::pi;
    if (a < 0) a += 360;
    // Straight left must be exactly 270 degrees, not a rounding below it on the other half.
    a = std::round(a * 1e6) / 1e6;
    const auto k = static_cast<int64_t>(std::floor((a + 90) / 180));
    // Left and up-left reach k = 2, which the remainder folds back to kind 0.
    return static_cast<uint8_t>(k % 2);
}

// Decides whether a pickup changed weapons against the player's preference, and returns the
// impulse that goes back, or 0 to leave things alone. w0 and i0 are the earlier weapon and items,
// w and i the present ones.
uint8_t weapon_switch_back(bool auto_switch, const zcore::WeaponPriority& priority, int32_t w0, int32_t i0,
                           int32_t w, int32_t i) {
    // Going back needs an earlier weapon that differs from the present one and is still owned, and
    // a newly gained weapon. 0x107F is the union of the item bits in kWeapons, so gaining
    // ammunition or other items does not count.
    if (w0 == 0 || w == w0 || !(i & w0) || !((i & ~i0) & 0x107F)) return 0;
    // The server's own rule for its local players, so both kinds of game switch alike.
    if (zcore::weapon_switch_preferred(auto_switch, priority, static_cast<uint32_t>(w0),
                                       static_cast<uint32_t>(w), !(i0 & w), false, false))
        return 0;
    const auto bits = static_cast<uint32_t>(w0);
    // The reverse of kWeapons, which only works for a single bit: 0x20 is bit 5 and gives weapon
    // 7, and 0x1000 is bit 12 and gives weapon 1.
    if (std::popcount(bits) != 1) return 0;
    const int bit = std::countr_zero(bits);
    if (bit <= 6) return static_cast<uint8_t>(bit + 2);
    if (bit == 12) return 1;
    return 0;
}

// Decides each frame whether time is slowed, from the buttons of all players together, and keeps
// the meter. It plays a sound whenever the active state flips, also when a reset ends it, which is
// why the old state is saved first.
void bullet_time_update(Host& host, double dt) {
    auto& bt = host.bullet_time;
    const bool was_active = bt.active;
    bool h = held(host.input.button(zinput::Button::bullettime));
    bool p = take_pressed(host.input.button(zinput::Button::bullettime));
    for (auto& sp : host.split_players) {
        auto& b = sp.input.button(zinput::Button::bullettime);
        // The press is consumed for a dead player too, so it cannot fire later when that player
        // lives again.
        const bool sp_pressed = take_pressed(b);
        if (health(sp.client) >= 1) {
            h = h || held(b);
            p = p || sp_pressed;
        }
    }
    const bool allowed = host.client.local_slot && zserver::sv_custom_game(*host.server) &&
                         purely_local(host) && cvar_flag(host.cvars, "addon_bullet_time") &&
                         !host.demo_playing && !deathmatch(host);
    // A new map, a client clock that ran backwards or a lost permission starts over, dropping the
    // meter, the toggle and the lock.
    if (host.client.state.map_name != bt.map || bt.client_time > host.client.state.time || !allowed) {
        bt = Host::BulletTime{};
    }
    bt.map = host.client.state.map_name;
    bt.client_time = host.client.state.time;
    bt.usable = allowed && health(host.client.state) >= 1 && host.client.state.signon == 4 &&
                host.client.state.intermission == 0 && host.input.key_destination == zinput::KEY_GAME &&
                !host.client.state.paused;
    // While play is halted, by a pause or a menu for example, the effect ends but the meter and
    // lock keep their values.
    if (!bt.usable) {
        bt.active = bt.toggled_on = false;
    } else {
        float d = cvar_number(host.cvars, "addon_bullet_time_duration");
        // NaN would pass through clamp, so it is replaced first; here and for the refill rate it
        // falls back to the lowest allowed value.
        const double duration = std::clamp(std::isnan(d) ? 1.0f : d, 1.0f, 60.0f);
        const auto* meter_cvar = zcore::cvar_get(host.cvars, "addon_bullet_time_meter");
        const bool meter_on = meter_cvar && meter_cvar->value != 0;
        // An unset meter counts as full, and a duration that was shortened trims what is left.
        double m = bt.meter ? std::min(*bt.meter, duration) : duration;
        // A press flips the toggle even outside toggle mode. In both branches the lock clears only
        // when no button is held, so an emptied meter cannot restart while the button stays down.
        if (p) {
            bt.toggled_on = !bt.toggled_on;
            if (!h) bt.locked = false;
        } else if (!h) {
            bt.locked = false;
        }
        float r = cvar_number(host.cvars, "addon_bullet_time_regen");
        const double regen = std::clamp(std::isnan(r) ? 0.1f : r, 0.1f, 10.0f);
        // The meter gains regen times dt, up to the duration: at 0.1, a dt of 0.05 gives back
        // 0.005.
        const auto refill = [&] { bt.meter = std::min(m + dt * regen, duration); };
        const auto drain = [&] {
            if (m <= 0) {
                bt.active = false;
                refill();
                return;
            }
            // With 0.03 left and a dt of 0.05 the meter stops at 0. The effect then ends, the
            // toggle goes off, and a button still held locks it.
            bt.meter = std::max(m - dt, 0.0);
            if (*bt.meter > 0) {
                bt.active = true;
            } else {
                bt.active = bt.toggled_on = false;
                bt.locked = h;
            }
        };
        // In toggle mode the meter drains only while the effect is switched on and unlocked;
        // otherwise it refills. With the meter off, the toggle alone decides.
        if (cvar_flag(host.cvars, "addon_bullet_time_toggle")) {
            if (!meter_on || !bt.toggled_on || bt.locked) {
                bt.active = bt.toggled_on && !bt.locked;
                refill();
            } else {
                drain();
            }
        } else if (!p && !h) {
            bt.active = false;
            refill();
        } else if (!meter_on || bt.locked) {
            bt.active = !bt.locked;
            refill();
        } else {
            drain();
        }
        bt.fraction = static_cast<float>(bt.meter.value_or(duration) / duration);
    }
    if (bt.active != was_active)
        menu_local_sound(host, bt.active ? "items/protect.wav" : "items/protect3.wav");
}

// Multiplies the slowdowns that apply. The accessibility speed and the weapon wheel count only on
// a local server with a single slot, outside demos; bullet time counts by its own flag. Speed 0.5,
// wheel 0.1 and bullet time together give 0.5 * 0.1 * 0.2 = 0.01.
double game_speed_compute(const Host& host) {
    double speed = 1;
    if (host.client.local_slot && zserver::sv_slot_count(*host.server) == 1 && !host.demo_playing) {
        const float g = cvar_number(host.cvars, "a11y_gamespeed");
        speed = std::clamp(std::isnan(g) ? 1.0f : g, 0.25f, 1.0f);
        if (host.weapon_wheel.shown) {
            const float w = cvar_number(host.cvars, "cl_wheel_timescale");
            // The wheel can only slow the game: its factor stays between 0.05 and 1, with NaN
            // taken as 0.05.
            speed *= std::min(1.0f, std::isnan(w) ? 0.05f : std::max(w, 0.05f));
        }
    }
    if (host.bullet_time.active) speed *= 0.2;
    return speed;
}

zclient::InputFrame client_input_frame(const zinput::InputFrame& f) {
    zclient::InputFrame c;
    c.speed = f.speed;
    c.strafe = f.strafe;
    c.left = f.left;
    c.right = f.right;
    c.lookup = f.lookup;
    c.lookdown = f.lookdown;
    c.forward = f.forward;
    c.back = f.back;
    c.moveleft = f.moveleft;
    c.moveright = f.moveright;
    c.moveup = f.moveup;
    c.movedown = f.movedown;
    c.yaw_delta = f.yaw;
    c.pitch_delta = f.pitch;
    c.attack = f.attack ? 1 : 0;
    c.jump = f.jump ? 1 : 0;
    // The impulse goes by way of pending_impulse, after the weapon choice, so the frame carries
    // none.
    c.impulse = 0;
    return c;
}

// Merges the frame's impulse, the slot keys and the wheel into one impulse, and records the choice
// in slots. Player 1 and the split players share it, each with their own wheel and slots.
uint8_t weapon_choice(hud::InventoryWheelState& wheel, hud::WeaponSlotState& slots,
                      const zcore::CvarRegistry& cvars, std::span<const uint8_t> present,
                      const zclient::ClientState& client, const zinput::InputState& in,
                      const zinput::InputFrame& f, float dt, bool wheel_held, bool may_pick) {
    uint8_t impulse = f.impulse;
    const std::vector<host::WeaponSlotEntry> order = host::weapon_slot_order_build(cvars, present);
    const hud::WheelPick pick =
        hud::inventory_wheel_pick(wheel, dt, wheel_held, may_pick, in.wheel_dir[0], in.wheel_dir[1], client,
                                  order, slots.selected_addon);
    // The slot update runs before the wheel's pick is applied, so a usable pick has the last word.
    // An unusable one leaves the result of the slots standing.
    hud::inventory_wheel_update(slots, cvars, present, f.weapon_slot, impulse, client);
    if (pick.result == 0 && hud::wheel_base_usable(client, pick.number)) {
        slots.selected_addon = hud::kNoAddon;
        slots.remembered_base = true;
        slots.remembered_weapon = pick.number;
        slots.remembered_active = static_cast<uint32_t>(client.stats[kStatActiveWeapon]);
        slots.last_slot_valid = true;
        slots.last_slot = pick.number;
        impulse = pick.number;
    } else if (pick.result == 1 && hud::wheel_addon_usable(client, pick.number)) {
        // An add-on is carried by selected_addon, so the impulse is cleared to keep a base weapon
        // from being chosen in the same frame.
        slots.selected_addon = pick.number;
        slots.remembered_base = false;
        slots.last_slot_valid = false;
        impulse = 0;
    }
    return impulse;
}

namespace {

// The values are passed by position, so their order must match the fields of
// zclient::MoveSettings.
zclient::MoveSettings client_move_settings(const MoveSettings& m) {
    return zclient::MoveSettings{m.forward_speed, m.back_speed,  m.side_speed,     m.up_speed,
                                 m.yaw_speed,     m.pitch_speed, m.move_speed_key, m.angle_speed_key,
                                 m.max_pitch,     m.min_pitch};
}

// Does for each fully connected split player what player_input_step does for player 1, without the
// free camera, goggles and autoswitch. Focus, field of view and the list of present weapons are
// read once and shared by all of them.
void split_players_input(Host& host, const MoveSettings& move, float dt) {
    const bool alwaysrun = cvar_flag(host.cvars, "cl_alwaysrun");
    const bool focus = input_focus(host);
    const bool gate = purely_local(host) && !host.demo_playing && focus;
    const auto fov = main_view_fov(host);
    const std::vector<uint8_t> present = addon_switches_read(host).weapons;
    for (auto& sp : host.split_players) {
        if (sp.client.signon != 4) continue;
        zinput::InputState& in = sp.input;
        const bool alive = health(sp.client) >= 1;
        in.aim_assist_allowed = gate && sp.client.intermission == 0 && alive;
        in.fov_x = fov.first;
        in.fov_y = fov.second;
        in.deathmatch = deathmatch(host);
        in.key_destination = focus ? zinput::KEY_GAME : zinput::KEY_MENU;
        zinput::InputFrame f = zinput::input_build_move(in, host.cvars, sp.client.view_angles.x,
                                                        sp.client.view_angles.y, dt, nullptr);
        if (focus) {
            if (alwaysrun) f.speed = !f.speed;
        } else {
            // Without focus the frame is emptied. speed is then set to alwaysrun, the same value
            // an untouched speed key gives after the flip above.
            f = zinput::InputFrame{};
            f.speed = alwaysrun;
        }
        const bool may_pick = alive && !host.demo_playing && sp.client.intermission == 0;
        // take_pressed stands first so that it always runs: a press made while dead or in a menu
        // is used up rather than kept for later.
        const bool dodge = take_pressed(in.button(zinput::Button::dodge)) && may_pick && focus;
        // `splittoy` writes the toy; the slot keys and the wheel change it as player 1's do.
        sp.weapon_slots.selected_addon = sp.toy;
        const uint8_t impulse =
            weapon_choice(sp.weapon_wheel, sp.weapon_slots, host.cvars, present, sp.client, in, f, dt,
                          held(in.button(zinput::Button::weaponwheel)) && focus, may_pick);
        sp.toy = sp.weapon_slots.selected_addon;
        const uint16_t word = local_button_word({f.attack, f.attack2, f.jump, dodge}, sp.toy);
        // A word gathered under another toy has its buttons elsewhere: only the dodge press carries over.
        if ((sp.pending_buttons & 0xF0u) != (word & 0xF0u)) sp.pending_buttons &= 0x100u;
        sp.pending_buttons |= word;
        // No impulse, or one the player lacks the weapon or ammunition for, leaves an earlier
        // pending impulse in place.
        if (impulse != 0 && weapon_pick_accept(sp.client, impulse)) sp.pending_impulse = impulse;
        sp.pending_move =
            zclient::cl_apply_input_angles(sp.client, client_input_frame(f), client_move_settings(move), dt);
        // During an intermission any held button, whatever its use, sets the lowest bit of the
        // word.
        if (sp.client.intermission != 0 &&
            std::any_of(in.buttons.begin(), in.buttons.end(), [](const auto& b) { return held(b); }))
            sp.pending_buttons |= 1;
    }
}

} // namespace

// Runs once per frame for player 1 and then updates the split players, bullet time and game speed.
// The frame f is emptied once the free camera has used it, so the later steps see no movement or
// impulse from it.
void player_input_step(Host& host, double dt_d) {
    const auto dt = static_cast<float>(dt_d);
    zclient::ClientState& client = host.client.state;
    zinput::InputState& in = host.input;
    const bool active = client.signon == 4 && client.intermission == 0;
    const bool alive = health(client) >= 1;
    in.aim_assist_allowed = purely_local(host) && !host.demo_playing && active && !host.freecam.on && alive;
    const auto fov = main_view_fov(host);
    in.fov_x = fov.first;
    in.fov_y = fov.second;
    in.deathmatch = deathmatch(host);
    // Candidates only for a living, playing player: with a gamepad always, else for the auto-aim.
    const bool with_targets =
        alive && active &&
        (in.pad_connected || (in.aim_assist_allowed && cvar_flag(host.cvars, "assist_autoaim")));
    const std::optional<zinput::AimContext> aim = aim_context_build(host, with_targets);
    // The weapon wheel opens only for a living player in play, with the keys on the game.
    const bool wheel_allowed =
        active && alive && !host.demo_playing && !host.freecam.on && in.key_destination == zinput::KEY_GAME;
    in.wheel_allowed = wheel_allowed;
    zinput::InputFrame f = zinput::input_build_move(in, host.cvars, client.view_angles.x,
                                                    client.view_angles.y, dt, aim ? &*aim : nullptr);
    // Flips the key rather than setting it, so with always-run on, holding the speed key turns
    // running off.
    if (cvar_flag(host.cvars, "cl_alwaysrun")) f.speed = !f.speed;

    if (host.freecam.on) {
        // The free camera belongs to the map it was started on. Another map, a split player
        // joining or a remote player in the game ends it; a demo may keep it.
        const bool keep = client.signon == 4 && !client.map_name.empty() && host.split_players.empty() &&
                          client.map_name == host.freecam.map && (host.demo_playing || purely_local(host));
        // Turning it off here, before the test below, lets this frame's input already reach the
        // player.
        if (!keep) freecam_set(host, false);
    }
    // The server sends player 1 what the free camera sees as well as what the player sees.
    if (host.client.local_slot)
        zserver::sv_client_set_free_camera(*host.server, *host.client.local_slot, host.freecam.on,
                                           host.freecam.camera.origin);
    const MoveSettings move = move_settings_read(host);
    if (host.freecam.on) {
        freecam_move(host.freecam.camera, f, move, dt);
        f = zinput::InputFrame{};
    } else {
        // Buttons are or-ed in, so a press from an earlier frame is not wiped by a later frame
        // with the key up.
        host.pending_buttons[0] |= f.attack ? 1 : 0;
        host.pending_buttons[1] |= f.attack2 ? 1 : 0;
        host.pending_buttons[2] |= f.jump ? 1 : 0;
    }
    // A press during an intermission (a key, a button, a tap) asks to go on: the game sees it as attack.
    if (std::exchange(host.intermission_continue, false) && client.intermission != 0 && !host.freecam.on)
        host.pending_buttons[0] = 1;
    if (take_pressed(in.button(zinput::Button::dodge)) && in.key_destination == zinput::KEY_GAME &&
        !host.freecam.on)
        host.pending_buttons[3] = 1;

    // Weapon and equipment selection: the weapon wheel, then the slot keys and cycling; a choice on the
    // wheel wins over this frame's impulse.
    goggles_choice(host, active);
    uint8_t impulse = f.impulse;
    if (!wheel_allowed && impulse == 0 && f.weapon_slot == 0) {
        // Nothing to choose (no level, a dedicated server, a demo): the wheel closes, and nothing is built.
        if (host.weapon_wheel.holding || host.weapon_wheel.shown || !host.weapon_wheel.slots.empty())
            hud::inventory_wheel_pick(host.weapon_wheel, dt, false, false, 0, 0, client, {},
                                      host.weapon_slots.selected_addon);
    } else {
        const std::vector<uint8_t> present = addon_switches_read(host).weapons;
        impulse = weapon_choice(host.weapon_wheel, host.weapon_slots, host.cvars, present, client, in, f, dt,
                                held(in.button(zinput::Button::weaponwheel)), wheel_allowed);
    }
    // Drops a weapon the player does not own or has no ammunition for; impulses outside 1 to 8 go
    // through.
    if (impulse >= 1 && impulse <= 8 && !weapon_pick_accept(client, impulse)) impulse = 0;
    // The add-on in hand, whoever chose it (the slot keys, the wheel or `toy`), goes with the next tick.
    host.wheel_selection = host.weapon_slots.selected_addon;
    host.selected_toy = host.weapon_slots.selected_addon;
    if (impulse != 0) {
        host.pending_impulse = impulse;
        // After an impulse that chooses a weapon by number or is 10 or 12, the automatic switch
        // back waits, so that it does not undo the player's own choice.
        if (impulse < 9 || impulse == 10 || impulse == 12) host.autoswitch.hold_off = host.realtime + 0.35;
    }
    // Runs only for a client without a local slot, outside demos, and only while no impulse is
    // waiting, so it never replaces one already chosen.
    if (!host.client.local_slot && !host.demo_playing && host.pending_impulse == 0) {
        auto& a = host.autoswitch;
        if (client.signon != 4 || client.intermission != 0 || !alive) {
            // Forgets the remembered weapon and items, so those from before a death or an
            // intermission are not compared with the new ones.
            a = Host::AutoSwitch{};
        } else {
            const int32_t w = client.stats[kStatActiveWeapon], items = static_cast<int32_t>(client.items);
            if (a.hold_off <= host.realtime) {
                const bool auto_switch = std::round(cvar_number(host.cvars, "cl_autoswitch")) > 0;
                const auto priority = zcore::weapon_priority_from_cvar(host.cvars);
                if (uint8_t back = weapon_switch_back(auto_switch, priority, a.weapon, a.items, w, items)) {
                    host.pending_impulse = back;
                    a.hold_off = host.realtime + 0.2;
                }
            }
            // Remembered even during the wait, so a weapon change made in that time is not taken
            // for a new one afterwards.
            a.weapon = w;
            a.items = items;
        }
    }

    // Split players come first, so their buttons are fresh when bullet time reads them; the game
    // speed then uses the bullet time state of this same frame.
    split_players_input(host, move, dt);
    bullet_time_update(host, dt_d);
    host.game_speed = game_speed_compute(host);
    // Until the client is fully connected, pending_move keeps its old value. With the free camera
    // on, f is empty, so the player's view does not turn with the camera.
    if (client.signon == 4)
        host.pending_move =
            zclient::cl_apply_input_angles(client, client_input_frame(f), client_move_settings(move), dt);
}

} // namespace zorva::program
