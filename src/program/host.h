// The host record: the one value that holds the running program.
//
//   FrameStep                  the 30 steps of a host frame, in their order
//   FrameProfile, ProfileTiming, ProfileCounters   the optional frame profile
//   RumbleRequest              what a frame leaves for the loop (the read-back's ScreenshotRequest is
//                              capture.h's)
//   Subsystems                 the frame steps of subsystems built in their own files, one virtual call
//                              each, so that a test can put a recording implementation in their place
//   HostServer, Host           the record itself; it is a zui::ConsoleHost, so every console command
//                              handler reaches the whole host
//   host_of(console_host)      the Host behind a command handler's argument
#pragma once

#include "src/addons/sound_variants.h"
#include "src/blood/blood.h"
#include "src/cszc/cszc.h"
#include "src/debris/debris.h"
#include "src/draw/pic_cache.h"
#include "src/host/save_list.h"
#include "src/host/saves.h"
#include "src/host/soundtrack.h"
#include "src/host/user_dir.h"
#include "src/hud/wheel.h"
#include "src/impacts/hit_sources.h"
#include "src/menu/menu_state.h"
#include "src/mods/map_list.h"
#include "src/mods/vaultrix/client.h"
#include "src/program/addon_fx.h"
#include "src/program/automap_step.h"
#include "src/program/autosave_step.h"
#include "src/program/captions.h"
#include "src/program/capture.h"
#include "src/program/capture_commands.h"
#include "src/program/client_events.h"
#include "src/program/client_map.h"
#include "src/program/client_step.h"
#include "src/program/connect.h"
#include "src/program/demo_bar.h"
#include "src/program/demo_step.h"
#include "src/program/demos_page.h"
#include "src/program/dispatch.h"
#include "src/program/favourites.h"
#include "src/program/hud_host.h"
#include "src/program/jobs.h"
#include "src/program/level_stats.h"
#include "src/program/listen_socket.h"
#include "src/program/menu_commands.h"
#include "src/program/net_dispatch.h"
#include "src/program/particle_step.h"
#include "src/program/sound_step.h"
#include "src/program/split.h"
#include "src/program/video_mode.h"
#include "src/view/frame_assembly.h"
#include "src/view/frame_particles.h"
#include "src/view/frame_tracers.h"

#include "zclient/client_state.h"
#include "zcore/fs.h"
#include "zinput/audio.h"
#include "zinput/input_state.h"
#include "zinput/platform.h"
#include "zinput/records.h"
#include "zrender/renderer.h"
#include "zserver/records.h"
#include "zsound/audio_shared.h"
#include "zsound/sound.h"
#include "zui/exec.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorva::program {

// The frame assembly's records (src/view) are the host's vocabulary too.
using namespace zorva::view;

enum class FrameStep : uint8_t {
    frame_start = 1,
    shell_feeds,
    shell_end,
    job_results,
    input_dispatch,
    gamepad_markers,
    delayed_commands,
    command_execution,
    map_archive_request,
    startup_frames,
    map_reload_listen_input_language,
    menu_upkeep,
    automap_upkeep,
    stamp_pre,
    player_input,
    stamp_input,
    network_tick,
    stamp_server,
    remote_connections,
    server_discovery,
    demo_playback,
    particle_settings,
    client_step,
    death_prompt_autosave,
    view_step,
    sound_step,
    export_render_readback,
    screenshots_thumbnails,
    export_progress_screen,
    frame_end,
};
inline constexpr std::size_t kFrameSteps = 30;

inline constexpr std::size_t kProfileReserve = 16384;
inline constexpr std::size_t kProfilePhases = 6;

struct ProfileTiming {
    std::array<double, kProfilePhases> phases{}; // pre, input, server, client, view+sound, render (us)
    double total = 0;
    double gpu = 0;        // the renderer's last measured GPU frame time (us)
    double fence_wait = 0; // the renderer's last wait for its frame slot (us)
};

