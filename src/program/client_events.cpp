/*
 * Carries out parsed client events on the host. Sounds become operations sent to the mixer, damage
 * and bonuses change the main view, and hits set the marker and may sound. A numbered sound is
 * looked up among those the level loaded, while a named one is precached at the call; sounds
 * started on a channel also go to the occlusion step with their length. Rumble is only merged into
 * the host's pending request here. The marker and its sound run on host time, so new_level_resets
 * has to clear the marker between levels.
 */
#include "src/program/client_events.h"

#include "src/program/sound_step.h"

#include "src/program/asset_ports.h"
#include "src/program/host.h"
#include "src/program/settings.h"
#include "src/vwep/vwep.h"

#include "zserver/local_game.h"
#include "zsound/occlusion.h"
#include "zui/console.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zorva::program {

namespace {

zsound::Vec3 to_sound(const zcore::Vec3& v) {
    return {v.x, v.y, v.z};
}

// The sound the level's precache loaded at that number, if any.
const zsound::SfxRef* loaded_sound(const Host& host, uint64_t sound) {
    const auto& sounds = host.map_assets.sounds;
    // A sound is missing when the number lies past the list, when its entry is empty, or when the
    // entry holds a null reference.
    if (sound >= sounds.size() || !sounds[sound] || !*sounds[sound]) return nullptr;
    return &*sounds[sound];
}

// A started sound is tracked for the occlusion step, which probes it with the others.
void track_for_occlusion(Host& host, int32_t entity, int32_t channel, const zcore::Vec3& origin,
                         const zsound::Sfx& sfx) {
    zsound::SoundHandle& handle = *host.sound;
    // The floor of 8000 keeps the division sound if the rate is zero. With 22050 samples at a rate
    // of 44100 the length is 0.5 s.
    const double seconds = static_cast<double>(sfx.samples.size()) / std::max(8000u, handle.output_rate());
    sound_occlusion_start(host, entity, channel, origin, seconds);
}

void hit_sound(Host& host, bool kill) {
    hit_feedback_sound_play(host, kill);
}

// A player heard starting a weapon sound is remembered holding that weapon, for its visible weapon.
void remember_weapon_sound(Host& host, const zclient::ev::StartSound& e) {
    const zclient::ClientState& cl = host.client.state;
    // Entity 0 and entities above max_clients are not players. The sound number is checked too,
    // because it indexes the precache names below.
    if (e.entity < 1 || e.entity > cl.max_clients || e.sound >= cl.sound_precache.size()) return;
    std::string name = cl.sound_precache[e.sound];
    // The unsigned char parameter matters: tolower is undefined for a negative char.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (const auto model = vwep::vwep_sound_weapon_model(name))
        vwep::vwep_remember(program_vwep(host).state, e.entity, *model);
}

} // namespace

void event_start_sound(Host& host, const zclient::ev::StartSound& e) {
    // This comes before the sound check, so visible weapons are learned even when the host has no
    // sound.
    remember_weapon_sound(host, e);
    if (!host.sound) return;
    const zsound::SfxRef* sfx = loaded_sound(host, e.sound);
    if (!sfx) return;
    const auto entity = static_cast<int32_t>(e.entity);
    const auto channel = static_cast<int32_t>(e.channel);
    zsound::mixer_send(*host.sound, zsound::ChannelOp{zsound::Start(entity, channel, to_sound(e.origin),
                                                                    e.volume, e.attenuation, *sfx)});
    track_for_occlusion(host, entity, channel, e.origin, **sfx);
}

void event_named_sound(Host& host, std::string_view name, const zcore::Vec3& origin) {
    if (!host.sound || name.empty()) return;
    auto sfx = zsound::sound_precache(*host.sound, name);
    if (!sfx || !*sfx) return;
    // Entity -1 stands for no entity; the sound plays at its origin with volume 1 and attenuation
    // 1.
    zsound::mixer_send(*host.sound, zsound::ChannelOp{zsound::Start(-1, 0, to_sound(origin), 1, 1, *sfx)});
    track_for_occlusion(host, -1, 0, origin, **sfx);
}

void event_local_sound(Host& host, uint64_t sound) {
    if (!host.sound) return;
    if (const zsound::SfxRef* sfx = loaded_sound(host, sound))
        zsound::mixer_send(*host.sound, zsound::ChannelOp{zsound::Local{*sfx}});
}

void event_stop_sound(Host& host, int32_t entity, int32_t channel) {
    if (host.sound) zsound::mixer_send(*host.sound, zsound::ChannelOp{zsound::Stop{entity, channel}});
}

void event_static_sound(Host& host, const zclient::ev::SpawnStaticSound& e) {
    if (!host.sound) return;
    // Volume arrives in 255ths and attenuation in 64ths: 255 and 192 become 1.0 and 3.0. Static
    // sounds are not handed to the occlusion step.
    if (const zsound::SfxRef* sfx = loaded_sound(host, e.sound))
        zsound::mixer_send(*host.sound, zsound::ChannelOp{zsound::Static(
                                            to_sound(e.origin), static_cast<float>(e.volume) / 255.0f,
                                            static_cast<float>(e.attenuation) / 64.0f, *sfx)});
}

void event_music_pause(Host& host, bool paused) {
    if (host.sound) zsound::mixer_send(*host.sound, zsound::MusicPause{paused});
}

