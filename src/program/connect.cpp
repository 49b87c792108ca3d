#include "src/program/connect.h"

#include "src/host/atomic_file.h"
#include "src/host/user_dir.h"
#include "src/program/browser_page.h"
#include "src/program/client_events.h"
#include "src/program/cszc_host.h"
#include "src/program/demo_play.h"
#include "src/program/hit_stop.h"
#include "src/program/host.h"
#include "src/program/local_server.h"
#include "src/program/net_dispatch.h"
#include "src/program/sky.h"
#include "src/view/map_load.h"

#include "zcore/ascii.h"
#include "zcore/lang.h"
#include "zserver/client_commands.h"
#include "zserver/connect.h"
#include "zserver/loc.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zui/exec.h"
#include "zui/wrap.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <initializer_list>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace zorva::program {

namespace {

void print(Host& host, std::string_view text) {
    zui::console_print(host.console, text);
}

std::string strip_white_space(std::string_view text) {
    std::string out;
    for (char ch : text)
        if (!std::isspace(static_cast<unsigned char>(ch))) out += ch;
    return out;
}

std::filesystem::path servers_file() {
    return host::user_dir(host::user_dir_overrides(), host::process_env()) / "servers.txt";
}

// What the game left in the view and feedback records, player 1's and every split player's, goes with
// it, as at a new level: no hit marker, hit-stop hold, death prompt or add-on effect of the old game shows
// in the next one.
void client_game_records_reset(Host& host) {
    cl_effects_reset(host.addon_fx);
    host.hit_stop_hold = Host::HitStopHold{};
    host.hit_marker = HitMarkerState{};
    host.autosave = AutosaveMemory{};
    host.movement_sample = {};
    host.pending_buttons = {};
    host.pending_impulse = 0;
    host.main_player_view = PlayerView{};
    // A zoom held or under way belongs to the game left; the next one starts at the normal view.
    host.zoom_fraction = 0;
    host.zoom_direction = 0;
    auto& fa = host.frame_assembly;
    view::view_state_reset(fa.main_view);
    fa.main_view.custom_shift[3] = 0; // a `v_cshift` tint ends with the game it was set in
    for (auto& vs : fa.split_views) view::view_state_reset(vs);
    fa.client_flags = {};
    for (SplitPlayer& p : host.split_players) split_player_game_reset(p);
}

// The entry takes what the browser knows of the server (name, map, game, mode, players), and the browser
// marks it as recent at once.
void remember_recent(Host& host, std::string_view text, bool zw) {
    const auto& lists = host.menu.server_browser.lists;
    const std::vector<zclient::ServerListEntry>* known[] = {&lists[0].entries, &lists[1].entries};
    recent_server_add(host.servers, known, text, zw);
    (void)favourites_save(host.servers, servers_file()); // the recent list is best effort
    browser_page_refilter(host);
}

std::string player_name(const Host& host, std::string_view missing) {
    const zcore::Cvar* cv = zcore::cvar_get(host.cvars, "_cl_name");
    return cv ? cv->text : std::string(missing);
}

void fresh_client_state(Host& host, std::string_view missing_name) {
    host.client.state = zclient::client_state_new();
    host.client.state.player_name = player_name(host, missing_name);
    host.client.state.player_color = zclient::connect_player_color(host.cvars);
}

uint16_t zw_client_port() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count() %
                    1000000000;
#if defined(_WIN32)
    const auto pid = static_cast<uint64_t>(_getpid());
#else
    const auto pid = static_cast<uint64_t>(getpid());
#endif
    return static_cast<uint16_t>((static_cast<uint64_t>(ns) ^ (pid * 31153)) & 0xFFFF);
}

// The receive path's and the event step's view of the program.
class ProgramReceiveHost final : public zclient::ReceiveHost {
public:
    explicit ProgramReceiveHost(Host& host) : host_(host) {}

