/*
 * Runs console lines through the server's command interpreter and checks what they leave behind:
 * setting values, printed lines and queued text. A line goes straight to sv_cmd_execute, or waits
 * in the command buffer until sv_cbuf_run takes one step. Naming an alias just puts its text in
 * the buffer, so such tests need that step before they see a result. Text carries the origin it
 * came from, which decides whether it may change user-only settings. Printing limits and the
 * handling of host errors are covered as well.
 */
#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/server_fixture.h"
#include "zserver/commands.h"
#include "zserver/server.h"

#include <gtest/gtest.h>

using namespace zserver;

namespace {

// The result already has the server's own settings and commands, such as sv_gravity, skill and
// say. Settings that the host registers are absent, and a test that needs one registers it itself.
Server make() {
    return sv_init(zcore::SearchPath{}, zcore::CvarRegistry{}, 1);
}

// Shows what is queued and not yet run.
std::string buffer(const Server& sv) {
    return std::string(sv.command_buffer.text());
}

} // namespace

TEST(ServerCommands, CvarLookupsIgnoreCaseAndReportAsRegistered) {
    Server sv = make();
    sv_cmd_execute(sv, "SV_GRAVITY 600");
    EXPECT_EQ(zcore::cvar_get(sv.cvars, "sv_gravity")->text, "600");
    // A setting's name alone prints its value, using the registered spelling and not the typed
    // one.
    sv_cmd_execute(sv, "Sv_Gravity");
    ASSERT_EQ(sv.console_lines.size(), 1u);
    EXPECT_EQ(sv.console_lines[0], "\"sv_gravity\" is \"600\"\n");
    sv_cmd_execute(sv, "nosuchthing 1");
    EXPECT_EQ(sv.console_lines.back(), "Unknown command \"nosuchthing\"\n");
    // A blank line is no command at all: it prints nothing, so the count stays at 2.
    sv_cmd_execute(sv, "   ");
    EXPECT_EQ(sv.console_lines.size(), 2u);
}

TEST(ServerCommands, ReadOnlyIsRefusedButSetBypassesIt) {
    Server sv = make();
    sv_cmd_execute(sv, "Custom_Active 1");
    // Unlike the value report, the refusal repeats the name as it was typed.
    EXPECT_EQ(sv.console_lines.back(), "Custom_Active is read-only\n");
    EXPECT_EQ(zcore::cvar_get(sv.cvars, "custom_active")->text, "0");
    sv_cmd_execute(sv, "set custom_active 1");
    EXPECT_EQ(zcore::cvar_get(sv.cvars, "custom_active")->text, "1");
}

TEST(ServerCommands, SetAndSetaCreateWithUserFlag) {
    Server sv = make();
    sv_cmd_execute(sv, "seta onlyname");
    // seta shares the usage line of set, and without a value it creates nothing.
    EXPECT_EQ(sv.console_lines.back(), "set <cvar> <value>\n");
    EXPECT_FALSE(zcore::cvar_find(sv.cvars, "onlyname"));
    sv_cmd_execute(sv, "seta mine 5 extra");
    const zcore::Cvar* c = zcore::cvar_get(sv.cvars, "mine");
    ASSERT_NE(c, nullptr);
    // The value is the single word after the name; the further word is dropped.
    EXPECT_EQ(c->text, "5");
    EXPECT_EQ(c->flags, zcore::CVAR_ARCHIVE | zcore::CVAR_USER);
    sv_cmd_execute(sv, "set skill 3");
    EXPECT_EQ(zcore::cvar_get(sv.cvars, "skill")->text, "3");
    // Setting an existing variable leaves its flags alone. The user flag goes to variables that
    // the command creates.
    EXPECT_EQ(zcore::cvar_get(sv.cvars, "skill")->flags, 0u);
}

