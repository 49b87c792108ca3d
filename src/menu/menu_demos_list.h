// The demos page's model: the two lists of stored demos (saved and automatic), their typed filter and
// sort, the hit test, the scroll bar and the action the page asks for.
//
//   DemoListEntry, demo_folder_list(folder, automatic)   one demo file; the demos of one folder
//   DemosPage                                  both tabs: entries, visible lists, cursors, scrolls, filter
//   demos_lists_replace(page, saved, automatic, autodemo_on)   new lists in the page's orders, selection kept
//   demos_scan_result(page, path, map, length) what the scan worker found for one file; whether it is listed
//   demo_entry_title(entry)                    "2024-01-31 23:59  start" for an automatic stem
//   demo_entry_play_name(entry)                what `playdemo` is given for an entry
//   demo_name_commandable(name)                a name that may go into a quoted command
//   demos_filter_matches(page, tab)            the (entry, score) pairs the filter lets through
//   demo_row_less(a, b, filter, sort, entries) the order of the visible list (the filter trimmed)
//   demos_menu_selected_name / demos_menu_apply_filter   keeping the selection across a rebuild
//   DemosHit, demos_menu_hit_test(page, x, y)  tabs, the sort box, the five buttons, the rows
//   demos_menu_scroll / demos_menu_scrollbar_row          the wheel and the scroll-bar drag
//   DemosAction, demos_menu_action(page, n)    play, export, rename, keep, delete of the selected demo
//   demos_length_text / demos_size_text / demos_time_text the details panel's texts
//   kDemosSortNames, kDemosFilterLimit
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::menu {

struct DemoListEntry {
    std::filesystem::path path;
    std::string stem; // the file stem as text, bytes that are no text replaced
    std::optional<std::string> map;
    std::optional<double> length; // seconds, unknown until scanned
    uint64_t size = 0;
    uint64_t modified = 0; // whole seconds since 1970 UTC, 0 when unknown or earlier
    bool automatic = false;
};

std::vector<DemoListEntry> demo_folder_list(const std::filesystem::path& folder, bool automatic);

inline constexpr std::array<std::string_view, 4> kDemosSortNames = {"Newest", "Name", "Map", "Length"};
inline constexpr uint32_t kDemosRows = 24;
// Typed text beyond this is dropped: a filter is a few words.
inline constexpr std::size_t kDemosFilterLimit = 128;

struct DemosPage {
    std::array<std::vector<DemoListEntry>, 2> entries;
    std::array<std::vector<uint32_t>, 2> filtered;
    std::string filter;
    uint8_t tab = 0;
    std::array<uint32_t, 2> cursor{}, scroll{};
    bool autodemo_on = false;
    uint8_t sort = 0;
};

void demos_lists_replace(DemosPage& page, std::vector<DemoListEntry> saved,
                         std::vector<DemoListEntry> automatic, bool autodemo_on);
// True when the page lists the file.
bool demos_scan_result(DemosPage& page, const std::filesystem::path& path, std::string map, double length);

std::string demo_entry_title(const DemoListEntry& entry);
std::string demo_entry_play_name(const DemoListEntry& entry);
bool demo_name_commandable(std::string_view name);

std::vector<std::pair<uint32_t, int32_t>> demos_filter_matches(const DemosPage& page, uint8_t tab);
bool demo_row_less(std::pair<uint32_t, int32_t> a, std::pair<uint32_t, int32_t> b, std::string_view filter,
                   uint8_t sort, const std::vector<DemoListEntry>& entries);

using DemosSelection = std::array<std::optional<std::filesystem::path>, 2>;
DemosSelection demos_menu_selected_name(const DemosPage& page);
void demos_menu_apply_filter(DemosPage& page, const DemosSelection& remembered);
const DemoListEntry* demos_selected_entry(const DemosPage& page);

struct DemosHit {
    enum class Kind : uint8_t { nothing, row, tab, sort, action };
    Kind kind = Kind::nothing;
    uint32_t value = 0; // the row's visible position, the tab or the action number
    bool operator==(const DemosHit&) const = default;
};
DemosHit demos_menu_hit_test(const DemosPage& page, float x, float y);
void demos_menu_scroll(DemosPage& page, int32_t direction);
uint32_t demos_menu_scrollbar_row(DemosPage& page, float mouse_y, float grab);
struct DemosThumb {
    float top = 76, height = 8;
};
std::optional<DemosThumb> demos_scrollbar_thumb(const DemosPage& page);

struct DemosAction {
    enum class Kind : uint8_t { none, moved, back, play, export_video, keep, rename, remove };
    Kind kind = Kind::none;
    std::string name; // the demo argument (rename: the file text)
    std::string text; // rename: the initial name; delete: the title
    bool automatic = false;
    bool operator==(const DemosAction&) const = default;
};
DemosAction demos_menu_action(const DemosPage& page, uint32_t action);
bool demos_action_enabled(const DemosPage& page, uint32_t action);

std::string demos_length_text(std::optional<double> seconds);
std::string demos_size_text(uint64_t bytes);
std::string demos_time_text(uint64_t unix_seconds);

} // namespace zorva::menu
