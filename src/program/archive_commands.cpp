/*
 * Turns three console commands into archive work spread over frames. The listing and install
 * commands parse their words into one pending request on the host, which the frame step advances
 * until it reports that nothing is left to do; a newly accepted command replaces a request still
 * pending. Index fetches start from those two commands and from a third one that can force them.
 */
#include "src/program/archive_commands.h"

#include "src/host/user_dir.h"
#include "src/program/host.h"
#include "src/program/mods_commands.h"
#include "zcore/lang.h"

namespace zorva::program {

namespace {

void print_to(Host& host, const std::string& text) {
    zui::console_print(host.console, text);
}

void request(Host& host, const zui::CommandArgs& args, bool install) {
    // Drops the command's own name; an empty argv has none to skip, and stepping past its begin
    // would be invalid.
    std::vector<std::string> words(args.argv.begin() + (args.argv.empty() ? 0 : 1), args.argv.end());
    auto r = vaultrix::archive_request_start(host.archive, words, install,
                                             [&](const std::string& s) { print_to(host, s); });
    // A refused start leaves an earlier pending request in place.
    if (!r) return;
    archive_fetch(host, false);
    host.archive_request = std::move(*r);
}

void cmd_vaultrix_list(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    request(host_of(h), args, false);
}

void cmd_vaultrix_install(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    request(host_of(h), args, true);
}

void cmd_vaultrix(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    archive_fetch(host_of(h), args.argv.size() >= 2 && args.argv[1] == "force");
}

constexpr zui::CommandBinding kArchiveBindings[] = {
    {"vaultrix_list", cmd_vaultrix_list},
    {"vaultrix_install", cmd_vaultrix_install},
    {"_vaultrix", cmd_vaultrix},
};

} // namespace

std::span<const zui::CommandBinding> archive_command_bindings() {
    return kArchiveBindings;
}

void archive_fetch(Host& host, bool force) {
    const auto user = host::user_dir(host::user_dir_overrides(), host::process_env());
    host.archive.language = zcore::lang_current();
    vaultrix::archive_index_fetch_start(host.archive, host.base_dir, user / "mods", user / "vaultrix", force);
}

void map_archive_request(Host& host) {
    // Comes before the early return, so the mods page gets its frame even with no request pending.
    mods_page_frame(host);
    if (!host.archive_request) return;
    if (!vaultrix::archive_console_step(host.archive, *host.archive_request,
                                        [&](const std::string& s) { print_to(host, s); }))
        host.archive_request.reset();
}

} // namespace zorva::program
