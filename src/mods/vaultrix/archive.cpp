/*
 * Turns the archive's JSON records into entries, decides where the files of a release's ZIP go,
 * and guards the state that the archive's threads share. Parsing cleans the description, derives a
 * short name and stores the install rules in the form that zip_find_entry later matches against,
 * so both sides must keep the same lower-case path form. The calls on ArchiveShared each take its
 * lock once and hand results out by value or by move, so no reference to guarded data escapes. The
 * lock is not recursive: a thread already holding it must not make these calls.
 */
#include "src/mods/vaultrix/archive.h"

#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zcore/json.h"

#include <cmath>
#include <system_error>

namespace zorva::vaultrix {

namespace {

// Scans the source once and continues after each hit, so inserted text is never searched again.
// `from` must not be empty, or the position would stop advancing and the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t hit = text.find(from, at);
        if (hit == std::string::npos) break;
        out.append(text, at, hit - at);
        out.append(to);
        at = hit + from.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

// Null both for a missing member and for one of another type, so callers need a single test. The
// pointer refers into the parsed document and lasts no longer than it.
const std::string* string_of(const zcore::JsonValue* v) {
    return v ? v->as_string() : nullptr;
}

// Checks the characters only, in either case; the length is left open.
bool hex_text(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

uint64_t size_of(const zcore::JsonValue* v) {
    const double* d = v ? v->as_number() : nullptr;
    if (!d || std::isnan(*d) || *d <= 0) return 0;
    // The constant rounds to 2^64 as a double, the first value that no longer fits. Converting it
    // or anything larger would be undefined, so the result is capped here; smaller values lose
    // their fraction, 1536.7 giving 1536.
    if (*d >= 18446744073709551615.0) return UINT64_MAX;
    return static_cast<uint64_t>(*d);
}

std::string ascii_lowered(std::string_view s) {
    std::string out(s);
    // Only A to Z change, whatever the locale, so the bytes of UTF-8 sequences pass through
    // intact.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

std::string archive_description_clean(std::string_view text) {
    std::string s(text);
    // Line breaks become blanks before the other tags vanish; otherwise "one<br>two" would end up
    // as "onetwo".
    for (std::string_view br : {"<br />", "<br>", "<br/>"}) s = replace_all(std::move(s), br, " ");
    std::string stripped;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '<') {
            // A '<' with no '>' after it is ordinary text and stays.
            const size_t close = s.find('>', i + 1);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        stripped += s[i];
    }
    s = std::move(stripped);
    // Decoding follows the tag removal, so "&lt;b&gt;" survives as the visible text "<b>". The
    // ampersand must come last: "&amp;lt;" then yields "&lt;", where decoding it first would
    // produce "<".
    s = replace_all(std::move(s), "&lt;", "<");
    s = replace_all(std::move(s), "&gt;", ">");
    s = replace_all(std::move(s), "&quot;", "\"");
    s = replace_all(std::move(s), "&#39;", "'");
    s = replace_all(std::move(s), "&amp;", "&");
    // Pieces between runs of Unicode white space, joined by single blanks.
    std::string out;
    std::string_view rest = s;
    for (;;) {
        rest = zcore::skip_unicode_white_space(rest);
        if (rest.empty()) break;
        // `end` marks the byte after the last character that is not white space. The skip above
        // leaves such a character in front, so each round consumes at least one and the loop ends.
        size_t pos = 0, end = 0;
        while (pos < rest.size()) {
            size_t next = pos;
            const char32_t c = zcore::utf8_next(rest, next);
            if (zcore::is_unicode_white_space(c)) break;
            pos = next;
            end = pos;
        }
        if (!out.empty()) out += ' ';
        out.append(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    return out;
}

std::string archive_zip_stem(std::string_view filename_tag, std::string_view url, std::string_view sha256) {
    std::string_view name = filename_tag;
    // Without a filename tag the last part of the URL serves; a URL ending in '/' leaves the name
    // empty and leads to the hash fallback below.
    if (name.empty()) {
        const size_t slash = url.rfind('/');
        name = slash == std::string_view::npos ? url : url.substr(slash + 1);
    }
    // Only the last extension goes: "My Map.v2.ZIP" becomes "My Map.v2" and finally "my_map.v2".
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    std::string stem;
    // Works byte by byte, so a two-byte UTF-8 character turns into two underscores.
    for (char ch : name) {
        char c = ch;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        stem += keep ? c : '_';
    }
    // Dots at either end are trimmed, so the stem can be neither "." nor "..". If nothing but dots
    // or nothing at all is left, as for ".zip", the first 12 characters of the hash stand in.
    const size_t a = stem.find_first_not_of('.');
    if (a == std::string::npos) return std::string(sha256.substr(0, 12));
    stem = stem.substr(a, stem.find_last_not_of('.') - a + 1);
    return stem;
}

std::optional<ArchiveEntry> archive_record_parse(std::string_view text) {
    auto doc = zcore::json_parse(text);
    if (!doc || !doc->as_object()) return std::nullopt;
    ArchiveEntry e;
    const std::string* sha = string_of(zcore::json_object_get(*doc, "sha256"));
    // The hash is the key of the job and installed maps, so a record without one is dropped. Its
    // letter case is kept, and those lookups compare exactly.
    if (!sha || !hex_text(*sha)) return std::nullopt;
    e.sha256 = *sha;
    if (const std::string* d = string_of(zcore::json_object_get(*doc, "description")))
        e.description = archive_description_clean(*d);
    e.bytes = size_of(zcore::json_object_get(*doc, "bytes"));
    const zcore::JsonValue* urls = zcore::json_object_get(*doc, "urls");
    const zcore::JsonArray* url_list = urls ? urls->as_array() : nullptr;
    if (!url_list) return std::nullopt;
    for (const zcore::JsonValue& u : *url_list)
        if (const std::string* s = u.as_string()) {
            e.url = *s;
            break;
        }
    // An empty URL has two causes: no string in the list, which rejects the record, or a first
    // string that is itself empty, which keeps it.
    if (e.url.empty()) {
        bool any = false;
        for (const zcore::JsonValue& u : *url_list) any = any || u.as_string();
        if (!any) return std::nullopt;
    }
    std::string filename;
    std::vector<std::string> authors;
    if (const zcore::JsonValue* tags = zcore::json_object_get(*doc, "tags"))
        if (const zcore::JsonArray* list = tags->as_array())
            for (const zcore::JsonValue& t : *list) {
                const std::string* tag = t.as_string();
                if (!tag) continue;
                // Splits at the first '=' only, so "title=a=b" gives the title "a=b". Repeated
                // type, author, startmap and dependency tags add up, while for title, filename and
                // release_date the last one wins.
                const size_t eq = tag->find('=');
                if (eq == std::string::npos) continue;
                const std::string_view key = std::string_view(*tag).substr(0, eq);
                const std::string value = tag->substr(eq + 1);
                if (key == "type")
                    e.types.push_back(value);
                else if (key == "title")
                    e.title = value;
                else if (key == "author")
                    authors.push_back(value);
                else if (key == "startmap")
                    e.start_maps.push_back(ascii_lowered(value));
                else if (key == "filename")
                    filename = value;
                else if (key == "game_mode") {
                    if (value == "cooperative" || value == "singleplayer") e.playable_alone = true;
                } else if (key == "dependency")
                    e.dependencies.push_back(value);
                else if (key == "release_date")
                    e.release_date = value;
            }
    for (size_t i = 0; i < authors.size(); ++i) e.author += (i ? ", " : "") + authors[i];
    // Has to wait until all tags are read, because the filename tag may stand anywhere among them;
    // the title in turn falls back on this stem.
    e.zip_stem = archive_zip_stem(filename, e.url, e.sha256);
    if (e.title.empty()) e.title = e.zip_stem;
    if (const zcore::JsonValue* install = zcore::json_object_get(*doc, "install");
        install && install->as_object()) {
        if (const std::string* extract = string_of(zcore::json_object_get(*install, "extract"))) {
            std::string_view root = *extract;
            while (root.starts_with("{base}")) root.remove_prefix(6);
            // "{base}/mods/X" is stored as "mods/x". A bare "{base}" gives an empty but present
            // root, which places files at the top, unlike a missing root, which places none.
            e.extract_root = archive_path_normalize(root);
        }
        if (const zcore::JsonValue* mapping = zcore::json_object_get(*install, "extractmapping"))
            if (const zcore::JsonPairs* pairs = mapping->as_object())
                for (const auto& [key, value] : *pairs) {
                    // A value that is not a string leaves the target unset, which marks the
                    // matching files as not to be extracted. The key is only lowered, not
                    // normalized, since its trailing '/' is what makes it a folder rule.
                    std::optional<std::string> target;
                    if (const std::string* v = value.as_string()) target = archive_path_normalize(*v);
                    e.extract_mapping.emplace_back(ascii_lowered(key), std::move(target));
                }
    }
    return e;
}

// "Maps\.//E1M1.bsp" becomes "maps/e1m1.bsp". Leading separators vanish, so the result is
// relative, but ".." parts are kept; zip_find_entry refuses them after joining.
std::string archive_path_normalize(std::string_view path) {
    std::string out;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find_first_of("/\\", at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += ascii_lowered(part);
        }
        at = end + 1;
    }
    return out;
}

std::optional<std::string>
zip_find_entry(const std::vector<std::pair<std::string, std::optional<std::string>>>& mapping,
               const std::optional<std::string>& extract_root, std::string_view name) {
    const std::string n = archive_path_normalize(name);
    // The leading '/' matches the form of the rule keys and lets a rule "/" cover every entry.
    const std::string k = "/" + n;
    const std::pair<std::string, std::optional<std::string>>* best = nullptr;
    for (const auto& rule : mapping) {
        const bool folder = !rule.first.empty() && rule.first.back() == '/';
        const bool matches = folder ? k.starts_with(rule.first) : k == rule.first;
        // The longest matching rule wins, and of two equally long ones the later. With "/" going
        // to "mods/x" and "/docs/" having no target, "Docs/a.txt" is skipped while "Maps/A.bsp"
        // lands in "mods/x/maps/a.bsp".
        if (matches && (!best || rule.first.size() >= best->first.size())) best = &rule;
    }
    std::string target;
    if (best) {
        // A matched rule without a target ends the search; the extract root is no fallback for it.
        if (!best->second) return std::nullopt;
        // The key cannot be empty here, because an empty one never equals `k`, which has at least
        // its '/'.
        const bool folder = best->first.back() == '/';
        target = folder ? *best->second + "/" + k.substr(best->first.size()) : *best->second;
    } else if (extract_root) {
        target = *extract_root + "/" + n;
    } else {
        return std::nullopt;
    }
    // Checked only after joining, so parts from the rule, the root and the entry name all pass the
    // same test. One ".." part or a ':' anywhere refuses the entry instead of being edited out.
    target = archive_path_normalize(target);
    if (target.empty()) return std::nullopt;
    size_t at = 0;
    while (at <= target.size()) {
        size_t end = target.find('/', at);
        if (end == std::string::npos) end = target.size();
        const std::string_view part = std::string_view(target).substr(at, end - at);
        if (part == ".." || part.find(':') != std::string_view::npos) return std::nullopt;
        at = end + 1;
    }
    return target;
}

std::map<std::string, std::string> installed_list_read(const std::filesystem::path& path) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A missing file sets `ec` and reads as an empty list; one above 64 MiB is not loaded at all.
    if (ec || size > (64ull << 20)) return out;
    auto text = zcore::read_text_file(path);
    if (!text) return out;
    std::string_view rest = *text;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // The first blank ends the key, so folder names may contain blanks: "ab12 My Mod" maps
        // "ab12" to "My Mod". Trimming also removes the '\r' of a CRLF line. Lines without a blank
        // are skipped, and a repeated key keeps its last value.
        const size_t blank = line.find(' ');
        if (blank == std::string_view::npos) continue;
        const std::string_view value = zcore::trim_unicode_white_space(line.substr(blank + 1));
        out[std::string(line.substr(0, blank))] = std::string(value);
    }
    return out;
}

ArchiveIndexState archive_index_state(const ArchiveShared& shared) {
    std::lock_guard lock(shared.lock);
    // The copy is made before the guard releases the lock.
    return shared.index;
}

std::optional<ArchiveJobState> archive_job_state(const ArchiveShared& shared, std::string_view sha256) {
    std::lock_guard lock(shared.lock);
    auto it = shared.jobs.find(std::string(sha256));
    if (it == shared.jobs.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> installed_dir_lookup(const ArchiveShared& shared, std::string_view sha256) {
    std::lock_guard lock(shared.lock);
    auto it = shared.installed.find(std::string(sha256));
    if (it == shared.installed.end()) return std::nullopt;
    return it->second;
}

bool archive_list_take(ArchiveShared& shared, std::vector<ArchiveEntry>& rows) {
    std::lock_guard lock(shared.lock);
    if (!shared.pending) return false;
    rows = std::move(*shared.pending);
    // Moving the vector out leaves the optional engaged, so without the reset the next call would
    // report a list again. When nothing is pending, `rows` stays untouched.
    shared.pending.reset();
    return true;
}

void archive_job_set(ArchiveShared& shared, const ArchiveEntry& entry, std::optional<ArchiveJobState> state) {
    std::lock_guard lock(shared.lock);
    // An empty state removes the job, and removing one that is not there does nothing.
    if (state)
        shared.jobs[entry.sha256] = std::move(*state);
    else
        shared.jobs.erase(entry.sha256);
}

void archive_job_progress(float fraction, void* context) {
    auto* job = static_cast<ArchiveJobProgress*>(context);
    // `context` and the ArchiveShared it points to must stay alive as long as progress can be
    // reported, since the plain pointer holds no reference count.
    if (!job || !job->shared) return;
    std::lock_guard lock(job->shared->lock);
    // Creates the job if it is absent and replaces whatever state it had, so a report arriving
    // after archive_job_set would turn the job back into a download.
    job->shared->jobs[job->sha256] = JobDownloading{fraction};
}

} // namespace zorva::vaultrix