    void print(std::string_view text) override { zui::console_print(host_.console, text); }
    // Wrapped at the event step's width (the large-font columns, or none), as a split player's is.
    void centerprint(std::string_view text, double seconds, int columns) override {
        zui::console_centerprint(host_.console, text, seconds, static_cast<uint64_t>(std::max(columns, 0)));
    }
    void command_text(std::string_view text, zcore::CmdOrigin origin) override {
        zcore::cbuf_add_text(host_.command_buffer, text, origin);
    }
    std::string translate(std::string_view text) override { return zcore::tr(text); }
    std::optional<float> cvar(std::string_view name) override { return zcore::cvar_value(host_.cvars, name); }
    std::pair<int, int> window_size() override {
        if (!host_.window) return {0, 0};
        auto size = zinput::window_drawable_size(*host_.window);
        return {static_cast<int>(size.first), static_cast<int>(size.second)};
    }
    void signon_complete() override { host_.console.open = false; }
    std::string localise(std::string_view text) override {
        return zserver::loc_translate(zserver::sv_localisation(*host_.server), text);
    }
    // Player 1's sounds, music and view.
    void start_sound(const zclient::ev::StartSound& e) override { event_start_sound(host_, e); }
    void named_sound(std::string_view name, const zcore::Vec3& origin) override {
        event_named_sound(host_, name, origin);
    }
    void local_sound(uint64_t sound) override { event_local_sound(host_, sound); }
    void stop_sound(int32_t entity, int32_t channel) override { event_stop_sound(host_, entity, channel); }
    void static_sound(const zclient::ev::SpawnStaticSound& e) override { event_static_sound(host_, e); }
    void music_pause(bool paused) override { event_music_pause(host_, paused); }
    void music_play_track(uint8_t track) override { event_music_track(host_, track); }
    // The main menu's own track: a demo behind the menu leaves it playing, a game's track ends it.
    bool menu_music_playing() override { return host_.menu_music_playing; }
    void clear_menu_music() override {
        // The menu's track stops here: the game's own track may be missing, and starting a game stops
        // the menu's music whatever it plays next.
        if (!host_.menu_music_playing) return;
        host_.menu_music_playing = false;
        host_.cd_audio.loop = host::kMusicNone;
        host_.music.loop = host::kMusicNone;
        if (host_.sound) zsound::mixer_send(*host_.sound, zsound::Music{});
    }
    void view_damage(const zclient::ClientState& cl, int32_t armour, int32_t blood,
                     const zcore::Vec3& origin) override {
        event_view_damage(host_, cl, armour, blood, origin);
    }
    void bonus_flash() override { event_bonus_flash(host_); }
    void new_level_resets() override { program::new_level_resets(host_); }
    // The event step's companions.
    void hitstop(const zclient::ev::HitStop& e) override { hitstop_on_event(host_, e); }
    void addon_effect(const zclient::ClientEvent& e) override { event_addon_effect(host_, e); }
    void caption(std::string_view sound) override { caption_note(host_.captions, sound, host_.realtime); }
    void hit_feedback(std::optional<bool> strongest) override { hit_feedback_apply(host_, strongest); }
    void damage_rumble(int32_t total) override { program::damage_rumble(host_, total); }
    void level_end_statistics(const zclient::ClientState&) override { level_end_record(host_); }
    void sky_set(std::string_view name) override { program::sky_set(host_, name); }
    void cl_load_map(zclient::ClientState&) override { program::cl_load_map(host_); }
    void disconnect() override { cl_disconnect(host_); }
    // The client-side program's entries (cszc_host.cpp).
    bool cszc_print(std::string_view text) override { return cszc_parse_print(host_, text); }
    bool cszc_centerprint(std::string_view text) override { return cszc_parse_centerprint(host_, text); }
    bool cszc_stuffcmd(std::string_view text) override { return cszc_parse_stuffcmd(host_, text); }
    bool cszc_event(std::span<const uint8_t> bytes) override { return cszc_parse_event(host_, bytes); }
    bool remote_connection() override { return host_.client.connection || host_.client.zw; }
    void end_local_level() override { zserver::sv_end_local_game(*host_.server); }
    // Demos: recordings, automatic demos and the end of a playback (demo_play.cpp).
    zclient::DemoSink* manual_demo() override { return demo_manual_sink(host_); }
    void manual_demo_stop() override { demo_manual_drop(host_); }
    bool autodemo_allowed() override { return demo_autodemo_allowed(host_); }
    std::filesystem::path autodemo_folder() override { return demo_game_folder(host_) / "autodemos"; }
    std::vector<std::filesystem::path> autodemo_files(const std::filesystem::path& f) override {
        return demo_folder_files(f);
    }
    bool file_exists(const std::filesystem::path& p) override { return zcore::disk_path_exists(p); }
    void file_remove(const std::filesystem::path& p) override { demo_file_remove(p); }
    zcore::Result<std::unique_ptr<zclient::DemoSink>> demo_create(const std::filesystem::path& p) override {
        return demo_sink_create(p);
    }
    void autodemo_finish(zclient::AutoDemo& d) override { program::autodemo_finish(host_, d); }
    bool demo_playing() override { return host_.demo.loaded; }
    bool demo_recording() override { return host_.demo_rec.manual || host_.zw_demo; }
    void demo_at_end() override { host_.demo.end_message = true; }
    std::tm utc_now() override {
        const std::time_t t = std::time(nullptr);
        std::tm out{};
#if defined(_WIN32)
        gmtime_s(&out, &t);
#else
        gmtime_r(&t, &out);
#endif
        return out;
    }

private:
    Host& host_;
};

