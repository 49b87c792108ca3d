// The map archive's records: one release (ArchiveEntry) as the archive's JSON record describes it, the
// record shared under one lock by the main thread, the index thread and the install threads
// (ArchiveShared), and the path rules by which a release's files find their place under the mods folder.
//
//   archive_record_parse(text)        one json/by-sha256/<sha>.json record as an entry, or none
//   archive_description_clean(text)   markup dropped, character references decoded once, blanks joined
//   archive_zip_stem(filename, url, sha256)   the release's short name: [a-z0-9._-], never empty
//   archive_path_normalize(path)      '/' separators, no empty or "." components, lower case
//   zip_find_entry(mapping, root, name)   where one ZIP entry goes, or none
//   installed_list_read(path)         installed.txt: sha256 -> the folder it was installed into
//   ArchiveShared and its calls       the pending list, index state, jobs and installed map
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zorva::vaultrix {

struct ArchiveEntry {
    std::string sha256;
    std::string title;
    std::string author;
    std::string release_date;
    std::vector<std::string> types;
    std::string description;
    std::string url;
    std::string zip_stem;
    std::vector<std::string> start_maps;
    std::vector<std::string> dependencies;
    std::vector<std::pair<std::string, std::optional<std::string>>> extract_mapping;
    std::optional<std::string> extract_root;
    uint64_t bytes = 0;
    bool playable_alone = false;
    bool operator==(const ArchiveEntry&) const = default;
};

std::optional<ArchiveEntry> archive_record_parse(std::string_view text);
std::string archive_description_clean(std::string_view text);
std::string archive_zip_stem(std::string_view filename_tag, std::string_view url, std::string_view sha256);

std::string archive_path_normalize(std::string_view path);
std::optional<std::string>
zip_find_entry(const std::vector<std::pair<std::string, std::optional<std::string>>>& mapping,
               const std::optional<std::string>& extract_root, std::string_view name);
std::map<std::string, std::string> installed_list_read(const std::filesystem::path& path);

struct IndexIdle {};
struct IndexLoading {};
struct IndexReady {};
struct IndexFailed {
    std::string text;
};
using ArchiveIndexState = std::variant<IndexIdle, IndexLoading, IndexFailed, IndexReady>;

struct JobDownloading {
    float fraction = 0;
};
struct JobUnpacking {};
struct JobFailed {
    std::string text;
};
using ArchiveJobState = std::variant<JobDownloading, JobUnpacking, JobFailed>;

// Shared by reference count with every archive thread; every field under `lock`.
struct ArchiveShared {
    mutable std::mutex lock;
    std::optional<std::vector<ArchiveEntry>> pending;
    ArchiveIndexState index = IndexIdle{};
    std::map<std::string, ArchiveJobState> jobs;
    std::map<std::string, std::string> installed;
};
using ArchiveSharedPtr = std::shared_ptr<ArchiveShared>;

ArchiveIndexState archive_index_state(const ArchiveShared& shared);
std::optional<ArchiveJobState> archive_job_state(const ArchiveShared& shared, std::string_view sha256);
std::optional<std::string> installed_dir_lookup(const ArchiveShared& shared, std::string_view sha256);
// The pending list in place of `rows`, once: true when there was one.
bool archive_list_take(ArchiveShared& shared, std::vector<ArchiveEntry>& rows);
void archive_job_set(ArchiveShared& shared, const ArchiveEntry& entry, std::optional<ArchiveJobState> state);
// The download progress of an install: `context` is the job's record (ArchiveJobProgress).
struct ArchiveJobProgress {
    ArchiveShared* shared = nullptr;
    std::string sha256;
};
void archive_job_progress(float fraction, void* context);

} // namespace zorva::vaultrix
