/*
 * Checks how console text becomes commands: single tokens first, then argument lists, then the
 * queue of pending text, and last what text from a given source may do. Text enters a
 * CommandBuffer at the back or the front together with a CmdOrigin, leaves it one command at a
 * time, and a command is then split into argv and args. The origin travels with the bytes through
 * these steps, and the permission tests at the end judge commands by it. Tests that need a buffer
 * build their own, so they share no state and may run in any order.
 */
#include "zcore/cmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using zcore::CmdOrigin;

// Feeds the rest of each token back into cmd_parse_token until no token is left. The tokens are
// copied into strings, so the result can outlive the text it was cut from.
std::vector<std::string> all_tokens(std::string_view text) {
    std::vector<std::string> out;
    while (auto t = zcore::cmd_parse_token(text)) {
        // Views point into the given text and the rest follows the token.
        EXPECT_GE(t->token.data(), text.data());
        EXPECT_LE(t->token.data() + t->token.size(), text.data() + text.size());
        // The rest has to be a suffix of the input even when it is empty. After the last token it
        // is a zero-length view at the end of the text; a default-constructed view would fail this
        // pointer comparison.
        EXPECT_EQ(t->rest.data() + t->rest.size(), text.data() + text.size());
        // This strict shrinking is what lets the loop end. Even the empty token from a pair of
        // quotes has to consume its two quote bytes.
        EXPECT_LT(t->rest.size(), text.size());
        out.emplace_back(t->token);
        text = t->rest;
    }
    return out;
}

TEST(CmdParseToken, TokenStreams) {
    using V = std::vector<std::string>;
    struct Case {
        std::string text;
        // An empty list means that no token was found, whereas a list holding one empty string
        // means that an empty quoted token was found. The parser has to tell the two apart.
        V tokens;
    } cases[] = {
        {"", {}},
        {" \t\r\n ", {}},
        {"a/*b*/c", {"a/*b*/c"}}, // comments only where a token would begin
        {"/*b*/c", {"c"}},
        {"/* never closed", {}},
        {"x /* never closed", {"x"}},
        {"// only a comment", {}},
        {"a // c\nb", {"a", "b"}},
        {"\"\"", {""}},
        {"\"two words\" x", {"two words", "x"}},
        {"\"a\nb // c\"", {"a\nb // c"}},
        {"\"unterminated", {"unterminated"}},
        {"say\"hi\"", {"say\"hi\""}}, // a quote inside a word belongs to it
        {"10.0.0.1:26000", {"10.0.0.1", ":", "26000"}},
        {"{a(b)'c'}", {"{", "a", "(", "b", ")", "'", "c", "'", "}"}},
        {"caf\xc3\xa9 \x7f", {"caf\xc3\xa9", "\x7f"}}, // DEL and UTF-8 are word bytes
        {"abcdefghijklmnopqrstuvwxyz0123456789:tail", {"abcdefghijklmnopqrstuvwxyz0123456789", ":", "tail"}},
        {"\x01word\x1f", {"word"}},
        {"/", {"/"}},
        {"a/", {"a/"}},
    };
    for (const auto& c : cases) EXPECT_EQ(all_tokens(c.text), c.tokens) << c.text;
}

// A missing closing quote makes the token run to the end of the text. The rest must then be empty,
// not begin one byte past the end as it would if a closing quote were skipped regardless.
TEST(CmdParseToken, UnterminatedQuoteLeavesEmptyRest) {
    auto t = zcore::cmd_parse_token("say \"x y");
    ASSERT_TRUE(t);
    t = zcore::cmd_parse_token(t->rest);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->token, "x y");
    EXPECT_TRUE(t->rest.empty());
}

