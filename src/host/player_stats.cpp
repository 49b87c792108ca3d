// GCC 12 at -O2 takes a JSON value's inactive alternatives for uninitialised when the value is moved (a
// false positive of std::variant's move); the warning is off for this file, before any header is read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "src/host/player_stats.h"

#include "src/host/atomic_file.h"
#include "zcore/ascii.h"
#include "zcore/fs.h"
#include "zcore/json.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace zorva::host {

namespace {

// A missing value, a non-number, NaN or anything not above 0 counts as 0. The limits are tested
// before the cast because converting an out-of-range double to an integer is undefined: -3 gives
// 0, 2.9 gives 2 and 1e12 gives 4294967295.
uint32_t count_from(const zcore::JsonValue* v) {
    const double* d = v ? v->as_number() : nullptr;
    if (!d || std::isnan(*d)) return 0;
    if (*d <= 0) return 0;
    if (*d >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(*d); // the fraction dropped
}

float time_from(const zcore::JsonValue* v) {
    const double* d = v ? v->as_number() : nullptr;
    return d ? static_cast<float>(*d) : 0.0f;
}

// Slots the array does not reach stay 0, which means no time, and surplus elements are ignored.
// [12.5] sets only the first slot; a bare 12.5 is no array and sets none.
SkillTimes times_from(const zcore::JsonValue* v) {
    SkillTimes out{};
    const zcore::JsonArray* a = v ? v->as_array() : nullptr;
    if (!a) return out;
    for (size_t i = 0; i < out.size() && i < a->size(); ++i) out[i] = time_from(&(*a)[i]);
    return out;
}

// Seconds to the hundredth, halves away from zero.
double hundredths(float t) {
    // The value is widened to double first, so the scaling adds no float rounding of its own:
    // 12.346 becomes 1234.6, then 1235, then 12.35.
    return std::round(double(t) * 100.0) / 100.0;
}

// Keeps the lower of two times, where anything not above 0 means "no time". Stored 0 with a run of
// 42 becomes 42; stored 40 stays 40. The negated comparisons also catch NaN, which is refused as a
// run and replaced when stored.
void keep_best(float& stored, float run) {
    if (!(run > 0)) return;
    if (!(stored > 0) || stored > run) stored = run;
}

} // namespace

// Text that does not parse, or has no "maps" object, gives empty statistics rather than an error.
// The result is sorted by lower-case name without duplicates, an order the binary search in
// stats_record_run relies on.
PlayerStats stats_from_json(std::string_view text) {
    PlayerStats stats;
    auto doc = zcore::json_parse(text);
    if (!doc) return stats;
    const zcore::JsonValue* maps = zcore::json_object_get(*doc, "maps");
    const zcore::JsonPairs* pairs = maps ? maps->as_object() : nullptr;
    if (!pairs) return stats;
    stats.maps.reserve(pairs->size());
    for (const auto& [key, value] : *pairs) {
        MapStats m;
        m.name = zcore::ascii_lower(key);
        // A map whose value is not an object still gets its row, with the default figures: "a": 7
        // yields a map "a" without results.
        if (value.as_object()) {
            m.kills = count_from(zcore::json_object_get(value, "kills"));
            m.total_kills = count_from(zcore::json_object_get(value, "total_kills"));
            m.secrets = count_from(zcore::json_object_get(value, "secrets"));
            m.total_secrets = count_from(zcore::json_object_get(value, "total_secrets"));
            m.completions = count_from(zcore::json_object_get(value, "completions"));
            m.best_time = time_from(zcore::json_object_get(value, "best_time"));
            m.pb_any = times_from(zcore::json_object_get(value, "pb_any"));
            m.pb_100 = times_from(zcore::json_object_get(value, "pb_100"));
            m.pb_nohit = times_from(zcore::json_object_get(value, "pb_nohit"));
            m.pb_100_nohit = times_from(zcore::json_object_get(value, "pb_100_nohit"));
        }
        stats.maps.push_back(std::move(m));
    }
    // Of two keys that differ only in case, the earlier in the file stays.
    std::stable_sort(stats.maps.begin(), stats.maps.end(),
                     [](const MapStats& a, const MapStats& b) { return a.name < b.name; });
    // std::unique drops only neighbouring duplicates, hence the sort before it. Nothing is merged:
    // "E1M1" with 5 kills followed by "e1m1" with 50 leaves 5.
    stats.maps.erase(std::unique(stats.maps.begin(), stats.maps.end(),
                                 [](const MapStats& a, const MapStats& b) { return a.name == b.name; }),
                     stats.maps.end());
    return stats;
}

// Counts survive exactly, since a double holds any 32-bit integer, but times are rounded to
// hundredths, so a saved time may read back slightly different.
std::string stats_to_json(const PlayerStats& stats) {
    // Built in place: each container is appended empty and then filled.
    zcore::JsonValue root(zcore::JsonPairs{});
    zcore::JsonPairs& top = *root.as_object();
    top.emplace_back("version", 1.0);
    top.emplace_back("maps", zcore::JsonPairs{});
    // `maps` refers into the last entry of `top`, so both top-level entries are appended before it
    // is taken; a later append could move what it refers to.
    zcore::JsonPairs& maps = *top.back().second.as_object();
    maps.reserve(stats.maps.size());
    for (const MapStats& m : stats.maps) {
        maps.emplace_back(m.name, zcore::JsonPairs{});
        zcore::JsonPairs& e = *maps.back().second.as_object();
        e.emplace_back("kills", double(m.kills));
        e.emplace_back("total_kills", double(m.total_kills));
        e.emplace_back("secrets", double(m.secrets));
        e.emplace_back("total_secrets", double(m.total_secrets));
        e.emplace_back("best_time", hundredths(m.best_time));
        e.emplace_back("completions", double(m.completions));
        for (auto [key, times] :
             {std::pair{"pb_any", &m.pb_any}, std::pair{"pb_100", &m.pb_100},
              std::pair{"pb_nohit", &m.pb_nohit}, std::pair{"pb_100_nohit", &m.pb_100_nohit}}) {
            e.emplace_back(key, zcore::JsonArray{});
            zcore::JsonArray& a = *e.back().second.as_array();
            for (float t : *times) a.push_back(hundredths(t));
        }
    }
    std::string out;
    zcore::json_write_value(root, out, 0);
    out += '\n';
    return out;
}

// A missing, oversized or unreadable file gives the same empty statistics as a player without a
// record. The size is checked first, so a file over the limit is not read into memory.
PlayerStats stats_load(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / std::string(kStatsFileName);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kStatsFileLimit) return {};
    auto text = zcore::read_text_file(path);
    if (!text) return {};
    return stats_from_json(*text);
}

