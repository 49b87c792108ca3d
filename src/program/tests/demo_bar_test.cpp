// The demo bar on a real host playing a three-level demo of the box room: when it shows, what its
// pointer, buttons and keys do to the playback, and the model the frame draws.
#include "src/program/demo_bar.h"
#include "src/program/demo_play.h"
#include "src/program/dispatch.h"
#include "src/program/frame.h"
#include "src/program/host.h"
#include "src/program/menu_commands.h"

#include "fixtures.h"
#include "tests/support/demo_file_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <utility>

namespace zorva::program {
namespace {

using testing::GameFolder;
using testing::make_host;
using view::DemoBarState;

constexpr float kW = 640, kH = 360; // 1280 x 720 at scale 2

struct BarHost {
    GameFolder folder{768, testing::playable_files()};
    std::unique_ptr<Host> host = make_host(folder);
    testing::RecordingSink out;

    explicit BarHost(bool automatic = false) {
        host->console.error_sink = &out;
        host->port = 0;
        (void)zcore::cvar_set(host->cvars, "cl_autodemo", "0");
        zsupport::DemoFileBuilder d;
        for (int lvl = 0; lvl < 3; ++lvl) zsupport::demo_level(d, {});
        const std::string name = automatic ? "autodemos/three.dem" : "three.dem";
        EXPECT_TRUE(zcore::write_file_mkdirs(demo_game_folder(*host) / name, d.close().bytes()));
        zcore::cbuf_add_text(host->command_buffer, "playdemo " + name + "\n", zcore::CmdOrigin::console);
        frames(1);
        EXPECT_TRUE(host->demo.loaded);
        // The index is built on a worker; the bar's track waits for it.
        for (int i = 0; i < 400 && !demo_position(*host); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            frames(1);
        }
        EXPECT_TRUE(demo_position(*host));
        host->demo.paused = true;            // the test moves the playback itself
        host->menu_page = menu::kPageClosed; // the start-up's main menu
        demo_seek_absolute(*host, 0);
        demobar_pointer_state(*host, 320, 100, kW, kH);
    }
    ~BarHost() { host->console.error_sink = &zui::stderr_sink(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) host_frame(*host, 0.1, {});
    }
    double position() { return demo_position(*host).value_or(-1); }
    void point(float x, float y) { demobar_pointer_state(*host, x, y, kW, kH); }
    void click(float x, float y) {
        point(x, y);
        demobar_mouse_event(*host, true, true);
        demobar_mouse_event(*host, true, false);
    }
    bool key(zinput::KeyNum k, bool down = true) { return demobar_key(*host, k, down); }
    void setting(std::string_view v) { (void)zcore::cvar_set(host->cvars, "cl_demobar", v); }
    std::string commands() {
        std::string all;
        while (auto c = zcore::cbuf_next_command(host->command_buffer)) all += c->text + "\n";
        return all;
    }
};

TEST(DemoBar, ShowingFollowsTheSettingTheRecentUseAndTheHideOverride) {
    BarHost h;
    Host& host = *h.host;
    EXPECT_TRUE(demobar_visible(host));
    h.setting("0");
    EXPECT_FALSE(demobar_visible(host));
    // Auto: shown for 3 s after a key.
    h.setting("1");
    host.realtime = 100;
    EXPECT_TRUE(h.key(zinput::K_MWHEELUP));
    EXPECT_TRUE(demobar_visible(host));
    host.realtime = 103.5;
    EXPECT_FALSE(demobar_visible(host));
    // The tab shows with the pointer in the bottom 26 units; a click on it brings the bar back.
    EXPECT_FALSE(demobar_peek(host));
    h.point(320, kH - 20);
    ASSERT_TRUE(demobar_peek(host));
    EXPECT_TRUE(demobar_peek(host)->position_known);
    EXPECT_EQ(demobar_layout(host).state, 1);
    h.click(320, kH - 10);
    EXPECT_TRUE(demobar_visible(host));
    host.realtime = 200;
    EXPECT_TRUE(demobar_visible(host));
    EXPECT_TRUE(h.key('h'));
    EXPECT_FALSE(demobar_visible(host));
    // `h` under 2 hides; a trip through 1 brings the auto rule back, and 2 again finds the override.
    h.setting("2");
    EXPECT_TRUE(demobar_visible(host));
    EXPECT_TRUE(h.key('H'));
    EXPECT_FALSE(demobar_visible(host));
    h.setting("1");
    host.realtime = 300;
    EXPECT_TRUE(h.key(zinput::K_MWHEELDOWN));
    EXPECT_TRUE(demobar_visible(host));
    h.setting("2.2");
    EXPECT_FALSE(demobar_visible(host));
}

TEST(DemoBar, NoBarAndNoKeysDuringAnExportOrAStartdemosLoop) {
    BarHost h;
    Host& host = *h.host;
    host.demo_exporting = true;
    EXPECT_FALSE(demobar_visible(host));
    EXPECT_FALSE(h.key('p'));
    EXPECT_FALSE(demobar_wants_input(host));
    EXPECT_EQ(demo_play_rate(host), 1);
    host.demo_exporting = false;
    host.demo_rec.loop_pos = 0;
    EXPECT_FALSE(demobar_visible(host));
    EXPECT_FALSE(h.key('p'));
    host.demo_rec.loop_pos = -1;
    // A timedemo shows no bar and takes no clicks, but its keys work.
    host.timedemo.running = true;
    EXPECT_FALSE(demobar_visible(host));
    EXPECT_FALSE(demobar_wants_input(host));
    EXPECT_TRUE(h.key('p'));
    host.timedemo.running = false;
}

TEST(DemoBar, AClickOnTheTrackSeeksADragSetsTheMarks) {
    BarHost h;
    Host& host = *h.host;
    const view::DemoBarGeometry g = view::demobar_geometry(kW, kH, false, false);
    const float y = g.track.y + 1;
    auto x_of = [&](double t) { return static_cast<float>(g.track.x + t / 180 * g.track.w); };
    // A press at 90 s and a release 2 units away is a click: a seek to the press time.
    h.point(x_of(90), y);
    demobar_mouse_event(host, true, true);
    h.point(x_of(90) + 2, y);
    EXPECT_TRUE(demobar_visible(host));
    demobar_mouse_event(host, true, false);
    EXPECT_NEAR(h.position(), 90, 1.0);
    EXPECT_FALSE(host.demo.mark_in);
    EXPECT_FALSE(host.demo.mark_out);
    // Dragged leftwards from 150 s to 30 s: the marks, smaller first, and no seek.
    h.point(x_of(150), y);
    demobar_mouse_event(host, true, true);
    h.point(x_of(30), y);
    const view::DemoBarModel during = demo_bar_model_build(host);
    EXPECT_EQ(during.state, DemoBarState::marks);
    ASSERT_TRUE(during.mark_in && during.mark_out);
    EXPECT_NEAR(*during.mark_in, 30, 0.5);
    demobar_mouse_event(host, true, false);
    ASSERT_TRUE(host.demo.mark_in && host.demo.mark_out);
    EXPECT_NEAR(*host.demo.mark_in, 30, 0.5);
    EXPECT_NEAR(*host.demo.mark_out, 150, 0.5);
    EXPECT_NEAR(h.position(), 90, 1.0);
}

TEST(DemoBar, ButtonsSeekScrubAndSetTheSpeed) {
    BarHost h(true);
    Host& host = *h.host;
    const view::DemoBarGeometry g = view::demobar_geometry(kW, kH, true, false);
    auto centre = [&](uint8_t kind) {
        for (const auto& b : g.buttons)
            if (b.kind == kind) return std::pair{b.x + b.w / 2, b.y + b.h / 2};
        ADD_FAILURE() << "no button " << int(kind);
        return std::pair{0.0f, 0.0f};
    };
    auto press = [&](uint8_t kind) {
        const auto [x, y] = centre(kind);
        h.click(x, y);
    };
    press(5); // +10
    EXPECT_NEAR(h.position(), 10, 1.0);
    press(6); // next level
    EXPECT_NEAR(h.position(), 60, 1.0);
    press(6);
    press(6); // from the last level: the end
    EXPECT_NEAR(h.position(), 180, 1.0);
    press(0);
    EXPECT_NEAR(h.position(), 0, 1.0);
    // The scrub button scrubs while it is held.
    const auto [sx, sy] = centre(2);
    h.point(sx, sy);
    demobar_mouse_event(host, true, true);
    EXPECT_EQ(host.demo.step, -1);
    EXPECT_EQ(demo_bar_model_build(host).active_button, 2);
    demobar_mouse_event(host, true, false);
    EXPECT_EQ(host.demo.step, 0);
    // Slower at 0.25 pauses and keeps 0.25; faster while paused only unpauses.
    host.demo.paused = false;
    host.demo.speed = 0.5f;
    press(7);
    EXPECT_EQ(host.demo.speed, 0.25f);
    EXPECT_FALSE(host.demo.paused);
    press(7);
    EXPECT_EQ(host.demo.speed, 0.25f);
    EXPECT_TRUE(host.demo.paused);
    press(8);
    EXPECT_EQ(host.demo.speed, 0.25f);
    EXPECT_FALSE(host.demo.paused);
    press(8);
    EXPECT_EQ(host.demo.speed, 0.5f);
    press(13);
    press(12);
    EXPECT_EQ(h.commands(), "demo_keep\nmenu_export\n");
}

TEST(DemoBar, KeysScrubMarkAndSeek) {
    BarHost h;
    Host& host = *h.host;
    // Releasing the left arrow while the right one is held keeps scrubbing forward.
    EXPECT_TRUE(h.key(zinput::K_LEFTARROW));
    EXPECT_TRUE(h.key(zinput::K_RIGHTARROW));
    EXPECT_TRUE(h.key(zinput::K_LEFTARROW, false));
    EXPECT_EQ(host.demo.step, 1);
    EXPECT_TRUE(h.key(zinput::K_RIGHTARROW, false));
    EXPECT_EQ(host.demo.step, 0);
    struct Case {
        zinput::KeyNum key;
        double expect;
    };
    for (const Case& c :
         {Case{149, 10}, Case{212, 20}, Case{150, 10}, Case{152, 60}, Case{210, 120}, Case{151, 0}}) {
        EXPECT_TRUE(h.key(c.key)) << c.key;
        EXPECT_NEAR(h.position(), c.expect, 1.0) << c.key;
    }
    demo_seek_absolute(host, 42);
    EXPECT_TRUE(h.key('i'));
    demo_seek_absolute(host, 50);
    EXPECT_TRUE(h.key(zinput::K_RTRIGGER));
    ASSERT_TRUE(host.demo.mark_in && host.demo.mark_out);
    EXPECT_NEAR(*host.demo.mark_in, 42, 1.0);
    EXPECT_NEAR(*host.demo.mark_out, 50, 1.0);
    EXPECT_TRUE(h.key(zinput::K_BACKSPACE));
    EXPECT_FALSE(host.demo.mark_in);
    // Not a multi-view demo: the point-of-view keys go on; the console takes every key.
    EXPECT_FALSE(h.key(']'));
    EXPECT_FALSE(h.key('5'));
    EXPECT_FALSE(h.key('z'));
    host.console.open = true;
    EXPECT_FALSE(h.key('p'));
    host.console.open = false;
    // The end pin: a key makes it 3 s from now.
    host.demo.overlay_until = std::numeric_limits<double>::infinity();
    host.realtime = 50;
    EXPECT_FALSE(h.key('z'));
    EXPECT_EQ(host.demo.overlay_until, 53);
}

TEST(DemoBar, TheDispatchHandsThePlayerKeysToTheBar) {
    BarHost h;
    Host& host = *h.host;
    host.demo.paused = false;
    zinput::InputRecord r;
    r.event.kind = zinput::InputEventKind::key;
    r.event.key = 'p';
    r.event.down = 1;
    split_input_dispatch(host, r);
    EXPECT_TRUE(host.demo.paused);
    EXPECT_FALSE(menu_shown(host));
    // A pad's right shoulder seeks 10 s on.
    zinput::InputRecord pad;
    pad.tag = zinput::RecordTag::player;
    pad.event.kind = zinput::InputEventKind::pad_button;
    pad.event.code = 10;
    pad.event.down = 1;
    const double before = h.position();
    split_input_dispatch(host, pad);
    EXPECT_NEAR(h.position(), before + 10, 1.0);
}

TEST(DemoBarModel, TheStatusTitleMarksAndFlags) {
    BarHost h;
    Host& host = *h.host;
    struct Case {
        float speed;
        int32_t step;
        bool paused, pinned;
        std::string text;
    };
    for (const Case& c :
         {Case{1, -1, false, false, "Rewind 5x"}, Case{0.5f, 1, false, false, "Fast forward 2.5x"},
          Case{2, 0, false, false, "Play 2x"}, Case{1, 0, true, false, "Paused"},
          Case{1, 0, true, true, "End of demo"}}) {
        host.demo.speed = c.speed;
        host.demo.step = c.step;
        host.demo.paused = c.paused;
        host.demo.overlay_until = c.pinned ? std::numeric_limits<double>::infinity() : 0;
        const view::DemoBarModel m = demo_bar_model_build(host);
        EXPECT_EQ(m.speed_text, c.text);
        EXPECT_EQ(m.playing, !c.paused && c.step >= 0);
    }
    host.demo.step = 0;
    const view::DemoBarModel m = demo_bar_model_build(host);
    EXPECT_EQ(m.state, DemoBarState::plain);
    ASSERT_EQ(m.level_marks.size(), 2u);
    EXPECT_NEAR(m.level_marks[0], 60, 1.0);
    EXPECT_NEAR(m.level_marks[1], 120, 1.0);
    EXPECT_NEAR(m.length, 180, 1.0);
    // The title names the demo being played, not the map it was recorded on.
    EXPECT_EQ(m.title, "L (three.dem)");
    {
        // A level without a title shows the demo's name alone.
        const std::string level = std::exchange(host.client.state.level_name, " ");
        EXPECT_EQ(demo_bar_model_build(host).title, "three.dem");
        host.client.state.level_name = level;
    }
    EXPECT_FALSE(m.keepable);
    // A broken message time shows the start, not a NaN.
    host.client.state.mtime[0] = std::numeric_limits<double>::quiet_NaN();
    host.client.state.mtime[1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(demo_bar_model_build(host).elapsed, 0);
    // The frame hands the model to the overlay in window units.
    demo_bar_frame(host, 1920, 1200);
    EXPECT_EQ(host.demo_bar.width, 640);
    EXPECT_EQ(host.demo_bar.height, 400);
    EXPECT_NE(host.screens.demo_bar.state, DemoBarState::hidden);
}

} // namespace
} // namespace zorva::program