// Tokenizing stops at the first newline outside quotes, so "echo a\necho b" yields two arguments,
// while a newline within quotes is part of its argument. If the newline comes before any word, the
// result is empty even though text follows.
TEST(CmdTokenize, ArgvAndArgs) {
    using V = std::vector<std::string>;
    struct Case {
        std::string line;
        V argv;
        // The raw text from the first byte of the second token to the end of the input, with
        // quotes, comments and trailing spaces kept. It doesn't stop where argv stops: "echo
        // a\necho b" gives "a\necho b". Without a second token it is empty, even if a comment
        // follows the command.
        std::string args;
    } cases[] = {
        {"bind x \"say hi\" // note", {"bind", "x", "say hi"}, "x \"say hi\" // note"},
        {"connect 10.0.0.1:26000", {"connect", "10.0.0.1", ":", "26000"}, "10.0.0.1:26000"},
        {"echo \"\"", {"echo", ""}, "\"\""},
        {"say \"unterminated", {"say", "unterminated"}, "\"unterminated"},
        {"  map   e1m1  ", {"map", "e1m1"}, "e1m1  "},
        {"echo // only a comment", {"echo"}, ""},
        {"quit", {"quit"}, ""},
        {"", {}, ""},
        {"\n echo later", {}, ""},
        {"echo a\necho b", {"echo", "a"}, "a\necho b"},
        {"echo \"a\nb\" c", {"echo", "a\nb", "c"}, "\"a\nb\" c"},
    };
    for (const auto& c : cases) {
        auto r = zcore::cmd_tokenize(c.line);
        EXPECT_EQ(r.argv, c.argv) << c.line;
        EXPECT_EQ(r.args, c.args) << c.line;
    }
}

// To cmd_parse_token a newline is plain white space, but for cmd_tokenize it ends the line. The
// same text therefore gives a token to one and nothing to the other.
TEST(CmdTokenize, BlankFirstLineStopsButParseTokenReadsOn) {
    std::string text = "   \nsecond line";
    EXPECT_TRUE(zcore::cmd_tokenize(text).argv.empty());
    auto t = zcore::cmd_parse_token(text);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->token, "second");
}

// Of the 100 words w0 to w99 the first 80 are kept, so the last one is w79, and the surplus is
// dropped without failing the call.
TEST(CmdTokenize, KeepsAtMostEightyTokens) {
    std::string line;
    for (int i = 0; i < 100; ++i) line += "w" + std::to_string(i) + " ";
    auto r = zcore::cmd_tokenize(line);
    // This has to be an ASSERT, because calling back() on an empty argv would be undefined.
    ASSERT_EQ(r.argv.size(), zcore::kCmdMaxArgs);
    EXPECT_EQ(r.argv.back(), "w79");
}

// Takes commands until the buffer reports none and returns their texts in running order. Empty
// commands are kept, since an empty text is still a command.
std::vector<std::string> drain(zcore::CommandBuffer& buf) {
    std::vector<std::string> out;
    while (auto c = zcore::cbuf_next_command(buf)) out.push_back(c->text);
    // Having no next command and being empty must agree, so no stray separator may stay behind
    // after the last command.
    EXPECT_TRUE(buf.empty());
    return out;
}

