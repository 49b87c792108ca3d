/*
 * Feeds console text to the executor and checks who takes each line, what gets printed and which
 * effects an origin may have. Tests mostly call the rig's run, which takes text and an origin,
 * console by default, and then look at what the fake client program, remote, server and shell
 * recorded. Some tests call console_execute_line or the delay and flush functions directly, to
 * skip the command buffer or to step through time by hand. Printed text piles up within a rig, so
 * later expectations repeat earlier output unless the console is reset.
 */
#include "zui/exec.h"

#include "tests/support/zui/console_fakes.h"
#include "zcore/lang.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using zcore::CmdOrigin;
using zsupport::ConsoleRig;

// Prints a mark for every call, so dispatch tests can see which handler took a line.
void cmd_record(zui::ConsoleHost& host, const zui::CommandArgs& args) {
    // Only the name is printed, without its arguments, so a test counts "ran " to learn how many
    // lines reached a recorded handler.
    zui::console_print(host.console, "ran " + args.argv[0] + "\n");
}

std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too. An empty
    // pattern would give the length plus one.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// GoogleTest builds a new fixture for each test, so no alias, cvar or printed text carries over
// from one test to the next.
struct ExecTest : ::testing::Test {
    zui::ConsoleHost& host() { return *rig.host; }
    ConsoleRig rig;
};

TEST_F(ExecTest, ClientProgramShadowsHostCommandsWhenItAnswers) {
    rig.program.commands = {"echo"};
    rig.run("echo hi\n");
    // The program sees the whole line with its arguments, but without the newline that ended it.
    EXPECT_EQ(rig.program.calls, std::vector<std::string>{"echo hi"});
    EXPECT_EQ(rig.print_text(), "");

    rig.program.result = 0.0f; // declined: the normal lookup goes on
    rig.run("echo again\n");
    EXPECT_EQ(rig.print_text(), "again\n");

    rig.program.result = std::nullopt; // failed call: goes on as well
    rig.run("echo third\n");
    EXPECT_EQ(rig.print_text(), "again\nthird\n");

    rig.program.result = NAN; // not 0
    rig.run("echo fourth\n");
    // The text is unchanged from the step before: NaN compares unequal to 0, so the program counts
    // as having answered and the host's echo never runs.
    EXPECT_EQ(rig.print_text(), "again\nthird\n");
}

TEST_F(ExecTest, ClientProgramCannotShadowTheHostsOwnControls) {
    rig.program.commands = {"quit", "disconnect", "toggleconsole", "togglemenu", "menu_main"};
    // These four get a recording handler in place of their usual effect, which gives the four
    // marks counted below. The real quit stays in the table, since its flag is what the test
    // checks, and it runs last because it ends the run.
    for (const char* name : {"disconnect", "toggleconsole", "togglemenu", "menu_main"}) {
        cmd_table_insert(host().commands.commands, name, cmd_record);
        rig.run(std::string(name) + "\n");
    }
    rig.run("quit\n");
    EXPECT_TRUE(rig.program.calls.empty());
    EXPECT_EQ(count_of(rig.print_text(), "ran "), 4u);
    EXPECT_TRUE(host().quit_requested);
}

TEST_F(ExecTest, HostCommandBeforeAliasBeforeCvar) {
    // The cvar differs from the command only in case, and cvar names match without regard to case,
    // so all three kinds claim the word "echo". Printing "shown" proves the command won. The
    // second half uses a name with no command, where the alias must win over the cvar.
    zcore::cvar_register(rig.cvars, "Echo", "1", 0);
    rig.run("alias echo \"set x 1\"\necho shown\n");
    EXPECT_EQ(rig.print_text(), "shown\n");

    zcore::cvar_register(rig.cvars, "Thing", "5", 0);
    rig.run("alias thing \"echo alias ran\"\nthing\n");
    EXPECT_EQ(rig.print_text(), "shown\nalias ran\n");
}

