/*
 * Makes names for captured files: UTC time stamps, cleaned user text, and an output path that is
 * not yet taken. Both cleaners walk the text one UTF-8 character at a time and finish by trimming
 * dots, but one replaces unwanted characters with '_' and the other drops them. Either can return
 * an empty string, which the caller has to handle.
 */
#include "src/capture/names.h"

#include "zcore/path.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <chrono>
#include <system_error>

namespace zorva::capture {

namespace {

// Lists the ASCII spaces itself, so the locale plays no part and bytes of longer UTF-8 characters
// do not count as spaces.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The result points into the caller's text and lives only as long as that does.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Inner dots stay: "..a.b.." becomes "a.b", and a name of dots alone becomes empty.
void trim_dots(std::string& s) {
    const std::size_t first = s.find_first_not_of('.');
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    s.erase(0, first);
    s.erase(s.find_last_not_of('.') + 1);
}

bool letter_or_number(utf8proc_int32_t cp) {
    switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        // Combining marks end here, so an accent stored as a separate character is not a letter
        // even when the letter before it is.
        return false;
    }
}

} // namespace

std::string utc_timestamp_of(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    // Days to the proleptic Gregorian calendar, by 400-year eras.
    const int64_t days = seconds / 86400, rest = seconds % 86400;
    // Counts days from 1 March of year 0. Years that begin in March have the leap day last, so
    // month lengths need no special case.
    const int64_t z = days + 719468;
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March: 0 is March and 11 is February. For 29 February 2000, day 11016, z is
    // 730484, era 4, doe 146096, yoe 399 and doy 365, which gives mp 11 and day 29.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so they add one: 399 +
    // 1600 + 1 = 2000.
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", year, month, day, rest / 3600, rest / 60 % 60,
                       rest % 60);
}

std::string utc_timestamp_now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return utc_timestamp_of(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::string video_file_name_sanitize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        utf8proc_int32_t cp = -1;
        // Passing the bytes that are left makes a character cut off at the end an error instead of
        // a read past the text.
        const auto n = utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
        if (n <= 0) {
            // A byte that starts no character stands for one character of its own.
            out.push_back('_');
            ++at;
            continue;
        }
        // The first byte is enough here: in a longer character it is above 0x7F and equals none of
        // the three signs.
        const char c = text[at];
        if (c == '-' || c == '_' || c == '.' || letter_or_number(cp))
            out.append(text.substr(at, static_cast<std::size_t>(n)));
        else
            out.push_back('_');
        at += static_cast<std::size_t>(n);
    }
    // Done last, on the replaced text: "a/../b" is "a_.._b" by now and keeps its inner dots.
    trim_dots(out);
    return out;
}

std::filesystem::path capture_output_path(const std::filesystem::path& folder, std::string_view base,
                                          std::string_view extension) {
    // Looks at the link itself and not its target, so a link that points nowhere still counts as
    // taken.
    auto taken = [](const std::filesystem::path& p) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
    };
    auto candidate = folder / zcore::path_from_text(fmt::format("{}{}", base, extension));
    // The plain name comes first, then "_2", "_3" and so on before the extension.
    for (uint64_t n = 2; taken(candidate); ++n)
        candidate = folder / zcore::path_from_text(fmt::format("{}_{}{}", base, n, extension));
    return candidate;
}

std::string_view capture_container_extension(int codec) {
    // Any value other than 3, known or not, gets ".mp4".
    return codec == 3 ? ".webm" : ".mp4";
}

std::string export_file_name_clean(std::string_view text, std::string_view extension) {
    // Trimmed before the extension is looked for, as a trailing space would hide it: " clip.mp4 "
    // gives "clip". The match is exact, so "clip.MP4" keeps its ending.
    std::string_view name = trim(text);
    if (!extension.empty() && name.ends_with(extension))
        name = trim(name.substr(0, name.size() - extension.size()));
    std::string out;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
    std::size_t at = 0;
    while (at < name.size()) {
        utf8proc_int32_t cp = -1;
        auto n = utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(name.size() - at), &cp);
        if (n <= 0) {
            // Not text at all: it cannot name a file either.
            ++at;
            continue;
        }
        const bool control = cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
        // The range test has to come before the cast: U+013A cut to one byte is 0x3A, a colon, and
        // would be refused by mistake.
        const bool refused = cp < 0x80 && std::string_view("/\\:*?<>|\"").find(static_cast<char>(cp)) !=
                                              std::string_view::npos;
        if (!control && !refused) out.append(name.substr(at, static_cast<std::size_t>(n)));
        at += static_cast<std::size_t>(n);
    }
    // Must follow the loop, since dropping a character can bring a dot to the front: "?.a" leaves
    // ".a", which becomes "a".
    trim_dots(out);
    return out;
}

// Accepts ASCII letters, digits, '_' and '-' only. Spaces, dots, separators and an empty name are
// refused.
bool capture_encoder_name_ok(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-'))
            return false;
    return true;
}

} // namespace zorva::capture
