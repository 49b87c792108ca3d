// The music and sound commands on a host with a real sound handle: the CD-style state, what reaches the
// mixer, and a real Ogg track streamed from the game's music folder.
#include "src/program/host.h"
#include "src/program/music_commands.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/format_builders.h"
#include "tests/support/zsound/sound_builders.h"
#include "zsound/music.h"
#include "zsound/sound.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zorva::program {
namespace {

// Runs console commands about CD-style music and sounds on a host, then checks the printed text,
// the cd_audio state and the events left in the mixer queue. MusicHost writes the given game files
// under kx1/, makes the host from that folder and only then gives it a sound handle. Tests send
// commands through lines(); take_events() empties the queue, so a later count sees only what
// followed. Track, remap table and loop state stay in the host between lines, which is why the
// table-driven tests build a new host for each case.
struct MusicHost {
    explicit MusicHost(std::vector<std::pair<std::string, std::vector<uint8_t>>> game_files = {}) {
        for (auto& [name, bytes] : game_files) folder.base.write("kx1/" + name, bytes);
        run.emplace(testing::make_host(folder));
        run->host->sound = std::make_unique<zsound::SoundHandle>(files.loader(), 48000);
        // The start screen's main menu would play its own music over the commands under test.
        zcore::cvar_set(run->host->cvars, "menu_music", "0");
    }
    // Swaps the events for an empty list under the queue's mutex, so the caller reads its copy
    // without the lock. It needs a sound handle: it cannot be called once host->sound has been
    // reset.
    std::vector<zsound::MixerEvent> take_events() {
        auto& q = *run->host->sound->queue();
        std::lock_guard lock(q.mutex);
        return std::exchange(q.events, {});
    }
    // Looks at the outer variant only. A start or stop wrapped in a ChannelOp is not counted under
    // its own type.
    template <typename T> int count(const std::vector<zsound::MixerEvent>& events) {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [](const auto& e) { return std::holds_alternative<T>(e); }));
    }
    std::string lines(std::string_view text) { return run->lines(text); }
    host::CdAudioState& cd() { return run->host->cd_audio; }

    // Members are destroyed in reverse order, so the host in run goes before the folder and the
    // file table it was built on. run is optional because the folder has to be filled before the
    // host is made.
    testing::GameFolder folder;
    zsupport::FileTable files;
    std::optional<testing::ConsoleRun> run;
};

