/*
 * Starts real child processes through shell_spawn and compares what they write with the rows of
 * the console. A quick child is finished when shell_spawn returns; a slower one stays in
 * shell_jobs, and shell_poll must be called until that list is empty before its output is
 * complete. The folder and the variables for the child come from the console's shell_ fields,
 * which have to be set before the spawn. Tests that change PATH put it back right after the spawn,
 * since it belongs to the whole process.
 */
#include "zui/shell.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zui/console_fakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#ifdef _WIN32
#include "zcore/path.h"
#include "zcore/platform.h"

#include <windows.h>

#include <shellapi.h>
#endif

namespace {

using zsupport::row_text;

#ifdef _WIN32
// Windows has no bash of its own. A copy of this test program named bash.exe stands in for one: started
// as `bash -c LINE`, it reports what it was given and exits before the tests run.
[[maybe_unused]] const bool kStandInBash = [] {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // Any other command line is a normal test run, so the initialiser returns and main goes on as
    // usual.
    if (!argv || argc != 3 || std::wstring_view(argv[1]) != L"-c") return false;
    // Bytes beyond ASCII are shown as hex: the console itself keeps only what the game's font has.
    std::string out = "line:";
    for (unsigned char c : zcore::utf8_from_wide(argv[2])) {
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            out += "<" + std::to_string(c) + ">";
    }
    out += "\n";
    out += "map:" + zcore::env_get("ZORVA_MAP").value_or("?") + "\n";
    wchar_t cwd[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
    out += "cwd:" + zcore::utf8_from_wide(std::wstring_view(cwd, n)) + "\n";
    char buf[4096];
    DWORD got = 0;
    // Reads until the other end of the pipe is closed. If the parent kept its write end open, this
    // loop would not end.
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got > 0)
        out.append(buf, got);
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &put, nullptr);
    const char err[] = "err\n";
    // Writes the 4 bytes of "err" and the line break, without the terminating zero.
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), err, 4, &put, nullptr);
    // Ends the process during static initialisation, so main is not reached and the copy cannot
    // run the tests, and so start children, itself.
    ExitProcess(0);
}();
#endif

// Changes PATH for the whole process, replacing any existing value. With an empty value, _putenv_s
// removes the variable, whereas setenv keeps it as an empty string.
void set_path(const std::string& value) {
#ifdef _WIN32
    _putenv_s("PATH", value.c_str());
#else
    setenv("PATH", value.c_str(), 1);
#endif
}

struct ShellTest : ::testing::Test {
    ShellTest() { con.error_sink = &err; }
    // Windows has bash only where Git for Windows, MSYS2 or WSL put one on the PATH (Wine has none).
    void SetUp() override {
#ifdef _WIN32
        // The test that expects bash to be missing is let through by name, as it would otherwise
        // be skipped on just the machines that fit it.
        if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) !=
                "NoBashOnThePath" &&
            !bash_on_path())
            GTEST_SKIP() << "needs bash on the PATH (Git for Windows, MSYS2 or WSL)";
#endif
    }
#ifdef _WIN32
    // Splits PATH at semicolons and looks for bash.exe in each folder, passing over empty pieces:
    // "C:\a;;D:\b" is searched as C:\a and D:\b. Without a semicolon the whole rest is the last
    // folder.
    static bool bash_on_path() {
        const char* path = std::getenv("PATH");
        std::string rest = path ? path : "";
        while (!rest.empty()) {
            const size_t semi = rest.find(';');
            const std::string dir = rest.substr(0, semi);
            rest = semi == std::string::npos ? "" : rest.substr(semi + 1);
            std::error_code ec;
            // With the error code argument, a folder that cannot be examined counts as having no
            // bash instead of throwing.
            if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / "bash.exe", ec))
                return true;
        }
        return false;
    }
#endif
    // Finished rows end in a line break and the open row does not, so "abc\n" and "abc" tell
    // whether the last line was closed.
    std::string text() const {
        std::string out;
        for (const auto& row : con.modern_lines) out += row_text(row) + "\n";
        return out + row_text(con.modern_current);
    }
    // Polls until every job finished; bounded so a broken child cannot hang the test.
    void wait_for_jobs() {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!con.shell_jobs.empty() && std::chrono::steady_clock::now() < give_up) {
            zui::shell_poll(con);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A failed ASSERT returns from this helper alone; the calling test still goes on to its
        // own checks.
        ASSERT_TRUE(con.shell_jobs.empty());
    }
    zui::Console con;
    zsupport::RecordingSink err;
};

