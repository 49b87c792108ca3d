#include "zcore/child_process.h"

#include "zcore/platform.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Each word comes back whole from the C runtime's parser: blanks and quotes inside, backslashes before a
// quote and at the end doubled, plain backslashes kept.
TEST(WindowsCommandLine, WordsAreQuotedForTheRuntimesParser) {
    struct Case {
        std::vector<std::wstring> words;
        std::wstring line;
    };
    const Case cases[] = {
        {{L"C:\\Games\\zorva.exe"}, L"\"C:\\Games\\zorva.exe\""},
        {{L"a", L"b c", L""}, L"\"a\" \"b c\" \"\""},
        {{L"x", L"say \"hi\""}, L"\"x\" \"say \\\"hi\\\"\""},
        {{L"x", L"dir\\"}, L"\"x\" \"dir\\\\\""},
        {{L"x", L"a\\\"b"}, L"\"x\" \"a\\\\\\\"b\""},
        {{L"x", L"a\\b"}, L"\"x\" \"a\\b\""},
    };
    for (const Case& c : cases) {
        std::wstring line;
        for (const std::wstring& w : c.words) zcore::windows_command_line_append(line, w);
        EXPECT_EQ(line, c.line);
    }
}

#ifdef _WIN32

// An inheritable handle of the engine's (here the writing end of a pipe) does not reach the child: once
// the engine closes its own copy, the pipe has no writer left while the child still runs.
TEST(ChildProcess, ChildrenGetOnlyTheStandardHandles) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &sa, 0));
    zcore::ChildOptions options;
    options.input_pipe = true; // cmd reads its commands until the input ends
    auto child = zcore::ChildProcess::start("cmd", {}, options);
    ASSERT_TRUE(child) << child.error();
    CloseHandle(write_end);
    DWORD available = 0;
    EXPECT_FALSE(PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    child->close_input();
    EXPECT_TRUE(child->wait());
    CloseHandle(read_end);
}

#else

// The first line of a file that a detached child writes (moved into place whole), waited for a while.
std::string first_line_once_written(const std::string& file) {
    std::string got;
    for (int i = 0; i < 500 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        std::getline(in, got);
    }
    return got;
}

// A descriptor of the engine's that is not close-on-exec (a socket, an open file) stays the engine's:
// the child sees only its standard three.
TEST(ChildProcess, ChildrenGetOnlyTheStandardDescriptors) {
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GT(fd, 2);
    const std::string probe = "for f in 0 1 2 " + std::to_string(fd) +
                              "; do [ -e /proc/$$/fd/$f ] && printf '%s ' $f >&2; done; exit 0";
    auto child = zcore::ChildProcess::start("sh", std::vector<std::string>{"-c", probe});
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(child->wait());
    EXPECT_EQ(child->error_output(), "0 1 2 ");

    const std::string file = testing::TempDir() + "/zorva_fds_" + std::to_string(::getpid());
    std::remove(file.c_str());
    const std::string listed =
        "[ -e /proc/$$/fd/" + std::to_string(fd) +
        " ] && echo leaked > \"$0.tmp\" || echo clean > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"";
    ASSERT_TRUE(zcore::process_start_detached("/bin/sh", std::vector<std::string>{"-c", listed, file}));
    const std::string got = first_line_once_written(file);
    EXPECT_EQ(got, "clean");
    std::remove(file.c_str());
    ::close(fd);
}

TEST(ChildProcess, ArgumentsArriveWholeAndErrorsAreCaptured) {
    // Each argument reaches the program as one word, whatever it holds: no shell reads it.
    const std::vector<std::string> args = {"-c",   "printf '%s|' \"$@\" >&2; exit 3", "sh", "a b", "$HOME",
                                           ";x\"'"};
    auto child = zcore::ChildProcess::start("sh", args);
    ASSERT_TRUE(child) << child.error();
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 3);
    EXPECT_EQ(child->error_output(), "a b|$HOME|;x\"'|");
    auto again = child->poll();
    ASSERT_TRUE(again);
    EXPECT_EQ(**again, 3);
}

