/*
 * Reads files by game path, compares and adds search roots, and works out folder names, sort keys
 * and display text for the host. A particle script request meets the built-in text first and then
 * the plain search path source. shell_env_refresh gets the user folder through
 * host_user_file_path, and stringcmd_split passes each text through lossy_utf8. Only fs_add_root
 * and shell_env_refresh change the objects handed to them; the other free functions just return a
 * result.
 */
#include "src/program/paths.h"

#include "src/host/path_text.h"
#include "src/host/user_dir.h"
#include "src/program/host.h"

#include "zcore/ascii.h"
#include "zserver/local_game.h"

#include <fmt/format.h>

namespace zorva::program {

// The reason for a failed load is dropped here: callers see only an empty result. The source keeps
// a reference to the search path, which must outlive it.
std::optional<std::vector<uint8_t>> SearchPathSource::load(std::string_view game_path) {
    auto bytes = zcore::fs_load_file(sp_, game_path);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
}

std::optional<std::vector<uint8_t>> ParticleOverlaySource::load(std::string_view game_path) {
    if (zcore::ascii_iequals(game_path, zpart::kBuiltinConfigPath)) {
        std::string_view text = zpart::part_builtin_vem_enhanced();
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    return plain_.load(game_path);
}

// The comparison is on the text of the paths and never touches the disk, so symbolic links are not
// resolved and a relative path differs from its absolute form. "a/./b//" equals "a/b".
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Empty components (a doubled or trailing separator) make no difference.
    auto parts = [](const std::filesystem::path& p) {
        std::vector<std::filesystem::path> out;
        for (const auto& c : p.lexically_normal())
            if (!c.empty()) out.push_back(c);
        return out;
    };
    return parts(a) == parts(b);
}

void fs_add_root(zcore::SearchPath& sp, const std::filesystem::path& dir) {
    if (same_path(dir, sp.base_dir)) return;
    for (const auto& root : sp.mod_roots)
        if (same_path(dir, root)) return;
    // The whole list is handed over again with the new root at its end; a copy is extended, so the
    // loop above and the call work on separate lists.
    auto roots = sp.mod_roots;
    roots.push_back(dir);
    zcore::fs_set_mod_list(sp, roots);
}

std::filesystem::path host_user_file_path(std::string_view name) {
    auto dir = host::user_dir(host::user_dir_overrides(), host::process_env());
    auto path = host::user_file_path(dir, name);
    // A refused name (one that would leave the folder) stays inside it under its lower-cased file name.
    if (!path)
        return dir / host::path_from_text(zcore::ascii_lower(
                         host::path_text(host::path_from_text(std::string(name)).filename())));
    return *path;
}

void shell_env_refresh(Host& host) {
    const auto& sp = zserver::sv_search_path(*host.server);
    host.console.shell_basedir = host::path_text(sp.base_dir);
    // Set before the user folder is worked out below, which takes this name. The last game
    // directory wins.
    host.console.shell_gamedir =
        sp.game_dirs.empty() ? std::string(zcore::kBaseGameDir) : sp.game_dirs.back();
    // The frame step refreshes these every frame: the user folder is worked out once for both records.
    host.game_user_dir = host_user_file_path(host.console.shell_gamedir);
    host.console.shell_userdir = host::path_text(host.game_user_dir);
    host.console.shell_map = host.map_name;
}

// Known folders sort by their place in kOrder and all others follow, ordered by lower-cased name:
// "VESKO" gives {2, "vesko"} and "abc" gives {9, "abc"}.
std::pair<uint32_t, std::string> soundtrack_order_key(std::string_view dir_name) {
    static constexpr std::string_view kOrder[] = {"kx1", "vorpalix", "vesko", "lirn",  "hx1",
                                                  "hx3", "z64",      "uv",    "talvik"};
    std::string lower = zcore::ascii_lower(dir_name);
    for (uint32_t i = 0; i < std::size(kOrder); ++i)
        if (lower == kOrder[i]) return {i, lower};
    // 9 is the number of entries in kOrder; a longer list needs a larger value here, or unknown
    // folders would tie with a known one.
    return {9, lower};
}

// The last directory that matches decides, and unknown ones leave the kind as it was: "vesko",
// "talvik", "mymod" gives 1.
uint32_t mission_pack_hud_kind(const std::vector<std::string>& game_dirs) {
    uint32_t kind = 0;
    for (const auto& d : game_dirs) {
        if (zcore::ascii_iequals(d, "vorpalix") || zcore::ascii_iequals(d, "talvik"))
            kind = 1;
        else if (zcore::ascii_iequals(d, "vesko"))
            kind = 2;
    }
    return kind;
}

std::string float_to_text_trimmed(float value) {
    std::string s = fmt::format("{:.2f}", value);
    // 1.5 goes from "1.50" to "1.5" and 2 from "2.00" to "2". Infinity and NaN print without a
    // point and are left alone.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::string lossy_utf8(std::span<const uint8_t> b) {
    std::string out;
    std::size_t i = 0;
    while (i < b.size()) {
        uint8_t c = b[i];
        // The high bits of the first byte give the sequence length; 0 marks a byte that can't
        // start one, such as a stray continuation byte.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // 0xC0 and 0xC1 could only encode values below 0x80, which must take one byte.
        bool good = len > 0 && i + len <= b.size() && !(len == 2 && c < 0xC2);
        for (std::size_t k = 1; good && k < len; ++k) good = (b[i + k] & 0xC0) == 0x80;
        if (good && len == 3) {
            uint32_t cp = ((c & 0x0Fu) << 12) | ((b[i + 1] & 0x3Fu) << 6) | (b[i + 2] & 0x3Fu);
            // Rejects values that fit in two bytes, and the surrogate range, which is not valid in
            // UTF-8.
            good = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (good && len == 4) {
            uint32_t cp = ((c & 0x07u) << 18) | ((b[i + 1] & 0x3Fu) << 12) | ((b[i + 2] & 0x3Fu) << 6) |
                          (b[i + 3] & 0x3Fu);
            // F4 90 80 80 decodes to 0x110000, just past the last code point, and is refused.
            good = cp >= 0x10000 && cp <= 0x10FFFF;
        }
        if (good) {
            out.append(reinterpret_cast<const char*>(b.data() + i), len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so valid text right after a broken sequence survives: E2
            // 41 gives U+FFFD and then "A".
            ++i;
        }
    }
    return out;
}

// Each command is a byte 4, its text and a zero byte. Reading stops at the first other byte where
// a command should start, and the rest is ignored. A last text without its zero is still returned.
std::vector<std::string> stringcmd_split(std::span<const uint8_t> bytes) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] == 4) {
        std::size_t start = i + 1, end = start;
        while (end < bytes.size() && bytes[end] != 0) ++end;
        out.push_back(lossy_utf8(bytes.subspan(start, end - start)));
        i = end + 1;
    }
    return out;
}

} // namespace zorva::program
