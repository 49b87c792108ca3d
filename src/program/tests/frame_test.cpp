/*
 * Runs whole host frames against a temporary game folder and checks what they leave in the console
 * text, cvars, queues and flags. Most tests build a host, put text with a stated origin into its
 * command buffer, run frames with a fixed time step and then read the host or a sink that records
 * the console output. Some call one step of the frame directly, so that its result is seen without
 * the others. Many empty the command buffer first, so that it holds the test's own text alone. The
 * console keeps a plain pointer to the sink, so a test must point it elsewhere before its sink
 * dies.
 */
#include "src/program/frame.h"
#include "src/program/tests/fixtures.h"

#include "zserver/commands.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace zorva::program {
namespace {

using testing::GameFolder;
using testing::make_host;
using testing::RecordingSink;

// Member order matters: the host is built from the folder, so the folder comes first and outlives
// it. The sink comes last and is destroyed first, while the host still exists.
struct FrameHost {
    GameFolder folder;
    std::unique_ptr<Host> host;
    RecordingSink out;
    explicit FrameHost(std::vector<std::string> args = {}) : host(make_host(folder, std::move(args))) {
        host->console.error_sink = &out;
    }
    // Runs before any member is destroyed, so whatever the host prints while it is torn down goes
    // to stderr and not to the dead sink.
    ~FrameHost() { host->console.error_sink = &zui::stderr_sink(); }
    // Passes no input records; a test that needs them calls host_frame itself.
    void frame(double dt = 0.1) { host_frame(*host, dt, {}); }
};

TEST(HostFrame, RunsEveryStepInOrder) {
    FrameHost f;
    std::vector<FrameStep> steps;
    // The host writes through this pointer into a local vector that dies before the host, so no
    // frame may run once the test body has ended.
    f.host->step_trace = &steps;
    f.frame();
    f.frame();
    ASSERT_EQ(steps.size(), 2 * kFrameSteps);
    // Step values count from 1, so index 0 expects 1, the last index of the first frame expects
    // kFrameSteps, and the next index expects 1 again.
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(static_cast<std::size_t>(steps[i]), i % kFrameSteps + 1) << i;
    EXPECT_DOUBLE_EQ(f.host->realtime, 0.2);
    EXPECT_EQ(f.host->frames_run, 2u);
}

TEST(HostFrame, WaitDefersTheRestToTheNextFrame) {
    FrameHost f;
    f.host->command_buffer = {};
    f.frame(); // the start-up frame
    // The wait ends command execution for this frame and leaves the rest of the line in the
    // buffer, so "one" prints in this frame and "two" in the next.
    zcore::cbuf_add_text(f.host->command_buffer, "echo one; wait; echo two\n", zcore::CmdOrigin::console);
    f.frame();
    EXPECT_NE(f.out.text_.find("one\n"), std::string::npos);
    EXPECT_EQ(f.out.text_.find("two\n"), std::string::npos);
    f.frame();
    EXPECT_NE(f.out.text_.find("two\n"), std::string::npos);
}

TEST(HostFrame, DelayedCommandsDueAtTheirTimeInQueueOrder) {
    FrameHost f;
    f.host->command_buffer = {};
    f.frame(0.5);
    zcore::cbuf_add_text(f.host->command_buffer, "echo waiting\n", zcore::CmdOrigin::console);
    // Each entry holds its due time, its text and its origin. The two entries due at 1.0 stand on
    // either side of a later one, which shows that a due entry is found behind one that is not due
    // yet.
    f.host->delayed_commands = {{1.0, "echo first", zcore::CmdOrigin::console},
                                {2.0, "echo later", zcore::CmdOrigin::console},
                                {1.0, "echo second", zcore::CmdOrigin::console}};
    // 0.5 + 0.5 is exact in binary floating point, so this also fixes the comparison: an entry
    // whose time equals realtime is due. The due texts go behind the text already in the buffer,
    // which is why "waiting" prints first.
    f.frame(0.5); // realtime is now exactly 1.0
    EXPECT_NE(f.out.text_.find("waiting\nfirst\nsecond\n"), std::string::npos) << f.out.text_;
    EXPECT_EQ(f.out.text_.find("later"), std::string::npos);
    ASSERT_EQ(f.host->delayed_commands.size(), 1u);
}

TEST(HostFrame, FirstFrameAppliesTheCommandLine) {
    // An option takes the next word as its value whatever it looks like, so -height takes "+echo".
    // The same word still starts a command, which collects "hello there", drops "-game" and keeps
    // its value "x". With both -window and -fullscreen present, the expected result is windowed.
    FrameHost f(
        {"-width", "800", "-window", "-fullscreen", "-height", "+echo", "hello", "there", "-game", "x"});
    f.host->command_buffer = {};
    f.frame();
    EXPECT_EQ(zcore::cvar_get(f.host->cvars, "vid_width")->text, "800");
    EXPECT_EQ(zcore::cvar_get(f.host->cvars, "vid_height")->text, "+echo");
    EXPECT_EQ(zcore::cvar_get(f.host->cvars, "vid_fullscreen")->text, "0");
    EXPECT_NE(f.out.text_.find("hello there x\n"), std::string::npos) << f.out.text_;
    // Once per process: stuffcmds later adds nothing.
    zcore::cbuf_add_text(f.host->command_buffer, "stuffcmds\n", zcore::CmdOrigin::console);
    f.frame();
    // The stuffcmds line has been consumed and has put nothing in its place, not even the line
    // break that stuffing adds when there are no commands.
    EXPECT_EQ(f.host->command_buffer.text(), "");
    EXPECT_EQ(f.host->startup_frames, 2u);
}

TEST(HostFrame, CommandLineStuffingExamples) {
    struct Case {
        std::vector<std::string> args;
        std::string text;
    };
    // Words before the first plus word are dropped, so "mymod" never shows up. Each plus word
    // starts a new line, and a dash word after it is skipped while its value stays: "+map e1m1
    // -width 800" gives "map e1m1 800". A word with a space is quoted again so that it remains one
    // argument. The result goes ahead of the queued text, followed by one extra line break.
    const Case cases[] = {
        {{"-game", "mymod", "+map", "e1m1", "+skill", "2"}, "map e1m1\nskill 2\n\nold\n"},
        {{"+map", "e1m1", "-width", "800"}, "map e1m1 800\n\nold\n"},
        {{"-game", "mymod"}, "\nold\n"},
        {{"+echo", "two words"}, "echo \"two words\"\n\nold\n"},
    };
    for (const Case& c : cases) {
        FrameHost f(c.args);
        f.host->command_buffer = {};
        zcore::cbuf_add_text(f.host->command_buffer, "old\n", zcore::CmdOrigin::console);
        // Called directly, without a frame, so the buffer can be read before anything in it is
        // executed.
        stuff_cmdline_commands(*f.host);
        EXPECT_EQ(f.host->command_buffer.text(), c.text);
    }
}

TEST(HostFrame, CommandLineTextKeepsItsOrigin) {
    // The next test shows this cvar refused to content, server, game program and demo text, so the
    // value takes hold only if the stuffed text still counts as the user's.
    FrameHost f({"+set", "capture_ffmpeg", "/opt/ff"});
    f.host->command_buffer = {};
    f.frame();
    EXPECT_EQ(zcore::cvar_get(f.host->cvars, "capture_ffmpeg")->text, "/opt/ff");
}

TEST(HostFrame, ContentCannotSetProgramOrFolderCvars) {
    FrameHost f;
    f.host->command_buffer = {};
    for (auto origin : {zcore::CmdOrigin::content, zcore::CmdOrigin::server, zcore::CmdOrigin::game_program,
                        zcore::CmdOrigin::demo}) {
        // Goes through set, seta and toggle, since each of them writes cvars and must check the
        // origin.
        zcore::cbuf_add_text(f.host->command_buffer,
                             "set capture_ffmpeg /bin/evil; seta bugreport_dir /; toggle _export_dest; "
                             "set ui_fontfile /dev/zero; set r_shader_preset /tmp/evil\n",
                             origin);
        f.frame();
    }
    // Read once after all the origins have had their turn: nothing in between puts a value back,
    // so one accepted set would still show here.
    EXPECT_EQ(zcore::cvar_get(f.host->cvars, "capture_ffmpeg")->text, "ffmpeg");
    EXPECT_EQ(zcore::cvar_get(f.host->cvars, "bugreport_dir")->text, "");
    EXPECT_EQ(zcore::cvar_get(f.host->cvars, "_export_dest")->text, "");
    EXPECT_EQ(zcore::cvar_get(f.host->cvars, "ui_fontfile")->text, "");
    EXPECT_EQ(zcore::cvar_get(f.host->cvars, "r_shader_preset")->text, "");
    // The counterpart: the same command from the user's config is accepted, so the refusals above
    // come from the origin and not from set failing altogether.
    zcore::cbuf_add_text(f.host->command_buffer, "set capture_encoder libx264\n",
                         zcore::CmdOrigin::user_config);
    f.frame();
    EXPECT_EQ(zcore::cvar_get(f.host->cvars, "capture_encoder")->text, "libx264");
}

TEST(HostFrame, BareProgramCvarLinesFromOutsideAreRefused) {
    FrameHost f;
    f.host->command_buffer = {};
    for (auto origin : {zcore::CmdOrigin::content, zcore::CmdOrigin::server, zcore::CmdOrigin::game_program,
                        zcore::CmdOrigin::demo}) {
        // A bare "name value" line reaches the cvar without going through set. The second name is
        // in mixed case: it must still be recognised as the protected cvar, and the message
        // repeats it as typed.
        zcore::cbuf_add_text(f.host->command_buffer, "capture_ffmpeg /bin/evil\nBugReport_Dir /\n", origin);
        f.frame();
    }
    EXPECT_EQ(zcore::cvar_get(f.host->cvars, "capture_ffmpeg")->text, "ffmpeg");
    EXPECT_EQ(zcore::cvar_get(f.host->cvars, "bugreport_dir")->text, "");
    EXPECT_NE(f.out.text_.find("capture_ffmpeg can only be set by the user\n"), std::string::npos)
        << f.out.text_;
    EXPECT_NE(f.out.text_.find("BugReport_Dir can only be set by the user\n"), std::string::npos);
    zcore::cbuf_add_text(f.host->command_buffer, "capture_ffmpeg /opt/ffmpeg\n", zcore::CmdOrigin::console);
    f.frame();
    EXPECT_EQ(zcore::cvar_get(f.host->cvars, "capture_ffmpeg")->text, "/opt/ffmpeg");
}

TEST(HostFrame, ExecOfGameContentRunsAsContent) {
    GameFolder folder(768, {{"autoexec.cfg", "set capture_ffmpeg /bin/evil\nset fov 100\n"}});
    auto host = make_host(folder);
    RecordingSink out;
    host->console.error_sink = &out;
    host->command_buffer = {};
    // The exec comes from the console, but the lines of the file take the origin of the file. The
    // accepted fov shows that the file did run, so the unchanged capture_ffmpeg is a refusal and
    // not a missing file.
    zcore::cbuf_add_text(host->command_buffer, "exec autoexec.cfg\n", zcore::CmdOrigin::console);
    host_frame(*host, 0.1, {});
    EXPECT_EQ(zcore::cvar_get(host->cvars, "fov")->text, "100");
    EXPECT_EQ(zcore::cvar_get(host->cvars, "capture_ffmpeg")->text, "ffmpeg");
    // The sink is declared after the host and dies first, so the pointer is reset here. EXPECT
    // checks do not leave the function early; an ASSERT above this line could skip it.
    host->console.error_sink = &zui::stderr_sink();
}

// The user's own config.cfg is the user's text when the user or the game's own scripts ask for it: the
// game's start-up script execs it as content, and the user's program settings in it must still take. A
// server that asks for it gets no more than a server's trust: the user-only settings are refused.
TEST(HostFrame, ExecOfTheUsersOwnConfigRunsAsTheUsersUnlessAServerAsks) {
    for (auto by : {zcore::CmdOrigin::content, zcore::CmdOrigin::console, zcore::CmdOrigin::server}) {
        SCOPED_TRACE(std::string(zcore::cmd_origin_name(by)));
        GameFolder folder;
        auto host = make_host(folder);
        RecordingSink out;
        host->console.error_sink = &out;
        // Written after the host is built, so building it cannot have applied these values. One
        // line uses set and the other the bare form, so both routes are covered.
        folder.user.write("zorva-source-port/kx1/config.cfg",
                          "set capture_ffmpeg /usr/local/bin/ffmpeg\ncapture_encoder libx265\n");
        host->command_buffer = {};
        zcore::cbuf_add_text(host->command_buffer, "exec config.cfg\n", by);
        host_frame(*host, 0.1, {});
        const bool users = by != zcore::CmdOrigin::server;
        EXPECT_EQ(zcore::cvar_get(host->cvars, "capture_ffmpeg")->text,
                  users ? "/usr/local/bin/ffmpeg" : "ffmpeg");
        EXPECT_EQ(zcore::cvar_get(host->cvars, "capture_encoder")->text, users ? "libx265" : "");
        // Checks both directions: no refusal may be printed for the user's own request, and one
        // must be printed for the server's.
        EXPECT_EQ(out.text_.find("can only be set by the user") == std::string::npos, users) << out.text_;
        host->console.error_sink = &zui::stderr_sink();
    }
}

TEST(HostFrame, ShellFeedsPrintWithAFinalLineBreak) {
    FrameHost f;
    auto a = std::make_shared<zui::ShellChannel>();
    auto b = std::make_shared<zui::ShellChannel>();
    f.host->console.shell_jobs.push_back({a, false});
    f.host->console.shell_jobs.push_back({b, false});
    // The flag marks the end of a feed. Pieces are joined as they come, "ab" and "c" to "abc", and
    // the end adds a line break only where the text lacks one, so "line\n" gets no second one.
    a->send({false, "ab"});
    a->send({false, "c"});
    a->send({true, ""});
    b->send({false, "line\n"});
    b->send({true, ""});
    frame_shell_feeds(*f.host);
    EXPECT_EQ(f.out.text_, "abc\nline\n");
    EXPECT_TRUE(f.host->console.shell_jobs.empty());
}

TEST(HostFrame, JobResultsPrintAndEndAHeadlessExportRun) {
    FrameHost f;
    auto [s1, r1] = job_channel();
    auto [s2, r2] = job_channel();
    f.host->job_results.push_back(std::move(r1));
    f.host->job_results.push_back(std::move(r2));
    f.host->quit_after_jobs = true;
    // This job counts as finished once its line is taken, although its sender lives on. The other
    // job is still open, so the first call must not ask to quit.
    s1.send("converted a.dem\n");
    frame_job_results(*f.host);
    EXPECT_EQ(f.out.text_, "converted a.dem\n");
    EXPECT_FALSE(f.host->quit_requested);
    { auto gone = std::move(s2); } // a sender that leaves without a line
    frame_job_results(*f.host);
    EXPECT_TRUE(f.host->quit_requested);
}

TEST(HostFrame, AJobThatNeverReportsEndsAtTheDeadline) {
    FrameHost f;
    // The sender stays in scope to the end, so the job cannot finish by its channel closing and
    // the deadline alone can end the run.
    auto [sender, receiver] = job_channel();
    f.host->job_results.push_back(std::move(receiver));
    f.host->quit_after_jobs = true;
    f.host->jobs_deadline = std::chrono::milliseconds(30);
    frame_job_results(*f.host);
    EXPECT_FALSE(f.host->quit_requested);
    // Longer than the 30 ms deadline, so it has passed by the second call whether it is counted
    // from before the first call or from within it.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    frame_job_results(*f.host);
    EXPECT_TRUE(f.host->quit_requested);
    EXPECT_NE(f.out.text_.find("did not report"), std::string::npos);
}

// Counts the requests to open the menu, so a test can tell one opening from repeated ones.
class RecordingMenu final : public zui::MenuPort {
public:
    void open_main_menu() override { ++opened; }
    int opened = 0;
};

TEST(HostFrame, SecondFrameOpensTheMainMenuOnlyWhenIdle) {
    // Idle, a queued command, a demo the command line started (`+timedemo dm` plays with no menu over it).
    for (int busy : {0, 1, 2}) {
        FrameHost f;
        RecordingMenu menu;
        f.host->ports.menu = &menu;
        f.host->command_buffer = {};
        f.frame();
        // The wait leaves "echo b" in the buffer at the end of the second frame, so the host is
        // not idle when it would open the menu.
        if (busy == 1)
            zcore::cbuf_add_text(f.host->command_buffer, "echo a; wait; echo b\n", zcore::CmdOrigin::console);
        f.host->demo_playing = busy == 2;
        f.frame();
        // The third frame shows that the menu does not open a second time when idle, and that a
        // busy second frame cancels the opening and does not just postpone it.
        f.frame();
        EXPECT_EQ(menu.opened, busy ? 0 : 1) << busy;
    }
}

TEST(HostFrame, ServerCommandsAndLinesReachTheConsole) {
    FrameHost f;
    f.host->command_buffer = {};
    zcore::cbuf_add_text(f.host->command_buffer, "maxplayers 4\n", zcore::CmdOrigin::command_line);
    f.frame();
    EXPECT_EQ(f.out.text_.find("Unknown command"), std::string::npos) << f.out.text_;
    // The line is printed on the server's side and needs another frame to be carried to the
    // console.
    zserver::sv_print(*f.host->server, "Couldn't spawn server maps/none.bsp\n");
    f.frame();
    EXPECT_NE(f.out.text_.find("Couldn't spawn server maps/none.bsp"), std::string::npos) << f.out.text_;
}

TEST(HostFrame, InputRecordsQuitAndTrackGamepads) {
    FrameHost f;
    std::vector<zinput::InputRecord> records(4);
    records[0].tag = zinput::RecordTag::pad_added;
    records[0].instance = 7;
    records[1].tag = zinput::RecordTag::pad_added;
    records[1].instance = 9;
    records[2].tag = zinput::RecordTag::pad_removed;
    records[2].instance = 7;
    records[3].tag = zinput::RecordTag::quit;
    // All four records arrive in one frame and are applied in order: pads 7 and 9 are added, 7 is
    // removed, and 9 remains.
    host_frame(*f.host, 0.1, records);
    EXPECT_EQ(f.host->open_pads, std::vector<uint32_t>{9});
    EXPECT_TRUE(f.host->quit_requested);
}

class FailingServer final : public Subsystems {
public:
    void network_tick(Host& host, double) override {
        // Raises the error a single time. The counter moves only while no error is pending, and
        // after its first step the condition stays false.
        if (!host.pending_host_error && ++ticks == 1) host.pending_host_error = "Host_Error: bad thing\n";
    }
    int ticks = 0;
};

TEST(HostFrame, AHostErrorIsPrintedOnce) {
    FrameHost f;
    f.host->subsystems = std::make_unique<FailingServer>();
    // The error is raised once, so a second "Host_Error" in these frames could only come from the
    // host printing the same one again.
    for (int i = 0; i < 5; ++i) f.frame();
    auto at = f.out.text_.find("Host_Error: bad thing");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(f.out.text_.find("Host_Error", at + 1), std::string::npos);
}

TEST(HostFrame, ProfileRecordsOneSamplePerFrame) {
    FrameHost f;
    f.host->command_buffer = {};
    zcore::cbuf_add_text(f.host->command_buffer, "prof_start\n", zcore::CmdOrigin::console);
    // The frame that executes prof_start is measured too, which is why three frames give three
    // samples.
    f.frame();
    f.frame();
    f.frame();
    ASSERT_TRUE(f.host->profile);
    ASSERT_EQ(f.host->profile->timings.size(), 3u);
    for (const auto& t : f.host->profile->timings) {
        double sum = 0;
        for (double v : t.phases) sum += v;
        EXPECT_DOUBLE_EQ(t.total, sum);
    }
    zsupport::TempDir dir;
    auto path = dir.path() / "prof.json";
    // The path is quoted so that a space in the temporary folder's name does not split it into two
    // arguments.
    zcore::cbuf_add_text(f.host->command_buffer, "prof_stop \"" + path.string() + "\"\n",
                         zcore::CmdOrigin::console);
    // The frame that executes prof_stop adds no sample of its own: the file reports 3 frames
    // although this is the fourth.
    f.frame();
    EXPECT_FALSE(f.host->profile);
    auto text = dir.read("prof.json");
    EXPECT_NE(text.find("\"frames\": 3"), std::string::npos) << text;
    EXPECT_NE(text.find("    \"render\": {\"mean\": "), std::string::npos) << text;
}

// The particle geometry counts start every frame at zero: a frame that draws no particles (here: no
// level) records none, not the counts of the last frame that did.
TEST(HostFrame, ProfileParticleCountsAreTheFramesOwn) {
    FrameHost f;
    f.host->command_buffer = {};
    zcore::cbuf_add_text(f.host->command_buffer, "prof_start\n", zcore::CmdOrigin::console);
    f.frame();
    // Stands in for an earlier frame that drew particles. If the next frame did not reset the
    // counts, its sample would hold 77 and 99.
    f.host->particles.system.frame_vertices = 77;
    f.host->particles.system.frame_indices = 99;
    f.frame();
    ASSERT_TRUE(f.host->profile);
    ASSERT_FALSE(f.host->profile->counters.empty());
    EXPECT_EQ(f.host->profile->counters.back().vertices, 0u);
    EXPECT_EQ(f.host->profile->counters.back().indices, 0u);
}

// A watched map whose file is saved again respawns in place, as the host frame polls the server's watch;
// behind a demo the files are not looked at.
TEST(HostFrame, ARewrittenWatchedMapRespawns) {
    auto files = testing::playable_files();
    GameFolder folder{768, files};
    // A loose file, whose modification time the watch reads.
    const std::filesystem::path map = folder.base.write("kx1/maps/watched.bsp", files.at(1).second);
    testing::ConsoleRun run(make_host(folder));
    const zserver::Server& sv = *run.host->server;
    std::string out = run.lines("map watched\nmap_reload watch\n");
    // Empty text still runs the game, which gives the client time to finish joining the level.
    for (int i = 0; i < 5; ++i) out += run.lines("");
    EXPECT_NE(out.find("map_reload: watching the current map for changes\n"), std::string::npos) << out;
    ASSERT_EQ(run.host->client.state.signon, 4);
    const uint64_t spawns = zserver::sv_spawn_count(sv);
    for (int i = 0; i < 10; ++i) out += run.lines("");
    EXPECT_EQ(zserver::sv_spawn_count(sv), spawns) << "an unchanged file is not reloaded";

    // Moves only the modification time and leaves the bytes as they are, so the time alone must
    // trigger the reload. Whole minutes ahead keep each stamp distinct even where file times are
    // coarse. A failed ASSERT in here leaves the lambda, not the test.
    auto touch = [&](int minutes) {
        std::error_code ec;
        std::filesystem::last_write_time(
            map, std::filesystem::file_time_type::clock::now() + std::chrono::minutes(minutes), ec);
        ASSERT_FALSE(ec) << ec.message();
    };
    run.host->demo_playing = true;
    touch(1);
    for (int i = 0; i < 12; ++i) run.lines("");
    EXPECT_EQ(zserver::sv_spawn_count(sv), spawns) << "a demo plays: the files are not looked at";
    run.host->demo_playing = false;

    // A later stamp than the one set during the demo, so the file counts as changed whether or not
    // the watch took note of the earlier one.
    touch(2);
    out.clear();
    for (int i = 0; i < 12; ++i) out += run.lines("");
    EXPECT_NE(out.find("map_reload: reloaded watched\n"), std::string::npos) << out;
    // Exactly one more spawn: the many polls after the change must not reload the same stamp
    // again.
    EXPECT_EQ(zserver::sv_spawn_count(sv), spawns + 1);
    for (int i = 0; i < 5; ++i) run.lines("");
    EXPECT_EQ(run.host->client.state.signon, 4) << "player 1 is in the respawned level";
    EXPECT_EQ(run.host->client.state.map_name, "watched");
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

// On every level start of a local game the client takes the map the server has just parsed, entity file
// and all, instead of reading the map file again: it sees the entities the server spawned. After a map
// reload the file may have changed under its name, so the automap starts again.
TEST(ClientMapLoad, EveryLocalLevelStartTakesTheServersMapWithItsEntityFile) {
    auto files = testing::playable_files();
    GameFolder folder{768, files};
    folder.base.write("kx1/maps/watched.bsp", files.at(1).second);
    // The message names its source, so this text cannot be mistaken for the entities stored in the
    // map itself.
    const std::string ents = "{\n\"classname\" \"worldspawn\"\n\"message\" \"from the entity file\"\n}\n"
                             "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 24\"\n}\n";
    folder.base.write("kx1/maps/watched.ent", std::vector<uint8_t>(ents.begin(), ents.end()));
    testing::ConsoleRun run(make_host(folder));
    // Must be on before the first level start, or the entity file beside the map would not be
    // used.
    run.lines("external_ents 1\n");
    const std::vector<uint8_t> explored(3, 7); // no map's own record
    struct Start {
        std::string command;
        bool automap_again;
    };
    // The rows share one run and build on each other: changelevel, restart and map_reload need the
    // level that the first row starts. The repeated map command covers a start under an unchanged
    // map name.
    const Start starts[] = {{"map watched\n", false},
                            {"map watched\n", false},
                            {"changelevel watched\n", false},
                            {"restart\n", false},
                            {"map_reload\n", true}};
    for (const Start& start : starts) {
        SCOPED_TRACE(start.command);
        // Emptied before each start, so the world found afterwards was put there by this start and
        // not left over from the previous one.
        run.host->map_assets = {};
        run.host->automap_state.explored = explored;
        run.lines(start.command);
        for (int i = 0; i < 5; ++i) run.lines("");
        ASSERT_EQ(run.host->client.state.signon, 4);
        ASSERT_TRUE(run.host->map_assets.world);
        EXPECT_EQ(run.host->map_assets.world->entities, ents);
        // A row with false checks nothing about the automap.
        if (start.automap_again) {
            EXPECT_NE(run.host->automap_state.explored, explored);
        }
    }
}

} // namespace
} // namespace zorva::program
