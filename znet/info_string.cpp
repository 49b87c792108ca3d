/*
 * Looks up and rewrites values in backslash-separated info text. The lookup walks the text in
 * place and returns a view into it, while the setter cuts it into views, rebuilds the whole text
 * in a second string and replaces the caller's text only once the result is known to fit.
 */
#include "znet/info_string.h"

#include <utility>
#include <vector>

namespace znet {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Pairs in order; a final key with no backslash after it is dropped.
std::vector<Pair> split_pairs(std::string_view info) {
    std::vector<Pair> out;
    if (!info.empty() && info[0] == '\\') info.remove_prefix(1);
    while (!info.empty()) {
        size_t k = info.find('\\');
        if (k == std::string_view::npos) break;
        std::string_view key = info.substr(0, k);
        info.remove_prefix(k + 1);
        size_t v = info.find('\\');
        // Without a further backslash v is npos and substr clamps the count, so the last value
        // runs to the end of the text.
        std::string_view value = info.substr(0, v);
        out.emplace_back(key, value);
        if (v == std::string_view::npos) break;
        info.remove_prefix(v + 1);
    }
    return out;
}

std::string strip(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\\' && c != '"') out.push_back(c);
    return out;
}

} // namespace

std::string_view info_value_for_key(std::string_view info, std::string_view key) {
    if (!info.empty() && info[0] == '\\') info.remove_prefix(1);
    while (!info.empty()) {
        size_t k = info.find('\\');
        if (k == std::string_view::npos) return {};
        std::string_view this_key = info.substr(0, k);
        info.remove_prefix(k + 1);
        size_t v = info.find('\\');
        std::string_view value = info.substr(0, v);
        if (this_key == key) return value;
        if (v == std::string_view::npos) return {};
        info.remove_prefix(v + 1);
    }
    return {};
}

bool info_set_value(std::string& info, std::string_view key_in, std::string_view value_in,
                    size_t max_length) {
    std::string key = strip(key_in);
    std::string value = strip(value_in);
    std::string out;
    for (const auto& [k, v] : split_pairs(info)) {
        // The old pair is skipped here and the new one appended last: setting a to 3 in \a\1\b\2
        // gives \b\2\a\3. Duplicates of the key go as well.
        if (k.empty() || k == key) continue;
        out.push_back('\\');
        out.append(k);
        out.push_back('\\');
        out.append(v);
    }
    if (!value.empty() && !key.empty()) {
        out.push_back('\\');
        out.append(key);
        out.push_back('\\');
        out.append(value);
    }
    if (out.size() > max_length) return false;
    // The pairs were views into info, so it may change only after out is complete.
    info = std::move(out);
    return true;
}

} // namespace znet
