/*
 * Builds the save lists shown on the menu's save pages and runs the console commands that open
 * those pages. The commands that open a page set autosaves_only and the page before they call
 * save_list_build, because the build reads both to decide which list to make. The build fills
 * host.save_lists, mirrors its entries as rows in host.menu and then fits the cursor to them,
 * while save_pages_facts points the menu at those same lists. A choice on the death menu is turned
 * into a plan, which is carried out as message, page, command and list, in that order.
 */
#include "src/program/save_pages.h"

#include "src/host/death_prompt.h"
#include "src/host/player_stats.h"
#include "src/host/save_list.h"
#include "src/host/saves.h"
#include "src/host/user_dir.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_state.h"
#include "src/program/host.h"
#include "src/program/menu_commands.h"
#include "src/program/paths.h"
#include "src/program/save_commands.h"

#include "zcore/cvar.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zcore/list_order.h"
#include "zinput/clock.h"
#include "zrender/renderer.h"
#include "zserver/addons.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zui/exec.h"
#include "zvm/progs.h"

#include <chrono>
#include <cmath>

namespace zorva::program {

namespace fs = std::filesystem;

namespace {

// The thumbnails as the renderer's textures; a renderer that refuses one leaves its card without a picture.
class RendererThumbnails final : public host::ThumbnailPort {
public:
    explicit RendererThumbnails(zrender::Renderer& r) : r_(r) {}
    std::optional<host::ThumbnailTexture> create(std::string_view rgba) override {
        auto id = zrender::render_create_texture(r_, host::kThumbnailWidth, host::kThumbnailHeight,
                                                 bytes(rgba), zframe::SamplerIndex{});
        if (!id) return std::nullopt;
        return *id;
    }
    bool update(host::ThumbnailTexture texture, std::string_view rgba) override {
        return zrender::render_update_texture(r_, texture, bytes(rgba), host::kThumbnailHeight).ok();
    }

private:
    // The bytes are viewed in place, not copied, so the span is good only as long as the string
    // behind it.
    static std::span<const uint8_t> bytes(std::string_view s) {
        return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
    }
    zrender::Renderer& r_;
};

const std::vector<std::string>& game_dirs(const Host& host) {
    return zserver::sv_search_path(*host.server).game_dirs;
}

// The last game directory names the game: {"kx1", "mymod"} gives "mymod", and an empty list falls
// back to "kx1".
std::string current_game(const Host& host) {
    const auto& dirs = game_dirs(host);
    return dirs.empty() ? std::string("kx1") : dirs.back();
}

std::optional<fs::path> save_folder_of(const Host& host) {
    auto folder =
        host::save_folder(host::user_dir(host::user_dir_overrides(), host::process_env()), game_dirs(host));
    if (!folder) return std::nullopt;
    return *folder;
}

// The save page wins over autosaves_only. Any other page, or none, counts as a load page, so a
// list can be built whatever is open.
host::SaveListPage list_page(const Host& host) {
    if (host.menu.page == menu::kPageSave) return host::SaveListPage::save;
    return host.menu.autosaves_only ? host::SaveListPage::autosaves : host::SaveListPage::load;
}

// What the item icons of the cards depend on: the status-bar kind, the program's item constants and
// fields, and whether the game has the hammer's picture.
void program_items(Host& host, host::SaveListState& state) {
    const zcore::SearchPath& sp = zserver::sv_search_path(*host.server);
    // Items and flags are cleared first, so that the early returns for a missing or unreadable
    // progs.dat leave nothing from an earlier game. Flags 0 and 4 come from the search path alone
    // and are set before those returns, so they hold even without a program.
    state.items.clear();
    state.item_flags = {};
    state.item_flags[0] = static_cast<uint8_t>(mission_pack_hud_kind(sp.game_dirs));
    state.item_flags[4] = zcore::fs_exists(sp, "gfx/weapons/ui_h_weapon_mjolnir_1.lmp") ? 1 : 0;
    auto bytes = zcore::fs_load_file(sp, "progs.dat");
    if (!bytes) return;
    auto progs = zvm::progs_load(*bytes, false);
    if (!progs) return;
    auto field = [&](std::string_view name) { return progs->field_map.find(name) != progs->field_map.end(); };
    // Both fields must exist for this flag; one of them alone leaves it 0.
    state.item_flags[1] = field("moditems") && field("ckeyname1") ? 1 : 0;
    state.item_flags[2] = field("weaponismoditems") ? 1 : 0;
    state.item_flags[3] = field("items_zbj") ? 1 : 0;
    state.items = host::item_names_from_program(*progs);
}

double cvar_or(const Host& host, std::string_view name, double fallback) {
    auto v = zcore::cvar_value(host.cvars, name);
    return v ? static_cast<double>(*v) : fallback;
}

void cmd_menu_load(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    host.menu.autosaves_only = false;
    menu_page_open(host, menu::kPageLoad);
    save_list_build(host);
}

void cmd_menu_autosaves(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    host.menu.autosaves_only = true;
    menu_page_open(host, menu::kPageLoad);
    save_list_build(host);
}

void cmd_menu_save(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    host.menu.autosaves_only = false;
    const zserver::Server& sv = *host.server;
    // Without a running map and a loaded program there is nothing to save, so the command opens no
    // page.
    if (!zserver::sv_map_running(sv) || !zserver::sv_loaded_vm(sv)) return;
    // The save key in a game whose modifiers forbid manual saves says so, as the Single Player menu's Save
    // entry does, instead of offering cards that cannot be saved to.
    const float nosaves = zserver::modifier_get(sv, "modifier_nosaves");
    // Any value but zero forbids saving, NaN included. The notice is given only if the Single
    // Player page did open.
    if (nosaves != 0 || std::isnan(nosaves)) {
        if (menu_page_open(host, menu::kPageSinglePlayer)) menu::menu_no_saves_notice(host.menu);
        return;
    }
    menu_page_open(host, menu::kPageSave);
    save_list_build(host);
}

// Rebuilds the list for whatever page is open now; neither the page nor autosaves_only changes.
void cmd_scansaves(zui::ConsoleHost& h, const zui::CommandArgs&) {
    save_list_build(host_of(h));
}

void cmd_death_choice(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    // The choice counts only while the death page is up, so the command does nothing when typed
    // elsewhere. A missing argument is passed on as an empty string.
    if (host.menu_page != kMenuDeathPage) return;
    death_prompt(host, host::death_choice_arg(args.argv.size() >= 2 ? std::string_view(args.argv[1]) : ""));
}

constexpr zui::CommandBinding kBindings[] = {
    {"menu_load", cmd_menu_load},  {"menu_autosaves", cmd_menu_autosaves}, {"menu_save", cmd_menu_save},
    {"_scansaves", cmd_scansaves}, {"_death_choice", cmd_death_choice},
};

} // namespace

void save_list_build(Host& host) {
    host::SaveListState& state = host.save_lists;
    program_items(host, state);
    // Without a save folder the build still runs to its end, but with default statistics and empty
    // lists, which also empties the menu's rows.
    const auto folder = save_folder_of(host);
    state.stats = folder ? host::stats_load(*folder) : host::PlayerStats{};
    state.pb_category = host::pb_category(cvar_or(host, "hud_pb_100", 0));
    state.pb_colour = host::pb_colour(cvar_or(host, "hud_pb_color", 0));

    host::SaveListInputs in;
    if (folder) in.folder = *folder;
    in.game = current_game(host);
    in.page = list_page(host);
    in.other_dirs = other_engine_save_dirs(host.base_dir, in.game, host::process_env());
    // Declared outside the condition so that the adapter lives until the function returns;
    // in.thumbnails points into it while the entries are built.
    std::optional<RendererThumbnails> thumbnails;
    if (host.renderer) in.thumbnails = &thumbnails.emplace(*host.renderer);
    // state.thumbnails belongs to the host and outlasts this call, unlike the adapter made above.
    host::SaveListBuilt built =
        folder ? host::save_list_entries_build(in, state.thumbnails) : host::SaveListBuilt{};
    state.entries = std::move(built.entries);
    state.latest = std::move(built.latest);

    // The menu's rows: the file each one loads or overwrites and the title it shows.
    auto row = [](const host::SaveListEntry& e) {
        // The title is converted from Latin-1 to UTF-8 for the menu. The last value is true only
        // for saves whose origin is this engine, not for those found in the other directories.
        return menu::MenuSaveEntry{e.name, zcore::latin1_to_utf8_string(e.summary.title),
                                   e.origin == host::SaveOrigin::own};
    };
    // Rows are pushed in the order of state.entries, one for each, so an index into one list is
    // valid in the other.
    host.menu.saves.clear();
    for (const auto& e : state.entries) host.menu.saves.push_back(row(e));
    // Reset on every build, so that the row from an earlier Load Game page does not linger on the
    // save or autosaves page.
    host.menu.newest_autosave.reset();
    if (state.latest && in.page == host::SaveListPage::load) host.menu.newest_autosave = row(*state.latest);
    // Must follow the new entries, since the list may have shrunk: a cursor left at 7 would point
    // past a list that now has 3.
    const auto view =
        host::save_list_clamp(in.page, state.entries.size(), {host.menu.save_cursor, host.menu.save_scroll});
    host.menu.save_cursor = view.cursor;
    host.menu.save_scroll = view.scroll;
}

void save_pages_facts(Host& host) {
    // A pointer to the host's own lists, not a copy, so later builds show through it. The Host
    // must outlive the menu's use of it.
    host.menu.save_lists = &host.save_lists;
    const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
    // File times count steps of 100 nanoseconds, hence the division: one second is 1,000,000,000
    // ns, or 10,000,000 steps. Adding the Unix epoch's own file time moves the count from 1970 to
    // the file-time scale.
    host.menu.system_time_now =
        zcore::kFileTimeUnixEpoch +
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count() / 100;
    host.menu.local_time = &zinput::local_calendar;
}

void death_prompt(Host& host, uint32_t choice) {
    const auto folder = save_folder_of(host);
    // A missing save folder reaches the plan as an empty path.
    const host::DeathPlan plan = host::death_prompt_plan(choice, folder.value_or(fs::path()));
    if (!plan.message.empty())
        zui::console_print(host.console, zcore::lang_translate(zcore::lang_current(), plan.message));
    // Cleared before the list is built below, or the Load Game page would get the autosaves list.
    if (plan.load_page) host.menu.autosaves_only = false;
    if (plan.page) menu_page_open(host, *plan.page);
    // The death menu's choices are the player's own, made at the keys.
    if (!plan.command.empty())
        zcore::cbuf_add_text(host.command_buffer, plan.command, zcore::CmdOrigin::console);
    // Comes last because the build looks at the page opened above.
    if (plan.load_page) save_list_build(host);
}

std::span<const zui::CommandBinding> save_page_bindings() {
    return kBindings;
}

} // namespace zorva::program
