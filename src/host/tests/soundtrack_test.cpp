/*
 * Tests how soundtracks are found, how a track number and a soundtrack key lead to one music file,
 * and how the CD state, the live switch and the console command behave around that. The Install
 * fixture builds the folders and holds the player, the CD state and an output that only records
 * what was started. Tests scan first, which fills the player's list of soundtracks, and then start
 * tracks by key. Since every playable file carries its own number, the last recorded tag tells
 * which file was picked.
 */
#include "src/host/soundtrack.h"

#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zorva_host/host_doubles.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zorva::host;
using zsupport::RecordingMusicOutput;
using zsupport::tagged_wav;
using zsupport::TempDir;

// An installation: a base directory with game folders, a mods root and a user-data directory.
// Each music file is a WAV tagged with a number that tells the tests which one played.
struct Install {
    // Declared first and therefore destroyed last, after the search path and the player that work
    // on files inside it.
    TempDir t;
    zcore::SearchPath running; // the game that runs: kx1 only
    MusicPlayer player;
    CdAudioState cd;
    RecordingMusicOutput out;

    Install() {
        // The hundreds of a tag stand for the folder and the rest for the track, as in 104 for kx1
        // and 204 for vorpalix, so the same track number can be told apart between soundtracks.
        // The tag 1104 is track104 of kx1.
        t.write("base/kx1/music/track02.wav", bytes(102));
        t.write("base/kx1/music/track04.wav", bytes(104));
        t.write("base/kx1/music/track05.wav", bytes(105));
        t.write("base/kx1/music/track104.wav", bytes(1104));
        t.write("base/vorpalix/music/track04.ogg", bytes(204)); // decoded by content, whatever its name
        t.write("base/vorpalix/music/track09.wav", bytes(209));
        t.write("base/talvik/music/track03.flac", bytes(303));
        t.write("base/abc/music/track01.mp3", bytes(401));
        t.write("base/.hidden/music/track01.wav", bytes(501));
        t.write("base/nomusic/maps/readme.txt", "no music here");
        t.write("mods/TALVIK/music/track01.wav", bytes(601)); // same folder as base/talvik: first one wins
        t.write("mods/zeta/music/track01.wav", bytes(701));
        t.write("user/music/Talvik/song.wav", bytes(801));
        // Shares its name with the WAV below but cannot be decoded, so the player has to pass over
        // it to reach tag 904.
        t.write("user/music/Custom/track04.ogg", "not a music file at all");
        t.write("user/music/Custom/track04.wav", bytes(904));
        t.write("user/music/Custom/other.mp3", bytes(905));
        t.write("user/music/Custom/.hidden.wav", bytes(906));
        t.write("user/music/Custom/notes.txt", "not music");
        t.write("user/music/.dot/track01.wav", bytes(1001));
        t.mkdir("user/music/empty");
        // Assigned here and not in an initialiser, so that the files exist before the search path
        // is made.
        running = zcore::SearchPath(t / "base");
        zcore::fs_set_mod_list(running, {t / "mods"});
        EXPECT_TRUE(zcore::fs_add_game_dir(running, "kx1"));
        // A fixed seed makes the random choice of a fallback file the same in every run.
        player.rng.seed(7);
    }
    static std::vector<uint8_t> bytes(int tag) { return tagged_wav(static_cast<int16_t>(tag)); }
    std::vector<SoundtrackChoice> scan() { return soundtrack_scan(player, running, t / "user"); }
    // No tag is negative, so -1 cannot be mistaken for a file that played.
    int last_tag() const { return out.starts.empty() ? -1 : out.starts.back().tag; }
};