struct ProfileCounters {
    uint64_t live = 0, beams = 0, decals = 0, vertices = 0, indices = 0;
};

struct FrameProfile {
    FrameProfile();
    std::vector<ProfileCounters> counters;
    std::vector<ProfileTiming> timings;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point phase_start;
    std::array<double, kProfilePhases> sums{};
};

struct RumbleRequest {
    bool pending = false;
    uint16_t low = 0, high = 0;
    uint32_t duration_ms = 0;
};

struct Host;

// The frame's calls into the subsystems' steps, each defined in the file its comment names; a test puts a
// recording implementation in their place.
class Subsystems {
public:
    virtual ~Subsystems() = default;
    virtual void map_archive_request(Host&);
    // The watched map's files, in a running local game (frame.cpp).
    virtual void map_reload_poll(Host&);
    virtual void automap_upkeep(Host&, double);
    // The players' commands of one network tick (their moves and string commands to their servers),
    // given the tick time; the listen socket and the local server step after it are the host's own.
    virtual void network_tick(Host&, double); // net_dispatch.cpp
    // The standard and ZorvaWorld connections' steps (src/program/client_steps.cpp) and server discovery.
    virtual void remote_connections(Host&);
    virtual void server_discovery(Host&);
    // The client-side steps (demo_step.cpp, particle_step.cpp, client_step.cpp, autosave_step.cpp,
    // sound_step.cpp; the automap and the archive request in automap_step.cpp).
    virtual void demo_playback(Host&, double);
    virtual void particle_settings(Host&);
    virtual void client_step(Host&, double);
    virtual void death_prompt_autosave(Host&);
    virtual void sound_step(Host&, double);
    // Builds and renders the frame (frame_host.cpp); false when no frame was rendered.
    virtual bool render_frame(Host&, double);
    // Draws and renders the export's progress screen at most 30 times a second (export_commands.cpp).
    virtual void export_progress_screen(Host&);
};

// Constructed before the console part of the host, which keeps a reference into the server's registry.
struct HostServer {
    zserver::ServerPtr server;
};

struct Host : HostServer, zui::ConsoleHost {
    explicit Host(zserver::ServerPtr sv);

    // Start-up products.
    zrender::RendererPtr renderer;
    std::array<uint8_t, 768> palette{};
    std::unique_ptr<zinput::PlatformWindow> window;
    std::optional<zinput::PlatformContext> platform;
    std::vector<std::string> args;
    bool cmdline_done = false;
    bool headless = false;
    bool charset_loaded = false;

    // Files and paths.
    std::filesystem::path base_dir;
    std::vector<std::string> game_dirs;
    std::filesystem::path user_game_folder; // the search path's user-folder entry
    std::string map_name;

    zinput::InputState input;

    // The sound system: absent with -nosound and on a dedicated server. The audio output's callback
    // shares `audio`; it goes first at shutdown.
    std::unique_ptr<zsound::SoundHandle> sound;
    addons::GogglesSounds goggles_sounds; // the goggles' two switch sounds at the output rate
    std::shared_ptr<zsound::AudioShared> audio;
    std::optional<zinput::AudioOutput> audio_output;

    // The soundtracks found at start-up and the menu's choices among them, in the same order.
    host::MusicPlayer music;
    std::vector<host::SoundtrackChoice> soundtrack_choices;
    host::CdAudioState cd_audio; // the server's CD track and its remap

    // Timing and control.
    double realtime = 0;
    uint32_t startup_frames = 0;
    bool quit_after_jobs = false;
    // A job that never reports must not keep a headless run that waits for it alive for ever.
    std::chrono::duration<double> jobs_deadline = std::chrono::seconds(120);
    std::optional<std::chrono::steady_clock::time_point> jobs_wait_until;
    uint64_t spawn_count_at_frame_start = 0;
    uint16_t port = 26000;

