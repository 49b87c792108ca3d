#include "src/host/atomic_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace zorva::host;
using zsupport::TempDir;

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporary) {
    TempDir t;
    t.write("a/config.cfg", "old");
    ASSERT_TRUE(write_file_replace(t / "a/config.cfg", text_bytes("new text")));
    EXPECT_EQ(t.read("a/config.cfg"), "new text");
    EXPECT_FALSE(t.exists("a/config.cfg.tmp"));
    EXPECT_FALSE(write_file_replace(t / "missing/x.cfg", text_bytes("x"))); // folders are the caller's
    ASSERT_TRUE(make_dirs(t / "b/c"));
    EXPECT_TRUE(write_file_replace(t / "b/c/x.cfg", text_bytes("")));
    EXPECT_EQ(t.read("b/c/x.cfg"), "");
}

#ifndef _WIN32
// A child process whose file-size limit stands in for a full disk: the write stops short, and the old
// file must come through whole.
TEST(AtomicFile, AShortWriteKeepsTheOldFile) {
    TempDir t;
    const std::string old_text(100, 'o');
    t.write("save.sav", old_text);
    const std::string new_text(64 * 1024, 'n');
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto r = write_file_replace(t / "save.sav", text_bytes(new_text));
        _exit(r ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the short write was reported as success";
    EXPECT_EQ(t.read("save.sav"), old_text);
    EXPECT_FALSE(t.exists("save.sav.tmp"));
}
#endif

} // namespace
