// The menus' one state machine: the page byte, the cursors, the return record, the popup slot and what
// the key handlers hand back.
//
//   MenuPage, kPage...               the page byte: 0..52 option pages, 53 closed, 54..58 and 60..70 fixed
//   menu_page_kind(page)             the 18-way kind of a page (6 for every option page; 59 never occurs)
//   keys::                           the key numbers the menus read
//   MenuAction                       Command (text ending in "\n"), Sound (a menu sound) or MenuClosed
//   PendingStart, MenuPopup          the game start waiting for its popups, and the one popup slot
//   MenuSaveEntry                    one row of the save pages (the save pages fill the list)
//   MenuState                        the whole record inside the host
//   menu_set_page(state, page)       a page switch with every reset
//   menu_toggle(state)               `togglemenu`: open the main menu with a reset, or close directly
//   menu_cursor_for_page(state)      the cursor of the current page kind, or null
//   save_row_entry(state, row)       the save of a row of the save pages, or null
//   next_free_save_name(saves)       "s0", "s1", ... the first no save is called
//   menu_enter_submenu(state, target)  what a submenu row does: the return record, then the page
//   menu_option_back(state)          Back from an option page below 50: return record, parent table, 58
//   option_page_parent(page)         the parent table of the option pages
//   kOptionPageTitles                the option pages' titles
#pragma once

#include "src/host/save_list.h"
#include "src/hud/editor.h"
#include "src/menu/menu_browser_state.h"
#include "src/menu/menu_demos_list.h"
#include "src/mods/vaultrix/mod_menu.h"
#include "zcore/list_order.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorva::menu {

using MenuPage = uint8_t;
inline constexpr MenuPage kPageOptionLast = 52, kPageClosed = 53, kPageMain = 54, kPageSinglePlayer = 55,
                          kPageLoad = 56, kPageSave = 57, kPageOptionsRoot = 58, kPageQuit = 60,
                          kPageDeath = 61, kPageMods = 62, kPageLevels = 63, kPageArchive = 64,
                          kPageMultiplayer = 65, kPageServerBrowser = 66, kPageHelp = 67, kPageDemos = 68,
                          kPageHudEditor = 69, kPageFolderBrowser = 70;
inline constexpr uint8_t kNoReturn = 255;
inline constexpr uint8_t kKindOption = 6;

// 0 closed, 1 main, ..., 6 option pages, ..., 17 folder browser.
inline uint8_t menu_page_kind(MenuPage page) {
    return page <= kPageOptionLast ? kKindOption : static_cast<uint8_t>(page - kPageClosed);
}
inline bool menu_is_option_page(MenuPage page) {
    return page <= kPageOptionLast;
}

namespace keys {
inline constexpr int32_t TAB = 9, ENTER = 13, ESCAPE = 27, BACKSPACE = 127, UPARROW = 128, DOWNARROW = 129,
                         LEFTARROW = 130, RIGHTARROW = 131, INS = 147, DEL = 148, HOME = 151, END = 152,
                         KP_HOME = 157, KP_END = 164, KP_ENTER = 167, MOUSE1 = 200, MOUSE2 = 201,
                         MWHEELUP = 205, MWHEELDOWN = 206, LSHOULDER = 211, RSHOULDER = 212, DPAD_UP = 213,
                         DPAD_DOWN = 214, DPAD_LEFT = 215, DPAD_RIGHT = 216, ABUTTON = 217, BBUTTON = 218,
                         XBUTTON = 219, YBUTTON = 220;
inline constexpr int32_t SPACE = 32, F10 = 144, PGDN = 149, PGUP = 150;
inline constexpr int32_t kFirstPadKey = 207, kLastPadKey = 248;
} // namespace keys

inline constexpr std::string_view kSoundMove = "misc/menu1.wav", kSoundEnter = "misc/menu2.wav",
                                  kSoundBack = "misc/menu3.wav";

struct MenuAction {
    enum class Kind : uint8_t { command, sound, closed, print };
    Kind kind = Kind::command;
    std::string text; // the command text or the sound name
    bool operator==(const MenuAction&) const = default;
    static MenuAction command(std::string t) { return {Kind::command, std::move(t)}; }
    static MenuAction sound(std::string_view s) { return {Kind::sound, std::string(s)}; }
    static MenuAction closed() { return {Kind::closed, {}}; }
    static MenuAction print(std::string t) { return {Kind::print, std::move(t)}; } // a console line
};
using MenuActions = std::vector<MenuAction>;