void receive(Host& host, std::vector<zclient::ReceivedMessage> messages) {
    auto rh = client_receive_host(host);
    // The console keeps the wait for a "ping" reply; the event step consumes it.
    host.client.receive.events.ping_reply_deadline = host.ping_reply_deadline;
    zclient::cl_receive_messages(host.client.receive, host.client.state, *rh, std::move(messages));
    host.ping_reply_deadline = host.client.receive.events.ping_reply_deadline;
}

// The server's game folder of downloads: one checked component ("zw" for anything else) below the
// user's folder of downloads, so that whatever the server calls its game ("kx1", a mod's name) its files
// never land where the user's own configuration and scripts are read from.
std::optional<std::filesystem::path> zw_local_game_path(const zclient::ZwConnection& zw) {
    if (!zw.download_folder) return std::nullopt;
    auto p = host::download_folder_path(host::user_dir(host::user_dir_overrides(), host::process_env()),
                                        zclient::zw_game_folder(*zw.download_folder));
    if (!p) return std::nullopt;
    return *p;
}

// Game files for the ZorvaWorld precache stage: the search path, and the download folder.
class ProgramZwFiles final : public zclient::ZwFiles {
public:
    ProgramZwFiles(Host& host, const zclient::ZwConnection& zw) : host_(host), zw_(zw) {}
    bool exists(std::string_view name) override {
        if (zcore::fs_exists(zserver::sv_search_path(*host_.server), name)) return true;
        auto p = in_folder(name);
        std::error_code ec;
        return p && std::filesystem::exists(*p, ec);
    }
    std::optional<std::vector<uint8_t>> load(std::string_view name) override {
        if (auto bytes = zcore::fs_load_file(zserver::sv_search_path(*host_.server), name))
            return std::move(*bytes);
        auto p = in_folder(name);
        if (!p) return std::nullopt;
        auto text = zcore::read_text_file(*p);
        if (!text) return std::nullopt;
        return std::vector<uint8_t>(text->begin(), text->end());
    }
    zcore::Result<void> write_download(std::string_view name, std::span<const uint8_t> bytes) override {
        auto p = in_folder(name);
        if (!p) return zcore::Error{"refused name"};
        std::error_code ec;
        if (std::filesystem::exists(*p, ec)) return zcore::Error{"the file exists"};
        std::filesystem::create_directories(p->parent_path(), ec);
        // Through the name with its extension replaced by "tmp" and a rename, and never over a file that
        // appeared meanwhile.
        return host::write_file_new_via(*p, std::filesystem::path(*p).replace_extension("tmp"), bytes);
    }

private:
    // Only names the download rule allows, and only inside the folder.
    std::optional<std::filesystem::path> in_folder(std::string_view name) const {
        // The folder is the one the server named last (it names it once its model list is complete).
        const auto folder = zw_local_game_path(zw_);
        if (!folder || !zclient::zw_download_name_allowed(name)) return std::nullopt;
        auto p = (*folder / std::filesystem::path(std::string(name))).lexically_normal();
        auto rel = p.lexically_relative(folder->lexically_normal());
        if (rel.empty() || rel.begin()->string() == "..") return std::nullopt;
        return p;
    }
    Host& host_;
    const zclient::ZwConnection& zw_;
};

} // namespace

