// The demos page's lists as the host keeps them: built from the game's folders when the page opens, their
// maps and lengths filled in by a worker thread that reads each demo once.
//
//   DemosScan                  the receiving end of the running scan (none: no scan)
//   demos_scan_start(host)     new lists, the selection and filter kept, and a scan of the unknown lengths
//   demo_list_results_apply(host)   what the worker found so far, into the page (every frame, never
//                              waiting); a filtered or map- or length-sorted page is rebuilt, selection kept
//   demos_page_bindings()      menu_demos, _scandemos
#pragma once

#include "zui/commands.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace zorva::program {

struct Host;

struct DemosScanResult {
    std::filesystem::path path;
    std::string map;
    double length = 0;
};
// Shared by the page and its worker; the page dropping its end makes the worker's later results vanish.
struct DemosScanShared {
    std::mutex lock;
    std::vector<DemosScanResult> results;
    bool done = false;
};
struct DemosScan {
    std::shared_ptr<DemosScanShared> shared;
};

void demos_scan_start(Host& host);
void demo_list_results_apply(Host& host);
std::span<const zui::CommandBinding> demos_page_bindings();

} // namespace zorva::program
