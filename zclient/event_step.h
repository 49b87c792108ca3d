// The client event step: the one place where parsed server messages take effect on the rest of the
// program.
//
//   EventHost                      what the step reaches outside the client (console, command buffer,
//                                  sound, view, music, demos, map load, client-side program, ...); every
//                                  call has a no-op body, so a host overrides what it has
//   EventStepState                 what the step keeps between calls (ping-reply wait, weapon models,
//                                  demo seeking, the demo level counter)
//   cl_process_events(state, cs, host)   takes the whole event list and handles it in order
//   centerprint_wrap_columns(w, h, usekfont)   the classic centre print's wrap width in columns
//   ping_reply_consume(cs, text)   whether a print is a reply to "ping" (and stores the pings it holds)
//   weapon_view_model(sound)       the view model that a fire sound stands for
//
// The hooks into the rest of the client (captions, hit-stop, add-on effects, statistics, hit feedback,
// rumble, the new-map load, the client-side program) are EventHost calls; their defaults do nothing, so
// a test double records only what it needs, and the program's ProgramReceiveHost fills every one.
#pragma once

#include "zclient/client_state.h"
#include "zcore/cmd.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zclient {

class EventHost {
public:
    virtual ~EventHost() = default;
    // Console and command text.
    virtual void print(std::string_view) {}
    virtual void centerprint(std::string_view, double /*seconds*/, int /*wrap_columns*/) {}
    // Text that a server or a demo sent; it runs with that origin's trust only.
    virtual void command_text(std::string_view, zcore::CmdOrigin) {}
    virtual std::string translate(std::string_view text) { return std::string(text); }
    virtual std::string localise(std::string_view text) { return std::string(text); }
    virtual std::optional<float> cvar(std::string_view) { return std::nullopt; }
    virtual std::pair<int, int> window_size() { return {0, 0}; }
    // Sound: a channel start, a local sound, stop, static loop and music pause.
    virtual void start_sound(const ev::StartSound&) {}
    virtual void named_sound(std::string_view, const Vec3&) {}
    virtual void local_sound(uint64_t) {}
    virtual void stop_sound(int32_t, int32_t) {}
    virtual void static_sound(const ev::SpawnStaticSound&) {}
    virtual void music_pause(bool) {}
    virtual void music_play_track(uint8_t) {}
    virtual bool menu_music_playing() { return false; }
    virtual void clear_menu_music() {}
    // View.
    virtual void view_damage(const ClientState&, int32_t /*armour*/, int32_t /*blood*/, const Vec3&) {}
    virtual void bonus_flash() {}
    virtual void sky_set(std::string_view) {}
    virtual void signon_complete() {}
    // Demos and the connection.
    virtual bool demo_playing() { return false; }
    virtual bool demo_recording() { return false; }
    virtual void demo_at_end() {}
    virtual void disconnect() {}
    // The new level and the parts of the client that hang off the step.
    virtual void new_level_resets() {}
    virtual void cl_load_map(ClientState&) {}
    virtual void caption(std::string_view /*sound*/) {}
    virtual void hitstop(const ev::HitStop&) {}
    virtual void addon_effect(const ClientEvent&) {}
    virtual void hit_feedback(std::optional<bool> /*strongest: true kill*/) {}
    virtual void damage_rumble(int32_t) {}
    virtual void level_end_statistics(const ClientState&) {}
    // The client-side program's entry functions; false when the program or the entry is missing, so
    // that the engine's own handling runs.
    virtual bool cszc_print(std::string_view) { return false; }
    virtual bool cszc_centerprint(std::string_view) { return false; }
    virtual bool cszc_stuffcmd(std::string_view) { return false; }
    virtual bool cszc_event(std::span<const uint8_t>) { return false; }
};

struct EventStepState {
    std::optional<double> ping_reply_deadline;
    std::vector<std::optional<std::string_view>> player_weapon_models;
    bool demo_seeking = false;
    std::optional<uint32_t> demo_level; // advanced by each NewLevel of a playback
};

void cl_process_events(EventStepState& step, ClientState& cs, EventHost& host);
int centerprint_wrap_columns(int width, int height, bool usekfont);
bool ping_reply_consume(ClientState& cs, std::string_view text);
std::optional<std::string_view> weapon_view_model(std::string_view sound);

} // namespace zclient