TEST(CdCommand, PrintsWhatEachSubcommandSays) {
    // printed is the output of all the commands in lines together. The remap listing leaves out
    // tracks that map to themselves, so it is empty after a reset. Remap targets are held to
    // 0..99: 250 becomes 99 and -3 becomes 0.
    struct Case {
        std::string_view lines, printed;
    } cases[] = {
        {"cd\n",
         "commands: on, off, reset, remap, play, stop, loop, pause, resume, eject, info, next, prev\n"},
        {"cd INFO\n", "Not playing\n"},
        {"cd foo\n", "cd: unknown command \"foo\"\n"},
        {"cd Off\ncd info\n", "CD audio is disabled\n"},
        {"cd remap 5 6\ncd remap\n", "  1 -> 5\n  2 -> 6\n"},
        {"cd remap 5 6\ncd reset\ncd remap\n", ""},
        {"cd remap 250 -3\ncd remap\n", "  1 -> 99\n  2 -> 0\n"},
        {"cd loop 7\ncd info\n", "Currently playing track 7 (looping)\n"},
        {"cd play 7\ncd pause\ncd info\n", "Currently paused track 7 (once)\n"},
        {"cd play 7\ncd stop\ncd info\n", "Not playing\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        MusicHost h;
        EXPECT_EQ(h.lines(c.lines), c.printed);
    }
}

TEST(CdCommand, TrackNumbersClampAndRemap) {
    // A play without a number means track 1, but a loop without one stores 0. With `remap 3 9 9
    // 9`, tracks 1 to 4 become 3, 9, 9, 9: `play 1` stores 3, then next asks for 4 and stores 9.
    struct Case {
        std::string_view lines;
        int track;
        uint8_t loop;
    } cases[] = {
        {"cd play 0\n", 1, host::kMusicOnce},
        {"cd play\n", 1, host::kMusicOnce},
        {"cd play 300\n", 255, host::kMusicOnce},
        {"cd play 2.9\n", 2, host::kMusicOnce},
        {"cd loop\n", 0, host::kMusicLooped},
        {"cd play 255\ncd next\n", 255, host::kMusicOnce},
        {"cd loop 1\ncd prev\n", 1, host::kMusicLooped},
        {"cd loop 4\ncd next\n", 5, host::kMusicLooped},
        // next starts from the stored, remapped track and remaps again.
        {"cd remap 3 9\ncd play 1\n", 3, host::kMusicOnce},
        {"cd remap 3 9 9 9\ncd play 1\ncd next\n", 9, host::kMusicOnce},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        MusicHost h;
        // The host has no track files, yet these commands print nothing, unlike music_track, and
        // the state still moves.
        EXPECT_EQ(h.lines(c.lines), "");
        EXPECT_EQ(h.cd().track, c.track);
        EXPECT_EQ(h.cd().loop, c.loop);
    }
    // With nothing playing, next and prev must not start a track.
    MusicHost idle;
    idle.lines("cd next\ncd prev\n");
    EXPECT_EQ(idle.cd().loop, host::kMusicNone);
    // Text that is no number gives 0, a value too large for an int stops at the largest int, and a
    // fraction is cut toward zero, so -2.7 gives -2 and not -3.
    EXPECT_EQ(lenient_int("nan"), 0);
    EXPECT_EQ(lenient_int("1e20"), 2147483647);
    EXPECT_EQ(lenient_int("-2.7"), -2);
}

TEST(CdCommand, PauseAndResumeSendOneEventEach) {
    MusicHost h;
    h.lines("cd pause\ncd resume\n"); // nothing plays
    EXPECT_EQ(h.count<zsound::MusicPause>(h.take_events()), 0);
    h.lines("cd play 2\n");
    // Throws away what the play itself queued.
    h.take_events();
    h.lines("cd pause\ncd pause\n");
    EXPECT_EQ(h.count<zsound::MusicPause>(h.take_events()), 1);
    h.lines("cd resume\ncd resume\n");
    // Kept in a variable because taking the events empties the queue, and both their number and
    // their content are checked. A resume is the same event type as a pause, with paused false.
    auto events = h.take_events();
    ASSERT_EQ(h.count<zsound::MusicPause>(events), 1);
    for (const auto& e : events)
        if (const auto* p = std::get_if<zsound::MusicPause>(&e)) {
            EXPECT_FALSE(p->paused);
        }
    // Stopping forgets the track, so a later soundtrack change starts nothing.
    h.run->host->music.loop = host::kMusicLooped;
    // One command clears the loop state of both music and cd_audio but leaves the CD enabled.
    h.lines("music_stop\n");
    EXPECT_EQ(h.count<zsound::Music>(h.take_events()), 1);
    EXPECT_EQ(h.run->host->music.loop, host::kMusicNone);
    EXPECT_EQ(h.cd().loop, host::kMusicNone);
    EXPECT_TRUE(h.cd().enabled);
}

TEST(MusicTrack, ReadsStrictTrackNumbers) {
    // "Couldn't handle" means the number was accepted and only the file is absent. The number may
    // have a plus sign, must end the word and may not pass 255; the name pads it to two digits, so
    // 2 gives track02 and 123 gives track123. `cd off` does not block the command.
    struct Case {
        std::string_view lines, printed;
    } cases[] = {
        {"music_track 2\n", "Couldn't handle music file track02\n"},
        {"music_track +17\n", "Couldn't handle music file track17\n"},
        {"music_track 123\n", "Couldn't handle music file track123\n"},
        {"music_track 256\n", "usage: music_track <track number>\n"},
        {"music_track -1\n", "usage: music_track <track number>\n"},
        {"music_track 2x\n", "usage: music_track <track number>\n"},
        {"music_track +\n", "usage: music_track <track number>\n"},
        {"music_track\n", "usage: music_track <track number>\n"},
        {"cd off\nmusic_track 3\n", "Couldn't handle music file track03\n"},
        {"music nothing\n", "Couldn't handle music file nothing\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        MusicHost h;
        EXPECT_EQ(h.lines(c.lines), c.printed);
    }
    // Without a sound system the state still moves and `music` is silent.
    MusicHost quiet;
    quiet.run->host->sound.reset();
    // The single expected line comes from music_track; the other two commands add nothing to it.
    EXPECT_EQ(quiet.lines("music_track 4\nmusic x\nstopsound\n"), "Couldn't handle music file track04\n");
    EXPECT_EQ(quiet.cd().track, 4);
    EXPECT_EQ(quiet.cd().loop, host::kMusicLooped);
}

TEST(MusicTrack, StreamsARealOggTrack) {
    auto ogg =
        zsupport::encode_audio(zsupport::AudioKind::ogg, 2, 44100, zsupport::sine(440, 44100, 44100, 0.5, 2));
    MusicHost h({{"music/track02.ogg", ogg}});
    EXPECT_EQ(h.lines("music_track 2\n"), "");
    EXPECT_EQ(h.cd().loop, host::kMusicLooped);
    auto events = h.take_events();
    zsound::MusicStream* stream = nullptr;
    // stream is borrowed from events, which must stay alive until the mixing is done. Music events
    // without a stream are skipped.
    for (auto& e : events)
        if (auto* m = std::get_if<zsound::Music>(&e); m && m->stream) stream = m->stream.get();
    ASSERT_NE(stream, nullptr);
    // 4800 frames are a tenth of a second at the handle's 48000 rate, about 44 periods of the 440
    // Hz tone. The buffer starts at zero, so the peak found below comes from the stream.
    std::vector<std::array<int32_t, 2>> mix(4800);
    zsound::music_stream_mix(*stream, mix, 1.0f);
    int32_t peak = 0;
    for (const auto& f : mix) peak = std::max({peak, std::abs(f[0]), std::abs(f[1])});
    EXPECT_GT(peak, 1000);
}

// `music` takes a name as the sound system does: "music/" implied, an audio extension naming the one file.
TEST(MusicCommand, NamesWithAndWithoutTheirFolderAndExtension) {
    auto ogg =
        zsupport::encode_audio(zsupport::AudioKind::ogg, 1, 22050, zsupport::sine(440, 22050, 2205, 0.5, 1));
    struct Case {
        const char* command;
        const char* printed;
    };
    const Case cases[] = {
        {"music theme\n", ""},
        {"music theme.ogg\n", ""},
        {"music music/theme\n", ""},
        {"music music/theme.ogg\n", ""},
        // The extension is compared exactly: theme.OGG is a name of its own, with the four tried after it.
        {"music theme.OGG\n", "Couldn't handle music file theme.OGG\n"},
        {"music theme.mp3\n", "Couldn't handle music file theme.mp3\n"},
    };
    for (const Case& c : cases) {
        // Only theme.ogg exists, so theme.mp3 fails instead of falling back to the other
        // extension.
        MusicHost h({{"music/theme.ogg", ogg}});
        EXPECT_EQ(h.lines(c.command), c.printed) << c.command;
        const auto events = h.take_events();
        const bool streamed = std::any_of(events.begin(), events.end(), [](const zsound::MixerEvent& e) {
            const auto* m = std::get_if<zsound::Music>(&e);
            return m && m->stream;
        });
        // A stream must be queued exactly when nothing was printed, so a silent failure does not
        // pass for success.
        EXPECT_EQ(streamed, std::string_view(c.printed).empty()) << c.command;
    }
}

TEST(SoundtrackCommand, ListsAndChooses) {
    // Three bytes that are no Ogg stream are enough: kx1 is listed without its track being
    // decoded.
    MusicHost h({{"music/track02.ogg", {1, 2, 3}}});
    EXPECT_EQ(h.lines("soundtrack\n"), "Soundtrack: default\nAvailable: default, kx1 (Original (kx1))\n");
    h.lines("soundtrack kx1 ignored\n");
    EXPECT_EQ(h.run->cvar("s_soundtrack"), "kx1");
    EXPECT_EQ(h.lines("soundtrack\n"), "Soundtrack: kx1\nAvailable: default, kx1 (Original (kx1))\n");
    for (std::string_view line : {"soundtrack AUTO\n", "soundtrack Default\n"}) {
        // Chooses kx1 again first, so the empty value checked below was set by the line under
        // test. Both words match without regard to case.
        h.lines("soundtrack kx1\n");
        h.lines(line);
        EXPECT_EQ(h.run->cvar("s_soundtrack"), "") << line;
    }
}

TEST(SoundCommands, PlayvolPairsAndStopsound) {
    MusicHost h;
    h.files.add("sound/a.wav", zsupport::build_wav_pcm(1, 11025, 16, std::vector<uint8_t>(200, 0)));
    h.files.add("sound/b.wav", zsupport::build_wav_pcm(1, 11025, 16, std::vector<uint8_t>(200, 0)));
    // The handle is made again once the table holds both sounds, so its loader is taken from the
    // filled table.
    h.run->host->sound = std::make_unique<zsound::SoundHandle>(h.files.loader(), 48000);
    EXPECT_EQ(h.lines("playvol a 0.5 b\nstopsound\n"), "");
    std::vector<float> volumes;
    int stops = 0;
    for (const auto& e : h.take_events())
        if (const auto* op = std::get_if<zsound::ChannelOp>(&e)) {
            if (const auto* start = std::get_if<zsound::Start>(&op->op)) volumes.push_back(start->volume);
            stops += std::holds_alternative<zsound::StopAll>(op->op);
        }
    // Arguments are read as pairs of name and volume. b ends the line without a volume and is
    // still started, at 0.
    EXPECT_EQ(volumes, (std::vector<float>{0.5f, 0.0f}));
    EXPECT_EQ(stops, 1);
}

} // namespace
} // namespace zorva::program
