/*
 * Turns track numbers and the s_soundtrack text into file bytes that a MusicOutput plays.
 * soundtrack_scan fills the player's list, and music_player_start looks the chosen key up there,
 * so a soundtrack can be selected only after a scan has listed it. Each lookup falls back in
 * steps: the exact track, a random file of the same soundtrack, then the running game's own search
 * path. music_play_track records the request in CdAudioState and MusicPlayer, and
 * soundtrack_live_switch later replays the track and loop mode kept in MusicPlayer.
 */
#include "src/host/soundtrack.h"

#include "src/host/path_text.h"
#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/list_order.h"
#include "zcore/path.h"
#include "zcore/platform_fs.h"
#include "zsound/sound.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <system_error>

namespace zorva::host {

namespace fs = std::filesystem;

namespace {

struct KnownRow {
    std::string_view name;
    std::string_view title;
};

// The row index doubles as the sort position, 0 to 8 here, and KnownGameFolder's default of 9 puts
// every other folder behind them. A tenth row would share position 9 with the unknown folders
// unless that default grows too. Names must be lower case, because the lookup compares them
// exactly.
constexpr std::array<KnownRow, 9> kKnownFolders = {{
    {"kx1", "Original (kx1)"},
    {"vorpalix", "Vorpalix"},
    {"vesko", "Vesko"},
    {"lirn", "Lirn"},
    {"hx1", "HX1"},
    {"hx3", "HX3"},
    {"z64", "Z64"},
    {"uv", "UV"},
    {"talvik", "Talvik"},
}};

// Known folders come first in table order, the rest follow by name without regard to case. A
// custom key such as "user:kx1" is not in the table, so it sorts among the unknown ones at
// position 9.
void sort_entries(std::vector<SoundtrackEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const SoundtrackEntry& a, const SoundtrackEntry& b) {
        const int pa = known_game_folder(zcore::ascii_lower(a.key)).sort_position;
        const int pb = known_game_folder(zcore::ascii_lower(b.key)).sort_position;
        if (pa != pb) return pa < pb;
        return zcore::name_less_ci(a.key, b.key);
    });
}

// The name becomes a cvar value and menu text, so it has to be valid UTF-8; names with a leading
// dot are skipped.
bool listable_name(const std::string& name) {
    return !name.empty() && name[0] != '.' && zcore::is_valid_utf8(name);
}

// A search path holding only one game folder, found the way the running game finds its folders.
zcore::SearchPath single_game_path(const zcore::SearchPath& sp, std::string_view game_folder) {
    // Only the roots are copied. The entries of the running game stay behind, otherwise their
    // music would be found as if it belonged to this folder.
    zcore::SearchPath out(sp.base_dir);
    out.mod_roots = sp.mod_roots;
    // A folder that is missing or refused leaves the path empty, which the scan reads as no music.
    static_cast<void>(zcore::fs_add_game_dir(out, game_folder));
    return out;
}

std::vector<std::string> game_music_files(const zcore::SearchPath& sp) {
    std::vector<std::string> files;
    for (std::string_view ext : kMusicExtensions) {
        auto found = zcore::fs_list_files(sp, "music/", fmt::format(".{}", ext));
        files.insert(files.end(), found.begin(), found.end());
    }
    // The files arrive grouped by extension; sorting the whole list makes a random index mean the
    // same file whatever order the folders were listed in.
    std::sort(files.begin(), files.end());
    return files;
}

// Asks the same question as game_music_files but stops at the first extension that has a file,
// which is enough for the scan.
bool has_game_music(const zcore::SearchPath& sp) {
    for (std::string_view ext : kMusicExtensions) {
        if (!zcore::fs_list_files(sp, "music/", fmt::format(".{}", ext)).empty()) return true;
    }
    return false;
}

// The list must not be empty: size() - 1 would wrap to the largest size_t. Both callers return
// before this on an empty list. The result refers into the list, so the list has to outlive it.
template <typename T> const T& pick(std::minstd_rand& rng, const std::vector<T>& items) {
    std::uniform_int_distribution<size_t> dist(0, items.size() - 1);
    return items[dist(rng)];
}

// An unreadable file and one that no decoder accepts both give false, so callers simply move on to
// their next choice.
bool start_file(MusicOutput& out, const fs::path& path, bool loop) {
    auto bytes = zcore::read_whole_file(path);
    if (!bytes) return false;
    return out.play_stream(std::move(*bytes), path_text(path.filename()), loop);
}

bool start_custom(MusicPlayer& player, const fs::path& folder, const std::string& track, bool loop,
                  MusicOutput& out) {
    // For track 2 this tries track02.ogg, track02.mp3, track02.flac and track02.wav. A file that
    // exists but does not play does not end the search.
    for (std::string_view ext : kMusicExtensions) {
        auto path = zcore::user_path_join(folder, fmt::format("{}.{}", track, ext));
        if (path && start_file(out, *path, loop)) return true;
    }
    const std::vector<fs::path> tracks = music_dir_tracks(folder);
    if (tracks.empty()) return false;
    // One draw only: if the drawn file fails, false goes back to music_player_start, which then
    // uses the normal search path.
    return start_file(out, pick(player.rng, tracks), loop);
}

