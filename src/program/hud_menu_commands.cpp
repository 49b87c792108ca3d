/*
 * Console commands for keeping HUD presets, opening menu pages and working the console's input
 * line, handed out as one table of names and handlers. The handlers defined here recover the
 * program's Host from the ConsoleHost they are called with. A preset lives in several places at
 * once: the list in host.hud_presets, a file in the user's folder, the hud_layout, hud_preset and
 * hud_preset_name variables, and the HUD editor's own copy of the list. Saving and deleting change
 * the list first and bring the others into line afterwards, while loading writes only the
 * variables.
 */
#include "src/program/hud_menu_commands.h"

#include "src/host/user_dir.h"
#include "src/hud/layout.h"
#include "src/hud/presets.h"
#include "src/program/automap_step.h"
#include "src/program/host.h"
#include "src/program/video_mode.h"

#include "zcore/ascii.h"
#include "zcore/cvar.h"
#include "zcore/game_text.h"
#include "zui/complete.h"
#include "zui/console.h"
#include "zui/edit.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace zorva::program {

namespace {

void print(Host& host, std::string_view text) {
    zui::console_print(host.console, text);
}

// Takes the whole argument text instead of argv[1], so a name with spaces inside it stays in one
// piece. Blank input comes out empty, which the callers answer with their usage line.
std::string preset_name(const zui::CommandArgs& args) {
    return std::string(zcore::trim_unicode_white_space(args.args));
}

// A variable that doesn't exist reads as empty text, so callers need no null check. The result is
// a copy and outlives later changes to the variable.
std::string cvar_text(const Host& host, std::string_view name) {
    const zcore::Cvar* c = zcore::cvar_get(host.cvars, name);
    return c ? c->text : std::string();
}

// Saving and deleting both get the folder here, so a preset's file is written to and removed from
// the same place.
std::filesystem::path user_dir() {
    return host::user_dir(host::user_dir_overrides(), host::process_env());
}

void cmd_hud_preset_save(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const std::string name = preset_name(args);
    if (name.empty()) {
        print(host, "usage: hud_preset_save <name>\n");
        return;
    }
    // The built-in words stand for a layout, not a text worth keeping: the layout in force is stored.
    std::string layout(zcore::trim_unicode_white_space(cvar_text(host, "hud_layout")));
    // Empty text, which is also what a missing hud_layout gives, is treated like the two built-in
    // words.
    if (layout.empty() || layout == "default" || layout == "classic")
        layout = hud::hud_layout_write(host.hud.layout);
    // A refused name ends the command here, before a file, a variable or the editor has been
    // touched.
    auto index = hud::hud_preset_list_upsert(host.hud_presets, name, layout);
    if (!index) {
        print(host, "Invalid or reserved HUD preset name\n");
        return;
    }
    const hud::HudPreset& preset = host.hud_presets[*index];
    if (auto saved = hud::hud_preset_save_file(user_dir(), preset); !saved)
        print(host, fmt::format("couldn't save HUD preset: {}\n", saved.error()));
    // The value 2 selects a preset of the user's own; cmd_hud_preset_load writes the same
    // numbering, with 0 for default and 1 for classic.
    zcore::cvar_set(host.cvars, "hud_preset", "2");
    zcore::cvar_set(host.cvars, "hud_preset_name", preset.name);
    // The HUD editor's list and its remembered preset follow.
    host.menu.hud_editor.presets = host.hud_presets;
    // The typed name may hold characters a file name cannot: the editor and the message name the preset
    // as it was stored, so it can be found again under that name.
    host.menu.hud_editor.current_preset = preset.name;
    print(host, fmt::format("Saved HUD preset \"{}\"\n", preset.name));
}

// Built-in words are tried before the saved list, and case is ignored in both. For example,
// "hud_preset_load MODERN" sets hud_layout to "default", hud_preset to "0" and hud_preset_name to
// empty. Saved presets come from the list in memory; no file is read here.
void cmd_hud_preset_load(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const std::string name = preset_name(args);
    if (name.empty()) {
        print(host, "usage: hud_preset_load <name>\n");
        return;
    }
    // The three variables describe one choice and are set together, so that a name left from an
    // earlier preset doesn't stay beside a built-in layout.
    auto select = [&](std::string_view layout, std::string_view preset, std::string_view stored) {
        zcore::cvar_set(host.cvars, "hud_layout", layout);
        zcore::cvar_set(host.cvars, "hud_preset", preset);
        zcore::cvar_set(host.cvars, "hud_preset_name", stored);
    };
    if (zcore::ascii_iequals(name, "default") || zcore::ascii_iequals(name, "modern")) {
        select("default", "0", "");
        return;
    }
    if (zcore::ascii_iequals(name, "classic")) {
        select("classic", "1", "");
        return;
    }
    for (const hud::HudPreset& p : host.hud_presets)
        if (zcore::ascii_iequals(p.name, name)) {
            // Copies: setting the cvars may refresh the list the entry lives in.
            const std::string layout = p.layout, stored = p.name;
            // The stored spelling goes into the variable, not the typed one. The return that
            // follows is needed too: once the list may have been refreshed, the loop must not step
            // on through it.
            select(layout, "2", stored);
            return;
        }
    print(host, fmt::format("Unknown HUD preset \"{}\"\n", name));
}

void cmd_hud_preset_delete(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const std::string name = preset_name(args);
    if (name.empty()) {
        print(host, "usage: hud_preset_delete <name>\n");
        return;
    }
    // Built-in names are turned away before the list or the folder is touched.
    if (hud::hud_preset_is_builtin(name)) {
        print(host, "Cannot delete built-in HUD preset\n");
        return;
    }
    // Removes every entry whose name matches without regard to case. A count of zero means the
    // name is unknown, and the command stops before it reaches the file.
    const auto removed = std::erase_if(
        host.hud_presets, [&](const hud::HudPreset& p) { return zcore::ascii_iequals(p.name, name); });
    if (removed == 0) {
        print(host, fmt::format("Unknown HUD preset \"{}\"\n", name));
        return;
    }
    if (auto deleted = hud::hud_preset_delete_file(user_dir(), name); !deleted)
        print(host, fmt::format("couldn't delete HUD preset: {}\n", deleted.error()));
    // The remembered name is cleared only if it was the deleted preset's. hud_layout isn't
    // written, so its text survives the deletion.
    if (zcore::ascii_iequals(cvar_text(host, "hud_preset_name"), name))
        zcore::cvar_set(host.cvars, "hud_preset_name", "");
    host.menu.hud_editor.presets = host.hud_presets;
    if (auto& current = host.menu.hud_editor.current_preset; current && zcore::ascii_iequals(*current, name))
        current.reset();
    print(host, fmt::format("Deleted HUD preset \"{}\"\n", name));
}

void cmd_hud_preset_list(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    std::string saved;
    // The separator goes in front of every name but the first, so two presets "a" and "b" give "a,
    // b".
    for (const hud::HudPreset& p : host.hud_presets) saved += (saved.empty() ? "" : ", ") + p.name;
    print(host, fmt::format("Built-in: modern, classic\nSaved: {}\n", saved.empty() ? "(none)" : saved));
}

void cmd_menu_options(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    // The word is lowered because menu_options_page compares exactly. Without an argument the name
    // is empty and the root page opens.
    const std::string name = args.argv.size() >= 2 ? zcore::ascii_lower(args.argv[1]) : std::string();
    const uint32_t page = menu_options_page(name);
    // Page 3 is "graphics", and its mode list is prepared before the page opens. The word "video"
    // leads to page 47 and skips this step.
    if (page == 3) vid_mode_list(host);
    menu_page_open(host, page);
}

void cmd_menu_multiplayer(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const std::string sub = args.argv.size() >= 2 ? zcore::ascii_lower(args.argv[1]) : std::string();
    if (sub == "join") {
        menu_page_open(host, 50);
    } else if (sub == "host") {
        // The map list command is queued, not run on the spot, and carries the origin of the text
        // that asked for the page, so it runs with the same trust as its asker.
        menu_page_open(host, 51);
        // The host page's map list, as the user's own text asked for it.
        zcore::cbuf_add_text(host.command_buffer, "_netmaps\n", args.origin);
    } else if (sub == "setup") {
        menu_page_open(host, 52);
    } else {
        // A missing or unknown word ends up here, on page 65.
        menu_page_open(host, 65);
    }
}

void cmd_menu_singleplayer(zui::ConsoleHost& h, const zui::CommandArgs&) {
    menu_page_open(host_of(h), 55);
}

// The HUD editor on the layout in force, with the presets read again from the user's folder.
void cmd_menu_hudedit(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    // If the page doesn't open, the editor's state is left as it was. Otherwise the folder must be
    // set before hud_editor_open, which reads the presets from it.
    if (!menu_page_open(host, menu::kPageHudEditor)) return;
    host.menu.hud_editor.user_dir = host::user_dir(host::user_dir_overrides(), host::process_env());
    hud::hud_editor_open(host.menu.hud_editor, host.cvars);
}

void cmd_menu_quit(zui::ConsoleHost& h, const zui::CommandArgs&) {
    menu_page_open(host_of(h), 60);
}

void cmd_clear(zui::ConsoleHost& h, const zui::CommandArgs&) {
    zui::console_clear(host_of(h).console);
}

// Types the raw text into the console's input line, as if from the keyboard.
void cmd_con_type(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    // The file candidates are brought up to date before the first character goes in.
    zui::console_completion_files(host);
    const std::string_view text = args.args;
    // The loop has no step of its own: utf8_next moves pos past the character it decodes, so a
    // two-byte character makes one input call, not two.
    for (std::size_t pos = 0; pos < text.size();)
        zui::console_char_input(host.console, zcore::utf8_next(text, pos));
}

constexpr zui::CommandBinding kHudMenuBindings[] = {
    {"hud_preset_save", cmd_hud_preset_save},
    {"hud_preset_load", cmd_hud_preset_load},
    {"hud_preset_delete", cmd_hud_preset_delete},
    {"hud_preset_list", cmd_hud_preset_list},
    {"automap", cmd_automap},
    {"menu_options", cmd_menu_options},
    {"menu_multiplayer", cmd_menu_multiplayer},
    {"menu_singleplayer", cmd_menu_singleplayer},
    {"menu_quit", cmd_menu_quit},
    {"menu_hudedit", cmd_menu_hudedit},
    {"clear", cmd_clear},
    {"con_type", cmd_con_type},
};

} // namespace