TEST_F(ExecTest, CvarPrintSetAndReadOnly) {
    zcore::cvar_register(rig.cvars, "Sensitivity", "3", 0);
    zcore::cvar_register(rig.cvars, "version_ro", "1.0", zcore::CVAR_READONLY);
    // The first line prints the name as registered, not as typed. The second sets 7 and drops the
    // extra word without printing. The third is refused with the typed spelling, and the fourth
    // shows that a read-only cvar can still be read.
    rig.run("SENSITIVITY\nsensitivity 7 ignored\nVERSION_RO 2\nversion_ro\n");
    EXPECT_EQ(rig.print_text(),
              "\"Sensitivity\" is \"3\"\nVERSION_RO is read-only\n\"version_ro\" is \"1.0\"\n");
    EXPECT_EQ(zcore::cvar_get(rig.cvars, "sensitivity")->text, "7");
}

TEST_F(ExecTest, UserOnlyCvarsRefuseEveryOutsideForm) {
    zcore::cvar_register(rig.cvars, "tool_path", "safe", zcore::CVAR_USER_ONLY);
    // Five ways to change one cvar: the bare name in two spellings, set, seta and toggle. Four
    // origins times five lines gives the 20 refusals counted below. Only the second line is in
    // capitals and the message repeats the typed name, hence 4 of those.
    const std::string lines = "tool_path /bin/evil\nTOOL_PATH /bin/evil\nset tool_path a\nseta Tool_Path b\n"
                              "toggle tool_path\n";
    for (auto origin : {CmdOrigin::server, CmdOrigin::demo, CmdOrigin::game_program, CmdOrigin::content}) {
        rig.run(lines, origin);
        EXPECT_EQ(zcore::cvar_get(rig.cvars, "tool_path")->text, "safe") << zcore::cmd_origin_name(origin);
    }
    EXPECT_EQ(count_of(rig.print_text(), "can only be set by the user\n"), 20u);
    EXPECT_EQ(count_of(rig.print_text(), "TOOL_PATH can only be set by the user\n"), 4u);
    // Reading it is no change and stays open to all.
    rig.run("tool_path\n", CmdOrigin::server);
    EXPECT_EQ(count_of(rig.print_text(), "\"tool_path\" is \"safe\""), 1u);

    for (auto origin : {CmdOrigin::console, CmdOrigin::command_line, CmdOrigin::user_config}) {
        // The value differs for each origin, so a write that silently failed would leave the
        // previous origin's value and be noticed.
        const std::string value = fmt::format("/opt/{}", static_cast<int>(origin));
        rig.run("tool_path " + value + "\n", origin);
        EXPECT_EQ(zcore::cvar_get(rig.cvars, "tool_path")->text, value) << zcore::cmd_origin_name(origin);
    }
    rig.run("set tool_path mine\n");
    EXPECT_EQ(zcore::cvar_get(rig.cvars, "tool_path")->text, "mine");
    // Other cvars are not gated.
    zcore::cvar_register(rig.cvars, "fov", "90", 0);
    rig.run("fov 100\n", CmdOrigin::server);
    EXPECT_EQ(zcore::cvar_get(rig.cvars, "fov")->text, "100");
}

TEST_F(ExecTest, RemoteForwardingKeepsFiveNamesLocal) {
    rig.remote.is_connected = true;
    // kick is listed as a server command as well, yet it must go to the remote: while connected,
    // only the five map and game names reach the local server. echo shows that host commands are
    // still looked up before forwarding.
    rig.server.commands = {"map", "restart", "maxplayers", "map_reload", "changelevel", "kick"};
    rig.run(
        "say hello\nmap e1m1\nRESTART\nmaxplayers 4\nmap_reload\nchangelevel e1m2\nkick bob\necho local\n");
    EXPECT_EQ(rig.remote.sent, (std::vector<std::string>{"say hello", "kick bob"}));
    // Names match in any case, but the server receives the line as it was typed, so RESTART keeps
    // its capitals.
    EXPECT_EQ(rig.server.executed, (std::vector<std::string>{"map e1m1", "RESTART", "maxplayers 4",
                                                             "map_reload", "changelevel e1m2"}));
    EXPECT_EQ(rig.print_text(), "local\n");
}

