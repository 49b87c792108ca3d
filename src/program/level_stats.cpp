/*
 * Turns a finished level into statistics, personal bests and demo files. level_run_begin resets
 * the run's state and fixes its skill; level_end_record then fires once at the intermission,
 * builds a LevelRun and hands it to the port. The port returns the map's times from before and
 * after the run, and the comparison with the earlier ones decides which categories are announced,
 * saved as ghosts and offered to pb_demo_pick. Category numbers 0 to 3 mean the same in the label
 * tables, MapBestTimes and the improved bits, so their order must change together.
 */
#include "src/program/level_stats.h"

#include "src/demo/file.h"
#include "src/demo/names.h"
#include "src/host/player_stats.h"
#include "src/host/user_dir.h"
#include "src/program/host.h"

#include "zclient/receive.h"
#include "zcore/ascii.h"
#include "zcore/format_time.h"
#include "zcore/lang.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::program {

namespace {

// kLabels is shown to the player and goes through translation; kNameParts ends up in demo file
// names, so it has no spaces or percent signs.
constexpr std::array<std::string_view, kRunCategories> kLabels{"any%", "100%", "no-hit", "100% no-hit"};
constexpr std::array<std::string_view, kRunCategories> kNameParts{"any", "100", "nohit", "100-nohit"};
constexpr std::array<std::string_view, kRunSkills> kSkillNames{"easy", "normal", "hard", "nightmare"};

// The order of the initialisers gives the category index, and record() unpacks best_times in the
// same order.
MapBestTimes times_of(const host::MapStats& m) {
    return {m.pb_any, m.pb_100, m.pb_nohit, m.pb_100_nohit};
}

// The statistics file of the game folder, and the personal-best ghosts copied from the level's
// automatic demo.
class StatsFilePort final : public LevelStatsPort {
public:
    zcore::Result<Recorded> record(const std::filesystem::path& folder, std::string_view map,
                                   const LevelRun& run) override {
        host::PlayerStats stats = host::stats_load(folder);
        Recorded out;
        // Copied before stats_record_run changes the entry, as the caller needs the old times to
        // tell whether this run beat them. A map with no entry leaves `before` absent.
        if (const host::MapStats* m = host::stats_find_map(stats, map)) out.before = times_of(*m);
        host::RunResult r;
        r.pb_any = run.best_times[0];
        r.pb_100 = run.best_times[1];
        r.pb_nohit = run.best_times[2];
        r.pb_100_nohit = run.best_times[3];
        // Clamped before the cast, since a negative count would wrap to a huge unsigned one.
        r.kills = static_cast<uint32_t>(std::max(run.kills, 0));
        r.total_kills = static_cast<uint32_t>(std::max(run.total_kills, 0));
        r.secrets = static_cast<uint32_t>(std::max(run.secrets, 0));
        r.total_secrets = static_cast<uint32_t>(std::max(run.total_secrets, 0));
        r.time = run.time;
        host::stats_record_run(stats, map, r);
        if (const host::MapStats* m = host::stats_find_map(stats, map)) out.after = times_of(*m);
        // A failed save returns the error in place of the times, so the caller announces no record
        // that was not stored.
        if (auto saved = host::stats_save(stats, folder); !saved) return zcore::Error{saved.error()};
        return out;
    }
    void ghost_save(Host& host, const std::filesystem::path& folder, std::string_view map, uint32_t skill,
                    uint32_t category) override {
        auto& autodemo = host.client.receive.autodemo;
        // The cast gives null for an empty writer as well as for one of another type, and both end
        // in a quiet return.
        auto* writer = autodemo ? dynamic_cast<demo::DemoWriter*>(autodemo->writer.get()) : nullptr;
        if (!writer) return;
        // Closed with the player's view as it stands, as a recording stopped here would be.
        const auto& a = host.client.state.view_angles;
        (void)demo::demo_writer_save_copy(
            *writer, demo::ghost_demo_path(folder, map, category, static_cast<int32_t>(skill)),
            {a.x, a.y, a.z});
    }
};

// The condition for personal bests: the client sits in a slot of the local server and no demo is
// playing or loaded.
bool local_run(const Host& host) {
    return !host.demo_playing && !host.demo.loaded && host.client.local_slot.has_value();
}

} // namespace

std::unique_ptr<LevelStatsPort> level_stats_port() {
    return std::make_unique<StatsFilePort>();
}