TEST_F(ShellTest, QuickCommandPrintsInTheSameCall) {
    zui::shell_spawn(con, "echo hi", std::nullopt);
    // A job still listed here means that the start window closed before the child finished. That
    // depends on the machine's load, so the test is skipped rather than failed.
    if (!con.shell_jobs.empty()) GTEST_SKIP() << "machine too slow for the 30 ms start window";
    EXPECT_EQ(text(), "hi\n");
}

// printf writes no line break of its own. Without the added one, the next print would continue on
// the child's last row.
TEST_F(ShellTest, MissingFinalLineBreakIsAdded) {
    zui::shell_spawn(con, "printf abc", std::nullopt);
    wait_for_jobs();
    EXPECT_EQ(text(), "abc\n");
}

// 0.3 seconds is well beyond the start window, so the spawn must return with the job listed and
// nothing printed yet.
TEST_F(ShellTest, SlowCommandBecomesABackgroundJob) {
    zui::shell_spawn(con, "sleep 0.3; echo done", std::nullopt);
    EXPECT_EQ(con.shell_jobs.size(), 1u);
    EXPECT_EQ(text(), "");
    wait_for_jobs();
    EXPECT_EQ(text(), "done\n");
}

// sort writes nothing until its input ends, so this also proves that the child's input is closed
// once the text has been sent.
TEST_F(ShellTest, InputTextIsTheChildsStandardInput) {
    zui::shell_spawn(con, "sort", std::string("b\na\n"));
    wait_for_jobs();
    EXPECT_EQ(text(), "a\nb\n");
}

// 1 << 20 bytes is 1 MiB, more than a pipe usually holds, and true exits without reading. The
// writer then meets a closed pipe, which on POSIX systems raises SIGPIPE and by default ends the
// process.
TEST_F(ShellTest, ChildThatIgnoresItsInputDoesNotKillUs) {
    zui::shell_spawn(con, "true", std::string(1 << 20, 'x'));
    wait_for_jobs();
    EXPECT_EQ(text(), "");
}

TEST_F(ShellTest, EnvironmentAndWorkingDirectory) {
    zsupport::TempDir dir;
    con.shell_basedir = dir.path().string();
    con.shell_gamedir = "mymod";
    con.shell_userdir = "/u/kx1";
    con.shell_map = "e1m1";
    // pwd -P prints the path with symbolic links resolved. The expected path is made canonical for
    // the same reason, as the temporary folder may lie behind a link.
    zui::shell_spawn(con, "echo \"$TERM $COLORTERM $ZORVA_GAMEDIR $ZORVA_USERDIR $ZORVA_MAP\"; pwd -P",
                     std::nullopt);
    wait_for_jobs();
    EXPECT_EQ(text(), "xterm-256color truecolor mymod /u/kx1 e1m1\n" +
                          std::filesystem::canonical(dir.path()).string() + "\n");
}

// A base folder that does not exist must not stop the command; the child then runs in the folder
// of the test process.
TEST_F(ShellTest, MissingBaseDirectoryRunsInOurOwn) {
    con.shell_basedir = "/nonexistent/zorva/base";
    zui::shell_spawn(con, "pwd -P", std::nullopt);
    wait_for_jobs();
    EXPECT_EQ(text(), std::filesystem::canonical(std::filesystem::current_path()).string() + "\n");
}

TEST_F(ShellTest, ErrorOutputAndColoursArrive) {
    // The doubled backslashes leave the octal escapes for the shell's printf to turn into ESC
    // bytes. The order of the two output streams is not fixed, so the checks search for each word
    // instead of comparing the whole text.
    zui::shell_spawn(con, "printf '\\033[31mred\\033[0m\\n'; echo oops >&2", std::nullopt);
    wait_for_jobs();
    EXPECT_NE(text().find("red"), std::string::npos);
    EXPECT_NE(text().find("oops"), std::string::npos);
    bool red = false;
    for (const auto& row : con.modern_lines)
        for (const auto& cell : row)
            if (cell.code_point == 'r' && cell.style.foreground == zui::console_palette(1)) red = true;
    EXPECT_TRUE(red);
}

