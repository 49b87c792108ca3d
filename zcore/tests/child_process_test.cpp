#include "zcore/child_process.h"

#include "zcore/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

#ifndef _WIN32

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
    std::string got;
    for (int i = 0; i < 500 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        std::getline(in, got);
    }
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