// A newline ends a command in all of these cases, even inside an open quote, which differs from
// cmd_tokenize. A ';' splits only outside quotes and comments, and not in a shell line or after an
// unquoted '|'. The separator itself is removed but the white space around it stays, as in " echo
// b", and so does a '\r' before a newline.
TEST(CommandBuffer, Splitting) {
    using V = std::vector<std::string>;
    struct Case {
        std::string text;
        // Two separators in a row give an empty command between them, but a final newline adds
        // none: "a\n\nb\n" gives three commands, not four.
        V commands;
    } cases[] = {
        {"echo a; echo b", {"echo a", " echo b"}},
        {"echo \"a;b\"; echo c", {"echo \"a;b\"", " echo c"}},
        {"echo a // x; echo b", {"echo a // x; echo b"}},
        {"echo a // x\necho b", {"echo a // x", "echo b"}},
        {"!ls; rm x\nquit", {"!ls; rm x", "quit"}},
        {" \t!ls;x", {" \t!ls;x"}},
        // Only a leading '!' makes shell text; a later one is an ordinary byte.
        {"say hi!; quit", {"say hi!", " quit"}},
        {"echo enabled! ; bind 1 x", {"echo enabled! ", " bind 1 x"}},
        {"echo a!b!c;d", {"echo a!b!c", "d"}},
        {"!", {"!"}},
        {"\t !echo; x\n;y", {"\t !echo; x", "", "y"}},
        {"echo x\n!ls;rm", {"echo x", "!ls;rm"}},
        // An unquoted '|' still makes a pipe of the rest, wherever it stands.
        {"a | b; c", {"a | b; c"}},
        {"echo x|grep y;quit", {"echo x|grep y;quit"}},
        {"echo \"a|b\"; c", {"echo \"a|b\"", " c"}},
        {"echo a // |;b", {"echo a // |;b"}},
        {"say \"hi!\"; quit", {"say \"hi!\"", " quit"}},
        {"say \"//\"; quit", {"say \"//\"", " quit"}},
        {";;x", {"", "", "x"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"echo \"open; still\nnext;x", {"echo \"open; still", "next", "x"}},
        {"a\r\nb", {"a\r", "b"}},
    };
    for (const auto& c : cases) {
        zcore::CommandBuffer buf;
        // Most of these texts lack a final newline, so this also shows that the end of the buffer
        // ends a command.
        zcore::cbuf_add_text(buf, c.text, CmdOrigin::console);
        EXPECT_EQ(drain(buf), c.commands) << c.text;
    }
}

// Adding zero bytes must not queue an empty command. Only a separator does that, as the two
// leading ones in ";;x" show.
TEST(CommandBuffer, EmptyGivesNothing) {
    zcore::CommandBuffer buf;
    EXPECT_FALSE(zcore::cbuf_next_command(buf));
    zcore::cbuf_add_text(buf, "", CmdOrigin::server);
    EXPECT_FALSE(zcore::cbuf_next_command(buf));
}

TEST(CommandBuffer, InsertFrontRunsFirst) {
    zcore::CommandBuffer buf;
    zcore::cbuf_add_text(buf, "echo b", CmdOrigin::console);
    zcore::cbuf_insert_front(buf, "exec a.cfg", CmdOrigin::console);
    // cbuf_insert_front puts a newline between the new text and the old. Without it the two would
    // merge into "exec a.cfgecho b".
    EXPECT_EQ(buf.text(), "exec a.cfg\necho b");
    // Even a half-consumed buffer takes the new text in front of what is left.
    zcore::CommandBuffer half;
    zcore::cbuf_add_text(half, "one;two;three", CmdOrigin::console);
    // Taking "one" also removes its ';', which leaves "two;three" as the text that "zero" has to
    // go in front of.
    ASSERT_EQ(zcore::cbuf_next_command(half)->text, "one");
    zcore::cbuf_insert_front(half, "zero", CmdOrigin::console);
    EXPECT_EQ(drain(half), (std::vector<std::string>{"zero", "two", "three"}));
}

// Each text added at the back ends in a newline, so no command spans two sources. Of the two
// insertions the later one runs first, hence quake.rc before config.cfg, and both halves of "echo
// server;echo again" carry the origin of their one chunk.
TEST(CommandBuffer, OriginsFollowTheirText) {
    zcore::CommandBuffer buf;
    zcore::cbuf_add_text(buf, "echo user\n", CmdOrigin::console);
    zcore::cbuf_add_text(buf, "echo server;echo again\n", CmdOrigin::server);
    zcore::cbuf_add_text(buf, "echo demo\n", CmdOrigin::demo);
    zcore::cbuf_insert_front(buf, "exec config.cfg", CmdOrigin::user_config);
    zcore::cbuf_insert_front(buf, "exec quake.rc", CmdOrigin::content);

    struct Want {
        std::string text;
        CmdOrigin origin;
    } want[] = {
        {"exec quake.rc", CmdOrigin::content}, {"exec config.cfg", CmdOrigin::user_config},
        {"echo user", CmdOrigin::console},     {"echo server", CmdOrigin::server},
        {"echo again", CmdOrigin::server},     {"echo demo", CmdOrigin::demo},
    };
    for (const auto& w : want) {
        auto c = zcore::cbuf_next_command(buf);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->text, w.text);
        EXPECT_EQ(c->origin, w.origin) << w.text;
    }
    EXPECT_FALSE(zcore::cbuf_next_command(buf));
}