TEST(SoundtrackScan, OrdersGameFoldersThenCustomFolders) {
    Install in;
    const auto choices = in.scan();
    std::vector<std::string> keys, titles;
    for (const auto& c : choices) {
        keys.push_back(c.key);
        titles.push_back(c.title);
    }
    // The running game comes first, then the other game folders, then the user's own. Hidden
    // folders, folders without music and the second TALVIK are left out. The custom Talvik needs
    // the "user:" prefix because a game folder already has that key, while Custom keeps its plain
    // name.
    EXPECT_EQ(keys, (std::vector<std::string>{"kx1", "vorpalix", "talvik", "abc", "zeta", "Custom",
                                              "user:Talvik"}));
    EXPECT_EQ(titles.front(), "Original (kx1)");
    EXPECT_EQ(titles.back(), "Talvik (custom)");
    EXPECT_EQ(in.player.soundtracks.back().folder, in.t / "user/music/Talvik");
    // An entry for a game holds the folder's name and no path; a custom entry holds a path, as the
    // line above shows.
    EXPECT_EQ(in.player.soundtracks[1].game_folder, "vorpalix");
    EXPECT_FALSE(in.player.soundtracks[1].folder);
}

TEST(SoundtrackScan, MusicInsidePacksCounts) {
    Install in;
    zsupport::PackWriter pak;
    pak.file("music/track06.wav", Install::bytes(1206));
    in.t.write("base/lirn/pak0.pak", pak.build());
    in.scan();
    // Stops the test before the index 2 below could run past the end of the list.
    ASSERT_GE(in.player.soundtracks.size(), 3u);
    EXPECT_EQ(in.player.soundtracks[2].key, "lirn"); // the table puts it between vorpalix and talvik
    EXPECT_TRUE(music_player_start(in.player, 6, false, "lirn", in.running, in.out));
    EXPECT_EQ(in.last_tag(), 1206);
    EXPECT_FALSE(in.out.starts.back().loop);
}

// The list goes by file name alone: the undecodable track04.ogg is in it, while the hidden file
// and the text file are not. A folder that does not exist gives an empty list, not an error.
TEST(SoundtrackScan, MusicDirTracksListsAudioFilesOnly) {
    Install in;
    const auto tracks = music_dir_tracks(in.t / "user/music/Custom");
    std::vector<std::string> names;
    for (const auto& p : tracks) names.push_back(p.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"other.mp3", "track04.ogg", "track04.wav"}));
    EXPECT_TRUE(music_dir_tracks(in.t / "no such folder").empty());
    // Numbers are padded to two digits, and longer ones are kept whole.
    EXPECT_EQ(music_track_name(2), "track02");
    EXPECT_EQ(music_track_name(120), "track120");
}

TEST(MusicPlayerStart, ChosenSoundtrackAndItsFallbacks) {
    struct Case {
        const char* key;
        uint8_t track;
        std::vector<int> tags; // any of these may play
    };
    // Keys are matched without regard to case and with outer spaces removed. A chosen soundtrack
    // that lacks the number plays one of its other files, so vorpalix with track 7 may give 204 or
    // 209. An unknown key falls back to the running game, where track 5 has tag 105.
    const Case cases[] = {
        {"", 4, {104}},              // the running game's own music
        {"VORPALIX", 4, {204}},      // another game's folder, even though kx1 runs
        {"vorpalix", 7, {204, 209}}, // no track07 there: one of its files at random
        {"Custom", 4, {904}},        // an undecodable file counts as missing
        {"user:Talvik", 3, {801}},   // custom folder without the number: its one file
        {"talvik", 3, {303}},        // the game folder, not the custom one
        {"no such soundtrack", 5, {105}},
        {"  abc  ", 1, {401}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Install in;
        in.scan();
        EXPECT_TRUE(music_player_start(in.player, c.track, true, c.key, in.running, in.out));
        ASSERT_FALSE(in.out.starts.empty());
        EXPECT_NE(std::find(c.tags.begin(), c.tags.end(), in.last_tag()), c.tags.end()) << in.last_tag();
        EXPECT_TRUE(in.out.starts.back().loop);
        // Holds the number that was asked for, even when another file had to stand in for it.
        EXPECT_EQ(in.player.current_track, c.track);
        EXPECT_EQ(in.player.loop, kMusicLooped);
    }
}

TEST(MusicPlayerStart, RandomFallbackCoversTheFolder) {
    Install in;
    in.scan();
    std::set<int> seen;
    // With two files and even odds, 40 draws would miss one of them about twice in 2 to the power
    // of 40, and the fixed seed keeps the outcome the same each time.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(music_player_start(in.player, 50, false, "vorpalix", in.running, in.out));
        seen.insert(in.last_tag());
    }
    EXPECT_EQ(seen, (std::set<int>{204, 209}));
}