TEST_F(ExecTest, PingResetsTheScoreboardPing) {
    rig.remote.is_connected = true;
    host().host_time = 10;
    host().ping_reply_deadline = 11.0;
    rig.run("ping\n");
    // A typed ping drops the reply deadline of the automatic one and moves the next automatic ping
    // to 3 seconds from now, 10 + 3 = 13. The line itself is still forwarded.
    EXPECT_FALSE(host().ping_reply_deadline);
    EXPECT_EQ(host().next_auto_ping, 13.0);
    EXPECT_EQ(rig.remote.sent, std::vector<std::string>{"ping"});
}

TEST_F(ExecTest, ServerCommandThenLocalGameThenUnknown) {
    rig.server.commands = {"god"};
    rig.run("god\nfly\n");
    EXPECT_EQ(rig.server.executed, std::vector<std::string>{"god"});
    EXPECT_EQ(rig.server.executed_origins, std::vector<CmdOrigin>{CmdOrigin::console});
    EXPECT_EQ(rig.print_text(), "Unknown command \"fly\"\n");
    // With a local game, a name nobody knows is passed on as a client command with its spelling
    // kept, instead of being reported as unknown.
    rig.server.local_game = true;
    rig.run("Fly high\n");
    EXPECT_EQ(rig.server.client_commands, std::vector<std::string>{"Fly high"});
}

TEST_F(ExecTest, UnknownCommandIsWidenedUnderConsoleTranslation) {
    // The setting is shared by the whole process, so it is put back right after the run, or later
    // tests would see translated output.
    const bool before = zcore::lang_console_translate();
    zcore::lang_set_console_translate(true);
    rig.run("caf\xc3\xa9\n");
    zcore::lang_set_console_translate(before);
    // Each byte of the text became a character of its own.
    EXPECT_EQ(rig.err.text, "Unknown command \"caf\u00c3\u00a9\"\n");
    rig.err.text.clear();
    // With the setting restored, the same two bytes come through unchanged. This half relies on
    // translation having been off when the test began.
    rig.run("caf\xc3\xa9\n");
    EXPECT_EQ(rig.err.text, "Unknown command \"caf\xc3\xa9\"\n");
}

TEST_F(ExecTest, FlushFilterWithoutDeveloper) {
    // Without the developer cvar only lines that look like problems or answers are shown. Case
    // matters, so "Error here" passes and "ERROR" does not, and "map_reload: " counts only at the
    // start of the line.
    struct Case {
        const char* line;
        bool shown;
    } cases[] = {
        {"map_reload: done\n", true}, {"Error here\n", true},    {"couldn't open\n", true},
        {"is not found\n", true},     {"Unknown thing\n", true}, {"invalid value\n", true},
        {"usage: x\n", true},         {"a <b> c\n", true},       {"x is read-only\n", false},
        {"ERROR\n", false},           {"nothing\n", false},      {"a map_reload: b\n", false},
    };
    for (const auto& c : cases) {
        // Each case gets its own rig, because printed text and queued lines would otherwise mix
        // between cases.
        ConsoleRig r;
        r.server.lines = {c.line};
        zui::console_flush_queued(*r.host);
        EXPECT_EQ(r.print_text(), c.shown ? std::string(c.line) : std::string()) << c.line;
    }
}

TEST_F(ExecTest, FlushPassesEverythingWithDeveloperOrDedicatedAndTranslates) {
    // The lookup key is the whole queued line, newline included.
    rig.server.translations["$hello\n"] = "Hallo\n";
    zcore::cvar_register(rig.cvars, "developer", "1", 0);
    rig.server.lines = {"$hello\n", "quiet\n"};
    zui::console_flush_queued(host());
    EXPECT_EQ(rig.print_text(), "Hallo\nquiet\n");

    // This rig has no developer cvar, so the dedicated flag alone must let the line through.
    ConsoleRig r;
    r.host->dedicated = true;
    r.server.lines = {"quiet\n"};
    zui::console_flush_queued(*r.host);
    EXPECT_EQ(r.print_text(), "quiet\n");
}

