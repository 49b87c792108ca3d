/*
 * Drains the client's queued events once per call and turns them into calls on the host, which
 * does the sound, printing, music and level loading. The parser fills the queue; cl_process_events
 * takes it whole and handles it in order, updating a little state that outlives the call, such as
 * each player's view model and the demo level. Hits are gathered over the whole batch and reported
 * once at the end. An event that ends the session drops the rest of the batch and skips that final
 * report.
 */
#include "zclient/event_step.h"

#include "zcore/ascii.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <utility>

namespace zclient {

namespace {

// Keys must be lower case, since handle_start_sound lowers the name before an exact match. Two
// sounds may lead to the same model, as the two v_light rows do.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kWeaponSounds{{
    {"weapons/ax1.wav", "progs/v_axe.mdl"},
    {"weapons/guncock.wav", "progs/v_shot.mdl"},
    {"weapons/shotgn2.wav", "progs/v_shot2.mdl"},
    {"weapons/rocket1i.wav", "progs/v_nail.mdl"},
    {"weapons/spike2.wav", "progs/v_nail2.mdl"},
    {"weapons/grenade.wav", "progs/v_rock.mdl"},
    {"weapons/sgun1.wav", "progs/v_rock2.mdl"},
    {"weapons/lstart.wav", "progs/v_light.mdl"},
    {"weapons/lhit.wav", "progs/v_light.mdl"},
    {"vorpweap/laserg.wav", "progs/v_laserg.mdl"},
    {"vorpweap/proxbomb.wav", "progs/v_prox.mdl"},
    {"lavagun/snail.wav", "progs/v_lava.mdl"},
    {"plasma/fire.wav", "progs/v_plasma.mdl"},
}};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim_left(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    s = trim_left(s);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Accepts an optional sign followed by digits only; an empty text, a lone sign or any trailing
// character gives no value.
std::optional<int32_t> parse_i32(std::string_view s) {
    bool neg = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        // Testing after each digit keeps the 64-bit total from overflowing on long input. The
        // bound is one above INT32_MAX so that -2147483648 can pass; the positive form is refused
        // by the later range test.
        if (v > 2147483648LL) return std::nullopt;
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(v);
}

// Events that change state survive a demo seek; the rest (sounds, prints, effects) would fire in a burst.
bool survives_seek(const ClientEvent& e) {
    return std::holds_alternative<ev::StuffText>(e) || std::holds_alternative<ev::SpawnStaticSound>(e) ||
           std::holds_alternative<ev::CdTrack>(e) || std::holds_alternative<ev::Pause>(e) ||
           std::holds_alternative<ev::SkyBox>(e) || std::holds_alternative<ev::LightStyle>(e) ||
           std::holds_alternative<ev::SignonStage>(e) || std::holds_alternative<ev::NewLevel>(e) ||
           std::holds_alternative<ev::Disconnect>(e);
}

// Remembers which weapon a player holds by the sound it fires, then passes the sound on. The host
// gets the sound even when its number is outside the precache list.
void handle_start_sound(EventStepState& step, ClientState& cs, EventHost& host, const ev::StartSound& s) {
    const bool named = s.sound < cs.sound_precache.size() && !cs.sound_precache[s.sound].empty();
    // Only entities 1 to max_clients are players, and player 1 uses slot 0. Entity 0 must be kept
    // out, as subtracting 1 from it would not give a valid slot.
    if (s.entity >= 1 && s.entity <= cs.max_clients && named) {
        // A sound that is not in the table leaves the remembered model as it was, so footsteps or
        // pain sounds do not clear it.
        if (auto model = weapon_view_model(zcore::ascii_lower(cs.sound_precache[s.sound]))) {
            const size_t slot = s.entity - 1;
            if (step.player_weapon_models.size() <= slot) step.player_weapon_models.resize(slot + 1);
            step.player_weapon_models[slot] = model;
        }
    }
    if (host.cvar("cl_captions").value_or(0) != 0 && s.sound < cs.sound_precache.size())
        host.caption(cs.sound_precache[s.sound]);
    host.start_sound(s);
}

} // namespace

