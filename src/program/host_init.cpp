#include "src/program/host_init.h"
#include "src/program/browser_page.h"
#include "src/program/cszc_host.h"
#include "src/program/effects_port.h"
#include "src/program/frame_addons_port.h"
#include "src/program/frame_aids_port.h"

#include "src/host/config_files.h"
#include "src/host/soundtrack.h"
#include "src/host/user_dir.h"
#include "src/program/host_cvars.h"
#include "src/program/paths.h"
#include "src/program/ports.h"

#include "zcore/ascii.h"
#include "zformats/wad.h"
#include "zserver/local_game.h"
#include "zui/complete.h"
#include "zui/font_atlas.h"

namespace zorva::program {

namespace {

inline constexpr std::size_t kConcharsBytes = 128 * 128;
inline constexpr std::size_t kMaxHistory = 1000;

void load_conchars(Host& host) {
    if (!host.renderer) return;
    auto bytes = zcore::fs_load_file(zserver::sv_search_path(*host.server), "gfx.wad");
    if (!bytes) return;
    auto wad = zformats::wad_read(*bytes);
    if (!wad) return;
    for (const auto& lump : wad->lumps) {
        if (!zcore::ascii_iequals(lump.name, "conchars")) continue;
        if (lump.data.size() < kConcharsBytes) return;
        auto rgba = conchars_rgba(lump.data, host.palette);
        // Nearest filtering of its own: the glyphs stay sharp whatever texture filter the player picks.
        auto texture =
            zrender::render_create_texture(*host.renderer, 128, 128, rgba, zframe::kSamplerNearestRepeat);
        if (!texture) return;
        zrender::renderer_set_charset(*host.renderer, *texture);
        host.charset_loaded = true;
        return;
    }
}

// The overlay's pictures, and the UI font for a program that draws.
void load_ui_font(Host& host) {
    const zcore::SearchPath& sp = zserver::sv_search_path(*host.server);
    auto& fa = host.frame_assembly;
    if (!host.renderer) return;
    fa.font_files = zui::font_game_files(sp);
    fa.font = ui_font_atlas_make(zui::font_faces_builtin(), host.console);
}

} // namespace

std::vector<uint8_t> conchars_rgba(std::span<const uint8_t> lump, const std::array<uint8_t, 768>& palette) {
    std::vector<uint8_t> out(kConcharsBytes * 4, 0);
    for (std::size_t i = 0; i < kConcharsBytes && i < lump.size(); ++i) {
        uint8_t p = lump[i];
        if (p == 0) continue; // fully transparent
        out[i * 4 + 0] = palette[p * 3 + 0];
        out[i * 4 + 1] = palette[p * 3 + 1];
        out[i * 4 + 2] = palette[p * 3 + 2];
        out[i * 4 + 3] = 255;
    }
    return out;
}

Host::Host(zserver::ServerPtr sv)
    : HostServer{std::move(sv)}, zui::ConsoleHost(zserver::sv_cvars_edit(*server)) {}

std::unique_ptr<Host> host_init(HostInitInputs inputs) {
    // 1-3. The registry: host cvars, bugreport_dir, then the input settings.
    zcore::CvarRegistry registry;
    host_cvars_register(registry);
    auto user_dir = host::user_dir(host::user_dir_overrides(), host::process_env());
    auto startup = host::config_read_startup(user_dir, inputs.search_path.game_dirs);
    if (startup.bugreport_dir) zcore::cvar_set(registry, "bugreport_dir", *startup.bugreport_dir);
    zinput::InputState input = zinput::input_state_new(registry);

    // 4. What the option pages show is archived.
    option_cvars_archive(registry);

    // 5. The host's own copies of the paths.
    auto base_dir = inputs.search_path.base_dir;
    auto game_dirs = inputs.search_path.game_dirs;

    // 7. The server takes the search path and the registry.
    auto server = zserver::sv_create(std::move(inputs.search_path), std::move(registry), 1);

    // 10-14. The record and its commands.
    auto host = std::make_unique<Host>(std::move(server));
    host->renderer = std::move(inputs.renderer);
    host->palette = inputs.palette;
    host->args = std::move(inputs.args);
    host->base_dir = std::move(base_dir);
    host->game_dirs = std::move(game_dirs);
    host->user_game_folder = std::move(inputs.user_game_folder);
    host->input = std::move(input);
    host->sound = std::move(inputs.sound);
    host->search_path = &zserver::sv_search_path(*host->server);
    zui::host_commands_register(host->commands, host_command_bindings());
    ports_connect(*host);
    host->menus = std::make_unique<ProgramMenus>();
    host->main_menu_opener = std::make_unique<MainMenuOpener>(*host);
    host->ports.menu = host->main_menu_opener.get();

    // 6. Console characters, once the renderer sits in the record.
    load_conchars(*host);
    load_ui_font(*host);
    effects_install(*host);
    frame_addons_install(*host);
    frame_aids_install(*host);
    cszc_install(*host);
    host->pic_cache.palette = host->palette;
    draw::pic_cache_load_wad(host->pic_cache, zserver::sv_search_path(*host->server));

    // 12. Favourite and recent servers.
    host->servers = favourites_load(user_dir / "servers.txt");
    browser_page_refilter(*host);
    // The HUD editor's preset list, filled before its first visit.
    hud_presets_refresh(*host);

    // 15. The console starts full-screen and lowered.
    host->console.forced = true;
    host->console.open = true;

    // 16. Console history: at most the newest 1000 entries, the position just past the newest.
    if (!startup.history.empty()) {
        auto& h = startup.history;
        if (h.size() > kMaxHistory) h.erase(h.begin(), h.end() - static_cast<std::ptrdiff_t>(kMaxHistory));
        host->console.history = std::move(h);
    }
    host->console.history_pos = host->console.history.size();

    // 17. The shell's exported values, the console's file candidates (so that "map " completes at the
    // full-screen console before any game) and the soundtracks.
    shell_env_refresh(*host);
    zui::console_completion_files(*host);
    host->soundtrack_choices =
        host::soundtrack_scan(host->music, zserver::sv_search_path(*host->server), user_dir);

    // 18. The hx3 episode asks for its own font.
    bool hx3 = false;
    for (const auto& d : zserver::sv_search_path(*host->server).game_dirs)
        hx3 = hx3 || zcore::ascii_iequals(d, "hx3");
    zcore::cvar_set(host->cvars, "scr_usekfont", hx3 ? "1" : "0");

    // 19. The first-start prompt, when the game has no configuration at all yet.
    host->first_start_prompt = startup.no_config_yet;

    // 20. The start-up script, which lives in the game's content.
    zcore::cbuf_add_text(host->command_buffer, "exec zorva.rc\n", zcore::CmdOrigin::content);
    return host;
}

} // namespace zorva::program