// Follows the same steps as start_custom, but reads through a search path limited to the one game
// folder instead of straight from a disk folder.
bool start_game_folder(MusicPlayer& player, const zcore::SearchPath& sp, const std::string& game_folder,
                       const std::string& track, bool loop, MusicOutput& out) {
    const zcore::SearchPath only = single_game_path(sp, game_folder);
    if (only.entries.empty()) return false;
    for (std::string_view ext : kMusicExtensions) {
        const std::string name = fmt::format("music/{}.{}", track, ext);
        auto bytes = zcore::fs_load_file(only, name);
        if (bytes && out.play_stream(std::move(*bytes), name, loop)) return true;
    }
    const std::vector<std::string> files = game_music_files(only);
    if (files.empty()) return false;
    const std::string& chosen = pick(player.rng, files);
    auto bytes = zcore::fs_load_file(only, chosen);
    return bytes && out.play_stream(std::move(*bytes), chosen, loop);
}

} // namespace

std::string music_track_name(unsigned track) {
    return fmt::format("track{:02}", track);
}

std::vector<fs::path> music_dir_tracks(const fs::path& folder) {
    std::vector<fs::path> out;
    auto items = zcore::list_dir(folder);
    if (!items) return out;
    for (const zcore::DirItem& item : *items) {
        if (item.is_dir) continue;
        const std::string name = path_text(item.path.filename());
        if (!listable_name(name)) continue;
        // The last dot counts, so "a.b.MP3" has the extension "MP3", which matches without regard
        // to case.
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string_view ext = std::string_view(name).substr(dot + 1);
        const bool audio = std::any_of(kMusicExtensions.begin(), kMusicExtensions.end(),
                                       [&](std::string_view e) { return zcore::ascii_iequals(ext, e); });
        // The error_code overload returns false for an entry that vanished or cannot be examined,
        // where the other overload would throw.
        std::error_code ec;
        if (audio && fs::is_regular_file(item.path, ec)) out.push_back(item.path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

KnownGameFolder known_game_folder(std::string_view lower_name) {
    for (size_t i = 0; i < kKnownFolders.size(); ++i) {
        if (kKnownFolders[i].name == lower_name) return {kKnownFolders[i].title, static_cast<int>(i)};
    }
    return {};
}

std::vector<SoundtrackChoice> soundtrack_scan(MusicPlayer& player, const zcore::SearchPath& sp,
                                              const fs::path& user_dir) {
    std::vector<SoundtrackEntry> games;
    std::set<std::string> seen;
    // The base directory is listed before the mod roots, so its spelling of a folder name becomes
    // the key when several roots hold the same one.
    std::vector<fs::path> roots{sp.base_dir};
    roots.insert(roots.end(), sp.mod_roots.begin(), sp.mod_roots.end());
    for (const fs::path& root : roots) {
        auto items = zcore::list_dir(root);
        if (!items) continue;
        for (const zcore::DirItem& item : *items) {
            if (!item.is_dir) continue;
            const std::string name = path_text(item.path.filename());
            if (!listable_name(name)) continue;
            const std::string lower = zcore::ascii_lower(name);
            // A name is marked as seen before its music is checked. One check per name is enough,
            // since single_game_path is given all the roots and not just the one being listed.
            if (!seen.insert(lower).second) continue;
            // Only a plain folder name becomes a game folder; anything else could name a path.
            if (!zcore::game_dir_name_ok(name)) continue;
            if (!has_game_music(single_game_path(sp, name))) continue;
            const KnownGameFolder known = known_game_folder(lower);
            // The key keeps the spelling on disk while game_folder is lower case: a folder "Vesko"
            // gives key "Vesko" and game_folder "vesko".
            games.push_back(
                {name, known.title.empty() ? name : std::string(known.title), std::nullopt, lower});
        }
    }
    sort_entries(games);

    std::vector<SoundtrackEntry> custom;
    if (auto items = zcore::list_dir(user_dir / "music")) {
        for (const zcore::DirItem& item : *items) {
            if (!item.is_dir) continue;
            const std::string name = path_text(item.path.filename());
            if (!listable_name(name) || music_dir_tracks(item.path).empty()) continue;
            // With a game "kx1" listed, a user folder "KX1" gets the key "user:KX1". Without the
            // prefix the lookup, which takes the first match, would always land on the game, as
            // games precede custom entries.
            const bool clashes = std::any_of(games.begin(), games.end(), [&](const SoundtrackEntry& g) {
                return zcore::ascii_iequals(g.key, name);
            });
            if (clashes)
                custom.push_back(
                    {fmt::format("user:{}", name), fmt::format("{} (custom)", name), item.path, {}});
            else
                custom.push_back({name, name, item.path, {}});
        }
    }
    sort_entries(custom);

    // The old list is replaced only now, after the clash checks have finished reading games.
    // References into the previous list end here.
    player.soundtracks = std::move(games);
    player.soundtracks.insert(player.soundtracks.end(), std::make_move_iterator(custom.begin()),
                              std::make_move_iterator(custom.end()));
    std::vector<SoundtrackChoice> choices;
    for (const SoundtrackEntry& e : player.soundtracks) choices.push_back({e.key, e.title});
    return choices;
}

bool music_play(MusicOutput& out, const zcore::SearchPath& sp, std::string_view name, bool loop) {
    // The sound system's rule for the names: "music/" is implied, and a name with its own audio extension
    // is that one file.
    for (const auto& [path, ext] : zsound::music_candidates(name)) {
        auto bytes = zcore::fs_load_file(sp, path);
        if (bytes && out.play_stream(std::move(*bytes), path, loop)) return true;
    }
    return false;
}

bool music_player_start(MusicPlayer& player, uint8_t track, bool loop, std::string_view soundtrack_key,
                        const zcore::SearchPath& sp, MusicOutput& out) {
    // Stored before anything is tried, so a later soundtrack change can start this track even if
    // no file for it plays now.
    player.current_track = track;
    player.loop = loop ? kMusicLooped : kMusicOnce;
    const std::string name = music_track_name(track);
    const std::string_view key = zcore::trim_unicode_white_space(soundtrack_key);
    if (!key.empty()) {
        auto it = std::find_if(player.soundtracks.begin(), player.soundtracks.end(),
                               [&](const SoundtrackEntry& e) { return zcore::ascii_iequals(e.key, key); });
        if (it != player.soundtracks.end()) {
            const SoundtrackEntry& entry = *it;
            // A set folder marks a custom soundtrack; game entries leave it empty and are found by
            // game_folder.
            const bool started = entry.folder
                                     ? start_custom(player, *entry.folder, name, loop, out)
                                     : start_game_folder(player, sp, entry.game_folder, name, loop, out);
            if (started) return true;
        }
    }
    // Reached with an empty key, a key that is not in the list, or a soundtrack from which nothing
    // could be started.
    return music_play(out, sp, name, loop);
}

bool music_play_track(CdAudioState& cd, MusicPlayer& player, uint8_t track, bool loop,
                      std::string_view soundtrack_value, const zcore::SearchPath& sp, MusicOutput* out) {
    // While disabled, the request leaves both the CD state and the player untouched.
    if (!cd.enabled) return false;
    // The table covers tracks 0 to 99; 100 to 255 pass through unchanged. The CD state and the
    // player both hold the number after remapping.
    if (track < cd.remap.size()) track = cd.remap[track];
    cd.track = track;
    cd.loop = loop ? kMusicLooped : kMusicOnce;
    cd.paused = false;
    // Without a sound system the CD state is still updated, but the player's current track is not.
    if (!out) return false;
    return music_player_start(player, track, loop, soundtrack_value, sp, *out);
}

bool soundtrack_live_switch(MusicPlayer& player, std::string_view soundtrack_value,
                            const zcore::SearchPath& sp, MusicOutput* out) {
    // Called each frame, so the equal case must stay cheap. The raw texts are compared, untrimmed.
    if (soundtrack_value == player.last_applied) return false;
    // Remembered before the early return below, so a change made while no music is wanted is not
    // applied again on every later frame.
    player.last_applied = std::string(soundtrack_value);
    if (player.loop == kMusicNone || !out) return false;
    return music_player_start(player, player.current_track, player.loop == kMusicLooped, soundtrack_value, sp,
                              *out);
}

void soundtrack_register_cvars(zcore::CvarRegistry& cvars) {
    zcore::cvar_register(cvars, "s_soundtrack", "", zcore::CVAR_ARCHIVE);
}

std::string soundtrack_command_value(std::string_view argument) {
    const std::string_view trimmed = zcore::trim_unicode_white_space(argument);
    // The empty result makes music_player_start skip the soundtrack list and use the game's own
    // music.
    if (zcore::ascii_iequals(trimmed, "default") || zcore::ascii_iequals(trimmed, "auto")) return {};
    return std::string(trimmed);
}

std::string soundtrack_list_text(std::string_view current, const std::vector<SoundtrackEntry>& soundtracks) {
    std::string out = fmt::format("Soundtrack: {}\nAvailable: default", current);
    for (const SoundtrackEntry& e : soundtracks) out += fmt::format(", {} ({})", e.key, e.title);
    out += "\n";
    return out;
}

} // namespace zorva::host