std::unique_ptr<zclient::ReceiveHost> client_receive_host(Host& host) {
    return std::make_unique<ProgramReceiveHost>(host);
}

void cmd_connect_command(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() < 2) {
        print(host, zcore::tr("usage: connect <server>\n"));
        return;
    }
    // Blanks typed inside an address do no harm.
    cmd_connect(host, strip_white_space(args.args));
}

void cmd_zwconnect_command(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() < 2) {
        print(host, zcore::tr("usage: zwconnect <server[:port]>\n"));
        return;
    }
    cmd_zwconnect(host, strip_white_space(args.args));
}

void cmd_reconnect_command(zui::ConsoleHost& h, const zui::CommandArgs&) {
    cmd_reconnect(host_of(h));
}

void cmd_disconnect_command(zui::ConsoleHost& h, const zui::CommandArgs&) {
    host_shutdown_local_session(host_of(h));
}

// "cmd text": the text as a string command to the server; "cmd pext" answers the server's question for the
// protocol extensions the client speaks.
void cmd_forward_command(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    ClientSession& c = host.client;
    if (!c.connection && !c.zw && !c.local_slot) {
        print(host, zcore::tr("Can't \"cmd\", not connected\n"));
        return;
    }
    if (args.argv.size() < 2) return;
    std::string text = args.args;
    std::string_view trimmed = args.args;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front())))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
        trimmed.remove_suffix(1);
    if (trimmed == "pext") {
        auto code = [](const char* s) {
            return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 |
                   static_cast<uint32_t>(s[2]) << 16 | static_cast<uint32_t>(s[3]) << 24;
        };
        auto set = [&](std::string_view name) {
            return zcore::cvar_value(host.cvars, name).value_or(0) != 0;
        };
        uint32_t pxfx = set("cl_nocszc") ? 0 : 0x40000000u, pxf2 = 0x28;
        if (set("cl_nopext")) pxfx = pxf2 = 0;
        text = fmt::format("pext {:#x} {:#x} {:#x} {:#x}", code("PXFX"), pxfx, code("PXF2"), pxf2);
    }
    // The server asks during the sign-on, before the first stage: an accepted link is enough.
    if (c.connection && c.connection->link) {
        (void)zclient::cl_queue_string_cmd(c.state, text);
        return;
    }
    cl_send_string_command(host, text);
}

void cmd_slist_command(zui::ConsoleHost& h, const zui::CommandArgs&) {
    cmd_slist(host_of(h), false);
}

void cmd_slist_internet_command(zui::ConsoleHost& h, const zui::CommandArgs&) {
    cmd_slist(host_of(h), true);
}

void cmd_server_fav_command(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    auto& favs = host.servers.favourites;
    auto display = [](const zclient::ServerListEntry& e) {
        return (e.protocol == 1 ? "zw://" : "") + e.address;
    };
    if (args.argv.size() < 2) {
        if (favs.empty()) {
            print(host, zcore::tr("Favorites: (none)\nusage: server_fav <address>\n"));
            return;
        }
        std::string out;
        for (const auto& e : favs) {
            const std::string game = !e.game.empty() ? e.game : e.protocol == 1 ? "zw" : "kx1";
            out += fmt::format("* {:<22} {} ({})\n", display(e), e.name, game);
        }
        print(host, out);
        return;
    }
    std::string_view t = args.args;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    while (!t.empty() && t.front() == '"') t.remove_prefix(1);
    while (!t.empty() && t.back() == '"') t.remove_suffix(1);
    std::string text;
    for (char ch : t)
        if (!std::isspace(static_cast<unsigned char>(ch))) text += ch;
    const bool zw = std::string_view(text).starts_with("zw://");
    const std::string address = zw ? text.substr(5) : text;
    if (address.empty()) return;
    zclient::ServerListEntry cand;
    cand.address = address;
    cand.name = address;
    cand.game = zw ? "zw" : "kx1";
    cand.protocol = zw ? 1 : 0;
    auto same = [&](const zclient::ServerListEntry& e) {
        std::string_view a = e.address;
        if (a.starts_with("zw://")) a.remove_prefix(5);
        return zcore::ascii_iequals(a, address);
    };
    auto it = std::find_if(favs.begin(), favs.end(), same);
    const bool removed = it != favs.end();
    if (removed) {
        favs.erase(it);
    } else {
        // The details come from what the browser lists: the servers found and the favourites and recent
        // servers shown beside them.
        if (auto known = browser_page_find_server(host, address)) {
            cand = *known;
            cand.address = std::string(zclient::server_address_without_scheme(cand.address));
        }
        if (cand.name.empty()) cand.name = cand.address;
        cand.is_favourite = true;
        favs.push_back(cand);
    }
    // Only a list that reached servers.txt is reported as changed.
    if (auto saved = favourites_save(host.servers, servers_file()); !saved) {
        print(host, fmt::format("server_fav: {}\n", saved.error()));
        return;
    }
    browser_page_refilter(host);
    print(host,
          zcore::tr(removed ? "Removed {} from favorites\n" : "Added {} to favorites\n", {display(cand)}));
}

