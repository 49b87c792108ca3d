// Soundtracks and music tracks: CD track numbers turned into playing music files.
//
//   CdAudioState, MusicPlayer, SoundtrackEntry, SoundtrackChoice   the Host's music records
//   MusicOutput                        where a started stream goes (the sound system fills it)
//   music_track_name(n)                "track02", "track120"
//   music_dir_tracks(folder)           the audio files of a disk folder, sorted
//   known_game_folder(name)            title and sort position of the known game folders
//   soundtrack_scan(player, sp, dir)   game folders with music first, then the user's music folders
//   music_play(out, sp, name, loop)    music/<name> through a search path: the named file when it has an
//                                      ogg, mp3, flac or wav extension, else those four in turn
//   music_player_start(...)            a track of the chosen soundtrack, with its fallbacks
//   music_play_track(...)              CD state and remap first, then music_player_start
//   soundtrack_live_switch(...)        a changed s_soundtrack takes over a playing track at once
//   soundtrack_register_cvars(cvars)  s_soundtrack, archived, empty by default
//   soundtrack_command_value / soundtrack_list_text   the `soundtrack` command's texts
#pragma once

#include "zcore/cvar.h"
#include "zcore/fs.h"
#include "zsound/music.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::host {

enum MusicLoop : uint8_t {
    kMusicOnce = 0,
    kMusicLooped = 1,
    kMusicNone = 2, // nothing asked for, or the track was stopped
};

struct CdAudioState {
    CdAudioState() { remap_reset(); }
    void remap_reset() {
        for (size_t i = 0; i < remap.size(); ++i) remap[i] = static_cast<uint8_t>(i);
    }
    bool enabled = true;
    bool paused = false;
    uint8_t track = 0;
    uint8_t loop = kMusicNone;
    std::array<uint8_t, 100> remap{};
};

struct SoundtrackEntry {
    std::string key; // the s_soundtrack value that selects it (ASCII case ignored)
    std::string title;
    std::optional<std::filesystem::path> folder; // a custom soundtrack's folder of music files
    std::string game_folder;                     // a game folder's lower-cased name
};

struct SoundtrackChoice {
    std::string key;
    std::string title;
};

struct MusicPlayer {
    std::vector<SoundtrackEntry> soundtracks;
    uint8_t current_track = 0;
    uint8_t loop = kMusicNone;
    std::string last_applied;
    std::minstd_rand rng{std::random_device{}()}; // the random fallback's pick
};

// The sound system's side (its SoundHandle): makes a stream from a file's bytes and plays it in place
// of the current music; false when no decoder accepts the bytes.
using zsound::MusicOutput;

inline constexpr std::array<std::string_view, 4> kMusicExtensions = {"ogg", "mp3", "flac", "wav"};

std::string music_track_name(unsigned track);
std::vector<std::filesystem::path> music_dir_tracks(const std::filesystem::path& folder);

struct KnownGameFolder {
    std::string_view title; // empty for a folder not in the table
    int sort_position = 9;
};
KnownGameFolder known_game_folder(std::string_view lower_name);

// Rebuilds the player's soundtrack list from the search path's base directory and extra roots and from
// the `music` folder of the user-data directory; returns the menu's choice list in the same order.
std::vector<SoundtrackChoice> soundtrack_scan(MusicPlayer& player, const zcore::SearchPath& sp,
                                              const std::filesystem::path& user_dir);

bool music_play(MusicOutput& out, const zcore::SearchPath& sp, std::string_view name, bool loop);

bool music_player_start(MusicPlayer& player, uint8_t track, bool loop, std::string_view soundtrack_key,
                        const zcore::SearchPath& sp, MusicOutput& out);

// `out` is absent without a sound system (-nosound).
bool music_play_track(CdAudioState& cd, MusicPlayer& player, uint8_t track, bool loop,
                      std::string_view soundtrack_value, const zcore::SearchPath& sp, MusicOutput* out);

// Called every frame with the current s_soundtrack text; returns whether music was restarted.
bool soundtrack_live_switch(MusicPlayer& player, std::string_view soundtrack_value,
                            const zcore::SearchPath& sp, MusicOutput* out);

void soundtrack_register_cvars(zcore::CvarRegistry& cvars);

// The value `soundtrack <name>` stores: trimmed, and empty for "default" or "auto".
std::string soundtrack_command_value(std::string_view argument);
// "Soundtrack: {}\nAvailable: default" and ", key (title)" for each soundtrack.
std::string soundtrack_list_text(std::string_view current, const std::vector<SoundtrackEntry>& soundtracks);

} // namespace zorva::host