// The settings naming programs or folders carry the user-only flag where the host registers them; the
// server refuses them to every line that is not the user's own text, in every form and spelling, whether
// the line comes straight in or from the server's buffer.
TEST(ServerCommands, UserOnlySettingsRefuseTextThatIsNotTheUsers) {
    const char* const names[] = {"capture_ffmpeg", "capture_encoder", "bugreport_dir", "_export_dest"};
    // Each line aims at a different setting, and together they cover set, seta, toggle and the
    // bare name, some in another case than the one registered.
    const std::vector<std::string> lines = {"set capture_ffmpeg /tmp/x", "seta Capture_Encoder x",
                                            "toggle bugreport_dir", "_EXPORT_DEST /tmp/x"};
    struct Case {
        zcore::CmdOrigin origin;
        bool refused;
    } cases[] = {{zcore::CmdOrigin::game_program, true}, {zcore::CmdOrigin::content, true},
                 {zcore::CmdOrigin::server, true},       {zcore::CmdOrigin::demo, true},
                 {zcore::CmdOrigin::console, false},     {zcore::CmdOrigin::user_config, false}};
    for (const Case& c : cases) {
        for (bool buffered : {false, true}) {
            for (const std::string& line : lines) {
                // A new server for every combination, so the count of changed settings starts from
                // zero.
                Server sv = make();
                for (const char* name : names)
                    zcore::cvar_register(sv.cvars, name, "", zcore::CVAR_USER_ONLY);
                if (buffered) {
                    // The origin is stored with the text, since the later sv_cbuf_run is not told
                    // one.
                    zcore::cbuf_add_text(sv.command_buffer, line + "\n", c.origin);
                    sv_cbuf_run(sv);
                } else {
                    sv_cmd_execute(sv, line, c.origin);
                }
                const std::string what = line + " from " + std::string(zcore::cmd_origin_name(c.origin));
                // Settings start out empty, so any text in one means it was changed. Counting over
                // all four names also catches a write to the wrong one. Toggling an empty value
                // gives text too, because it counts as 0 and becomes 1.
                int changed = 0;
                for (const char* name : names)
                    changed += zcore::cvar_get(sv.cvars, name)->text.empty() ? 0 : 1;
                EXPECT_EQ(changed, c.refused ? 0 : 1) << what;
                const bool printed = !sv.console_lines.empty() &&
                                     sv.console_lines.back().ends_with(" can only be set by the user\n");
                EXPECT_EQ(printed, c.refused) << what;
            }
        }
    }
    // A line of unknown source is trusted least.
    Server sv = make();
    zcore::cvar_register(sv.cvars, "capture_ffmpeg", "ffmpeg", zcore::CVAR_USER_ONLY);
    sv_cmd_execute(sv, "capture_ffmpeg /bin/sh");
    EXPECT_EQ(zcore::cvar_get(sv.cvars, "capture_ffmpeg")->text, "ffmpeg");
}

// Handlers receive the tokenized line with its origin, and an alias runs with the weaker of its
// definition's origin and the origin of the line that names it.
TEST(ServerCommands, OriginsReachHandlersAndAliases) {
    Server sv = make();
    // Static, so that the lambda can write to it without a capture.
    static zcore::CmdArgs seen;
    sv_cmd_register(sv.commands, "probe", [](Server&, const zcore::CmdArgs& args) { seen = args; });
    sv_cmd_execute(sv, "PROBE \"two words\" x", zcore::CmdOrigin::user_config);
    // The words lose their quotes and keep the typed case, while args is the raw text after the
    // command name, quotes included.
    EXPECT_EQ(seen.argv, (std::vector<std::string>{"PROBE", "two words", "x"}));
    EXPECT_EQ(seen.args, "\"two words\" x");
    EXPECT_EQ(seen.origin, zcore::CmdOrigin::user_config);

    zcore::cvar_register(sv.cvars, "capture_ffmpeg", "ffmpeg", zcore::CVAR_USER_ONLY);
    struct Case {
        zcore::CmdOrigin defined, named;
        const char* value;
    } cases[] = {
        {zcore::CmdOrigin::game_program, zcore::CmdOrigin::console, "ffmpeg"},
        {zcore::CmdOrigin::console, zcore::CmdOrigin::game_program, "ffmpeg"},
        {zcore::CmdOrigin::console, zcore::CmdOrigin::console, "/opt/ff"},
    };
    for (const Case& c : cases) {
        // Puts the value back, so that a change made by one case cannot pass for the result of the
        // next.
        zcore::cvar_set(sv.cvars, "capture_ffmpeg", "ffmpeg");
        sv_cmd_execute(sv, "alias go \"probe; capture_ffmpeg /opt/ff\"", c.defined);
        // Defining the alias again replaces its origin along with its text.
        EXPECT_EQ(zcore::alias_find(sv.aliases, "go")->origin, c.defined);
        sv_cmd_execute(sv, "go", c.named);
        sv_cbuf_run(sv);
        // probe stands before the setting in the alias, so the origin is recorded even where the
        // setting is then refused.
        EXPECT_EQ(seen.origin, zcore::cmd_origin_weaker(c.defined, c.named));
        EXPECT_EQ(zcore::cvar_get(sv.cvars, "capture_ffmpeg")->text, c.value)
            << zcore::cmd_origin_name(c.defined) << " / " << zcore::cmd_origin_name(c.named);
    }
}