// A command built from two chunks gets the weaker of their origins, whichever chunk came first:
// the second case has the weaker one in front. The third shows that the user's own sources are
// ranked too, with user_config below command_line.
TEST(CommandBuffer, CommandJoinedAcrossChunksTakesTheUntrustedOrigin) {
    struct Case {
        CmdOrigin first, second, joined;
    } cases[] = {
        {CmdOrigin::console, CmdOrigin::server, CmdOrigin::server},
        {CmdOrigin::game_program, CmdOrigin::console, CmdOrigin::game_program},
        {CmdOrigin::command_line, CmdOrigin::user_config, CmdOrigin::user_config},
    };
    for (const auto& c : cases) {
        zcore::CommandBuffer buf;
        // A user's unfinished line must not lend its trust to what another source appends.
        zcore::cbuf_add_text(buf, "bind x \"", c.first);
        // The first byte closes the quote left open by the first chunk, so the ';' after it lies
        // outside quotes and ends the joined command. Everything behind that ';' belongs to the
        // second chunk alone.
        zcore::cbuf_add_text(buf, "\"; echo next\n", c.second);
        auto cmd = zcore::cbuf_next_command(buf);
        ASSERT_TRUE(cmd);
        EXPECT_EQ(cmd->text, "bind x \"\"");
        EXPECT_EQ(cmd->origin, c.joined);
        cmd = zcore::cbuf_next_command(buf);
        ASSERT_TRUE(cmd);
        // The lowered origin applies to the joined command only. In the second case the next
        // command is back at console, although game_program text came before it.
        EXPECT_EQ(cmd->origin, c.second);
        EXPECT_FALSE(zcore::cbuf_next_command(buf));
    }
    EXPECT_TRUE(zcore::cmd_origin_is_user(CmdOrigin::user_config));
    EXPECT_FALSE(zcore::cmd_origin_is_user(CmdOrigin::content));
    EXPECT_FALSE(zcore::cmd_origin_is_user(CmdOrigin::server));
}

// The server's newline ends the console's command without adding a byte to it, so the command
// keeps the console origin. If separators counted, any source could lower the trust of a finished
// line that was only waiting for its end.
TEST(CommandBuffer, SeparatorFromAnotherChunkDoesNotTaintEmptyCommand) {
    zcore::CommandBuffer buf;
    zcore::cbuf_add_text(buf, "echo a", CmdOrigin::console);
    zcore::cbuf_add_text(buf, "\n", CmdOrigin::server);
    auto cmd = zcore::cbuf_next_command(buf);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->origin, CmdOrigin::console);
    EXPECT_TRUE(buf.empty());
}

TEST(CommandBuffer, LongQueueDrainsInOrder) {
    zcore::CommandBuffer buf;
    std::string text;
    // The text ends in a newline, so the tail added later starts a command of its own instead of
    // extending the last echo and mixing two origins.
    for (int i = 0; i < 5000; ++i) text += "echo " + std::to_string(i) + "\n";
    zcore::cbuf_add_text(buf, text, CmdOrigin::user_config);
    for (int i = 0; i < 5000; ++i) {
        auto c = zcore::cbuf_next_command(buf);
        ASSERT_TRUE(c);
        ASSERT_EQ(c->text, "echo " + std::to_string(i));
        // Adds text while the front half is already consumed and 2499 commands still wait. Their
        // order and origin must hold, and the tail must come out after them.
        if (i == 2500) zcore::cbuf_add_text(buf, "tail", CmdOrigin::server);
    }
    auto tail = zcore::cbuf_next_command(buf);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->text, "tail");
    EXPECT_EQ(tail->origin, CmdOrigin::server);
}

