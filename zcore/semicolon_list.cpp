/*
 * Reads text of the form "name=value;name=value" into entries and writes it back without one name,
 * or with that name given a new value at the end. The rewrite goes through the same split as a
 * plain read, so parts the split skips drop out of the rewritten text too. A separate search finds
 * list entries equal to a name. Nothing is kept between calls.
 */
#include "zcore/semicolon_list.h"

#include "zcore/ascii.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace zcore {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view t) {
    while (!t.empty() && is_blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && is_blank(t.back())) t.remove_suffix(1);
    return t;
}

std::optional<float> decimal(std::string_view t) {
    // from_chars takes no leading plus, so "+0.5" is cut to "0.5" first.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    float v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be used up, so "1.5x" is refused. from_chars also reads "inf" and "nan",
    // which the last test turns away.
    if (ec != std::errc{} || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

std::vector<SemicolonEntry> split_semicolon(std::string_view text) {
    std::vector<SemicolonEntry> out;
    while (true) {
        const std::size_t semi = text.find(';');
        const std::string_view part = text.substr(0, semi);
        // The first '=' divides the part: "a=b=2" has the value text "b=2", which is no number, so
        // the part is skipped.
        const std::size_t eq = part.find('=');
        if (eq != std::string_view::npos) {
            const std::string_view name = trim(part.substr(0, eq));
            const auto value = decimal(trim(part.substr(eq + 1)));
            if (!name.empty() && value) out.push_back({std::string(name), *value});
        }
        // Tested after the part is handled, so the last part needs no ';' behind it.
        if (semi == std::string_view::npos) break;
        text.remove_prefix(semi + 1);
    }
    return out;
}

std::string list_remove_semicolon(std::string_view text, std::string_view name, bool keep, float value) {
    std::string out;
    auto append = [&](std::string_view n, float v) {
        if (!out.empty()) out += ';';
        out.append(n);
        out += '=';
        // The shortest text that from_chars reads back as the same float, as split_semicolon reads it.
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    };
    // Every entry called `name` goes, and other repeated names stay: "a=1;b=2;a=3" with a kept at
    // 5 gives "b=2;a=5".
    for (const auto& e : split_semicolon(text))
        if (e.name != name) append(e.name, e.value);
    // A name that would not read back as itself (one holding '=' or ';', blank-edged or empty) would
    // corrupt the list for every later reader: it is left out.
    const bool readable =
        !name.empty() && trim(name) == name && name.find_first_of("=;") == std::string_view::npos;
    if (keep && readable && std::isfinite(value)) append(name, value);
    return out;
}

std::vector<uint32_t> list_find_all_ci(std::span<const std::optional<std::string>> entries,
                                       std::string_view name) {
    std::vector<uint32_t> out;
    // Absent entries are passed over but still counted, so an index fits the caller's own list.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] && ascii_iequals(trim(*entries[i]), name)) out.push_back(static_cast<uint32_t>(i));
    return out;
}

} // namespace zcore
