#include "src/program/run.h"
#include "src/program/tests/fixtures.h"
#include "tests/support/zinput/input_rig.h"
#include "tests/support/zip_writer.h"
#include "tests/support/zrender/render_support.h"
#include "zcore/path.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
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
        std::chrono::duration<double> deadline = std::chrono::seconds(120),
        std::function<void(Host&)> each_frame = {}) {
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
        if (each_frame) each_frame(h);
    };
    hooks.worker_deadline = deadline;
    r.code = host_run(args, hooks);
    return r;
}

TEST(HostRun, FixedStepRunsExactlyTheFramesOfTheAutoQuitTime) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    GameFolder folder;
    auto r = run({"-basedir", zcore::path_text(folder.base.path()), "-userdir",
                  zcore::path_text(folder.user.path()), "-headless", "-fixedstep", "8", "-autoquit", "1"});
    EXPECT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.frames, 8u);
    for (double dt : r.dts) EXPECT_DOUBLE_EQ(dt, 0.125);
    EXPECT_EQ(r.pending_text, "exec zorva.rc\n");
    // The start-up line names the device the renderer chose and its driver.
    const auto line = r.errors.find("renderer: Vulkan, headless, ");
    ASSERT_NE(line, std::string::npos) << r.errors;
    const std::string device = r.errors.substr(line, r.errors.find('\n', line) - line);
    EXPECT_NE(device.find(" (driver "), std::string::npos) << device;
}

TEST(HostRun, UnpacedHeadlessFrameTimes) {
    EXPECT_DOUBLE_EQ(frame_time_unpaced(0), 1.0 / 72);
    EXPECT_DOUBLE_EQ(frame_time_unpaced(2000), 1.0 / 1000);
    EXPECT_DOUBLE_EQ(frame_time_unpaced(250), 1.0 / 250);
}

// Refusals and missing data end start-up before any renderer exists: these run on every machine.
TEST(HostRun, StartupFailuresAndTheirExitCodes) {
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
        {{"-headless", "-width", "20000", "-height", "200"},
         2,
         "-width 20000 is too large: at most 16384 pixels\n"},
        {{"-basedir", zcore::path_text(empty.path()), "-headless"},
         1,
         "Couldn't find Zorva game data in " + zcore::path_text(empty.path()) +
             ".\n\nCopy this port next to your Zorva "
             "folder (the one containing kx1/pak0.pak), or start it with -basedir DIR or the ZORVA_BASEDIR "
             "environment "
             "variable.\n"},
        {{"-basedir", zcore::path_text(short_palette.base.path()), "-headless"},
         1,
         "couldn't load gfx/palette.lmp\n"},
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << r.errors;
        EXPECT_EQ(r.errors.substr(0, c.text.size()), c.text) << r.errors;
    }
}

// A dedicated server makes no renderer, so these runs need no GPU either.
TEST(HostRun, MissingGameDirIsNamedAndStartUpGoesOn) {
    GameFolder good;
    auto r = run({"-basedir", zcore::path_text(good.base.path()), "-userdir",
                  zcore::path_text(good.user.path()), "-dedicated", "-game", "nothere", "-autoquit", "0"});
    EXPECT_EQ(r.code, 0) << r.errors;
    const std::string note = "\tgame dir nothere not found\n";
    EXPECT_EQ(r.errors.substr(0, note.size()), note) << r.errors;
}

// A dedicated server needs no GPU, window or sound device: it makes none of them.
TEST(HostRun, DedicatedReplacesTheStartupTextAndMakesNoRenderer) {
    GameFolder folder;
    bool renderer = true, window = true, platform = true;
    auto r = run({"-basedir", zcore::path_text(folder.base.path()), "-userdir",
                  zcore::path_text(folder.user.path()), "-dedicated", "-autoquit", "0"},
                 [&](Host& h) {
                     renderer = h.renderer != nullptr;
                     window = h.window != nullptr;
                     platform = h.platform.has_value();
                 });
    EXPECT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.pending_text, "exec autoexec.cfg\nstuffcmds\n");
    EXPECT_FALSE(renderer);
    EXPECT_FALSE(window);
    EXPECT_FALSE(platform);
    EXPECT_NE(r.errors.find("renderer: none (dedicated server)\n"), std::string::npos) << r.errors;
}