// Text put in front lands before everything queued however the room in front came about (consumed
// commands, earlier insertions, none at all), and the bytes held stay within a few times the pending text.
TEST(CommandBuffer, InsertFrontInAnyRoomKeepsOrderAndBoundsTheBytesHeld) {
    // The cases vary how much is pending and how much has been consumed. In the long config case
    // each round takes off just the two commands it inserted, so the 5000 queued ones stay put. In
    // the drained case 20000 + 3 - 3 * 6600 leaves 203 commands, far fewer than the buffer once
    // held.
    struct Case {
        const char* name;
        int queued; // commands queued at the start
        int rounds; // each: `inserts` texts in front, then `takes` commands taken off
        int inserts;
        int takes;
        std::string_view text;
    } cases[] = {
        {"into an empty buffer", 0, 50, 1, 1, "impulse 7"},
        {"behind a long config", 5000, 5000, 1, 2, "+attack; -attack"},
        {"nested deeper than the room", 10, 40, 64, 10, "alias_body_that_is_long_enough"},
        {"drained far below the room", 20000, 3, 1, 6600, "x"},
        {"empty text", 3, 10, 2, 1, ""},
    };
    for (const Case& c : cases) {
        zcore::CommandBuffer buf;
        std::string queued;
        for (int i = 0; i < c.queued; ++i) queued += "echo " + std::to_string(i) + "\n";
        zcore::cbuf_add_text(buf, queued, CmdOrigin::user_config);
        // The model's pending text back to front, so both ends of it cost what they move.
        std::string model(queued.rbegin(), queued.rend());
        const std::string inserted = std::string(c.text.rbegin(), c.text.rend());
        for (int r = 0; r < c.rounds; ++r) {
            // In the reversed model the front of the queue is the end of the string, so an
            // insertion is an append: the separator first, then the mirrored text. The newline is
            // added even when nothing is queued or the text is empty, so inserting "" queues one
            // empty command.
            for (int k = 0; k < c.inserts; ++k) model += "\n" + inserted;
            for (int k = 0; k < c.inserts; ++k) zcore::cbuf_insert_front(buf, c.text, CmdOrigin::content);
            for (int k = 0; k < c.takes && !model.empty(); ++k) {
                auto command = zcore::cbuf_next_command(buf);
                ASSERT_TRUE(command) << c.name;
                // Searching for the last separator is enough to find the next command, because the
                // texts used here hold no quotes, comments, pipes or '!'.
                const std::size_t sep = model.find_last_of(";\n");
                const std::size_t start = sep == std::string::npos ? 0 : sep + 1;
                ASSERT_EQ(command->text, std::string(model.rbegin(), model.rbegin() + (model.size() - start)))
                    << c.name;
                // Drops the command together with its separator. With no separator left, the
                // command was all of the remaining text.
                model.resize(sep == std::string::npos ? 0 : sep);
            }
            ASSERT_EQ(buf.size(), model.size()) << c.name << " round " << r;
            // Below 960 pending bytes the fixed allowance of 4096 applies, and above that the
            // bound grows with the text: 1000 pending bytes allow 1000 + 4 * 1064 = 5256 held. A
            // buffer that kept all its consumed text would exceed this in the drained case.
            EXPECT_LE(buf.held(), model.size() + std::max<std::size_t>(4096, 4 * (model.size() + 64)))
                << c.name << " round " << r;
        }
        EXPECT_EQ(buf.text(), std::string(model.rbegin(), model.rend())) << c.name;
    }
}

// An alias may name text that sits in the buffer itself; moving the room must not pull it away.
TEST(CommandBuffer, InsertFrontOfItsOwnText) {
    zcore::CommandBuffer buf;
    zcore::cbuf_add_text(buf, "echo a;echo b", CmdOrigin::console);
    zcore::cbuf_insert_front(buf, buf.text(), CmdOrigin::console);
    EXPECT_EQ(buf.text(), "echo a;echo b\necho a;echo b");
    const std::string big(1000, 'x');
    // Added without a separator, so the x's extend the last "echo b" and don't form a command of
    // their own.
    zcore::cbuf_add_text(buf, big, CmdOrigin::console);
    // This time the source is the far end of the buffer, and its 1000 bytes are many times the 27
    // in front of them, so making room for the insertion is likely to shift or replace the storage
    // being read.
    zcore::cbuf_insert_front(buf, buf.text().substr(buf.size() - 1000), CmdOrigin::console);
    EXPECT_EQ(buf.text(), big + "\necho a;echo b\necho a;echo b" + big);
}

