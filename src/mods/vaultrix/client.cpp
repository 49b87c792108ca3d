/*
 * Keeps the list of releases current and turns console words into installs without stopping the
 * frame loop. Slow work runs on detached threads that share one locked record with the caller: the
 * index thread leaves its rows in `pending`, and install threads post job states keyed by sha256.
 * archive_console_step takes the rows over, matches the filters once, then walks a queue one
 * release at a time, reading the job record on each frame. archive_index_fetch_start has to run
 * before an install, because it stores the folders that the install threads are given.
 */
#include "src/mods/vaultrix/client.h"

#include "src/mods/mods_list.h"
#include "src/mods/vaultrix/downloads.h"
#include "src/mods/vaultrix/install.h"
#include "zcore/ascii.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zcore/zip.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

namespace zorva::vaultrix {

namespace fs = std::filesystem;

namespace {

// Gives none when the file is missing or its time can't be read, which archive_index_thread treats
// as "not fresh".
std::optional<std::time_t> modified_at(const fs::path& path) {
    std::error_code ec;
    const auto when = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it is compared with std::time.
    const auto sys = std::chrono::file_clock::to_sys(when);
    return std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
}

// Decimal megabytes: 1,500,000 bytes give 1.5, which whole_megabytes turns into 2.
double megabytes(uint64_t bytes) {
    return double(bytes) / 1000000.0;
}

// Whole megabytes, halves away from zero.
long long whole_megabytes(uint64_t bytes) {
    return std::llround(megabytes(bytes));
}

// Tells whether the text after a separator looks like a version: any 'v's, then any 'r's, then one
// to eight characters starting with a digit. "v2", "r1b" and "1.2" pass; "rc1" fails because 'c'
// is no digit, and "4ever" fails because a later 'v' is refused.
bool is_version_tail(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && t[i] == 'v') ++i;
    while (i < t.size() && t[i] == 'r') ++i;
    const std::string_view rest = t.substr(i);
    if (rest.empty() || rest.size() > 8 || !(rest[0] >= '0' && rest[0] <= '9')) return false;
    for (char c : rest.substr(1)) {
        const bool ok = (c >= '0' && c <= '9') || c == '-' || c == '.' || (c >= 'a' && c <= 'z' && c != 'v');
        if (!ok) return false;
    }
    return true;
}

// The pointer leads into `rows` and is good only until that vector changes; null means no row has
// the stem.
const ArchiveEntry* row_by_stem(const std::vector<ArchiveEntry>& rows, std::string_view stem) {
    for (const ArchiveEntry& e : rows)
        if (zcore::ascii_iequals(e.zip_stem, stem)) return &e;
    return nullptr;
}

// Releases are the same when their digests are, so a dependency shared by two matches is queued
// once.
bool queued(const std::vector<ArchiveEntry>& queue, const ArchiveEntry& e) {
    return std::any_of(queue.begin(), queue.end(),
                       [&](const ArchiveEntry& q) { return q.sha256 == e.sha256; });
}

} // namespace

// An archive that can't be opened gives an empty list, and a record that can't be read or parsed
// is left out without ending the loop.
std::vector<ArchiveEntry> archive_index_read(const fs::path& zip) {
    std::vector<ArchiveEntry> out;
    auto archive = zcore::zip_open(zip);
    if (!archive) return out;
    for (size_t i = 0; i < archive->names.size(); ++i) {
        // `names` and `spellings` run in parallel: the path test uses the spelling, the read uses
        // the name at the same index.
        const std::string& name = archive->spellings[i];
        if (name.find("json/by-sha256/") == std::string::npos || !name.ends_with(".json")) continue;
        auto bytes = zcore::pack_read_entry(*archive, archive->names[i]);
        if (!bytes) continue;
        auto entry = archive_record_parse(
            zcore::utf8_lossy({reinterpret_cast<const char*>(bytes->data()), bytes->size()}));
        if (entry) out.push_back(std::move(*entry));
    }
    // Later release dates come first, and equal dates are ordered by title.
    std::stable_sort(out.begin(), out.end(), [](const ArchiveEntry& a, const ArchiveEntry& b) {
        if (a.release_date != b.release_date) return a.release_date > b.release_date;
        return a.title < b.title;
    });
    return out;
}

void archive_index_thread(fs::path archive, ArchiveSharedPtr shared, bool force, std::string address,
                          std::time_t now) {
    const fs::path index = archive / "index.zip";
    std::optional<std::string> download_error;
    const auto when = modified_at(index);
    // A file dated in the future is not fresh, so a wrong clock can't keep it in use. With the
    // limit of 86400 seconds, an index 3600 seconds old is read as it is, and one 90000 seconds
    // old is fetched again.
    const bool fresh = when && !force && *when <= now && now - *when <= kIndexFreshSeconds;
    if (!fresh)
        if (auto fetched = curl_run(address, index, 0, nullptr, nullptr); !fetched)
            download_error = fetched.error();
    // The read happens even after a failed download: curl_run leaves an older index.zip in place,
    // so its rows still serve. The download error shows only when no rows come out.
    std::vector<ArchiveEntry> entries = archive_index_read(index);
    // Taken only after the download and the parsing, so the main thread never waits on either for
    // the lock.
    std::lock_guard lock(shared->lock);
    if (entries.empty()) {
        shared->index = IndexFailed{download_error.value_or("the map list could not be read")};
        return;
    }
    // Rows and state change under one lock, so whoever sees IndexReady under it also finds the
    // rows delivered.
    shared->pending = std::move(entries);
    shared->index = IndexReady{};
}