zcore::Result<void> stats_save(const PlayerStats& stats, const std::filesystem::path& folder) {
    // The folder comes first because both the final file and the temporary one lie in it; if it
    // cannot be made, nothing is written.
    if (auto made = make_dirs(folder); !made) return made;
    const std::string text = stats_to_json(stats);
    return write_file_replace_via(folder / std::string(kStatsFileName), folder / std::string(kStatsTempName),
                                  text_bytes(text));
}

// Merges one finished run into the map's row, adding the row if needed. `stats.maps` must already
// be sorted by lower-case name, or the search may miss an existing row and insert a second.
void stats_record_run(PlayerStats& stats, std::string_view map, const RunResult& run) {
    const std::string name = zcore::ascii_lower(map);
    auto it = std::lower_bound(stats.maps.begin(), stats.maps.end(), name,
                               [](const MapStats& m, const std::string& n) { return m.name < n; });
    if (it == stats.maps.end() || it->name != name) {
        // Inserting at the lower bound keeps the list sorted. The insertion may move the rows, so
        // `it` is reassigned and the reference `m` is taken only afterwards.
        it = stats.maps.insert(it, MapStats{});
        it->name = name;
    }
    MapStats& m = *it;
    // Each maximum stands alone, so a row may combine different runs: 10 kills with 2 secrets,
    // then 25 kills with 1 secret, leaves 25 and 2.
    m.kills = std::max(m.kills, run.kills);
    m.total_kills = std::max(m.total_kills, run.total_kills);
    m.secrets = std::max(m.secrets, run.secrets);
    m.total_secrets = std::max(m.total_secrets, run.total_secrets);
    keep_best(m.best_time, run.time);
    // Each slot competes only with the same slot of the same category, and a 0 in the run leaves
    // the stored time alone.
    for (size_t s = 0; s < 4; ++s) {
        keep_best(m.pb_any[s], run.pb_any[s]);
        keep_best(m.pb_100[s], run.pb_100[s]);
        keep_best(m.pb_nohit[s], run.pb_nohit[s]);
        keep_best(m.pb_100_nohit[s], run.pb_100_nohit[s]);
    }
    ++m.completions;
}

// A linear search that ignores case, so it does not need the sorted order. The pointer refers into
// `stats.maps` and may dangle once stats_record_run adds a map; null means the map has no row.
const MapStats* stats_find_map(const PlayerStats& stats, std::string_view map) {
    for (const MapStats& m : stats.maps)
        if (zcore::ascii_iequals(m.name, map)) return &m;
    return nullptr;
}

} // namespace zorva::host