TEST(CommandBuffer, AliasBodyWithExclamationRunsEveryCommand) {
    // The form real default configs use: the alias definition is one quoted argument, and its body,
    // put in front of the buffer when the alias runs, is three commands.
    zcore::CommandBuffer buf;
    // The ';' bytes of the body lie inside quotes, so the whole alias line comes out as one
    // command, and its body arrives unquoted as argv[2].
    zcore::cbuf_add_text(buf,
                         "alias altweap \"echo alternative weapon switch enabled! ; bind 1 alt_melee ; "
                         "bind 2 alt_shotgun\"\necho after\n",
                         CmdOrigin::content);
    auto def = zcore::cbuf_next_args(buf);
    ASSERT_TRUE(def);
    ASSERT_EQ(def->argv.size(), 3u);
    EXPECT_EQ(def->argv[0], "alias");
    EXPECT_EQ(def->origin, CmdOrigin::content);
    // The body is queued with the origin of the definition, so an alias runs with the trust of the
    // text that defined it. argv holds strings of its own, so the body doesn't depend on the
    // buffer it is put into.
    zcore::cbuf_insert_front(buf, def->argv[2], def->origin);

    struct Want {
        std::vector<std::string> argv;
    } want[] = {
        {{"echo", "alternative", "weapon", "switch", "enabled!"}},
        {{"bind", "1", "alt_melee"}},
        {{"bind", "2", "alt_shotgun"}},
        {{"echo", "after"}},
    };
    // The '!' in "enabled!" isn't at the start of its command, so the ';' after it still splits.
    // Were it taken for shell text, both bind commands would be swallowed by the echo.
    for (const auto& w : want) {
        auto args = zcore::cbuf_next_args(buf);
        ASSERT_TRUE(args);
        EXPECT_EQ(args->argv, w.argv);
        EXPECT_EQ(args->origin, CmdOrigin::content);
    }
    EXPECT_FALSE(zcore::cbuf_next_args(buf));
}

// The same rule as for plain commands, seen through cbuf_next_args: the origin reported with argv
// is that of the bytes the arguments were cut from, whatever the order of insertion.
TEST(CmdArgs, CarryTheOriginOfTheirText) {
    zcore::CommandBuffer buf;
    zcore::cbuf_add_text(buf, "bind k \"say hi\"\n", CmdOrigin::user_config);
    zcore::cbuf_add_text(buf, "alias x y\n", CmdOrigin::server);
    zcore::cbuf_insert_front(buf, "echo first", CmdOrigin::console);
    const CmdOrigin want[] = {CmdOrigin::console, CmdOrigin::user_config, CmdOrigin::server};
    for (CmdOrigin origin : want) {
        auto args = zcore::cbuf_next_args(buf);
        ASSERT_TRUE(args);
        EXPECT_EQ(args->origin, origin) << args->args;
    }
    EXPECT_EQ(zcore::cmd_tokenize("echo a", CmdOrigin::demo).origin, CmdOrigin::demo);
    // Text whose source nobody named is trusted least.
    EXPECT_FALSE(zcore::cmd_origin_is_user(zcore::cmd_tokenize("echo a").origin));
}

// Every asker against the three places a script file can come from.
TEST(CmdExecOrigin, AskerAgainstWhereTheFileLies) {
    constexpr CmdOrigin user = CmdOrigin::user_config, content = CmdOrigin::content,
                        server = CmdOrigin::server;
    // The file's place can lower the asker's trust: a console command that runs a script from the
    // game data runs it as content. It raises trust only for content that asks for a file in the
    // user's folder. Game programs and demos keep their own origin in both local folders, and a
    // file delivered by a server runs as server whoever asks.
    struct Case {
        CmdOrigin asker, in_user_folder, in_game_data, delivered_by_server;
    } cases[] = {
        {CmdOrigin::console, user, content, server},
        {CmdOrigin::command_line, user, content, server},
        {CmdOrigin::user_config, user, content, server},
        // The game's start-up script runs the user's config.cfg and autoexec.cfg as the user's.
        {CmdOrigin::content, user, content, server},
        {CmdOrigin::game_program, CmdOrigin::game_program, CmdOrigin::game_program, server},
        {CmdOrigin::demo, CmdOrigin::demo, CmdOrigin::demo, server},
        {CmdOrigin::server, server, server, server},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(zcore::cmd_origin_name(c.asker));
        // The second argument is the place of the file, expressed as the origin that stands for
        // it.
        EXPECT_EQ(zcore::cmd_exec_origin(c.asker, user), c.in_user_folder);
        EXPECT_EQ(zcore::cmd_exec_origin(c.asker, content), c.in_game_data);
        EXPECT_EQ(zcore::cmd_exec_origin(c.asker, server), c.delivered_by_server);
    }
}