void archive_index_fetch_start(ArchiveClient& c, const fs::path& base, const fs::path& mods,
                               const fs::path& archive, bool force) {
    // Compared before the new folders are stored below; afterwards the two sides would always be
    // equal.
    const bool changed = !c.folders_known || mods != c.mods || archive != c.archive;
    c.base = base;
    c.mods = mods;
    c.archive = archive;
    c.folders_known = true;
    {
        // Install threads write installed.txt under this same lock, so the list is not read here
        // while one of them is halfway through writing it.
        std::lock_guard lock(c.shared->lock);
        if (changed) c.shared->installed = installed_list_read(archive / "installed.txt");
        const bool loading = std::holds_alternative<IndexLoading>(c.shared->index);
        const bool ready = std::holds_alternative<IndexReady>(c.shared->index);
        // A fetch that is under way is never doubled, and a ready index is kept unless a folder
        // changed or the caller forces it. A failed index falls through, so calling again is a
        // retry.
        if (loading || (ready && !changed && !force)) return;
        c.shared->index = IndexLoading{};
        c.shared->installed = installed_list_read(archive / "installed.txt");
    }
    // The thread gets its own copies and a share of the record, so it never touches `c`.
    // IndexLoading was set first, so a second call already sees the fetch.
    std::thread(archive_index_thread, archive, c.shared, force, c.index_address, std::time(nullptr)).detach();
}

void archive_install_start(ArchiveClient& c, const ArchiveEntry& entry) {
    {
        std::lock_guard lock(c.shared->lock);
        auto it = c.shared->jobs.find(entry.sha256);
        // Only a failed job may be replaced. A successful one has been erased by
        // archive_install_thread, so that release can be installed again.
        if (it != c.shared->jobs.end() && !std::holds_alternative<JobFailed>(it->second)) return;
        c.shared->jobs[entry.sha256] = JobDownloading{0};
    }
    std::thread(archive_install_thread, entry, c.archive, c.mods, c.base, c.shared, c.language).detach();
}

// Strips packaging suffixes and version tails until a pass changes nothing. "Foo_v1.2_fixed" loses
// "_fixed" and then ".2" in the first pass, "_v1" in the second, and the third returns "foo". Each
// pass shortens the key or ends the loop.
std::string zip_stem_match(std::string_view name) {
    std::string key = zcore::ascii_lower(name);
    for (;;) {
        const std::string before = key;
        for (std::string_view suffix : {"_fixed", "_rezipped", "_final", "_full"})
            if (key.ends_with(suffix)) key.resize(key.size() - suffix.size());
        const size_t cut = key.find_last_of("-._");
        // A separator at position 0 is not cut, since that would leave an empty key.
        if (cut != std::string::npos && cut != 0 && is_version_tail(std::string_view(key).substr(cut + 1)))
            key.resize(cut);
        if (key == before) return key;
    }
}

std::optional<std::string> archive_installed_dir_find(const ArchiveClient& c, const ArchiveEntry& entry) {
    // The recorded folder for this exact digest goes first; the name search below also finds
    // folders that were put there by other means.
    if (auto found = installed_dir_lookup(*c.shared, entry.sha256)) return found;
    const std::string key = zip_stem_match(entry.zip_stem);
    for (const fs::path& root : {c.base, c.mods}) {
        auto items = zcore::list_dir(root);
        if (!items) continue;
        for (const auto& item : *items) {
            if (!item.is_dir) continue;
            const std::string name = item.path.filename().string();
            // A folder counts only if it holds a game, so an empty or unrelated one of the same
            // name doesn't pass for an installed release.
            if (!zcore::is_valid_utf8(name) || !mods::is_game_dir(item.path)) continue;
            // Both sides go through zip_stem_match, so "foo_v2" on disk answers for stem "foo".
            // The folder's own spelling is returned, and `base` is searched before `mods`.
            if (zip_stem_match(name) == key) return name;
        }
    }
    return std::nullopt;
}

std::optional<ArchiveConsoleRequest> archive_request_start(ArchiveClient&,
                                                           const std::vector<std::string>& words,
                                                           bool install, const ArchivePrint& print) {
    if (words.empty()) {
        print("vaultrix_list | vaultrix_install <title filter> | =<zip stem> ...\n");
        return std::nullopt;
    }
    ArchiveConsoleRequest r;
    // Never empty here, which is how archive_console_step knows that the request has yet to be
    // matched.
    r.filters = words;
    r.install = install;
    return r;
}