std::optional<std::string_view> weapon_view_model(std::string_view sound) {
    for (const auto& [fire, model] : kWeaponSounds)
        if (fire == sound) return model;
    return std::nullopt;
}

int centerprint_wrap_columns(int width, int height, bool usekfont) {
    if (!usekfont || width <= 0 || height <= 0) return 0;
    const int scale = std::min(8, std::max(1, height / 240));
    double x = (static_cast<double>(width) / scale - 320) * 0.25 + 320;
    x = std::clamp(x, 320.0, 400.0);
    return static_cast<int>(x / 8);
}

// Returns whether the text should be swallowed as part of a ping reply. It works line by line: a
// header is accepted as it stands, and any other line must be a number, a blank and a name. Pings
// stored before a damaged line stay stored.
bool ping_reply_consume(ClientState& cs, std::string_view text) {
    bool consumed_any = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        // The start moves on before the line is examined, so the continue below cannot loop on the
        // same line.
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("Client ping times:")) {
            consumed_any = true;
            continue;
        }
        std::string_view rest = trim_left(line);
        // Only the first blank splits the line, so names containing spaces survive: "  45 big bob"
        // gives 45 and "big bob".
        size_t blank = rest.find(' ');
        std::optional<int32_t> ping;
        if (blank != std::string_view::npos) ping = parse_i32(rest.substr(0, blank));
        if (!ping) {
            // The first line that is not a reply line: a text with nothing consumed before it is no reply;
            // one with a consumed header is a damaged reply and is dropped whole.
            return consumed_any;
        }
        std::string_view name = trim(rest.substr(blank + 1));
        // Only the first player with that name is updated. A name not on the scoreboard changes
        // nothing, yet the line still counts as consumed.
        for (auto& p : cs.scoreboard)
            if (p.name == name) {
                p.ping = *ping;
                break;
            }
        consumed_any = true;
    }
    // An empty text counts as a reply, so it neither prints nor ends the wait.
    return consumed_any || text.empty();
}

