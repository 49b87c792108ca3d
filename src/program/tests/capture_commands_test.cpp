// Video capture and demo export on a real host with a headless renderer on the CPU Vulkan device, and a
// fake ffmpeg that logs what it is asked and writes what it reads.
#include "src/capture/session.h"
#include "src/program/audio.h"
#include "src/program/capture_commands.h"
#include "src/program/demo_play.h"
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"
#include "zcore/path.h"

#include "tests/support/demo_file_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zinput/input_rig.h"
#include "tests/support/zorva_capture/capture_support.h"
#include "tests/support/zrender/render_support.h"
#include "zrender/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

// The fake ffmpeg is a shell script.
#ifndef _WIN32
namespace zorva::program {
namespace {

namespace fs = std::filesystem;

struct CaptureRig {
    zsupport::TempDir bin;
    zsupport::FakeFfmpeg fake{bin / "ffmpeg-bin"};
    testing::GameFolder folder{768, testing::playable_files()};
    testing::ConsoleRun run{testing::make_host(folder)};
    Host& host = *run.host;

    explicit CaptureRig(uint32_t w = 64, uint32_t h = 48) {
        capture::capture_probe_cache_clear();
        auto renderer = zrender::renderer_new_headless(w, h, zsupport::test_palette());
        EXPECT_TRUE(renderer) << renderer.error();
        if (renderer) host.renderer = std::move(*renderer);
        set("capture_ffmpeg", fake.program());
        set("capture_gpu", "0");
        set("cl_autodemo", "0");
    }
    ~CaptureRig() {
        host.capture.reset();
        host.renderer.reset();
    }
    void set(std::string_view name, std::string_view value) {
        (void)zcore::cvar_set(host.cvars, name, value);
    }
    fs::path videos() const { return folder.user_game() / "videos"; }
    std::string frames(int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += run.lines("");
        return text;
    }
    // The mux's line, once its thread has reported.
    std::string mux_line() {
        std::string text;
        for (int i = 0; i < 400 && text.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            text = run.lines("");
        }
        return text;
    }
};

TEST(CaptureCommands, ACaptureRecordsItsFramesAndMuxes) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    CaptureRig rig;
    const std::string started = rig.run.lines("capture_start a&b\n");
    EXPECT_EQ(started, "Recording video to " + (rig.videos() / "a_b.mp4").string() + "\n");
    EXPECT_EQ(rig.run.lines("capture_start\n"), "Already recording video.\n");
    ASSERT_EQ(capture_frame_time(rig.host), std::optional<double>(1.0 / 60));
    rig.frames(4);
    EXPECT_EQ(rig.run.lines("capture\n"), ""); // a second `capture` stops
    EXPECT_FALSE(rig.host.capture);
    EXPECT_EQ(rig.mux_line(), "Wrote " + (rig.videos() / "a_b.mp4").string() + " (0.1s)\n");
    // The frames that reached the encoder: the frame of `capture_start` and the four after it. The
    // intermediate is gone after the mux; the fake copied it whole into the output.
    auto out = zcore::read_whole_file(rig.videos() / "a_b.mp4");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size() % (64 * 48 * 4), 0u);
    EXPECT_GE(out->size() / (64 * 48 * 4), 4u);
    EXPECT_FALSE(zcore::disk_path_exists(rig.videos() / "a_b.video.mkv"));
    const auto runs = rig.fake.runs();
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs[1][9], "64x48");
    EXPECT_EQ(rig.run.lines("capture_stop\n"), "Not recording video.\n");
}

TEST(CaptureCommands, RatesNamesAndCodecs) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    CaptureRig rig;
    rig.set("capture_fps", "1000");
    rig.set("capture_codec", "3");
    rig.run.lines("capture_start\n");
    ASSERT_TRUE(rig.host.capture && rig.host.capture->session);
    EXPECT_EQ(capture_frame_time(rig.host), std::optional<double>(1.0 / 240));
    const fs::path first = rig.host.capture->session->output_path;
    EXPECT_EQ(first.extension(), ".webm");
    EXPECT_EQ(zcore::path_text(first.filename()).rfind("capture_", 0), 0u);
    rig.run.lines("capture_stop\n");
    rig.mux_line();
    rig.set("capture_fps", "0");
    rig.set("capture_codec", "7");
    rig.run.lines("capture_start\n");
    ASSERT_TRUE(rig.host.capture && rig.host.capture->session);
    EXPECT_EQ(capture_frame_time(rig.host), std::optional<double>(1.0 / 10));
    const fs::path second = rig.host.capture->session->output_path;
    EXPECT_EQ(second.extension(), ".mp4");
    rig.run.lines("capture_stop\n");
    rig.mux_line();
    // Two captures in one second: the second takes "_2".
    const std::string base = zcore::path_text(second.stem());
    rig.run.lines("capture_start\n");
    ASSERT_TRUE(rig.host.capture && rig.host.capture->session);
    const std::string third = zcore::path_text(rig.host.capture->session->output_path.stem());
    if (third.rfind(base, 0) == 0) {
        EXPECT_EQ(third, base + "_2");
    }
    rig.run.lines("capture_stop\n");
    rig.mux_line();
}