TEST(ChildProcess, InputReachesTheChildAndPollDoesNotBlock) {
    const std::vector<std::string> args = {"-c", "wc -c >&2"};
    zcore::ChildOptions options;
    options.input_pipe = true;
    auto child = zcore::ChildProcess::start("sh", args, options);
    ASSERT_TRUE(child);
    auto early = child->poll();
    ASSERT_TRUE(early);
    EXPECT_FALSE(*early); // still reading its input
    const std::string bytes(100000, 'x');
    ASSERT_TRUE(child->write_input({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
    child->close_input();
    ASSERT_TRUE(child->wait());
    EXPECT_EQ(child->error_output().find("100000"), child->error_output().find_first_not_of(' '));
    // A child that has gone makes writing fail instead of ending the program.
    EXPECT_FALSE(child->write_input({reinterpret_cast<const uint8_t*>(bytes.data()), 1}));
}

TEST(ChildProcess, OnlyProgramsOfTheSearchPathStart) {
    EXPECT_FALSE(zcore::ChildProcess::start("no-such-program-here", {}));
    EXPECT_FALSE(zcore::ChildProcess::start("./sh", {}));
    EXPECT_FALSE(zcore::ChildProcess::start("/bin/sh", {}));
}

TEST(ChildProcess, APathRunsOnlyWhenAllowed) {
    zcore::ChildOptions options;
    options.allow_path = true;
    auto child = zcore::ChildProcess::start("/bin/sh", std::vector<std::string>{"-c", "exit 4"}, options);
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(*child->wait(), 4);
}

TEST(ChildProcess, ADetachedProgramRunsOnItsOwnWithItsArguments) {
    const std::string dir = testing::TempDir();
    const std::string file = dir + "/zorva_detached_" + std::to_string(::getpid());
    std::remove(file.c_str());
    const std::vector<std::string> args = {"-c", "printf '%s|' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"",
                                           file, "a b", ";x"};
    ASSERT_TRUE(zcore::process_start_detached("/bin/sh", args));
    const std::string got = first_line_once_written(file);
    EXPECT_EQ(got, "a b|;x|");
    std::remove(file.c_str());
    auto missing = zcore::process_start_detached("/no/such/program", {});
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
}

TEST(RunningProgram, ItsPathIsThisTestProgram) {
    const auto path = zcore::running_program_path();
    ASSERT_TRUE(path);
    EXPECT_NE(path->find("zcore_tests"), std::string::npos) << *path;
}

TEST(ChildProcess, AHangingChildIsKilledAfterItsTimeout) {
    zcore::ChildOptions options;
    options.capture_errors = false;
    auto child = zcore::ChildProcess::start("sleep", std::vector<std::string>{"30"}, options);
    ASSERT_TRUE(child);
    auto status = child->wait_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(status);
    EXPECT_FALSE(*status);
    auto after = child->poll();
    ASSERT_TRUE(after);
    EXPECT_TRUE(*after); // gone, not left running
}

TEST(ChildProcess, ALongErrorOutputKeepsItsTail) {
    zcore::ChildOptions options;
    options.error_keep = 1000;
    auto child = zcore::ChildProcess::start(
        "sh", std::vector<std::string>{"-c", "head -c 200000 /dev/zero | tr '\\0' x >&2; echo last >&2"},
        options);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait());
    const std::string text = child->error_output();
    EXPECT_LE(text.size(), 2000u + 4096u);
    EXPECT_TRUE(text.ends_with("xlast\n"));
}

TEST(ChildProcess, ADeadChildsWriteFailsWithoutASignal) {
    zcore::ChildOptions options;
    options.input_pipe = true;
    auto child = zcore::ChildProcess::start("true", {}, options);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait());
    const std::string bytes(1 << 20, 'x');
    EXPECT_FALSE(child->write_input({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
}

#endif

} // namespace