// Runs in two phases: while `filters` holds words it waits for the index and builds the queue,
// then it installs the queue item by item. True asks for another call on a later frame.
bool archive_console_step(ArchiveClient& c, ArchiveConsoleRequest& r, const ArchivePrint& print) {
    if (archive_list_take(*c.shared, c.rows)) ++c.rows_generation;
    if (!r.filters.empty()) {
        const ArchiveIndexState state = archive_index_state(*c.shared);
        if (const auto* failed = std::get_if<IndexFailed>(&state)) {
            print(fmt::format("vaultrix: index failed: {}\n", failed->text));
            return false;
        }
        if (!std::holds_alternative<IndexReady>(state)) return true;

        std::vector<ArchiveEntry> matches;
        // Stem mode needs a '=' on every word; with a mixture, all words become one title text,
        // '=' included.
        const bool by_stem = std::all_of(r.filters.begin(), r.filters.end(),
                                         [](const std::string& f) { return !f.empty() && f.front() == '='; });
        if (by_stem) {
            // Matches keep the order of the words, and a stem without a row is passed over.
            for (const std::string& f : r.filters)
                if (const ArchiveEntry* e = row_by_stem(c.rows, std::string_view(f).substr(1)))
                    matches.push_back(*e);
        } else {
            std::string text;
            // The words form one phrase: "dark" and "castle" match titles containing "dark
            // castle", not the two words apart.
            for (const std::string& f : r.filters) text += (text.empty() ? "" : " ") + f;
            text = zcore::ascii_lower(text);
            for (const ArchiveEntry& e : c.rows)
                if (e.playable_alone && zcore::ascii_lower(e.title).find(text) != std::string::npos)
                    matches.push_back(e);
            std::stable_sort(
                matches.begin(), matches.end(),
                [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.zip_stem < b.zip_stem; });
        }
        for (const ArchiveEntry& m : matches) {
            const auto have = archive_installed_dir_find(c, m);
            std::string line = fmt::format("{:<26} {:>7.1f} MB  {}", m.zip_stem, megabytes(m.bytes), m.title);
            if (!m.dependencies.empty()) {
                std::string deps;
                for (const std::string& d : m.dependencies) deps += (deps.empty() ? "" : ", ") + d;
                line += fmt::format("  (needs {})", deps);
            }
            if (have) line += fmt::format("  [have: {}]", *have);
            print(line + "\n");
            // An installed release is still listed, but neither it nor its dependencies are
            // queued.
            if (have) continue;
            // Dependencies enter the queue ahead of the release, because archive_install_zip
            // refuses maps for a mod folder that isn't there yet. Those without a row are passed
            // over.
            for (const std::string& d : m.dependencies) {
                const ArchiveEntry* dep = row_by_stem(c.rows, d);
                if (dep && !archive_installed_dir_find(c, *dep) && !queued(r.queue, *dep))
                    r.queue.push_back(*dep);
            }
            if (!queued(r.queue, m)) r.queue.push_back(m);
        }
        uint64_t total = 0;
        for (const ArchiveEntry& q : r.queue) total += q.bytes;
        print(fmt::format("{} to install, {} MB\n", r.queue.size(), whole_megabytes(total)));
        // A list request ends here; an install request clears its filters so that the matching
        // isn't repeated on the next frame.
        if (!r.install) return false;
        r.filters.clear();
    }
    if (r.current) {
        const auto job = archive_job_state(*c.shared, r.current->sha256);
        if (job && std::holds_alternative<JobFailed>(*job)) {
            print(fmt::format("vaultrix: {} failed: {}\n", r.current->zip_stem,
                              std::get<JobFailed>(*job).text));
            r.failed.push_back(r.current->zip_stem);
            r.current.reset();
        } else if (job) {
            return true;
        } else {
            // No job means success: archive_install_thread erases the job and records the folder
            // under one lock, while a failed job stays in the map.
            print(fmt::format("vaultrix: installed {} into {}\n", r.current->zip_stem,
                              installed_dir_lookup(*c.shared, r.current->sha256).value_or("")));
            r.installed.push_back(r.current->zip_stem);
            r.current.reset();
        }
    }
    // One release at a time, so a dependency has finished before the release behind it starts. A
    // failure doesn't stop the rest of the queue.
    if (!r.current && !r.queue.empty()) {
        r.current = r.queue.front();
        r.queue.erase(r.queue.begin());
        print(fmt::format("vaultrix: downloading {} ({} MB)\n", r.current->zip_stem,
                          whole_megabytes(r.current->bytes)));
        // If a job for this release already runs, no second one starts and the following frames
        // wait for that one.
        archive_install_start(c, *r.current);
        return true;
    }
    if (!r.current) {
        // Names are quoted and separated by commas: failures a and b print as ["a", "b"].
        std::string failed;
        for (const std::string& f : r.failed) failed += (failed.empty() ? "\"" : ", \"") + f + "\"";
        print(fmt::format("vaultrix: done, {} installed, {} failed [{}]\n", r.installed.size(),
                          r.failed.size(), failed));
        return false;
    }
    return true;
}

} // namespace zorva::vaultrix
