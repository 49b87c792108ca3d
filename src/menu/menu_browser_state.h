// The state of the server browser, the folder browser and the help page, kept in `MenuState`.
//
//   BrowserSearch, ServerBrowserList, ServerBrowserState   the two server lists (LAN, Internet) and the
//                                                          page around them
//   DirBrowserEntry, DirCopyDialog, DirBrowserState        the folder browser's rows and its question
//   DirBrowserChoice                                       a chosen user-data root and its copy flag
//   HelpState                                              the help page's section, scroll and line count
#pragma once

#include "zclient/server_list.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorva::menu {

// 0 never searched, 1 searching, 2 finished, 3 failed to start.
enum class BrowserSearch : uint8_t { idle, searching, finished, failed };

struct ServerBrowserList {
    std::vector<zclient::ServerListEntry> entries; // in the order discovery added them
    std::vector<std::size_t> visible;              // indices into entries, in display order
    zclient::ServerFilter filter;
    std::size_t selection = 0, scroll = 0;
    BrowserSearch search = BrowserSearch::idle;
};

struct ServerBrowserState {
    uint8_t tab = 0; // 0 LAN, 1 Internet
    ServerBrowserList lists[2];
    bool filters_open = false;
    std::size_t filter_cursor = 0; // 0..5 the filter rows, 6 "Reset"
    bool scroll_drag = false;
    float scroll_grab = 0;
};

struct DirBrowserEntry {
    bool parent = false; // the ".." row
    std::string name;    // a folder's name (UTF-8)
    std::filesystem::path path;
};

struct DirCopyDialog {
    std::filesystem::path root;
    uint32_t cursor = 0; // 0 "Copy Data", 1 "Switch Only", 2 "Cancel"
    // No copy is offered when the new folder lies inside the current one or holds it.
    bool copy_offered = true;
};

struct DirBrowserState {
    std::filesystem::path path;
    std::vector<DirBrowserEntry> entries;
    std::size_t selection = 0, scroll = 0;
    uint8_t focus = 0;      // 0 the list, 1 the bottom buttons
    std::size_t button = 0; // 0 "Select Folder", 1 "Default", 2 "Show Hidden", 3 "Cancel"
    bool show_hidden = false;
    bool read_failed = false;
    std::optional<std::string> error;
    std::optional<DirCopyDialog> copy_dialog;
    bool scroll_drag = false;
    float scroll_grab = 0;
    // What the folder browser reads of the program: the user-data directory in use and the platform's
    // data folder (the "Default" button). The host fills both when it opens the page.
    std::filesystem::path user_dir, platform_dir;
};

struct DirBrowserChoice {
    std::filesystem::path root;
    bool copy = false;
};

// One line of the help text as the page shows it.
struct HelpDisplayLine {
    std::string text;
    float indent = 0;
    bool heading = false;
};

struct HelpState {
    std::size_t section = 0, scroll = 0, line_count = 0;
    // The current section's lines as laid out so far, and what they were laid out for: the sections never
    // change, so the layout only changes with the language, the section, the font or the UI scale. A long
    // section is laid out over a few frames: the lines in view first, the rest a piece per frame.
    struct Layout {
        uint8_t language = 0;
        const void* pages = nullptr;
        std::size_t section = 0;
        const void* font = nullptr;
        float scale = 0;
        bool valid = false;
        std::vector<HelpDisplayLine> lines;
        std::size_t next_item = 0; // the first line item not laid out yet
        bool done = false;
    } layout;
};

} // namespace zorva::menu