std::optional<std::string_view> pb_demo_pick(float setting, std::bitset<kRunCategories> improved) {
    // Rounded to the nearest whole number, so 2.4 picks as 2 does. The returned views point at
    // string literals and stay valid after the call.
    const long n = std::lround(setting);
    auto single = [&](std::size_t c) -> std::optional<std::string_view> {
        if (improved[c]) return kNameParts[c];
        return std::nullopt;
    };
    switch (n) {
    case 1:
        return single(0);
    case 2:
        return single(1);
    case 4:
        return single(2);
    case 5:
        return single(3);
    // Setting 3 looks at the any% and 100% categories together; a run that improved only a no-hit
    // category gets no name here.
    case 3:
        if (improved[0] && improved[1]) return "any-100";
        if (improved[1]) return "100";
        if (improved[0]) return "any";
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::string pb_keep_name(std::string_view map, std::string_view pick, uint32_t skill, double time) {
    // Whole hundredths of a second. The added 0.1 keeps a time stored just under its decimal value
    // from losing a hundredth: 83.45 held as 83.449997 gives 8345, which prints as 1m23s45.
    const auto t = static_cast<uint64_t>(std::max(time, 0.0) * 100.0 + 0.1);
    const std::string stem = zcore::ascii_lower(zclient::map_name_sanitize(map));
    return fmt::format("{}_pb_{}_{}_{}m{:02}s{:02}", stem, pick, kSkillNames[std::min<uint32_t>(skill, 3)],
                       t / 6000, (t / 100) % 60, t % 100);
}

void level_run_begin(Host& host) {
    LevelRunState& run = host.level_run;
    const bool local = local_run(host);
    // Cleared first, so a level that is not a local run cannot inherit the skill of the one
    // before.
    run.run_skill.reset();
    // The skill the server spawned the level at: `skill` typed during the level only takes effect at the
    // next one, so the run is filed under the skill it is played at.
    if (local) run.run_skill = static_cast<uint32_t>(std::clamp(zserver::sv_level_skill(*host.server), 0, 3));
    run.map_best_state = 2;
    host.hud.pb_stale = true;
    run.level_end_recorded = false;
    // A level entered from a save counts for no-hit only when the save kept its damage record; the
    // new-map load takes that marker into the client state.
    run.nohit_valid = host.pending_level_damage.has_value() || !(local && host.level_from_save);
}

void level_end_record(Host& host) {
    LevelRunState& run = host.level_run;
    const zclient::ClientState& cs = host.client.state;
    // Intermission stays set over many frames; the flag lets only the first one through. It is set
    // ahead of the checks below, so a level that is skipped or fails to save is not tried again.
    if (cs.intermission == 0 || run.level_end_recorded) return;
    run.level_end_recorded = true;
    // A headless run writes no user files: an automated run's levels are not the player's results.
    if (host.headless || host.demo_playing || host.demo.loaded ||
        zcore::cvar_value(host.cvars, "deathmatch").value_or(0) != 0 || cs.map_name.empty() ||
        zserver::sv_custom_game(*host.server))
        return;

    LevelRun r;
    r.secrets = std::max(cs.stats[13], 0);
    r.total_secrets = std::max(cs.stats[11], 0);
    r.kills = std::max(cs.stats[14], 0);
    r.total_kills = std::max(cs.stats[12], 0);
    r.time = static_cast<float>(cs.intermission_time);
    // A map without monsters or secrets has totals of 0 and passes, so its any% time is a 100%
    // time too.
    const bool full = r.kills >= r.total_kills && r.secrets >= r.total_secrets;
    const bool nohit = run.nohit_valid && !cs.damage_taken;
    const bool timed = run.run_skill.has_value();
    // Without a run skill the times stay 0, but kills, secrets and time still go to the
    // statistics. The skill was clamped to 0..3 at level begin, which keeps the index in range.
    if (timed) {
        const uint32_t s = *run.run_skill;
        r.best_times[0][s] = r.time;
        if (full) r.best_times[1][s] = r.time;
        if (nohit) r.best_times[2][s] = r.time;
        if (full && nohit) r.best_times[3][s] = r.time;
    }

    auto folder = host::user_file_path(host::user_dir(host::user_dir_overrides(), host::process_env()),
                                       host.game_dirs.empty() ? std::string_view("kx1")
                                                              : std::string_view(host.game_dirs.back()));
    if (!folder) return;
    auto recorded = run.port->record(*folder, cs.map_name, r);
    if (!recorded) {
        zui::console_print(host.console, zcore::lang_format(zcore::tr("couldn't write {}: {}\n"),
                                                            {std::string_view("vem_stats.json"),
                                                             std::string_view(recorded.error())}));
        return;
    }
    run.map_best = recorded->after;
    run.map_best_state = recorded->after ? 1 : 0;
    // The HUD reads the new record at once: a personal best on the same map shows without a map change.
    host.hud.pb_stale = true;
    if (!timed) return;

    const uint32_t s = *run.run_skill;
    const std::string time_text = zcore::format_time(r.time, 2);
    std::bitset<kRunCategories> improved;
    auto& autodemo = host.client.receive.autodemo;
    // Each category is judged on its own. With old times of 80 for any% and 95 for 100%, a full
    // run of 90 that took damage improves only 100%.
    for (std::size_t c = 0; c < kRunCategories; ++c) {
        const float t = r.best_times[c][s];
        if (!(t > 0)) continue;
        const float before = recorded->before ? (*recorded->before)[c][s] : 0.0f;
        // An old time of 0 means none, so a first finish counts, while an equal time does not.
        if (before > 0 && !(t < before)) continue;
        improved.set(c);
        zui::console_print(host.console, zcore::lang_format(zcore::tr("New personal best ({}): {}\n"),
                                                            {zcore::tr(kLabels[c]), time_text}));
        if (autodemo && autodemo->writer)
            run.port->ghost_save(host, *folder, cs.map_name, s, static_cast<uint32_t>(c));
    }
    const auto pick = pb_demo_pick(zcore::cvar_value(host.cvars, "cl_autodemo_pb").value_or(0), improved);
    // A name already set on the automatic demo is left as it is.
    if (pick && autodemo && autodemo->writer && !autodemo->keep_name)
        autodemo->keep_name = pb_keep_name(cs.map_name, *pick, s, r.time);
}

} // namespace zorva::program
