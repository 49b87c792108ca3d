/*
 * Lists the game's demos for the menu and fills in the map and length of those that have none yet.
 * A scan start rebuilds both lists on the calling thread, then hands the paths without a length to
 * a detached worker. The worker reads and indexes one file at a time and leaves each result in a
 * mutex-guarded mailbox, which the apply step empties into the page. The host holds the mailbox's
 * lasting reference and the worker only a weak one, so dropping it cancels the scan.
 */
#include "src/program/demos_page.h"

#include "src/demo/index.h"
#include "src/menu/menu_demos_list.h"
#include "src/program/demo_play.h"
#include "src/program/dispatch.h"
#include "src/program/host.h"
#include "src/program/menu_commands.h"

#include "zcore/cvar.h"
#include "zcore/platform_fs.h"

#include <thread>

namespace zorva::program {

namespace fs = std::filesystem;

namespace {

void scan_thread(std::vector<fs::path> paths, std::weak_ptr<DemosScanShared> weak) {
    for (const auto& path : paths) {
        if (weak.expired()) return; // the page has started another scan or gone
        // An unreadable file yields no result, so this scan leaves its entry without a length.
        auto bytes = zcore::read_whole_file(path);
        if (!bytes) continue;
        const demo::DemoIndex index = demo::demo_index_build(*bytes);
        DemosScanResult r{path, index.segments.empty() ? std::string() : index.segments.front().map,
                          index.total};
        // Locked only after the slow read, and declared before the guard, so the mutex is released
        // before this reference can free it.
        auto shared = weak.lock();
        if (!shared) return;
        std::lock_guard guard(shared->lock);
        shared->results.push_back(std::move(r));
    }
    if (auto shared = weak.lock()) {
        std::lock_guard guard(shared->lock);
        shared->done = true;
    }
}

void cmd_menu_demos(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    demos_scan_start(host);
    // With no demo of their own yet, the player finds the automatic ones.
    menu::DemosPage& page = host.menu.demos;
    // Relies on the lists just rebuilt above; entries[1] holds the "autodemos" folder.
    if (page.entries[0].empty() && !page.entries[1].empty()) page.tab = 1;
    menu_page_open(host, menu::kPageDemos);
    input_mode_sync(host);
}

void cmd_scandemos(zui::ConsoleHost& h, const zui::CommandArgs&) {
    demos_scan_start(host_of(h));
}

constexpr zui::CommandBinding kBindings[] = {
    {"menu_demos", cmd_menu_demos},
    {"_scandemos", cmd_scandemos},
};

} // namespace

void demos_scan_start(Host& host) {
    const fs::path folder = demo_game_folder(host);
    const bool autodemo_on = zcore::cvar_value(host.cvars, "cl_autodemo").value_or(0) != 0;
    menu::demos_lists_replace(host.menu.demos, menu::demo_folder_list(folder, false),
                              menu::demo_folder_list(folder / "autodemos", true), autodemo_on);
    std::vector<fs::path> unknown;
    for (const auto& list : host.menu.demos.entries)
        for (const auto& e : list)
            if (!e.length) unknown.push_back(e.path);
    // Comes before the early return, so an old scan ends even when nothing is left to read.
    host.demos_scan.shared.reset(); // the old worker's results are dropped
    if (unknown.empty()) return;
    host.demos_scan.shared = std::make_shared<DemosScanShared>();
    std::thread(scan_thread, std::move(unknown), std::weak_ptr<DemosScanShared>(host.demos_scan.shared))
        .detach();
}

void demo_list_results_apply(Host& host) {
    auto& shared = host.demos_scan.shared;
    if (!shared) return;
    std::vector<DemosScanResult> results;
    bool done = false;
    {
        std::lock_guard guard(shared->lock);
        results.swap(shared->results);
        done = shared->done;
    }
    menu::DemosPage& page = host.menu.demos;
    bool matched = false;
    // The call stands left of ||, so a match already found never skips applying a later result.
    for (auto& r : results)
        matched = menu::demos_scan_result(page, r.path, std::move(r.map), r.length) || matched;
    // What was read may now match the filter, and the Map and Length orders rest on it.
    if (matched && (!page.filter.empty() || page.sort == 2 || page.sort == 3))
        menu::demos_menu_apply_filter(page, menu::demos_menu_selected_name(page));
    // Since done was read under the same lock as the swap, no result can still be waiting here.
    if (done) shared.reset();
}

std::span<const zui::CommandBinding> demos_page_bindings() {
    return kBindings;
}

} // namespace zorva::program