void cl_process_events(EventStepState& step, ClientState& cs, EventHost& host) {
    // The queue is emptied before any handler runs. Events added to it meanwhile wait for the next
    // call and cannot disturb this loop.
    std::vector<ClientEvent> events = std::exchange(cs.events, {});
    // Has three states: no value for no hit, false for a hit, true when at least one hit killed.
    std::optional<bool> strongest_hit;
    bool ended = false;
    for (auto& event : events) {
        if (ended) break;
        // Events skipped during a seek are dropped for good, not put off until it ends.
        if (step.demo_seeking && !survives_seek(event)) continue;
        std::visit(
            [&](auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, ev::Print>) {
                    // The return leaves only the visitor, so the loop goes on to the next event.
                    // The test uses the raw text, before localisation could change the lines it
                    // has to parse.
                    if (step.ping_reply_deadline && ping_reply_consume(cs, e.text)) return;
                    // The first print that is not a ping reply ends the wait, so later prints that
                    // happen to look like one are shown.
                    step.ping_reply_deadline.reset();
                    std::string text = host.localise(e.text);
                    if (!host.cszc_print(text)) host.print(text);
                } else if constexpr (std::is_same_v<T, ev::CenterPrint>) {
                    if (host.cszc_centerprint(e.text)) return;
                    const double seconds = host.cvar("scr_centertime").value_or(0);
                    auto kfont = host.cvar("scr_usekfont");
                    auto [w, h] = host.window_size();
                    host.centerprint(host.localise(e.text), seconds,
                                     centerprint_wrap_columns(w, h, kfont && *kfont != 0));
                } else if constexpr (std::is_same_v<T, ev::StuffText>) {
                    // The host's own handler gets the text first; only what it declines runs as a
                    // command.
                    if (host.cszc_stuffcmd(e.text)) return;
                    host.command_text(e.text, e.origin);
                } else if constexpr (std::is_same_v<T, ev::StartSound>) {
                    handle_start_sound(step, cs, host, e);
                } else if constexpr (std::is_same_v<T, ev::EffectSound>) {
                    if (host.cvar("cl_captions").value_or(0) != 0) host.caption(e.name);
                    host.named_sound(e.name, e.origin);
                } else if constexpr (std::is_same_v<T, ev::LocalSound>) {
                    host.local_sound(e.sound);
                } else if constexpr (std::is_same_v<T, ev::HitMarker>) {
                    // A kill is never downgraded by a later plain hit in the same batch.
                    strongest_hit = strongest_hit.value_or(false) || e.killed;
                } else if constexpr (std::is_same_v<T, ev::HitStop>) {
                    host.hitstop(e);
                } else if constexpr (std::is_same_v<T, ev::PortalEffect> || std::is_same_v<T, ev::Rail> ||
                                     std::is_same_v<T, ev::HookState> || std::is_same_v<T, ev::Cable> ||
                                     std::is_same_v<T, ev::Boomerang> || std::is_same_v<T, ev::Gel> ||
                                     std::is_same_v<T, ev::Water>) {
                    host.addon_effect(event);
                } else if constexpr (std::is_same_v<T, ev::StopSound>) {
                    host.stop_sound(e.entity, e.channel);
                } else if constexpr (std::is_same_v<T, ev::SpawnStaticSound>) {
                    host.static_sound(e);
                } else if constexpr (std::is_same_v<T, ev::CdTrack>) {
                    // A demo behind the menu must not replace the menu's music.
                    if (host.menu_music_playing() && host.demo_playing()) return;
                    host.clear_menu_music();
                    host.music_play_track(e.track);
                } else if constexpr (std::is_same_v<T, ev::Damage>) {
                    host.view_damage(cs, e.armour, e.blood, e.source);
                    host.damage_rumble(e.armour + e.blood);
                } else if constexpr (std::is_same_v<T, ev::Pause>) {
                    host.music_pause(e.paused);
                } else if constexpr (std::is_same_v<T, ev::SkyBox>) {
                    host.sky_set(e.name);
                } else if constexpr (std::is_same_v<T, ev::BonusFlash>) {
                    host.bonus_flash();
                } else if constexpr (std::is_same_v<T, ev::ProgramMessage>) {
                    (void)host.cszc_event(e.bytes);
                } else if constexpr (std::is_same_v<T, ev::SignonStage>) {
                    if (e.stage == 4) host.signon_complete();
                } else if constexpr (std::is_same_v<T, ev::NewLevel>) {
                    host.new_level_resets();
                    host.cl_load_map(cs);
                    // Hits collected before the level change belong to the old level and must not
                    // be reported in the new one.
                    strongest_hit.reset();
                    // The first level of a demo is number 0, and each further one adds 1.
                    if (host.demo_playing()) step.demo_level = step.demo_level ? *step.demo_level + 1 : 0;
                } else if constexpr (std::is_same_v<T, ev::Disconnect>) {
                    // The end of a demo is no real disconnect: the host is told, no message is
                    // printed and the remaining events are dropped.
                    if (host.demo_playing()) {
                        host.demo_at_end();
                        ended = true;
                        return;
                    }
                    host.print(host.translate("Server disconnected\n"));
                    // Without a recording, the message is printed and the rest of the batch still
                    // runs.
                    if (host.demo_recording()) {
                        host.disconnect();
                        ended = true;
                    }
                }
                // Fog, SellScreen, ServerText and LightStyle were applied by the parser.
            },
            event);
    }
    if (ended) return;
    // Called for every batch that was not cut short, with no value when nothing was hit.
    host.hit_feedback(strongest_hit);
    host.level_end_statistics(cs);
}

} // namespace zclient