TEST(ServerCommands, AliasTextGoesInFrontOfTheBuffer) {
    Server sv = make();
    zcore::cbuf_add_text(sv.command_buffer, "echo later\n", zcore::CmdOrigin::console);
    sv_cmd_execute(sv, "alias go echo hi");
    sv_cmd_execute(sv, "GO");
    // The alias text comes first, followed by an empty line. That empty line prints nothing when
    // the buffer runs.
    EXPECT_EQ(buffer(sv), "echo hi\n\necho later\n");
    sv_cbuf_run(sv);
    EXPECT_EQ(sv.console_lines, (std::vector<std::string>{"hi\n", "later\n"}));
}

TEST(ServerCommands, AliasListingAndShowing) {
    Server sv = make();
    sv_cmd_execute(sv, "alias");
    EXPECT_TRUE(sv.console_lines.empty());
    sv_cmd_execute(sv, "alias b echo two");
    sv_cmd_execute(sv, "alias A echo one");
    sv_cmd_execute(sv, "alias");
    EXPECT_EQ(sv.console_lines, (std::vector<std::string>{"A : echo one\n", "b : echo two\n"}));
    sv.console_lines.clear();
    sv_cmd_execute(sv, "alias B");
    // Showing one alias repeats the name as typed, whereas the full listing uses the name it was
    // defined with.
    EXPECT_EQ(sv.console_lines, (std::vector<std::string>{"B : echo two\n"}));
    sv_cmd_execute(sv, "unalias b");
    sv_cmd_execute(sv, "unalias nothing");
    sv_cmd_execute(sv, "unalias");
    sv.console_lines.clear();
    sv_cmd_execute(sv, "alias b");
    EXPECT_TRUE(sv.console_lines.empty());
    // The alias A still exists here, but an alias does not count as a command. Command names match
    // in any case.
    EXPECT_FALSE(sv_is_command(sv, "a"));
    EXPECT_TRUE(sv_is_command(sv, "MAP"));
}

TEST(ServerCommands, WaitHoldsTheRestBackOneFrame) {
    Server sv = make();
    zcore::cbuf_add_text(sv.command_buffer, "echo 1;wait;echo 2\n", zcore::CmdOrigin::console);
    sv_cbuf_run(sv);
    EXPECT_EQ(sv.console_lines, (std::vector<std::string>{"1\n"}));
    // The step that wait ended left the rest of the line queued, and the next step carries on from
    // there.
    sv_cbuf_run(sv);
    EXPECT_EQ(sv.console_lines, (std::vector<std::string>{"1\n", "2\n"}));

    // A wait set before the step makes the step run nothing.
    sv.console_lines.clear();
    zcore::cbuf_add_text(sv.command_buffer, "echo 3\n", zcore::CmdOrigin::console);
    sv_cmd_execute(sv, "wait");
    // This step uses up the wait and leaves the text queued for the following one.
    sv_cbuf_run(sv);
    EXPECT_TRUE(sv.console_lines.empty());
    sv_cbuf_run(sv);
    EXPECT_EQ(sv.console_lines, (std::vector<std::string>{"3\n"}));
}

TEST(ServerCommands, SelfExpandingAliasIsCappedPerStep) {
    Server sv = make();
    sv_cmd_execute(sv, "alias loop loop");
    // Each run of loop queues loop again, so the buffer never empties by itself. The step gives up
    // after 10000 commands, prints one line with that number and discards what is left.
    zcore::cbuf_add_text(sv.command_buffer, "loop\n", zcore::CmdOrigin::console);
    sv_cbuf_run(sv);
    ASSERT_EQ(sv.console_lines.size(), 1u);
    EXPECT_NE(sv.console_lines[0].find("10000"), std::string::npos);
    EXPECT_TRUE(sv.command_buffer.empty());
}

// An alias that multiplies itself faster than the step's command cap is stopped by the size of what it
// queues, with one line, and leaves nothing behind.
TEST(ServerCommands, SelfMultiplyingAliasIsStoppedBySize) {
    Server sv = make();
    std::string body;
    // 16000 copies of four characters make 64000 characters per expansion. The command cap alone
    // would allow 10000 expansions, or 640 million characters, hence the separate limit on size.
    for (int i = 0; i < 16000; ++i) body += "big;";
    sv_cmd_execute(sv, "alias big \"" + body + "\"", zcore::CmdOrigin::game_program);
    zcore::cbuf_add_text(sv.command_buffer, "big\n", zcore::CmdOrigin::game_program);
    sv_cbuf_run(sv);
    EXPECT_EQ(sv.console_lines, std::vector<std::string>{
                                    "Server command buffer: aliases keep expanding; the rest is dropped\n"});
    EXPECT_TRUE(sv.command_buffer.empty());
}