struct PendingStart {
    std::string command;
    std::optional<std::string> title;
    bool needs_skill = false;
    MenuPage return_page = kPageSinglePlayer;
};

struct SkillChoice {
    std::string command;
    uint8_t skill = 0;
    bool in_game = false;
};
struct NewGameOptions {
    uint8_t choice = 0; // 0 start, 1 customize, 2 reset customizations
};
struct GraphicsPresets {
    uint8_t choice = 0;
};
struct Confirm {
    std::vector<std::string> lines; // translated already
    std::string command;
    std::string confirm_label;
    bool close_on_confirm = false;
    bool confirm_focused = false; // the focus starts on Cancel
};
using MenuPopup = std::variant<std::monostate, SkillChoice, NewGameOptions, GraphicsPresets, Confirm>;

struct MenuSaveEntry {
    std::string file_name;    // for the save and load commands
    std::string display_name; // what the card shows
    bool deletable = true;    // false for other engines' saves
};

// What the option rows read of the program besides the cvars; the host fills these lists.
struct ShaderParamInfo {
    std::string name, description;
    float initial = 0, minimum = 0, maximum = 0, step = 0;
};
struct HudUserPreset {
    std::string name, layout;
};
struct SoundtrackOption {
    std::string key;   // what `s_soundtrack` holds to choose it
    std::string title; // what the row shows
};
struct DisplaySize {
    uint32_t width = 0, height = 0;
    bool operator==(const DisplaySize&) const = default;
};
// One text field drawn this frame: where the caret can stop, for the pointer.
struct TextFieldHit {
    std::vector<float> stops;
    uint32_t row = 0;
    uint32_t first = 0; // the first visible character
};

// One hit of the settings search: the page path that leads to it and the row of the last page's table
// (kSearchPageEntry for the page itself), read from the Controls table the search saw.
inline constexpr uint16_t kSearchPageEntry = 0xFFFF;
struct SearchResult {
    std::array<uint8_t, 4> path{255, 255, 255, 255};
    uint16_t row = kSearchPageEntry;
    bool addon_table = false;
    bool operator==(const SearchResult&) const = default;
};

struct MenuState {
    // Page.
    MenuPage page = kPageClosed;
    MenuPage previous_page = kPageClosed; // written only by menu_set_page
    MenuPage export_return_page = kPageClosed;
    bool in_game = false;
    bool custom_game_running = false;
    bool customize_flag = false;
    uint8_t autoaim_row_mode = 0;
    bool addon_binding_table = false; // which Controls table the option pages show
    bool ctrl_held = false, shift_held = false;
    // Set by the host for a key of the keyboard while the platform's text input is on: the character the
    // key types (with its Shift state) follows as typed text, so the list filters take that one and leave
    // the key's number alone. Keys fed in by command type through their numbers.
    bool typed_text_follows = false;

    // Cursors.
    uint32_t main_cursor = 0, single_player_cursor = 0, save_cursor = 0, option_cursor = 0,
             option_first_row = 0, options_root_cursor = 0, quit_choice = 0, death_choice = 0,
             multiplayer_cursor = 0;

    // The return record: one, no stack.
    uint8_t return_page = kNoReturn;
    uint8_t return_child = 0;
    uint32_t return_cursor = 0;

    // Option-page interaction.
    struct RowDrag {
        bool active = false;
        uint32_t row = 0;
    } slider_drag, text_drag;
    struct Dropdown {
        bool open = false;
        uint32_t row = 0, highlighted = 0, first_visible = 0;
    } dropdown;
    struct ScrollbarDrag {
        uint32_t active = 0;
        float grab = 0;
    } scrollbar_drag;
    struct BindCapture {
        bool armed = false;
        uint32_t row = 0;
    } bind_capture;
    struct TextSelection {
        uint8_t page = kNoReturn;
        uint32_t row = 0, caret = 0, anchor = 0;
    } text_selection;
    uint8_t osk_tag = 2; // the on-screen keyboard's shift flag; 2 is closed
    uint8_t osk_row = 0, osk_column = 0;
    std::vector<TextFieldHit> text_field_hits;