// Maps a lower-case word to its option page number by exact match. Several words may share a page,
// as "mouse" and "keyboard" do with 12, and no word leads to 45. Anything not in the table, the
// empty name included, gives the root page.
uint32_t menu_options_page(std::string_view name) {
    static constexpr std::pair<std::string_view, uint32_t> kPages[] = {
        {"gameplay", 0},
        {"controls", 1},
        {"input", 2},
        {"graphics", 3},
        {"enhancements", 4},
        {"audio", 5},
        {"mix", 6},
        {"audiomix", 6},
        {"hitsound", 7},
        {"killsound", 8},
        {"accessibility", 9},
        {"hud", 10},
        {"crosshair", 11},
        {"mouse", 12},
        {"keyboard", 12},
        {"gamepad", 13},
        {"controller", 13},
        {"gyro", 14},
        {"flick", 14},
        {"touch", 15},
        {"touchscreen", 15},
        {"autosave", 16},
        {"weapons", 17},
        {"weaponpriority", 17},
        {"map", 18},
        {"automap", 18},
        {"autoaim", 19},
        {"grenadearc", 20},
        {"water", 21},
        {"bloom", 22},
        {"rtlights", 23},
        {"debris", 24},
        {"blood", 25},
        {"impacts", 26},
        {"shader", 27},
        {"screenshader", 27},
        {"customize", 28},
        {"newgamecustomize", 29},
        {"modifiers", 30},
        {"addons", 31},
        {"newgame", 32},
        {"portalgun", 33},
        {"boomerang", 34},
        {"railgun", 35},
        {"gel", 36},
        {"washer", 37},
        {"hookshot", 38},
        {"cable", 39},
        {"sticky", 40},
        {"goggles", 41},
        {"projectileshotguns", 42},
        {"bullettime", 43},
        {"hitstop", 44},
        {"demos", 46},
        {"video", 47},
    };
    for (const auto& [n, page] : kPages)
        if (n == name) return page;
    return kMenuOptionsRootPage;
}

// The table has static storage, so the returned span stays valid for the life of the program.
std::span<const zui::CommandBinding> hud_menu_command_bindings() {
    return kHudMenuBindings;
}

} // namespace zorva::program