    // The network tick and the local server.
    double tick_accumulator = 0;
    double game_speed = 1.0; // set by the player input step
    bool new_map_frame = false;
    std::array<uint8_t, 4> pending_buttons{}; // attack, second attack, jump, dodge press
    uint8_t pending_impulse = 0;
    uint8_t wheel_selection = kNoWheelSelection; // the equipment wheel's pick
    // The ZorvaWorld demo being recorded, when one is (net_dispatch.h).
    std::optional<ZwDemoRecording> zw_demo;
    // The hit-stop that holds a single-player world still: the map it was set on and its end (real time);
    // the client event step sets it.
    struct HitStopHold {
        std::string map;
        double end = 0;
        double cooldown = 0; // before it, a hit that does not kill freezes nothing
    } hit_stop_hold;
    std::optional<ListenSocket> listen_socket;
    FavouriteServers servers;
    ClientSession client; // player 1's client: its state, links and receive path
    bool first_start_prompt = false;
    std::optional<FrameProfile> profile;
    RumbleRequest rumble;
    std::vector<uint32_t> open_pads; // instances, as the added and removed records tell them

    // What the client event step keeps for player 1: the hit marker, the captions on screen (oldest
    // first), the level's run for the statistics and personal bests, and the add-on effect tables.
    HitMarkerState hit_marker;
    std::vector<CaptionEntry> captions;
    LevelRunState level_run;
    AddonFxState addon_fx;
    // The level's client-side program, the textures its pictures made (kept across levels, as the
    // renderer keeps them), the console's port to its commands and the builtins' ports to the map, the
    // models and the renderer (cszc_host.h).
    cszc::CszcState cszc;
    cszc::CszcTextures cszc_textures;
    std::unique_ptr<zui::ClientProgramPort> cszc_port;
    std::unique_ptr<cszc::CszcPorts> cszc_ports;
    std::unique_ptr<AddonSounds> addon_sounds; // made with the first effect that sounds

    // Background output.
    std::vector<JobReceiver> job_results;
    std::vector<JobReceiver> pending_workers; // awaited at shutdown
    // A Host_Error of the local game, printed once by the local server step.
    std::optional<std::string> pending_host_error;

    // Shown by the score table while a +showscores button is held (one flag for every player).
    bool show_scores = false;

    // Saves: whether this level's damage record is known (the client state keeps whether the player was
    // hurt), the marker a loaded save carried, for the client to take when the loaded level begins, and
    // whether that level comes from a save.
    bool level_damage_tracked = false;
    std::optional<host::LevelDamage> pending_level_damage;
    bool level_from_save = false;
    // The folder the folder browser chose for the user data, taken by `_apply_user_data_dir`.
    std::optional<host::UserDirRequest> pending_user_dir;

