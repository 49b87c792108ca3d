/*
 * Turns typed names and times into the texts and paths used for demos, and moves a finished demo
 * to the name it is kept under. Nothing here holds state between calls. The parsing and naming
 * helpers work from their arguments alone, while `move_file` and `demo_keep_move` touch the disk:
 * the second picks a free target, then hands the demo and its optional .zsd to the first.
 */
#include "src/demo/names.h"

#include "zclient/receive.h"
#include "zcore/ascii.h"
#include "zcore/fs.h"
#include "zcore/path.h"
#include "zcore/platform_fs.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace zorva::demo {

namespace fs = std::filesystem;

std::optional<TimeArg> demo_parse_time_arg(std::string_view text) {
    if (text.empty()) return std::nullopt;
    TimeArg out;
    if (text.front() == '+' || text.front() == '-') {
        out.mode = text.front() == '+' ? TimeArg::Mode::forward : TimeArg::Mode::backward;
        // Only one sign is taken off here; a second one, or a sign alone, is refused by the check
        // on the first piece.
        text.remove_prefix(1);
    }
    double value = 0;
    for (;;) {
        const size_t colon = text.find(':');
        const std::string_view piece = text.substr(0, colon);
        // Plain decimals only: no sign, no exponent tricks that from_chars would take past the piece.
        if (piece.empty() || piece.front() == '+' || piece.front() == '-') return std::nullopt;
        double v = 0;
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
        // "inf" and "nan" do parse as doubles, so the finite test is what refuses them; the end
        // test refuses trailing text.
        if (ec != std::errc() || end != piece.data() + piece.size() || !std::isfinite(v) || v < 0)
            return std::nullopt;
        // Pieces are read left to right in base 60: "1:02:03" goes 1, 62, 3723.
        value = value * 60 + v;
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    // Finite pieces can still overflow to infinity when enough of them are multiplied up.
    if (!std::isfinite(value)) return std::nullopt;
    out.seconds = value;
    return out;
}

std::string demo_record_file_name(std::string_view name, std::string_view ext) {
    if (name.size() >= 4 && (name.ends_with(".dem") || name.ends_with(".zwd"))) return std::string(name);
    return fmt::format("{}.{}", name, ext);
}

std::vector<std::string> demo_play_candidates(std::string_view name) {
    if (name.find('.') != std::string_view::npos) return {std::string(name)};
    return {fmt::format("{}.dem", name), fmt::format("{}.zwd", name), fmt::format("{}.mvd", name)};
}

std::string demo_display_name(std::string_view stem) {
    // Splits at the first underscore, so a map name with underscores stays whole:
    // "20240131-235959_my_map" becomes "my_map_20240131-235959".
    const size_t u = stem.find('_');
    if (u == std::string_view::npos || u + 1 == stem.size()) return std::string(stem);
    return fmt::format("{}_{}", stem.substr(u + 1), stem.substr(0, u));
}

std::string demo_keep_default_name(std::string_view name, const fs::path& demo_path) {
    if (!name.empty()) return std::string(name);
    return demo_display_name(zcore::path_text(demo_path.stem()));
}

fs::path ghost_demo_path(const fs::path& game_folder, std::string_view map, uint32_t category,
                         int32_t skill) {
    static constexpr std::string_view kCategories[] = {"any", "nohit", "100", "100-nohit"};
    static constexpr std::string_view kSkills[] = {"easy", "normal", "hard", "nightmare"};
    std::string m = zclient::map_name_sanitize(map);
    for (char& c : m)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // An unknown category falls back to "any" and an unknown skill to "normal", so neither index
    // can leave its table.
    const std::string_view cat = kCategories[category < 4 ? category : 0];
    const std::string_view sk = skill >= 0 && skill <= 3 ? kSkills[skill] : std::string_view("normal");
    return game_folder / "ghosts" / zcore::path_from_text(fmt::format("{}_{}_{}.dem", m, cat, sk));
}

std::string pb_time_text(double seconds) {
    const double t = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    // Counts whole hundredths. The 0.1 makes up for products just under a whole number: 0.29 * 100
    // is slightly below 29 and would be cut to 28. The cap keeps the cast within 64 bits.
    const auto h = static_cast<uint64_t>(std::min(t * 100 + 0.1, 1e15));
    return fmt::format("{}m{:02}s{:02}", h / 6000, (h / 100) % 60, h % 100);
}

bool same_file_path(const fs::path& a, const fs::path& b) {
    // Compares the text of the paths only; links are not followed.
    return a.lexically_normal() == b.lexically_normal();
}

zcore::Result<void> move_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return zcore::ok();
    // A rename can't cross file systems, so the bytes are copied instead. The source is deleted
    // only after the write succeeded.
    auto bytes = zcore::read_whole_file(from);
    if (!bytes) return zcore::Error{bytes.error()};
    if (auto w = zcore::write_file_mkdirs(to, *bytes); !w) return w;
    fs::remove(from, ec);
    if (ec) return zcore::Error{fmt::format("{}: {}", zcore::path_text(from), ec.message())};
    return zcore::ok();
}

zcore::Result<fs::path> demo_keep_move(const fs::path& game_folder, const fs::path& source,
                                       std::string_view name) {
    std::string base(name);
    if (base.size() > 3 && base.ends_with(".dem")) base.resize(base.size() - 4);
    auto joined = zcore::user_path_join(game_folder, base + ".dem");
    if (!joined) return zcore::Error{joined.error()};
    fs::path target = *joined;
    // Must come before the search for a free name, or a demo already in place would count as taken
    // and move to name_2.
    if (same_file_path(target, source)) return source;
    auto zsd = [](fs::path p) { return p.replace_extension("zsd"); };
    // A name is free only when neither its .dem nor its .zsd exists, so a kept demo isn't paired
    // with another demo's .zsd.
    for (uint32_t n = 2;
         (zcore::disk_path_exists(target) || zcore::disk_path_exists(zsd(target))) && n < 100000; ++n) {
        auto next = zcore::user_path_join(game_folder, fmt::format("{}_{}.dem", base, n));
        if (!next) return zcore::Error{next.error()};
        target = *next;
    }
    if (auto m = move_file(source, target); !m) return zcore::Error{m.error()};
    if (zcore::disk_path_exists(zsd(source)))
        if (auto m = move_file(zsd(source), zsd(target)); !m) return zcore::Error{m.error()};
    return target;
}

} // namespace zorva::demo