    // The display settings waiting for "Apply Display Changes", and the choices behind the option rows.
    uint64_t pending_display_mode = 0; // 0 windowed, 1 fullscreen, 2 borderless
    DisplaySize pending_resolution;
    std::vector<DisplaySize> resolutions; // largest first
    int32_t msaa_limit = 0;               // the device's largest sample count; 0 counts as 1
    std::vector<std::string> shader_presets;
    std::vector<ShaderParamInfo> shader_params;
    std::vector<SoundtrackOption> soundtracks;
    std::vector<HudUserPreset> hud_user_presets;
    std::string user_data_root; // shown by the user-data row, as display text
    std::string user_dir_text;  // the user-data directory in use, for that row's help line

    // Popups.
    MenuPopup popup;
    std::optional<PendingStart> pending_start;

    // Add-on binding.
    std::vector<std::optional<std::string>> binding_snapshot;
    std::vector<int32_t> lockon_keys;
    std::optional<std::string> addon_capture;
    struct Conflict {
        int32_t key = 0;
        std::string command;
        bool present = false;
    } conflict;
    struct WeaponPriority {
        uint32_t cursor = 0;
        bool moving = false;
        bool dragging = false;
        uint32_t saved_cursor = 0;
        std::string saved_order; // the order when moving began, for a cancel
        uint32_t drag_row = 0;
        float grab = 0, drag_y = 0;
    } weapon_priority;
    bool lockon_dialog_open = false, lockon_dialog_focus = false;
    // The add-on pages (31, 32): kept while the pages are closed.
    uint32_t addon_selected = 0, addon_first_visible = 0, addon_focus = 0, addon_description_scroll = 0;
    float addon_detail_scroll = 0;

    // Pointer, on the 640 x 360 virtual screen.
    bool pointer_known = false;
    float pointer_x = 0, pointer_y = 0;

    // Save pages.
    std::vector<MenuSaveEntry> saves;
    std::optional<MenuSaveEntry> newest_autosave;
    bool autosaves_only = false;
    float save_scroll = 0;
    // The cards' lists (the host's, beside `saves`), the system time now (100-ns ticks since 1601) and the
    // local-time conversion of the cards' dates, all set by the host.
    const host::SaveListState* save_lists = nullptr;
    int64_t system_time_now = 0;
    zcore::LocalTimeConvert local_time = nullptr;

    // Settings search.
    std::string search_query;
    std::vector<SearchResult> search_results;
    uint32_t search_cursor = 0;
    uint32_t search_scroll = 0;

    // The Host Game page's map list (`_netmaps`).
    std::vector<std::string> host_maps;
    std::vector<std::string> host_map_titles; // beside host_maps, "" when a map has none
    // The mods pages' lists, and the map archive whose rows the archive list shows (the host's, kept for the
    // life of the program).
    vaultrix::ModMenuState mods;
    const vaultrix::ArchiveClient* archive = nullptr;
    // The releases the archive list asked to install, for the host to start.
    std::vector<vaultrix::ArchiveEntry> archive_installs;
    // The demos page's selected demo, for the rename action.
    std::optional<std::string> selected_demo;
    // The demos page's lists (kept while the page is closed), and the notice lines of pages 48 and 49 (the
    // rename's note, or what `menu_export` says of the demo and its clip): each rename or export replaces
    // them.
    DemosPage demos;
    std::vector<std::string> notice_lines;

    // The server browser, the folder browser (with the folder it chose, which the host takes for
    // `_apply_user_data_dir`) and the help page.
    ServerBrowserState server_browser;
    DirBrowserState folder_browser;
    std::optional<DirBrowserChoice> chosen_user_dir;
    HelpState help;

    // The HUD editor (page 69).
    hud::HudEditor hud_editor;

    // Drawing support, kept by the input side.
    bool gamepad_hints = false;
    uint8_t glyph_style = 0;
};

void menu_set_page(MenuState& state, MenuPage page);
void menu_toggle(MenuState& state);
uint32_t* menu_cursor_for_page(MenuState& state);
const MenuSaveEntry* save_row_entry(const MenuState& state, std::size_t row);
std::string next_free_save_name(const std::vector<MenuSaveEntry>& saves);
void menu_enter_submenu(MenuState& state, MenuPage target);
void menu_option_back(MenuState& state);

struct ParentRow {
    MenuPage parent = 0;
    uint32_t row = 0;
};
std::optional<ParentRow> option_page_parent(MenuPage page);

extern const std::array<std::string_view, 53> kOptionPageTitles;

} // namespace zorva::menu
