#include "zui/commands.h"

#include "tests/support/zui/console_fakes.h"
#include "zui/exec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zsupport::ConsoleRig;

void cmd_first(zui::ConsoleHost& host, const zui::CommandArgs&) {
    zui::console_print(host.console, "first\n");
}
void cmd_second(zui::ConsoleHost& host, const zui::CommandArgs&) {
    zui::console_print(host.console, "second\n");
}

TEST(CommandTable, HostNamesInTheirOrder) {
    auto names = zui::host_command_names();
    ASSERT_EQ(names.size(), 224u);
    EXPECT_EQ(names[0], "wait");
    EXPECT_EQ(names[6], "toggle");
    EXPECT_EQ(names[7], "+forward");
    EXPECT_EQ(names[8], "-forward");
    EXPECT_EQ(names[51], "+attack");
    EXPECT_EQ(names[53], "+speed");
    EXPECT_EQ(names[54], "-speed");
    EXPECT_EQ(names[55], "impulse");
    EXPECT_EQ(names[223], "menu_preset");
    std::set<std::string_view> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), 224u);
}

TEST(CommandTable, InsertReplacesUnderTheSameKey) {
    zui::CommandRegistry reg;
    zui::cmd_table_insert(reg.commands, "MyCmd", cmd_first);
    zui::cmd_table_insert(reg.commands, "mycmd", cmd_second);
    ASSERT_EQ(reg.commands.size(), 1u);
    EXPECT_EQ(reg.commands.at("mycmd").name, "mycmd");
    EXPECT_EQ(reg.commands.at("mycmd").handler, cmd_second);
}

TEST(CommandTable, NamesMatchingSortedWithAliases) {
    ConsoleRig rig;
    rig.run("alias SkyBox \"echo x\"\nalias sky \"echo y\"\n");
    auto names = zui::cmd_names_matching(rig.host->commands, "Sk");
    EXPECT_EQ(names, (std::vector<std::string>{"SkyBox", "sky", "sky", "skywind", "skywind_load",
                                               "skywind_lookdir", "skywind_rotate", "skywind_save"}));
    EXPECT_EQ(zui::cmd_names_matching(rig.host->commands, "").size(), 226u);
}

TEST(CommandTable, BindingsReplaceTheDefaultHandlers) {
    ConsoleRig rig;
    const zui::CommandBinding bindings[] = {{"screenshot", cmd_first}, {"echo", cmd_second}};
    zui::host_commands_register(rig.host->commands, bindings);
    rig.run("screenshot\necho hi\n");
    EXPECT_EQ(rig.print_text(), "first\nsecond\n");
}

TEST(BasicCommands, Echo) {
    ConsoleRig rig;
    rig.run("echo\necho  a   \"b  c\" d\n");
    EXPECT_EQ(rig.print_text(), "\na b  c d\n");
}

TEST(BasicCommands, AliasForms) {
    ConsoleRig rig;
    rig.run("alias\n");
    EXPECT_EQ(rig.print_text(), "");
    rig.run("alias Go \"echo a; echo b\"\nalias two x \"y z\" w\nalias\n");
    EXPECT_EQ(rig.print_text(), "Go : echo a; echo b\ntwo : x y z w\n");
    EXPECT_EQ(zui::alias_find(rig.host->commands, "GO")->text, "echo a; echo b\n");

    rig.host->console = {};
    rig.host->console.error_sink = &rig.err;
    rig.run("alias go\nalias missing\ngo\n");
    EXPECT_EQ(rig.print_text(), "go : echo a; echo b\na\nb\n");

    rig.run("alias GO \"echo c\"\n");
    ASSERT_EQ(rig.host->commands.aliases.by_key.size(), 2u);
    EXPECT_EQ(zui::alias_find(rig.host->commands, "go")->name, "GO");
    EXPECT_EQ(zui::alias_find(rig.host->commands, "go")->text, "echo c\n");

    rig.run("unalias Go\nunalias nothing\nunalias\n");
    EXPECT_EQ(zui::alias_find(rig.host->commands, "go"), nullptr);
}