    // Read-back requests.
    std::optional<ScreenshotRequest> screenshot_request;
    std::optional<std::filesystem::path> thumbnail_request;
    // The pending screenshot is a bug report's: the frame shows the bare game for it.
    bool bugreport_screenshot = false;
    // Whole seconds of UTC since 1970, for names and stamps; a test sets its own moment.
    std::function<int64_t()> utc_seconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };

    // The render-frame assembly's state between frames (frame_assembly.h).
    FrameAssemblyState frame_assembly;
    // What the frame's own 2D screens read this frame, filled by the render step (screens.h).
    view::ScreenInputs screens;
    // The level's client assets, replaced whole by each new-map load (map_load.h).
    ClientMapAssets map_assets;
    // The HUD's state between frames, the user's HUD presets, what its update reads of this frame and
    // the sources it reads from (hud_host.h).
    hud::HudState hud;
    std::vector<hud::HudPreset> hud_presets;
    hud::HudHost hud_host;
    HudNeighbours hud_neighbours;
    // Player 1's movement for the HUD's strafe element, sampled by the local server step.
    hud::MovementSample movement_sample;
    hud::InputSequence input_sequence; // player 1's recent gameplay inputs for the HUD

    std::unique_ptr<Subsystems> subsystems = std::make_unique<Subsystems>();
    std::unique_ptr<zui::ServerPort> server_port;
    std::unique_ptr<zui::RemotePort> remote_port;
    std::unique_ptr<zui::KeyPort> key_port;
    std::unique_ptr<zui::ClipboardPort> clipboard_port; // asks only while the window exists
    std::unique_ptr<zui::HostHooks> hooks;

    // Split-screen players, input routing, camera, view and the input step. Player 1's client state and
    // its slot on the local server are `client`'s; players 2 to 6 are `split_players`.
    std::vector<SplitPlayer> split_players;
    PlayerView main_player_view;
    Camera last_main_camera;
    MainView main_view;
    struct FreeCamera {
        bool on = false;
        Camera camera;
        std::string map; // the map it was switched on in
    } freecam;
    std::array<bool, 2> goggles{}; // night vision, thermal
    float zoom_fraction = 0, zoom_direction = 0;
    // How far down the console is drawn (0 up, 1 fully lowered), stepped toward its target by the view
    // step; a fresh start shows the full-screen console already down, without a slide.
    float console_shown = 1;
    // The menus' whole state, and its page byte under the name the host's steps use (53 none, 54 the
    // main menu, 61 the death menu, 69 the HUD editor). A page is up only while `menus` draws it
    // (menu_shown).
    menu::MenuState menu;
    menu::MenuPage& menu_page = menu.page;
    // The save pages' lists, rebuilt whenever a save page opens, and the thumbnails' textures.
    host::SaveListState save_lists;
    DemosScan demos_scan; // the demos page's worker (demos_page.h)
    // The pictures of the menus and the HUD, with gfx.wad read at start-up.
    draw::PicCache pic_cache;
    MenuTouch menu_touch;            // the touch on a menu page, for taps and drags
    bool menu_music_playing = false; // the main menu's track was started by the menu upkeep
    bool automap_open = false;
    bool demo_playing = false;
    bool demo_exporting = false;
    // The video capture, plain or of a demo export (capture_commands.h).
    std::optional<CaptureState> capture;
    // The export page's pending form and its info lines (menu_export); whether the window renderer
    // draws into its offscreen targets for an export.
    std::optional<ExportForm> export_form;
    bool export_offscreen = false;
    // The first captured frame of an export, the export screen's background, and its size.
    std::optional<zframe::TextureId> export_preview;
    std::pair<uint32_t, uint32_t> export_preview_size{};
    std::optional<std::chrono::steady_clock::time_point> export_screen_drawn; // the screen's refresh timer
    uint8_t key_target = zinput::KEY_GAME;
    uint8_t text_input_applied = 2, relative_mouse_applied = 2; // 0 off, 1 on, 2 not applied yet
    uint32_t main_device = 0, main_pad = 0;                     // 0 keyboard and mouse, 1 gamepad
    std::vector<std::pair<uint32_t, uint8_t>> pad_families;     // gamepad number to glyph family
    uint8_t glyph_family = 0;
    struct PadGestures {
        std::optional<uint8_t> press_button;
        double press_time = 0;
        bool press_from_death_menu = false;
        std::optional<uint8_t> double_button;
        double double_time = 0;
        std::optional<uint8_t> scores_button;
        double scores_press_time = 0;
        std::optional<double> scores_tap_time;
        uint8_t swallow_release = 255;
    } gestures;
    struct MenuRepeat {
        bool active = false;
        uint32_t key = 0;
        double next = 0;
    } menu_repeat;
    struct BulletTime {
        std::optional<double> meter;
        std::string map;
        double client_time = 0;
        float fraction = 0;
        bool active = false, toggled_on = false, locked = false, usable = false;
    } bullet_time;
    zclient::MoveCommand pending_move;
    struct GogglesChoice {
        bool open = false;
        std::optional<uint8_t> kind;
    } goggles_choice;
    // Player 1's weapon wheel and slot keys (src/hud/wheel.h): stepped by the input step, drawn by the
    // overlay; `weapon_slots.selected_addon` is the add-on weapon in hand (none: a base weapon).
    hud::InventoryWheelState weapon_wheel;
    hud::WeaponSlotState weapon_slots;
    struct AutoSwitch {
        double hold_off = 0;
        int32_t weapon = 0, items = 0;
    } autoswitch;
    AutomapInput automap; // the automap's view, kept here until the automap is built
    bool intermission_continue = false;
    std::optional<bool> game_was_running;     // what console_forced_sync last saw
    bool hud_editor_holding = false;          // the HUD editor holds an element (its mode 2)
    double hud_editor_upkeep_time = -1;       // when the HUD editor's stick step last ran
    uint8_t menu_glyph_family = 0;            // the button pictures the menus show
    VideoMenuModes video_menu;                // the display modes the Graphics page offers (vid_mode_list)
    std::vector<mods::MapListEntry> net_maps; // the multiplayer host page's map list (`_netmaps`)
    std::unique_ptr<MenuPort> menus = std::make_unique<MenuPort>();
    std::unique_ptr<MainMenuOpener> main_menu_opener;          // the console's port to the main menu
    std::optional<std::vector<std::string>> preferred_locales; // read from the platform once

    // The client-side frame steps' state: the client's own map, the rumble's memory, the extra players'
    // hit feedback, the playing demo, what the sound step sent, the autosave watch, the automap and the
    // map archive with the console's pending request.
    ClientWorld client_world;
    RumbleMemory rumble_memory;
    std::array<HitFeedbackState, kMaxLocalPlayers - 1> split_hit_feedback{};
    DemoPlayback demo;
    DemoRecorder demo_rec;
    Timedemo timedemo;
    // The demo bar's pointer, drag and hide override (demo_bar.h).
    DemoBarInput demo_bar;
    SoundStepState sound_state;
    AutosaveMemory autosave;
    AutomapState automap_state;
    vaultrix::ArchiveClient archive;                                // the map archive: folders, rows, threads
    std::optional<vaultrix::ArchiveConsoleRequest> archive_request; // `vaultrix_list` / `vaultrix_install`
    std::size_t archive_installed_seen = SIZE_MAX; // the installed releases the mods page last saw
    ParticleState particles;
    // Particle requests of the client and the console, drained by the frame (src/view/frame_particles.h).
    std::vector<view::ParticleRequest> particle_requests;
    // The map's leak path that `pointfile` read, for the frame to draw; a new map empties it.
    std::vector<zcore::Vec3> point_file_points;
    // The lights `r_testlight` placed, added to every frame's dynamic lights until cleared.
    std::vector<zframe::DynamicLight> test_lights;
    // The add-on toy `toy` chose for the local player (0..7), 255 for none.
    uint8_t selected_toy = 255;
    // The hitscan tracer shots: the frame's effects stage records each gunshot as one (r_shotgun_tracers),
    // then ages and draws them.
    std::vector<view::TracerShot> tracer_shots;
    // The client's debris for the whole run (updated by the frame's debris stage, effects_port.cpp), and
    // the hit sources it estimates shots from, refreshed in its update.
    debris::DebrisSystem debris;
    impacts::HitSources hit_sources;
    // The client's blood for the whole run, run by the frame's effects stage (blood_frame.cpp); a new
    // level and a demo seek empty it.
    blood::BloodSystem blood;

    // Test hooks: every step of every frame, and the frame count.
    std::vector<FrameStep>* step_trace = nullptr;
    uint64_t frames_run = 0;
};

inline Host& host_of(zui::ConsoleHost& h) {
    return static_cast<Host&>(h);
}

} // namespace zorva::program
