// The map archive as the main thread drives it: fetching the index on a worker thread, starting installs,
// finding installed releases, and the console's list and install requests carried out frame by frame.
//
//   ArchiveClient                     the folders last used, the index address and the shared record
//   archive_index_fetch_start(c, base, mods, archive, force)   a fetch when one is needed
//   archive_index_thread(archive, shared, force, address)      the fetch: index.zip kept a day, records
//   parsed archive_index_read(zip)           every record of an index.zip, newest first
//   archive_install_start(c, entry, language)   an install unless one for that release runs
//   zip_stem_match(name)              the key by which a folder name matches a release's short name
//   archive_installed_dir_find(c, entry)        the folder holding the release, or none
//   ArchiveConsoleRequest, archive_request_start(c, words, install, print), archive_console_step(...)
#pragma once

#include "src/mods/vaultrix/archive.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::vaultrix {

// Where the archive publishes its index: no public address is known to this build, so the default names a
// host that never resolves and every fetch fails with curl's own message until the setting is changed.
inline constexpr std::string_view kArchiveIndexAddress = "https://vaultrix.invalid/index.zip";
inline constexpr int64_t kIndexFreshSeconds = 86400;

struct ArchiveClient {
    std::filesystem::path base, mods, archive;
    bool folders_known = false;
    std::string index_address{kArchiveIndexAddress};
    std::vector<ArchiveEntry> rows;
    uint64_t rows_generation = 0; // counts the fetched lists taken into `rows`
    ArchiveSharedPtr shared = std::make_shared<ArchiveShared>();
    uint8_t language = 0;
};

void archive_index_fetch_start(ArchiveClient& c, const std::filesystem::path& base,
                               const std::filesystem::path& mods, const std::filesystem::path& archive,
                               bool force);
void archive_index_thread(std::filesystem::path archive, ArchiveSharedPtr shared, bool force,
                          std::string address, std::time_t now);
std::vector<ArchiveEntry> archive_index_read(const std::filesystem::path& zip);
void archive_install_start(ArchiveClient& c, const ArchiveEntry& entry);
std::string zip_stem_match(std::string_view name);
std::optional<std::string> archive_installed_dir_find(const ArchiveClient& c, const ArchiveEntry& entry);

struct ArchiveConsoleRequest {
    std::vector<std::string> filters;
    bool install = false;
    std::vector<ArchiveEntry> queue;
    std::vector<std::string> installed, failed;
    std::optional<ArchiveEntry> current;
};

using ArchivePrint = std::function<void(const std::string&)>;

// `vaultrix_list` / `vaultrix_install` words: the usage without words, else a new request (the caller
// starts the index fetch with its folders).
std::optional<ArchiveConsoleRequest> archive_request_start(ArchiveClient& c,
                                                           const std::vector<std::string>& words,
                                                           bool install, const ArchivePrint& print);
// One frame of a pending request; false once it has ended (drop it).
bool archive_console_step(ArchiveClient& c, ArchiveConsoleRequest& r, const ArchivePrint& print);

} // namespace zorva::vaultrix