// Octal 377 is the byte 0xFF, which can never occur in valid UTF-8. It must become one U+FFFD,
// with the letters on both sides kept.
TEST_F(ShellTest, InvalidOutputBytesBecomeReplacementCharacters) {
    zui::shell_spawn(con, "printf 'a\\377b\\n'", std::nullopt);
    wait_for_jobs();
    EXPECT_EQ(text(), "a\uFFFDb\n");
}

TEST_F(ShellTest, NoBashOnThePath) {
    zsupport::TempDir empty;
    const char* old = std::getenv("PATH");
    // Copied into a string because the pointer from getenv may no longer be valid once the
    // variable is changed.
    std::string saved = old ? old : "";
    set_path(empty.path().string());
    zui::shell_spawn(con, "ls", std::nullopt);
    // PATH is put back before the checks, as a failed ASSERT would leave the test early and pass
    // the empty folder on to later tests.
    set_path(saved);
    EXPECT_TRUE(con.shell_jobs.empty());
    EXPECT_EQ(err.text, "failed to spawn bash: No such file or directory\n");
    ASSERT_FALSE(con.modern_lines.empty());
    EXPECT_EQ(con.modern_lines[0][0].style.bold, 1);
    EXPECT_EQ(con.modern_lines[0][0].style.foreground, zui::console_palette(9));
}

#ifdef _WIN32
// Does not use the ShellTest fixture, whose SetUp would skip it on a machine without bash. It
// supplies its own by copying the running program under that name.
TEST(ShellWindows, ArgumentsEnvironmentFolderAndPipesReachTheChild) {
    zsupport::TempDir bin, base;
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    // A result equal to MAX_PATH means that the path was cut off, and the copy below would then
    // look for the wrong file.
    ASSERT_TRUE(n > 0 && n < MAX_PATH);
    ASSERT_TRUE(CopyFileW(self, (bin.path() / "bash.exe").c_str(), FALSE));
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    set_path(bin.path().string());
    zui::Console con;
    zsupport::RecordingSink err;
    con.error_sink = &err;
    con.shell_basedir = zcore::path_text(base.path());
    con.shell_map = "e1m1";
    // Mixes quotes, backslashes before quotes, trailing backslashes and a letter beyond ASCII,
    // which a Windows command line can easily alter on the way. The child must receive the line
    // exactly; it reports the ü as its UTF-8 bytes 195 and 188.
    const std::string line = R"(echo "a b" \"q\" C:\dir\ 'ü' \\)";
    zui::shell_spawn(con, line, std::string("in\n"));
    set_path(saved);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!con.shell_jobs.empty() && std::chrono::steady_clock::now() < give_up) {
        zui::shell_poll(con);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(con.shell_jobs.empty()) << err.text;
    std::string text;
    for (const auto& row : con.modern_lines) text += row_text(row) + "\n";
    text += row_text(con.modern_current);
    EXPECT_NE(text.find(R"(line:echo "a b" \"q\" C:\dir\ '<195><188>' \\)"
                        "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("map:e1m1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("in\n"), std::string::npos) << text;
    EXPECT_NE(text.find("err\n"), std::string::npos) << text;
    EXPECT_NE(text.find("cwd:" + zcore::path_text(base.path()) + "\n"), std::string::npos) << text;
}
#endif

// The pipe takes the output of the whole line, not just of the command next to it. If "echo apple"
// alone were sorted, zebra would be printed first.
TEST_F(ShellTest, ExecutorPipesConsoleOutputIntoTheShell) {
    zsupport::ConsoleRig rig;
    rig.host->ports.shell = nullptr; // the real shell
    zui::console_execute_line(*rig.host, "echo zebra; echo apple | sort", zcore::CmdOrigin::console);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls the rig's own console; wait_for_jobs would watch the fixture's console, which has no
    // jobs here.
    while (!rig.host->console.shell_jobs.empty() && std::chrono::steady_clock::now() < give_up) {
        zui::shell_poll(rig.host->console);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(rig.print_text(), "apple\nzebra\n");
}

} // namespace