TEST(CaptureCommands, WithoutFfmpegTheFramesArePngs) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    CaptureRig rig;
    rig.set("capture_ffmpeg", "");
    rig.run.lines("capture_start shot\n");
    rig.frames(2);
    rig.run.lines("capture_stop\n");
    const fs::path frames = rig.videos() / "shot_frames";
    // No sound system in the test host: no sound track, and the line names none.
    EXPECT_EQ(rig.mux_line(), "ffmpeg not found: wrote 3 PNG frames to " + frames.string() + "\n");
    auto png = zcore::read_whole_file(frames / "frame_000001.png");
    ASSERT_TRUE(png);
    auto decoded = zsupport::png_decode_rgb(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 64u);
    EXPECT_TRUE(zcore::disk_path_exists(frames / "frame_000003.png"));
    EXPECT_FALSE(zcore::disk_path_exists(frames / "audio.wav"));
}

// An encoder that ffmpeg does not know ends the capture at the next frame: one line says why, and no
// mux runs over a video that was never written.
TEST(CaptureCommands, AFailingEncoderIsReportedOnce) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    CaptureRig rig;
    rig.set("capture_encoder", "no_such_encoder");
    std::string text = rig.run.lines("capture_start broken\n");
    for (int i = 0; i < 300 && rig.host.capture; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text += rig.run.lines("");
    }
    ASSERT_FALSE(rig.host.capture) << text;
    // Whatever a job would still report arrives within this wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 3; ++i) text += rig.run.lines("");
    std::size_t failures = 0;
    for (std::size_t at = text.find("capture failed: "); at != std::string::npos;
         at = text.find("capture failed: ", at + 1))
        ++failures;
    EXPECT_EQ(failures, 1u) << text;
    EXPECT_NE(text.find("capture failed: Unknown encoder 'no_such_encoder'\n"), std::string::npos) << text;
    EXPECT_FALSE(zcore::disk_path_exists(rig.videos() / "broken.mp4"));
    for (const auto& run : rig.fake.runs())
        EXPECT_EQ(std::find(run.begin(), run.end(), "copy"), run.end()) << "a mux ran";
}

// With a sound system the mixer gives each frame its samples: 800 stereo frames (3200 bytes) a frame at
// 48000 Hz and 60 fps, in the WAV beside the intermediate video.
TEST(CaptureCommands, EachFrameAddsItsSoundToTheTrack) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    CaptureRig rig;
    zsupport::TempDir base;
    zcore::SearchPath sp(base.path());
    auto platform = zinput::platform_init(zsupport::headless_hints());
    ASSERT_TRUE(platform) << platform.error();
    auto sound = sound_start(sp, &*platform, [](std::string_view) {});
    if (!sound || !sound->shared) GTEST_SKIP() << "no audio device";
    rig.host.audio = sound->shared;
    rig.run.lines("capture_start sound\n");
    ASSERT_TRUE(rig.host.capture && rig.host.capture->session && rig.host.capture->session->wav);
    const uint32_t after_first = rig.host.capture->session->wav->data_bytes();
    rig.frames(3);
    EXPECT_EQ(rig.host.capture->session->wav->data_bytes() - after_first, 3u * 3200);
    const fs::path wav = rig.host.capture->session->wav->path();
    EXPECT_EQ(wav, rig.videos() / "sound.video.wav");
    rig.run.lines("capture_stop\n");
    EXPECT_NE(rig.mux_line().find("Wrote "), std::string::npos);
    EXPECT_FALSE(zcore::disk_path_exists(wav)); // muxed, then removed
    const auto runs = rig.fake.runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_NE(std::find(runs.back().begin(), runs.back().end(), "aac"), runs.back().end());
    rig.host.audio.reset();
}

// One level of 30 s of the box room, one block every 0.1 s, so an export advances one block a frame.
std::vector<uint8_t> long_demo() {
    zsupport::DemoFileBuilder d;
    zsupport::DemoLevel level;
    level.blocks = 300;
    level.step = 0.1f;
    zsupport::demo_level(d, level);
    return d.close().bytes();
}

struct ExportRig : CaptureRig {
    ExportRig() {
        set("capture_fps", "10");
        EXPECT_TRUE(zcore::write_file_mkdirs(demo_game_folder(host) / "demo1.dem", long_demo()));
    }
    // Host frames of a tenth of a second until the export is over.
    std::string run_out(int limit = 600) {
        std::string text;
        for (int i = 0; i < limit && host.capture; ++i) {
            text += run.lines("");
            if (!host.demo.seek_pending) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the index worker
        }
        return text;
    }
};