void cmd_connect(Host& host, std::string_view text) {
    std::string_view t = text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    if (t.starts_with("zw://")) {
        cmd_zwconnect(host, text);
        return;
    }
    const std::string prepared = zclient::net_prepare_address(text, zclient::kDefaultServerPort);
    auto address = zclient::net_resolve_prepared(*host.client.resolver, prepared);
    if (!address) {
        print(host, zcore::tr("Couldn't resolve {}\n", {text}));
        return;
    }
    host_shutdown_local_session(host);
    // The start-up demos end for good, whatever becomes of the connection.
    host.demo_rec.loop_pos = -1;
    fresh_client_state(host, "");
    const std::string shown = znet::net_address_text(*address);
    print(host, zcore::tr("Connecting to {}...\n", {shown}));
    auto socket = znet::udp_socket_open(znet::net_address_v4(0, 0, 0, 0, 0));
    if (!socket) {
        print(host, zcore::tr("Connection failed: {}\n", {socket.error()}));
        return;
    }
    // The frame's connection step sends the first request and reads the answer, so nothing the server
    // sends at once is read here and lost.
    host.client.connection = zclient::client_connection_new(std::move(*socket), *address, host.realtime);
    host.client.connection_announced = false;
    host.client.last_server = LastServer{*address, false};
    remember_recent(host, shown, false);
}

void cmd_zwconnect(Host& host, std::string_view text) {
    auto address = zclient::net_normalize_server_address(*host.client.resolver, text);
    if (!address) {
        print(host, zcore::tr("Couldn't resolve {}\n", {text}));
        return;
    }
    host_shutdown_local_session(host);
    // The start-up demos end for good, whatever becomes of the connection.
    host.demo_rec.loop_pos = -1;
    fresh_client_state(host, "");
    const std::string userinfo =
        zclient::zw_connect_userinfo(host.client.state.player_name, host.client.state.player_color);
    const std::string shown = znet::net_address_text(*address);
    print(host, zcore::tr("Connecting to ZorvaWorld server {}...\n", {shown}));
    auto socket = znet::udp_socket_open(znet::net_address_v4(0, 0, 0, 0, 0));
    if (!socket) {
        print(host, zcore::tr("Connection failed: {}\n", {socket.error()}));
        return;
    }
    host.client.zw =
        zclient::zw_connection_new(std::move(*socket), *address, userinfo, zw_client_port(), host.realtime);
    host.client.last_server = LastServer{*address, true};
    remember_recent(host, "zw://" + shown, true);
}

void cmd_reconnect(Host& host) {
    ClientSession& c = host.client;
    if (c.connection || c.zw || c.local_slot || !c.last_server) return;
    const std::string text = znet::net_address_text(c.last_server->address);
    if (c.last_server->zorvaworld)
        cmd_zwconnect(host, text);
    else
        cmd_connect(host, text);
}