TEST(ServerCommands, Toggle) {
    Server sv = make();
    struct Case {
        const char* before;
        const char* after;
    };
    // The text is read as a number: zero, or text that is no number, becomes 1 and anything else
    // becomes 0. The old value is not remembered, so 2 does not come back.
    for (const Case& c : {Case{"0.0", "1"}, Case{"2", "0"}, Case{"abc", "1"}, Case{"-1", "0"}}) {
        zcore::cvar_set(sv.cvars, "temp1", c.before);
        sv_cmd_execute(sv, "toggle TEMP1");
        EXPECT_EQ(zcore::cvar_get(sv.cvars, "temp1")->text, c.after) << c.before;
    }
    zcore::cvar_set(sv.cvars, "custom_active", "0");
    // Like set, toggle gets past the read-only mark.
    sv_cmd_execute(sv, "toggle custom_active");
    EXPECT_EQ(zcore::cvar_get(sv.cvars, "custom_active")->text, "1");
    // A missing name and an unknown variable are both ignored without a message.
    sv_cmd_execute(sv, "toggle");
    sv_cmd_execute(sv, "toggle missing");
    EXPECT_TRUE(sv.console_lines.empty());
}

TEST(ServerCommands, EchoJoinsWithSingleBlanks) {
    Server sv = make();
    sv_cmd_execute(sv, "echo  a   \"b c\"  d");
    sv_cmd_execute(sv, "echo");
    EXPECT_EQ(sv.console_lines, (std::vector<std::string>{"a b c d\n", "\n"}));
}

TEST(ServerCommands, CompletionListsCommandsAndAliasesSorted) {
    Server sv = make();
    sv_cmd_execute(sv, "alias Say_hi echo hi");
    sv_cmd_execute(sv, "alias set echo x");
    // The prefix matches in any case, but the sorting goes by character code, which puts the
    // capital S first.
    EXPECT_EQ(sv_cmd_complete(sv, "SA"), (std::vector<std::string>{"Say_hi", "say", "say_team"}));
    // An alias with the same name as a command is listed beside it, so set appears twice.
    EXPECT_EQ(sv_cmd_complete(sv, "set"), (std::vector<std::string>{"set", "set", "seta", "setpos"}));
}

TEST(ServerPrint, KeepsTheLastLinesWhenTooManyPileUp) {
    Server sv = make();
    for (int i = 0; i < 4097; ++i) sv_print(sv, std::to_string(i));
    // Going past 4096 lines drops the oldest 2048 at once: 4097 - 2048 leaves 2049, numbered 2048
    // to 4096.
    ASSERT_EQ(sv.console_lines.size(), 2049u);
    EXPECT_EQ(sv.console_lines.front(), "2048");
    EXPECT_EQ(sv.console_lines.back(), "4096");
}

TEST(ServerHostError, OnlyTheFirstIsPrintedAndKept) {
    Server sv = make();
    Host_Error(sv, zvm::VmError{"first", {"a.zc         : f : statement 1"}});
    Host_Error(sv, zvm::vm_error("second"));
    ASSERT_EQ(sv.console_lines.size(), 1u);
    EXPECT_EQ(sv.console_lines[0], "Host_Error: first\na.zc         : f : statement 1\n");
    ASSERT_TRUE(sv.level.pending_error);
    EXPECT_EQ(sv.level.pending_error->message, "first");
    // The pending error stays for as long as the level does, so later errors are neither printed
    // nor kept.
    Host_Error(sv, zvm::vm_error("next frame"));
    EXPECT_EQ(sv.console_lines.size(), 1u);
    sv.level = sv_level_new(); // a spawn replaces the level
    Host_Error(sv, zvm::vm_error("after spawn"));
    EXPECT_EQ(sv.level.pending_error->message, "after spawn");
}

TEST(ServerCommands, ChatCommandsGetTheRawArgumentTextUpToTheLineEnd) {
    zsupport::ServerFixture f;
    f.connect(0).name = "me";
    auto said = [&](std::string_view line) {
        sv_cmd_execute(f.sv, line);
        // Taking the bytes out empties the client's message, so the next call sees nothing but its
        // own line.
        auto decoded = zsupport::decode_server_messages(std::exchange(f.sv.clients[0].message.data, {}));
        return decoded.messages.empty() ? std::string() : decoded.messages[0].text("text");
    };
    // Blanks and quotes inside the text stay as typed; the words alone would lose them.
    EXPECT_EQ(said("say \"a b\"  c"), "\x01<UNNAMED> \"a b\"  c\n");
    // Quotes around the whole text are removed, with the blanks inside kept. In the line before,
    // the quotes enclose just a part and stay.
    EXPECT_EQ(said("say \"two  words\""), "\x01<UNNAMED> two  words\n");
    EXPECT_EQ(said("say one\ntwo"), "\x01<UNNAMED> one\n");
    EXPECT_EQ(said("SAY loud"), "\x01<UNNAMED> loud\n");
}