TEST(CmdWritesUserFiles, TheCommandsOnlyTheUsersTextRuns) {
    // The number passed counts the command name itself, so 2 means a name and one argument. The
    // entry ending in "_anything" expects a family of names to match and not a fixed list, while
    // "savefoo" further down shows that "save" must match as a whole.
    for (std::string_view name : {"save",
                                  "game",
                                  "_apply_user_data_dir",
                                  "_deletesave",
                                  "_demo_delete",
                                  "_demo_rename",
                                  "vaultrix_install",
                                  "vaultrix_list",
                                  "vaultrix_anything",
                                  "_vaultrix",
                                  "menu_vaultrix",
                                  "capture",
                                  "capture_start",
                                  "demo_export",
                                  "_export_go",
                                  "menu_export",
                                  "hud_preset_save",
                                  "hud_preset_delete",
                                  "bugreport",
                                  "skywind_save",
                                  "con_type",
                                  "menu_keys",
                                  "menu_text"})
        EXPECT_TRUE(zcore::cmd_writes_user_files(name, 2)) << name;
    EXPECT_TRUE(zcore::cmd_writes_user_files("prof_stop", 2));
    // Without a file name prof_stop only prints; reading commands and screenshot (its own rule) pass.
    for (std::string_view name : {"prof_stop", "load", "exec", "echo", "screenshot", "savefoo", ""})
        EXPECT_FALSE(zcore::cmd_writes_user_files(name, 1)) << name;
}

// The user's own text may write; a key that game content bound, pressed by the user, may only save under
// the quicksave name, and content's own scripts, game programs, demos and servers may write nothing.
TEST(CmdOriginMayWrite, TheUserWritesAndTheGamesKeysOnlyQuicksave) {
    using zcore::CmdOrigin;
    // Per line: allowed for the user's text, allowed for a content-bound key.
    struct Line {
        std::string_view text;
        bool key_content;
    };
    // The command name is compared without regard to case, but the argument must be exactly
    // "quick": "SAVE quick" passes while "save Quick" and "save quick.sav" don't. A missing or an
    // additional argument is refused too.
    const Line lines[] = {
        {"save quick", true},      {"SAVE quick", true},
        {"save s0", false},        {"save Quick", false},
        {"save quick.sav", false}, {"save quick extra", false},
        {"save", false},           {"_deletesave quick", false},
        {"writeconfig", false},    {"menu_keys del y", false},
        {"menu_text evil", false}, {"game other", false},
    };
    const CmdOrigin origins[] = {CmdOrigin::console,     CmdOrigin::command_line, CmdOrigin::user_config,
                                 CmdOrigin::key_content, CmdOrigin::content,      CmdOrigin::game_program,
                                 CmdOrigin::demo,        CmdOrigin::server};
    for (CmdOrigin origin : origins) {
        SCOPED_TRACE(std::string(zcore::cmd_origin_name(origin)));
        for (const Line& l : lines) {
            // User origins may run every line and key_content just the marked ones. The rest get
            // nothing, so "save quick" is refused to content itself although a key that content
            // bound may run it.
            const bool expected =
                zcore::cmd_origin_is_user(origin) || (origin == CmdOrigin::key_content && l.key_content);
            EXPECT_EQ(zcore::cmd_origin_may_write(origin, zcore::cmd_tokenize(l.text, origin)), expected)
                << l.text;
        }
        // Known by its name alone, a command is the user's only.
        EXPECT_EQ(zcore::cmd_origin_may_write(origin, "save"), zcore::cmd_origin_is_user(origin));
    }
    // A key the game bound is trusted as content, never more: its scripts are run at their own trust.
    EXPECT_EQ(zcore::cmd_origin_weaker(CmdOrigin::key_content, CmdOrigin::user_config),
              CmdOrigin::key_content);
    // Together with the check before it this ranks key_content between user_config and content.
    EXPECT_EQ(zcore::cmd_origin_weaker(CmdOrigin::key_content, CmdOrigin::content), CmdOrigin::content);
    EXPECT_FALSE(zcore::cmd_origin_is_user(CmdOrigin::key_content));
}

} // namespace