void host_shutdown_local_session(Host& host) {
    zserver::Server& sv = *host.server;
    if (host.listen_socket) listen_drop_all(*host.listen_socket, sv, host.realtime);
    if (host.client.local_slot) zserver::sv_drop_client(sv, *host.client.local_slot, false);
    zserver::sv_end_local_game(sv);
    (void)zcore::cvar_set(host.cvars, "custom_active", "0");
    cl_disconnect(host);
}

void cl_disconnect(Host& host) {
    demo_client_disconnect(host);
    ClientSession& c = host.client;
    if (auto conn = std::exchange(c.connection, std::nullopt)) {
        if (conn->link)
            for (int i = 0; i < 3; ++i) {
                zclient::cl_queue_goodbye(*conn);
                zclient::cl_send_datagram(*conn, host.realtime);
            }
    }
    if (auto zw = std::exchange(c.zw, std::nullopt)) zclient::zw_send_drop(*zw);
    zclient::signon_log_clear(c.receive.signon);
    c.receive.autodemo.reset();
    c.receive.events = {};
    c.state = zclient::client_state_new();
    c.local_slot.reset();
    client_game_records_reset(host);
    cl_map_assets_clear(host);
    // The program goes with the connection, without its shutdown entry.
    cszc::cszc_drop(host.cszc);
    // The level's sounds and its music end with it; the soundtrack has no track to switch over.
    host.music.loop = host::kMusicNone;
    if (host.sound) {
        zsound::mixer_send(*host.sound, zsound::ChannelOp{zsound::StopAll{}});
        zsound::mixer_send(*host.sound, zsound::ChannelOp{zsound::ClearStatics{}});
        zsound::mixer_send(*host.sound, zsound::Music{});
    }
}

void host_loopback_receive(Host& host) {
    if (!host.client.local_slot) return;
    zserver::Server& sv = *host.server;
    const uint64_t slot = *host.client.local_slot;
    std::vector<zclient::ReceivedMessage> messages;
    for (auto& m : zserver::sv_client_take_flushed(sv, slot)) messages.push_back({std::move(m), 0, 0});
    for (auto& m : zserver::sv_client_take_outgoing(sv, slot)) messages.push_back({std::move(m), 0, 0});
    receive(host, std::move(messages));
}

void cl_send_string_command(Host& host, std::string_view text) {
    ClientSession& c = host.client;
    if (c.zw) {
        auto words = zcore::cmd_tokenize(text).argv;
        auto word = [&](size_t i) {
            return i < words.size() ? std::string_view(words[i]) : std::string_view();
        };
        if (!words.empty() && zcore::ascii_iequals(words[0], "color")) {
            zclient::zw_setinfo_line(*c.zw, "topcolor", word(1));
            zclient::zw_setinfo_line(*c.zw, "bottomcolor", words.size() > 2 ? word(2) : word(1));
        } else if (!words.empty() && zcore::ascii_iequals(words[0], "name")) {
            zclient::zw_setinfo_line(*c.zw, "name", word(1));
        } else {
            zclient::zw_string_command(*c.zw, text);
        }
    } else if (c.connection) {
        if (c.state.signon != 0) (void)zclient::cl_queue_string_cmd(c.state, text);
    } else if (c.local_slot && zserver::sv_map_running(*host.server)) {
        zserver::sv_client_command(*host.server, *c.local_slot, text);
        zui::console_flush_queued(host);
    }
}

void remote_connection_step(Host& host) {
    ClientSession& c = host.client;
    if (!c.connection) return;
    auto got = zclient::cl_net_poll(*c.connection, host.realtime);
    if (!got) {
        print(host, zcore::tr("Connection failed: {}", {got.error()}));
        cl_disconnect(host);
        return;
    }
    if (c.connection->link && !c.connection_announced) {
        c.connection_announced = true;
        print(host, zcore::tr("Connection accepted by {}\n",
                              {znet::net_address_text(c.connection->server_address)}));
    }
    receive(host, std::move(*got));
    // The sign-on replies and string commands go out as one reliable message.
    if (!c.connection || !c.connection->link || c.state.reliable.data.empty()) return;
    if (c.state.reliable.overflowed) {
        print(host, zcore::tr("Connection failed: {}", {"too many commands for the server\n"}));
        cl_disconnect(host);
        return;
    }
    if (auto sent = znet::dgram_send_reliable(*c.connection->link, c.state.reliable.data, host.realtime);
        !sent) {
        print(host, zcore::tr("Connection failed: {}", {sent.error() + "\n"}));
        cl_disconnect(host);
        return;
    }
    c.state.reliable.clear();
    zclient::cl_send_datagram(*c.connection, host.realtime);
}