TEST(MusicPlayerStart, SoundtrackWithoutMusicFallsBackToTheGame) {
    Install in;
    in.scan();
    // Removed after the scan, so the list still offers the soundtrack although its files are gone.
    fs::remove_all(in.t / "user/music/Talvik");
    EXPECT_TRUE(music_player_start(in.player, 4, false, "user:Talvik", in.running, in.out));
    EXPECT_EQ(in.last_tag(), 104);
    // The game has no track 77 and its own music gets no random substitute, so nothing plays.
    EXPECT_FALSE(music_player_start(in.player, 77, false, "user:Talvik", in.running, in.out));
}

TEST(MusicPlayTrack, RemapCdStateAndNoSound) {
    Install in;
    in.scan();
    // Track 4 is replaced by 5 before the lookup, and the CD state records 5, the track really
    // played.
    in.cd.remap[4] = 5;
    EXPECT_TRUE(music_play_track(in.cd, in.player, 4, false, "", in.running, &in.out));
    EXPECT_EQ(in.last_tag(), 105);
    EXPECT_EQ(in.cd.track, 5);
    EXPECT_EQ(in.cd.loop, kMusicOnce);

    in.cd.remap_reset();
    EXPECT_TRUE(music_play_track(in.cd, in.player, 104, true, "", in.running, &in.out));
    EXPECT_EQ(in.last_tag(), 1104); // 100 and above are never remapped

    // Neither of the two calls below may start anything. Without an output the CD state still
    // takes the new track number, but with the CD switched off the call returns before changing
    // it, so the 0 set by hand remains.
    const size_t started = in.out.starts.size();
    EXPECT_FALSE(music_play_track(in.cd, in.player, 2, true, "", in.running, nullptr));
    EXPECT_EQ(in.cd.track, 2);
    in.cd.enabled = false;
    in.cd.track = 0;
    EXPECT_FALSE(music_play_track(in.cd, in.player, 4, true, "", in.running, &in.out));
    EXPECT_EQ(in.cd.track, 0);
    EXPECT_EQ(in.out.starts.size(), started);
}

TEST(SoundtrackLiveSwitch, SwitchesOnlyWhileATrackPlays) {
    Install in;
    in.scan();
    // Nothing plays yet, so nothing starts, but the value is remembered as applied.
    EXPECT_FALSE(soundtrack_live_switch(in.player, "vorpalix", in.running, &in.out));
    EXPECT_TRUE(in.out.starts.empty());
    EXPECT_EQ(in.player.last_applied, "vorpalix");

    ASSERT_TRUE(music_play_track(in.cd, in.player, 4, true, "", in.running, &in.out));
    EXPECT_EQ(in.last_tag(), 104);
    EXPECT_TRUE(soundtrack_live_switch(in.player, "Custom", in.running, &in.out));
    EXPECT_EQ(in.last_tag(), 904);
    // The switch keeps the loop setting of the track it replaces.
    EXPECT_TRUE(in.out.starts.back().loop);
    EXPECT_FALSE(soundtrack_live_switch(in.player, "Custom", in.running, &in.out)); // unchanged value
    // The empty key differs from "Custom", so only the missing playback can stop this switch.
    in.player.loop = kMusicNone;
    EXPECT_FALSE(soundtrack_live_switch(in.player, "", in.running, &in.out));
    // One start from the play call and one from the switch to Custom.
    EXPECT_EQ(in.out.starts.size(), 2u);
}

TEST(SoundtrackCommand, ValueAndListing) {
    EXPECT_EQ(soundtrack_command_value("  Default "), "");
    EXPECT_EQ(soundtrack_command_value("AUTO"), "");
    EXPECT_EQ(soundtrack_command_value(" vorpalix "), "vorpalix");
    Install in;
    in.scan();
    // Cut to two entries to keep the expected text short.
    in.player.soundtracks.resize(2);
    EXPECT_EQ(soundtrack_list_text("kx1", in.player.soundtracks),
              "Soundtrack: kx1\nAvailable: default, kx1 (Original (kx1)), vorpalix (Vorpalix)\n");
}

} // namespace