TEST(DemoExport, ARangeIsCapturedFromItsStartAndTheProgramQuitsHeadless) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    ExportRig rig;
    rig.host.headless = true;
    const std::string started = rig.run.lines("demo_export demo1 0:10 0:12\n");
    EXPECT_NE(started.find("Exporting demo1 to video\n"), std::string::npos) << started;
    ASSERT_TRUE(rig.host.capture);
    std::optional<double> first;
    for (int i = 0; i < 600 && rig.host.capture; ++i) {
        rig.run.lines("");
        if (!first && rig.host.capture && rig.host.capture->phase == CaptureState::Phase::running)
            first = demo_position(rig.host);
        if (rig.host.demo.seek_pending) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(rig.host.capture);
    ASSERT_TRUE(first);
    EXPECT_TRUE(rig.host.export_preview); // the first frame, for the export screen's background
    EXPECT_GE(*first, 9.95);
    EXPECT_LT(*first, 10.3);
    EXPECT_TRUE(rig.host.quit_requested);
    EXPECT_NE(rig.mux_line().find("Wrote "), std::string::npos);
    auto out = zcore::read_whole_file(rig.videos() / "demo1.mp4");
    ASSERT_TRUE(out);
    const auto frames = out->size() / (64 * 48 * 4);
    EXPECT_GE(frames, 19u);
    EXPECT_LE(frames, 22u);
}

TEST(DemoExport, AStartPastTheEndExportsNothing) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    ExportRig rig;
    rig.run.lines("demo_export demo1 5:00\n");
    const std::string text = rig.run_out();
    EXPECT_NE(text.find("demo_export: nothing to export\n"), std::string::npos) << text;
    EXPECT_FALSE(zcore::disk_path_exists(rig.videos() / "demo1.mp4"));
    EXPECT_FALSE(rig.host.quit_requested); // not headless
}

// The page's destination may name a file the user already has: a cancel removes only what the capture
// made, never that file.
TEST(DemoExport, ACancelKeepsTheUsersOwnFile) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    ExportRig rig;
    zsupport::TempDir mine;
    mine.write("clip.mp4", "the user's own video");
    rig.run.lines("menu_export demo1\n");
    EXPECT_EQ(rig.run.cvar("_export_name"), "demo1");
    rig.set("_export_dest", mine.path().string());
    rig.set("_export_name", "cl:ip?.mp4");
    rig.run.lines("_export_go whole\n");
    ASSERT_TRUE(rig.host.capture);
    EXPECT_EQ(rig.host.capture->destination, mine / "clip.mp4");
    for (int i = 0; i < 100 && rig.host.capture->phase != CaptureState::Phase::running; ++i)
        rig.run.lines("");
    ASSERT_EQ(rig.host.capture->phase, CaptureState::Phase::running);
    rig.frames(2);
    demo_export_cancel(rig.host);
    EXPECT_FALSE(rig.host.capture);
    EXPECT_EQ(mine.read("clip.mp4"), "the user's own video");
    EXPECT_FALSE(mine.exists("clip.video.mkv"));
    EXPECT_FALSE(rig.host.quit_requested);
    EXPECT_EQ(rig.run.lines("_export_go whole\n"), ""); // the form was taken
}

// The program's end cancels a running export, so no partial video is left, and finishes a live capture.
TEST(DemoExport, ShutdownCancelsAnExportAndFinishesACapture) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    ExportRig rig;
    rig.run.lines("demo_export demo1\n");
    for (int i = 0; i < 100 && rig.host.capture->phase != CaptureState::Phase::running; ++i)
        rig.run.lines("");
    ASSERT_EQ(rig.host.capture->phase, CaptureState::Phase::running);
    rig.frames(3);
    rig.run.out.text_.clear();
    capture_shutdown(rig.host);
    EXPECT_FALSE(rig.host.capture);
    EXPECT_NE(rig.run.out.text_.find("Export cancelled.\n"), std::string::npos) << rig.run.out.text_;
    EXPECT_TRUE(rig.host.job_results.empty()); // no mux
    EXPECT_FALSE(zcore::disk_path_exists(rig.videos() / "demo1.video.mkv"));
    EXPECT_FALSE(zcore::disk_path_exists(rig.videos() / "demo1.mp4"));

    rig.run.lines("capture_start live\n");
    rig.frames(2);
    capture_shutdown(rig.host);
    EXPECT_FALSE(rig.host.capture);
    EXPECT_EQ(rig.mux_line().rfind("Wrote " + (rig.videos() / "live.mp4").string() + " (", 0), 0u);
}

TEST(DemoExport, TheFormsNameAndFolder) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    ExportRig rig;
    zsupport::TempDir home;
    const char* old = std::getenv("HOME");
    const std::string saved = old ? old : "";
    setenv("HOME", home.path().string().c_str(), 1);
    rig.set("capture_codec", "3");
    rig.run.lines("menu_export demo1\n");
    rig.set("_export_dest", "~/Videos");
    rig.set("_export_name", "my:clip?.mp4");
    rig.run.lines("_export_go clip\n");
    ASSERT_TRUE(rig.host.capture);
    EXPECT_EQ(rig.host.capture->destination, home / "Videos/myclip.mp4.webm");
    demo_export_cancel(rig.host);
    if (old)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

} // namespace
} // namespace zorva::program
#endif