void event_music_track(Host& host, uint8_t track) {
    // Unlike the other sound events, this one goes on without a sound handle and passes the player
    // a null pointer. A missing s_soundtrack counts as empty text.
    const zcore::Cvar* soundtrack = zcore::cvar_get(host.cvars, "s_soundtrack");
    // The server's loop byte is not used: a level's track always loops.
    host::music_play_track(host.cd_audio, host.music, track, true,
                           soundtrack ? std::string_view(soundtrack->text) : std::string_view(),
                           zserver::sv_search_path(*host.server), host.sound.get());
}

void event_view_damage(Host& host, const zclient::ClientState& cl, int32_t armour, int32_t blood,
                       const zcore::Vec3& origin) {
    const FrameViewSettings settings = frame_view_settings_of(view_settings_read(host));
    view::view_apply_damage(host.frame_assembly.main_view, cl, settings, armour, blood, origin);
}

void event_bonus_flash(Host& host) {
    // The shift is assigned, not added, so bonuses in quick succession do not pile up.
    host.frame_assembly.main_view.bonus_shift = {215, 186, 69, 50};
}

bool hit_marker_arm(HitMarkerState& m, bool kill, double now) {
    if (kill) {
        m.kill = true;
        m.marker_until = now + 0.35;
        return true;
    }
    // A kill marker still showing stays.
    m.kill = m.kill && m.marker_until > now;
    // A kill at 10.0 shows until 10.35. A hit at 10.2 is refused, while one at 10.4 clears the
    // kill flag and shows until 10.62.
    if (m.kill) return false;
    m.marker_until = now + 0.22;
    return true;
}

void hit_feedback_apply(Host& host, std::optional<bool> strongest) {
    if (!strongest) return;
    HitMarkerState& m = host.hit_marker;
    const double now = host.realtime;
    const bool sound_on = zcore::cvar_value(host.cvars, "s_hitfeedback").value_or(0) != 0;
    // A kill's sound is not covered by a hit's; hits closer together than 45 ms sound once.
    if (!hit_marker_arm(m, *strongest, now)) return;
    // The marker is already armed here, so a hit too soon after the last still renews it and loses
    // only its sound. The s_hitfeedback setting likewise silences the sound and leaves the marker.
    if (!*strongest && now < m.next_sound_time) return;
    m.next_sound_time = now + 0.045;
    if (sound_on) hit_sound(host, *strongest);
}

DamageRumble damage_rumble_strengths(int32_t total, float amount) {
    // Strength grows up to 30 damage and then stays level. For 15 damage at amount 1, k is 0.5,
    // which gives 245 ms, a low motor near 0.7 and a high motor near 0.35 of full range.
    const float k = std::min(static_cast<float>(total) / 30.0f, 1.0f);
    DamageRumble r;
    // The lower bound of zero keeps a negative total from being cast to unsigned; the length is
    // then 120 ms.
    r.duration_ms = static_cast<uint32_t>(std::max(0.0f, k * 250.0f)) + 120;
    auto motor = [&](float base, float slope) {
        const float v = std::clamp(base + slope * k, 0.0f, 1.0f) * amount * 65535.0f;
        return static_cast<uint16_t>(std::clamp(v, 0.0f, 65535.0f));
    };
    r.low = motor(0.4f, 0.6f);
    r.high = motor(0.2f, 0.3f);
    return r;
}

void damage_rumble(Host& host, int32_t total) {
    float amount = zcore::cvar_value(host.cvars, "joy_rumble").value_or(0);
    // A NaN setting fails the comparison and becomes 0, which turns the rumble off.
    amount = amount >= 0 ? std::min(amount, 1.0f) : 0.0f;
    if (!(amount > 0) || !host.input.pad_connected || !host.input.last_input_gamepad) return;
    const DamageRumble r = damage_rumble_strengths(total, amount);
    // Merging keeps a stronger rumble that is already pending.
    rumble_merge(host.rumble, r.low, r.high, r.duration_ms);
}

void event_addon_effect(Host& host, const zclient::ClientEvent& e) {
    // The set is made once, at the first effect that finds sound present, and kept in the host.
    // Its stop callback holds a reference to the host, so it must not outlive it.
    if (host.sound && !host.addon_sounds)
        host.addon_sounds = addon_sounds_synth(*host.sound, [&host](int32_t entity, int32_t channel) {
            event_stop_sound(host, entity, channel);
        });
    AddonFxContext ctx;
    ctx.now = host.client.state.time;
    ctx.client = &host.client.state;
    ctx.rail_color = zcore::cvar_value(host.cvars, "addon_rail_color").value_or(0);
    ctx.sounds = host.sound ? host.addon_sounds.get() : nullptr;
    addon_fx_apply(host.addon_fx, e, ctx);
}

void new_level_resets(Host& host) {
    // The strafe and jump-timing elements start the level without the last level's jumps.
    host.movement_sample = {};
    for (SplitPlayer& p : host.split_players) p.movement = {};
    cl_effects_reset(host.addon_fx);
    // These deadlines and holds would not end just because the level changed, so they are put back
    // to their defaults.
    host.hit_stop_hold = Host::HitStopHold{};
    host.hit_marker = HitMarkerState{};
    for (SplitPlayer& p : host.split_players) p.hit_marker = HitMarkerState{};
    host.autosave.death_prompt_shown = false;
    host.autosave.watch.reset();
    host.autosave.last_trigger = 0;
    // Buttons and an impulse gathered on the old level must not reach the first move on the new
    // one.
    host.pending_buttons = {};
    host.pending_impulse = 0;
    level_run_begin(host);
}

} // namespace zorva::program