TEST_F(ExecTest, FlushRunsAfterEveryCommand) {
    rig.server.commands = {"status"};
    // Nothing here calls the flush directly, so the text can only appear if running a command does
    // it. It starts with "Error" to get past the filter.
    rig.server.lines = {"Error one\n"};
    rig.run("status\n");
    EXPECT_EQ(rig.print_text(), "Error one\n");
}

TEST_F(ExecTest, WaitStopsTheRunUntilTheNextFrame) {
    // True means the run stopped at a wait with text left over. The next cbuf_execute stands for
    // the next frame; it runs "echo a" and returns false because nothing is waiting any more.
    EXPECT_TRUE(rig.run("wait; echo a\n"));
    EXPECT_EQ(rig.print_text(), "");
    EXPECT_FALSE(zui::cbuf_execute(host()));
    EXPECT_EQ(rig.print_text(), "a\n");
}

TEST_F(ExecTest, QuitStopsTheRun) {
    // Unlike after a wait, the result is false, and the rest of the line is not run.
    EXPECT_FALSE(rig.run("quit; echo never\n"));
    EXPECT_TRUE(host().quit_requested);
    EXPECT_EQ(rig.print_text(), "");
}

TEST_F(ExecTest, ServerTextJoinsBehindPendingTextWithItsOrigin) {
    rig.server.pending = {{"echo from server\n", CmdOrigin::game_program}};
    rig.run("echo first\n");
    EXPECT_EQ(rig.print_text(), "first\nfrom server\n");
    rig.server.pending = {{"!ls\n", CmdOrigin::game_program}};
    // The run has no text of its own and uses the console origin, yet the pending shell line is
    // refused: server text keeps the origin it was queued with.
    rig.run("");
    EXPECT_TRUE(rig.shell.spawns.empty());
    EXPECT_NE(rig.print_text().find("shell commands are not allowed from game program"), std::string::npos);
}

TEST_F(ExecTest, LanguageIsAppliedAfterEachCommand) {
    // The count is per command and not per line, so one line with two commands gives 2.
    rig.run("echo a; echo b\n");
    EXPECT_EQ(rig.hooks.language_applies, 2);
}

