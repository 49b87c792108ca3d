#include "src/program/run.h"
#include "src/program/tests/fixtures.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace zorva::program {
namespace {

using testing::GameFolder;

struct Run {
    int code = -1;
    std::string errors;
    uint64_t frames = 0;
    std::vector<double> dts;
    std::string pending_text;
    std::vector<std::string> console;
};

Run run(std::vector<std::string> args, std::function<void(Host&)> ready = {},
        std::chrono::duration<double> deadline = std::chrono::seconds(120)) {
    Run r;
    RunHooks hooks;
    hooks.error_out = [&](std::string_view t) { r.errors += t; };
    hooks.on_host_ready = [&](Host& h) {
        r.pending_text = std::string(h.command_buffer.text());
        if (ready) ready(h);
    };
    double last = 0;
    hooks.after_frame = [&](Host& h) {
        r.frames = h.frames_run;
        r.dts.push_back(h.realtime - last);
        last = h.realtime;
    };
    hooks.worker_deadline = deadline;
    r.code = host_run(args, hooks);
    return r;
}

TEST(HostRun, FixedStepRunsExactlyTheFramesOfTheAutoQuitTime) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    GameFolder folder;
    auto r = run({"-basedir", folder.base.path().string(), "-headless", "-fixedstep", "8", "-autoquit", "1"});
    EXPECT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.frames, 8u);
    for (double dt : r.dts) EXPECT_DOUBLE_EQ(dt, 0.125);
    EXPECT_EQ(r.pending_text, "exec zorva.rc\n");
    EXPECT_NE(r.errors.find("renderer: "), std::string::npos);
}

TEST(HostRun, UnpacedHeadlessFrameTimes) {
    EXPECT_DOUBLE_EQ(frame_time_unpaced(0), 1.0 / 72);
    EXPECT_DOUBLE_EQ(frame_time_unpaced(2000), 1.0 / 1000);
    EXPECT_DOUBLE_EQ(frame_time_unpaced(250), 1.0 / 250);
}

TEST(HostRun, StartupFailuresAndTheirExitCodes) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    GameFolder good;
    GameFolder short_palette(767);
    zsupport::TempDir empty;
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string text;
    } cases[] = {
        {{"-fixedstep", "0"}, 2, "-fixedstep needs a frequency from 1 to 1000 Hz\n"},
        {{"-fixedstep", "60", "-dedicated"},
         2,
         "-fixedstep cannot be combined with -realtime or -dedicated\n"},
        {{"-basedir", empty.path().string(), "-headless"},
         1,
         "Couldn't find Zorva game data in " + empty.path().string() +
             ".\n\nCopy this port next to your Zorva "
             "folder (the one containing kx1/pak0.pak), or start it with -basedir DIR or the ZORVA_BASEDIR "
             "environment "
             "variable.\n"},
        {{"-basedir", short_palette.base.path().string(), "-headless"}, 1, "couldn't load gfx/palette.lmp\n"},
        {{"-basedir", good.base.path().string(), "-headless", "-game", "nothere", "-autoquit", "0"},
         0,
         "\tgame dir nothere not found\n"},
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << r.errors;
        EXPECT_EQ(r.errors.substr(0, c.text.size()), c.text) << r.errors;
    }
}

TEST(HostRun, DedicatedReplacesTheStartupText) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    GameFolder folder;
    auto r = run({"-basedir", folder.base.path().string(), "-dedicated", "-autoquit", "0"});
    EXPECT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.pending_text, "exec autoexec.cfg\nstuffcmds\n");
}

TEST(HostRun, ShutdownWaitsForWorkersUpToItsDeadline) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    GameFolder folder;
    std::vector<JobSender> keep; // a worker that never reports
    std::thread late;
    auto ready = [&](Host& h) {
        auto [s1, r1] = job_channel();
        auto [s2, r2] = job_channel();
        h.pending_workers.push_back(std::move(r1));
        h.pending_workers.push_back(std::move(r2));
        late = std::thread([s = std::move(s1)]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            s.send("demo.dem converted\n");
        });
        keep.push_back(std::move(s2));
    };
    auto start = std::chrono::steady_clock::now();
    auto r = run({"-basedir", folder.base.path().string(), "-headless", "-autoquit", "0"}, ready,
                 std::chrono::milliseconds(300));
    auto took = std::chrono::steady_clock::now() - start;
    late.join();
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.errors.find("demo.dem converted\n"), std::string::npos) << r.errors;
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(20));
}

} // namespace
} // namespace zorva::program