namespace {

// The folder joins the search path once, so the level's files found or downloaded there load. It is
// marked as a server's: a script found there runs with a server's trust whoever asks for it.
void zw_search_path_join(Host& host, const std::filesystem::path& folder) {
    ClientSession& c = host.client;
    if (c.zw_game_path == folder) return;
    zcore::SearchPath& sp = zserver::sv_search_path_edit(*host.server);
    zcore::SearchPathEntry entry;
    entry.source = folder;
    entry.game_dir_index = sp.game_dirs.empty() ? 0 : sp.game_dirs.size() - 1;
    entry.downloads = true;
    sp.entries.push_back(std::move(entry));
    c.zw_game_path = folder;
}

} // namespace

void zw_connection_step(Host& host) {
    ClientSession& c = host.client;
    if (!c.zw) return;
    c.zw->demo_flag = host.zw_demo.has_value();
    ProgramZwFiles files(host, *c.zw);
    zclient::ZwStepOutput out;
    auto r = zclient::zw_connection_step(*c.zw, host.realtime, files, out);
    if (auto folder = zw_local_game_path(*c.zw)) zw_search_path_join(host, *folder);
    // This frame's packets go into the recording now, not with the next tick.
    zw_demo_flush(host);
    if (!r) {
        // What this frame collected goes with the link; only the reason is shown.
        print(host, zcore::tr("Disconnected: {}", {r.error()}));
        cl_disconnect(host);
        return;
    }
    for (const auto& line : out.lines) print(host, line);
    if (zcore::cvar_value(host.cvars, "developer").value_or(0) != 0)
        for (const auto& line : out.developer_lines) print(host, line);
    if (!out.messages.empty()) {
        std::vector<zclient::ReceivedMessage> messages;
        for (auto& m : out.messages) messages.push_back({std::move(m), 0, 0});
        receive(host, std::move(messages));
    }
}

void cmd_slist(Host& host, bool internet) {
    ClientSession& c = host.client;
    auto& slot = internet ? c.internet_search : c.local_search;
    auto& status = internet ? c.internet_status : c.local_status;
    const std::string_view command = internet ? "slist_internet" : "slist";
    if (slot) return;
    auto text = [&](std::string_view name) {
        const zcore::Cvar* cv = zcore::cvar_get(host.cvars, name);
        return cv ? cv->text : std::string();
    };
    auto started = internet ? zclient::discovery_start_internet(text("net_masters"), text("net_zwmasters"),
                                                                host.servers, c.resolver, host.realtime)
                            : zclient::discovery_start_local(c.broadcast, host.port, host.realtime);
    if (!started) {
        print(host, fmt::format("{}: {}\n", command, started.error()));
        status = ClientSession::SearchStatus::failed;
        return;
    }
    slot = std::move(*started);
    status = ClientSession::SearchStatus::searching;
    print(host, zcore::tr("Looking for Zorva servers...\n"));
}

void server_discovery_step(Host& host) {
    ClientSession& c = host.client;
    for (bool internet : {false, true}) {
        auto& slot = internet ? c.internet_search : c.local_search;
        if (!slot) continue;
        const bool ended = zclient::discovery_step(*slot, host.realtime);
        auto& list = internet ? c.internet_list : c.local_list;
        if (ended) (internet ? c.internet_status : c.local_status) = ClientSession::SearchStatus::finished;
        if (slot->changed || ended) {
            list = slot->found;
            if (internet) zclient::browser_prune_and_mark_lists(host.servers, list);
            browser_page_take(host, internet ? 1 : 0);
        }
        if (!ended) continue;
        print(host, zclient::discovery_console_text(*slot, internet ? "slist_internet" : "slist"));
        slot.reset();
    }
    browser_page_sync(host);
}

} // namespace zorva::program