TEST_F(ExecTest, DelayLines) {
    host().host_time = 100;
    // The due time is the host time of 100 plus the delay, so 0.5 gives 100.5. A delay that is no
    // finite number, such as "soon", "inf" or the overflowing 1e400, counts as 0. Blanks around
    // the command go while inner ones stay. An outer pair of quotes is removed only if there are
    // no quotes inside. Without a command nothing is queued.
    struct Case {
        const char* line;
        bool queued;
        double due;
        const char* text;
    } cases[] = {
        {"delay 2 echo hi", true, 102, "echo hi"},
        {"delay\t0.5   echo  hi  ", true, 100.5, "echo  hi"},
        {"delay 1 \"echo a; echo b\"", true, 101, "echo a; echo b"},
        {"delay 1 \"say \"x\" y\"", true, 101, "\"say \"x\" y\""},
        {"delay soon echo hi", true, 100, "echo hi"},
        {"delay inf echo hi", true, 100, "echo hi"},
        {"delay nan echo hi", true, 100, "echo hi"},
        {"delay 1e400 echo hi", true, 100, "echo hi"},
        {"delay +3 echo hi", true, 103, "echo hi"},
        {"delay 2", false, 0, ""},
        {"delay 2   ", false, 0, ""},
        {"delayed 2 echo", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        host().delayed_commands.clear();
        zui::console_execute_line(host(), c.line, CmdOrigin::console);
        if (!c.queued) {
            EXPECT_TRUE(host().delayed_commands.empty());
            continue;
        }
        // ASSERT ends the test here if nothing was queued, so the index below never reads an empty
        // list.
        ASSERT_EQ(host().delayed_commands.size(), 1u);
        EXPECT_DOUBLE_EQ(host().delayed_commands[0].due, c.due);
        EXPECT_EQ(host().delayed_commands[0].text, c.text);
    }
}

// Only the lower-case word takes the line form, which keeps the rest of the line as written.
// "Delay" is found by the ordinary command lookup, which prints its usage when the command is
// absent.
TEST_F(ExecTest, CapitalDelayGoesToTheDelayCommand) {
    host().host_time = 5;
    zui::console_execute_line(host(), "Delay 2 echo hi there", CmdOrigin::console);
    ASSERT_EQ(host().delayed_commands.size(), 1u);
    EXPECT_EQ(host().delayed_commands[0].text, "echo hi there");
    EXPECT_EQ(host().delayed_commands[0].due, 7);
    zui::console_execute_line(host(), "Delay 2", CmdOrigin::console);
    EXPECT_EQ(rig.print_text(), "delay <seconds> <command...> : run a command later\n");
    zui::console_execute_line(host(), "delay inf \"a b\" c", CmdOrigin::console);
    ASSERT_EQ(host().delayed_commands.size(), 2u); // the line form; the quotes do not pair up, so they stay
    EXPECT_EQ(host().delayed_commands[1].text, "\"a b\" c");
    EXPECT_EQ(host().delayed_commands[1].due, 5);
}

TEST_F(ExecTest, DueDelayedCommandsMoveInQueueOrder) {
    host().host_time = 0;
    rig.run("delay 2 echo two\ndelay 1 echo one\ndelay 3 echo three\n");
    host().host_time = 2;
    zui::delayed_commands_move_due(host());
    // A command due exactly now counts as due, so at time 2 both the 2 and the 1 second entries
    // move while the 3 second one stays. They move in the order they were queued, not by due time,
    // so "two" comes first.
    EXPECT_EQ(host().command_buffer.text(), "echo two\necho one\n");
    ASSERT_EQ(host().delayed_commands.size(), 1u);
    zui::cbuf_execute(host());
    EXPECT_EQ(rig.print_text(), "two\none\n");
}

TEST_F(ExecTest, DelayedCommandKeepsItsOrigin) {
    // A delay of 0 is due at once but still waits for delayed_commands_move_due, and then for a
    // run of the buffer. The first pass must leave no spawn, so the single spawn found at the end
    // belongs to the console's line.
    rig.run("delay 0 \"!ls\"\n", CmdOrigin::server);
    zui::delayed_commands_move_due(host());
    zui::cbuf_execute(host());
    EXPECT_TRUE(rig.shell.spawns.empty());
    rig.run("delay 0 \"!ls\"\n", CmdOrigin::console);
    zui::delayed_commands_move_due(host());
    zui::cbuf_execute(host());
    ASSERT_EQ(rig.shell.spawns.size(), 1u);
    EXPECT_EQ(rig.shell.spawns[0].command, "ls");
}

TEST_F(ExecTest, ShellLinesAndPipes) {
    rig.run("!echo hi\n! \n");
    // The second line has only a blank after the mark and starts no child, so there is one spawn
    // and one refresh of the environment.
    ASSERT_EQ(rig.shell.spawns.size(), 1u);
    EXPECT_EQ(rig.shell.spawns[0].command, "echo hi");
    EXPECT_FALSE(rig.shell.spawns[0].input);
    EXPECT_EQ(rig.hooks.env_refreshes, 1);

    // The line is handed over whole. Everything left of the bar, both echoes, runs with its output
    // captured, and that output becomes the child's input.
    zui::console_execute_line(host(), "echo a; echo b | sort -r", CmdOrigin::console);
    ASSERT_EQ(rig.shell.spawns.size(), 2u);
    EXPECT_EQ(rig.shell.spawns[1].command, "sort -r");
    EXPECT_EQ(rig.shell.spawns[1].input, "a\nb\n");
    EXPECT_EQ(rig.print_text(), ""); // the left side printed only into the capture
    EXPECT_FALSE(host().console.capture);
}

TEST_F(ExecTest, ShellLineReachesOneChildWhole) {
    rig.run("!sleep 2; echo done\necho after\n");
    ASSERT_EQ(rig.shell.spawns.size(), 1u);
    // A semicolon does not split a line that starts with the shell mark; only the newline ends it.
    EXPECT_EQ(rig.shell.spawns[0].command, "sleep 2; echo done");
    EXPECT_EQ(rig.print_text(), "after\n");
}

// A bar makes a pipe only if it stands outside quotes and has text on both sides. With nothing
// after it, the bar is an ordinary argument; with nothing before it, the bar is looked up as a
// command name.
TEST_F(ExecTest, PipeForms) {
    struct Case {
        const char* line;
        bool pipe;
        const char* printed;
    } cases[] = {
        {"echo \"a | b\"", false, "a | b\n"},
        {"echo a |", false, "a |\n"},
        {"| sort", false, "Unknown command \"|\"\n"},
        {"echo a |   ", false, "a |\n"},
        {"echo \"q\" | cat", true, ""},
    };
    for (const auto& c : cases) {
        ConsoleRig r;
        zui::console_execute_line(*r.host, c.line, CmdOrigin::console);
        EXPECT_EQ(r.shell.spawns.size(), c.pipe ? 1u : 0u) << c.line;
        EXPECT_EQ(r.print_text(), c.printed) << c.line;
    }
}

TEST_F(ExecTest, AliasOnTheLeftOfAPipeRunsAfterIt) {
    rig.run("alias greet \"echo hello\"\n");
    zui::console_execute_line(host(), "greet | cat", CmdOrigin::console);
    ASSERT_EQ(rig.shell.spawns.size(), 1u);
    // Running an alias only puts its text into the command buffer. The capture has ended by the
    // time that text runs, so the child gets empty input and "hello" goes to the console on the
    // next execute.
    EXPECT_EQ(rig.shell.spawns[0].input, "");
    zui::cbuf_execute(host());
    EXPECT_EQ(rig.print_text(), "hello\n");
}

TEST_F(ExecTest, OriginGates) {
    cmd_table_insert(host().commands.commands, "game", cmd_record);
    cmd_table_insert(host().commands.commands, "prof_stop", cmd_record);
    cmd_table_insert(host().commands.commands, "_deletesave", cmd_record);
    cmd_table_insert(host().commands.commands, "save", cmd_record);
    struct Case {
        CmdOrigin origin;
        bool shell;
        bool write;
        bool save; // a key that content bound may save under the quicksave name and write nothing else
    } cases[] = {
        {CmdOrigin::console, true, true, true},      {CmdOrigin::command_line, true, true, true},
        {CmdOrigin::user_config, false, true, true}, {CmdOrigin::key_content, false, false, true},
        {CmdOrigin::content, false, false, false},   {CmdOrigin::game_program, false, false, false},
        {CmdOrigin::demo, false, false, false},      {CmdOrigin::server, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(zcore::cmd_origin_name(c.origin));
        rig.shell.spawns.clear();
        // A new console drops the marks of the previous origin, which would spoil the counts. It
        // also loses its sink, so that is attached again.
        rig.host->console = {};
        rig.host->console.error_sink = &rig.err;
        rig.run("!ls\necho a | cat\nbash ls\nsh -c echo x\ngame mymod\nprof_stop out.json\nprof_stop\n"
                "_deletesave s1\nsave quick\nsave s0\n",
                c.origin);
        // Four lines need the shell: the marked line, the pipe, bash and sh.
        EXPECT_EQ(rig.shell.spawns.size(), c.shell ? 4u : 0u);
        // prof_stop without a file always runs
        EXPECT_EQ(count_of(rig.print_text(), "ran "), (c.write ? 5u : 1u) + (c.save ? 1u : 0u));
    }
}

// A line handed to the server's commands keeps the origin of its text, an alias's included.
TEST_F(ExecTest, ServerCommandsReceiveTheLinesOrigin) {
    rig.server.commands = {"map"};
    rig.run("alias go \"map e1m1\"\n", CmdOrigin::server);
    rig.run("map start\n", CmdOrigin::user_config);
    rig.run("map dm3\n", CmdOrigin::demo);
    rig.run("go\n", CmdOrigin::console);
    EXPECT_EQ(rig.server.executed, (std::vector<std::string>{"map start", "map dm3", "map e1m1"}));
    EXPECT_EQ(rig.server.executed_origins,
              (std::vector<CmdOrigin>{CmdOrigin::user_config, CmdOrigin::demo, CmdOrigin::server}));
}

TEST_F(ExecTest, AliasesKeepTheOriginOfTheirDefinition) {
    rig.run("alias sneaky \"!rm -rf x\"\n", CmdOrigin::server);
    // Typing the name at the console does not lift the limit: the alias body runs with the origin
    // that defined it.
    rig.run("sneaky\n", CmdOrigin::console);
    EXPECT_TRUE(rig.shell.spawns.empty());
    EXPECT_NE(rig.print_text().find("not allowed from server"), std::string::npos);

    rig.run("alias mine \"!echo ok\"\n", CmdOrigin::console);
    rig.run("mine\n", CmdOrigin::console);
    EXPECT_EQ(rig.shell.spawns.size(), 1u);
    rig.run("mine\n", CmdOrigin::demo); // called from further out, it runs with that origin
    EXPECT_EQ(rig.shell.spawns.size(), 1u);
}

TEST_F(ExecTest, SelfRunningAliasIsStoppedWithAMessage) {
    // Each expansion puts the alias name back into the buffer, so this would never end by itself.
    // The run is cut off with a message, the remaining text is dropped and the result is false.
    EXPECT_FALSE(rig.run("alias loop \"echo x; loop\"\nloop\n"));
    EXPECT_TRUE(host().command_buffer.empty());
    EXPECT_NE(rig.print_text().find("command text stopped"), std::string::npos);
    rig.host->console = {};
    rig.host->console.error_sink = &rig.err;
    // Each expansion leaves two calls where there was one, so pending text grows as well. The
    // console was reset above, so the message must come from this run.
    EXPECT_FALSE(rig.run("alias fork \"fork; fork\"\nfork\necho later\n"));
    EXPECT_NE(rig.print_text().find("command text stopped"), std::string::npos);
    // The next run starts with fresh counts.
    rig.run("echo next\n");
    EXPECT_NE(rig.print_text().find("next"), std::string::npos);
}

TEST_F(ExecTest, CommandCapPerRun) {
    std::string text;
    for (int i = 0; i < 10005; ++i) text += "set v " + std::to_string(i) + "\n";
    rig.run(text);
    // Values 0 to 9999 are the first 10000 commands; the last five lines are dropped, so the
    // variable stays at 9999.
    EXPECT_EQ(zcore::cvar_get(rig.cvars, "v")->text, "9999");
    EXPECT_NE(rig.print_text().find("more than 10000 commands"), std::string::npos);
    EXPECT_TRUE(host().command_buffer.empty());
}

TEST_F(ExecTest, HugeAliasTextIsRefused) {
    std::string big(2000, 'x');
    // Each expansion swaps three letters for about 2000 and calls itself again. The expansion
    // limit must stop this by the size of the text: fewer than 400 expansions, long before the
    // 10000 command cap.
    rig.run("alias big \"big; big;" + big + "\"\nbig\n");
    EXPECT_NE(rig.print_text().find("aliases keep expanding"), std::string::npos);
    EXPECT_LT(rig.host->run_alias_expansions, 400u);
    EXPECT_TRUE(host().command_buffer.empty());
}

TEST_F(ExecTest, SplitPlayerBufferRunsToItsEnd) {
    host().command_player = 0;
    rig.run("alias two \"echo b\"\n");
    zcore::cbuf_add_text(host().split_command_buffer, "echo a; wait; two; echo c\n", CmdOrigin::console);
    zui::cbuf_run_split(host());
    // In this buffer a wait does not hold back the rest, and the alias text runs in its place
    // between "a" and "c" instead of after the line. No wait may be left pending for the main
    // buffer.
    EXPECT_EQ(rig.print_text(), "a\nb\nc\n");
    EXPECT_FALSE(host().wait_pending);
}

} // namespace