// A name that no cvar could be saved and read back under is refused out loud, by both commands.
TEST(BasicCommands, SetAndSetaSayWhyTheyCreateNothing) {
    ConsoleRig rig;
    rig.run("set \"x;unbindall\" 1\nseta \"a b\" 2\nseta \"!sh\" 3\n");
    EXPECT_EQ(rig.print_text(),
              "Can't create cvar \"x;unbindall\": a name may not hold ';'\n"
              "Can't create cvar \"a b\": a name may not hold blanks or control characters\n"
              "Can't create cvar \"!sh\": a name may not begin with '!'\n");
    for (const char* name : {"x;unbindall", "a b", "!sh"})
        EXPECT_EQ(zcore::cvar_get(rig.cvars, name), nullptr);
}

TEST(BasicCommands, AliasNamedLikeAHostCommandNeverRuns) {
    ConsoleRig rig;
    rig.run("alias echo \"set hit 1\"\necho shown\n");
    EXPECT_EQ(rig.print_text(), "shown\n");
    EXPECT_EQ(zcore::cvar_get(rig.cvars, "hit"), nullptr);
}

TEST(BasicCommands, SetSetaToggle) {
    ConsoleRig rig;
    rig.run("set\nset a\nseta\n");
    EXPECT_EQ(rig.print_text(), "set <cvar> <value>\nset <cvar> <value>\nset <cvar> <value>\n");
    rig.run("set Fresh 5 extra\nseta kept 2\n");
    const zcore::Cvar* fresh = zcore::cvar_get(rig.cvars, "fresh");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->text, "5");
    EXPECT_EQ(fresh->default_text, "5");
    EXPECT_TRUE(fresh->flags & zcore::CVAR_USER);
    EXPECT_TRUE(zcore::cvar_get(rig.cvars, "kept")->flags & zcore::CVAR_ARCHIVE);

    zcore::cvar_register(rig.cvars, "ro", "1", zcore::CVAR_READONLY);
    rig.run("set ro 4\n"); // set does not look at the read-only flag
    EXPECT_EQ(zcore::cvar_get(rig.cvars, "ro")->text, "4");

    struct Case {
        const char* before;
        const char* after;
    } cases[] = {{"0", "1"}, {"abc", "1"}, {"0.5", "0"}, {"-2", "0"}};
    for (const auto& c : cases) {
        zcore::cvar_set_or_create(rig.cvars, "flip", c.before, 0);
        rig.run("toggle FLIP\n");
        EXPECT_EQ(zcore::cvar_get(rig.cvars, "flip")->text, c.after) << c.before;
    }
    rig.host->console = {};
    rig.host->console.error_sink = &rig.err;
    rig.run("toggle\ntoggle nothing_here\n");
    EXPECT_EQ(rig.print_text(), "");
}

TEST(BasicCommands, WaitInTheSplitContextSetsTheSplitFlag) {
    ConsoleRig rig;
    rig.host->command_player = 1;
    zui::console_execute_line(*rig.host, "wait", zcore::CmdOrigin::console);
    EXPECT_TRUE(rig.host->split_wait_pending);
    EXPECT_FALSE(rig.host->wait_pending);
}

TEST(BasicCommands, BashForms) {
    ConsoleRig rig;
    rig.run("bash\nbash -c echo hi\nbash -c\nsh ls -l\n");
    EXPECT_EQ(rig.print_text(), "bash: interactive PTY is only supported on Unix\n");
    EXPECT_EQ(rig.err.text, "bash: interactive PTY is only supported on Unix\n");
    ASSERT_EQ(rig.shell.spawns.size(), 3u);
    EXPECT_EQ(rig.shell.spawns[0].command, "echo hi");
    EXPECT_EQ(rig.shell.spawns[1].command, "-c");
    EXPECT_EQ(rig.shell.spawns[2].command, "ls -l");
}

TEST(BasicCommands, DelayCommandQuotesArgumentsWithBlanks) {
    ConsoleRig rig;
    rig.host->host_time = 1;
    zui::host_cmd_execute(*rig.host, "delay 2 say \"hello there\" now", zcore::CmdOrigin::user_config);
    ASSERT_EQ(rig.host->delayed_commands.size(), 1u);
    EXPECT_EQ(rig.host->delayed_commands[0].text, "say \"hello there\" now");
    EXPECT_EQ(rig.host->delayed_commands[0].due, 3);
    EXPECT_EQ(rig.host->delayed_commands[0].origin, zcore::CmdOrigin::user_config);
}

} // namespace