// What mounting found wrong (a broken pack, entries an archive left out) is printed once; a broken
// numbered pack ends the numbers, so the packs after it are not read.
TEST(HostRun, BrokenPacksAreReportedOnce) {
    GameFolder folder;
    folder.base.write("kx1/pak1.pak", "not a pack");
    zsupport::PackWriter pak2;
    pak2.file("maps/later.bsp", "x");
    folder.base.write("kx1/pak2.pak", pak2.build());
    zsupport::ZipWriter zip;
    zip.stored("ok.txt", "ok");
    zsupport::ZipEntry lzma;
    lzma.name = "big.lzma";
    lzma.payload = {1, 2, 3};
    lzma.method = 14;
    lzma.size = 3;
    zip.entry(lzma);
    folder.base.write("kx1/textures.pk3", zip.build());
    bool later = true;
    auto r = run({"-basedir", zcore::path_text(folder.base.path()), "-userdir",
                  zcore::path_text(folder.user.path()), "-dedicated", "-autoquit", "0"},
                 [&](Host& h) { later = zcore::fs_exists(*h.search_path, "maps/later.bsp"); });
    EXPECT_EQ(r.code, 0) << r.errors;
    EXPECT_FALSE(later);
    for (const std::string& note :
         {zcore::path_text(folder.base.path() / "kx1" / "pak1.pak") +
              ": not a readable PACK archive; it and the numbered packs after it are not used\n",
          zcore::path_text(folder.base.path() / "kx1" / "textures.pk3") +
              ": 1 entry left out: only stored and deflate entries are read (method 14: 1)\n"}) {
        const auto at = r.errors.find(note);
        EXPECT_NE(at, std::string::npos) << r.errors;
        EXPECT_EQ(r.errors.find(note, at + 1), std::string::npos) << r.errors;
    }
}

// The gamepad's quickload as a player meets it, the whole program in a window with a pad plugged in:
// the menu button held in the game asks for the quick save; held again with the console opened over the
// hold (the console takes the button's release), it asks for nothing and the player's progress stays.
TEST(HostRun, TheQuickloadHoldLoadsNothingOnceTheConsoleOpens) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    GameFolder folder(768, testing::playable_files());
    // The window on SDL's offscreen driver and the dummy audio driver (no display or sound server
    // needed): hints, since SDL may have read the environment before this test.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    std::unique_ptr<zsupport::VirtualPad> pad;
    struct Hold {
        bool console;
        std::optional<double> pressed, released;
    } holds[] = {{false, {}, {}}, {true, {}, {}}};
    std::size_t now_holding = 0;
    std::optional<double> saved;
    auto each_frame = [&](Host& h) {
        if (now_holding == std::size(holds)) {
            // The pad goes while the platform it was made on still runs, and the program sees it go.
            if (pad->attached())
                pad->detach();
            else
                h.quit_requested = true;
            return;
        }
        Hold& hold = holds[now_holding];
        const bool in_game = h.client.state.signon == 4 && !h.console.forced && !h.console.open;
        if (!saved) {
            // The player's progress: the quick save that a quickload would go back to.
            if (!in_game) return;
            zcore::cbuf_add_text(h.command_buffer, "save quick\n", zcore::CmdOrigin::console);
            saved = h.realtime;
            return;
        }
        if (!hold.pressed) {
            // Each hold starts in the game, a while after the save or the hold before it.
            const double since = now_holding == 0 ? *saved : *holds[now_holding - 1].released;
            const bool settled = h.realtime - since > 1;
            if (!in_game || !settled) return;
            pad->set_button(SDL_GAMEPAD_BUTTON_START, true);
            hold.pressed = h.realtime;
            return;
        }
        const double held = h.realtime - *hold.pressed;
        if (hold.console && !hold.released && !h.console.open) {
            SDL_Event grave;
            SDL_zero(grave);
            grave.type = SDL_EVENT_KEY_DOWN;
            grave.key.scancode = SDL_SCANCODE_GRAVE;
            grave.key.key = SDLK_GRAVE;
            grave.key.down = true;
            SDL_PushEvent(&grave);
        }
        // Let go at once over the console; held past the quickload's time otherwise.
        if (!hold.released && (hold.console ? h.console.open : held > 0.8)) {
            pad->set_button(SDL_GAMEPAD_BUTTON_START, false);
            hold.released = h.realtime;
        }
        if (hold.released && h.realtime - *hold.released > 1.5) ++now_holding;
    };
    auto r = run(
        {"-basedir", zcore::path_text(folder.base.path()), "-userdir", zcore::path_text(folder.user.path()),
         "-width", "320", "-height", "200", "-fixedstep", "8", "-autoquit", "60", "-nosound", "+map",
         "start"},
        [&](Host&) {
            pad = std::make_unique<zsupport::VirtualPad>(0x045E, 0x028E, "Xbox 360 Controller", false);
        },
        std::chrono::seconds(120), each_frame);
    pad.reset();
    EXPECT_EQ(r.code, 0) << r.errors;
    ASSERT_EQ(now_holding, std::size(holds)) << "the holds did not both run: " << r.errors;
    // The first hold's quickload, and none from the second.
    std::size_t quickloads = 0;
    for (auto at = r.errors.find("Quickloading..."); at != std::string::npos;
         at = r.errors.find("Quickloading...", at + 1))
        ++quickloads;
    EXPECT_EQ(quickloads, 1u) << r.errors;
}

TEST(HostRun, ShutdownWaitsForWorkersUpToItsDeadline) {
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
    auto r = run({"-basedir", zcore::path_text(folder.base.path()), "-userdir",
                  zcore::path_text(folder.user.path()), "-dedicated", "-autoquit", "0"},
                 ready, std::chrono::milliseconds(300));
    auto took = std::chrono::steady_clock::now() - start;
    late.join();
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.errors.find("demo.dem converted\n"), std::string::npos) << r.errors;
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(20));
}

} // namespace
} // namespace zorva::program
