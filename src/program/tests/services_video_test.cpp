// The language switch, the free camera, the goggles and the video mode on a real offscreen window.
#include "src/program/client_step.h"
#include "src/program/services.h"
#include "src/program/tests/split_rig.h"
#include "src/program/video_mode.h"

#include "tests/support/zinput/input_rig.h"
#include "zcore/lang.h"
#include "zinput/platform.h"
#include "zserver/connect.h"

#include <SDL3/SDL.h>

#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>
#include <memory>

namespace zorva::program {
namespace {

using testing::PlayHost;

// A null value removes the variable. _putenv_s deletes a variable when handed an empty string, so
// both branches agree on null. An empty but non-null value differs: setenv keeps the variable with
// empty text.
void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Language, AutoFollowsThePlatformLocale) {
    // SDL keeps the locales it read from LANG once asked; its hint is the platform's own answer, the same
    // whichever test asked first.
    const char* old = std::getenv("LANG");
    // Copied at once, because changing the environment may invalidate the pointer from getenv.
    // After this, `old` serves just to tell an unset LANG from an empty one.
    const std::string saved = old ? old : "";
    set_env("LANG", "fr_CA.UTF-8");
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, "fr_CA");
    PlayHost p(1);
    p.set("language", "auto");
    language_apply(*p.host);
    EXPECT_EQ(zcore::lang_current(), zcore::lang_parse("french"));
    // One language_apply call has to switch both the program's current language and the one the
    // server uses for its texts.
    EXPECT_EQ(zserver::sv_loc_language(*p.host->server), zcore::lang_parse("french"));
    p.set("language", "english");
    language_apply(*p.host);
    EXPECT_EQ(zcore::lang_current(), 0);
    // A host whose platform offers no usable locale speaks English.
    p.host->preferred_locales = std::vector<std::string>{"xx"};
    // The French hint is still in force, so getting 0 here shows that the host's own locale list
    // is used in place of SDL's answer.
    p.set("language", "auto");
    language_apply(*p.host);
    EXPECT_EQ(zcore::lang_current(), 0);
    // The hint and LANG belong to the whole process; left changed, they would leak into tests that
    // run later in it.
    SDL_ResetHint(SDL_HINT_PREFERRED_LOCALES);
    set_env("LANG", old ? saved.c_str() : nullptr);
}

TEST(FreeCamera, RefusesInSplitScreenAndPrintsOffOnce) {
    PlayHost p(4);
    p.set("cl_splitscreen", "2");
    split_players_sync(*p.host);
    // Two screens mean one extra player, as player 1 is not in this list. The assert makes sure
    // split screen is really on before the refusal is tested.
    ASSERT_EQ(p.host->split_players.size(), 1u);
    // Adding text just queues the command; it runs in cbuf_execute, so the output can be checked
    // after that call.
    zcore::cbuf_add_text(p.host->command_buffer, "freecam 1\n", zcore::CmdOrigin::console);
    zui::cbuf_execute(*p.host);
    EXPECT_NE(p.text().find("freecam: not available in splitscreen\n"), std::string::npos) << p.text();
    EXPECT_FALSE(p.host->freecam.on);

    p.set("cl_splitscreen", "1");
    split_players_sync(*p.host);
    p.host->last_main_camera = Camera{{1, 2, 3}, {10, 20, 30}};
    // On once, then off twice: the second "freecam 0" finds the camera already off and must stay
    // silent, which is why the lines are counted and not merely searched for.
    zcore::cbuf_add_text(p.host->command_buffer, "freecam 1\nfreecam 0\nfreecam 0\n",
                         zcore::CmdOrigin::console);
    zui::cbuf_execute(*p.host);
    EXPECT_EQ(count(p.text(), "freecam ON\n"), 1u);
    EXPECT_EQ(count(p.text(), "freecam OFF\n"), 1u) << p.text();
    // The free camera starts from the last main camera but drops its roll, so angles {10, 20, 30}
    // become {10, 20, 0}. The position is still there after switching off.
    EXPECT_EQ(p.host->freecam.camera, (Camera{{1, 2, 3}, {10, 20, 0}}));
}

TEST(FreeCamera, ReasonsInTheirOrder) {
    PlayHost p(4);
    // Sign-on stage 3 is one short of the 4 that counts as being in a game.
    p.host->client.state.signon = 3;
    freecam_set(*p.host, true);
    EXPECT_NE(p.text().find("freecam: not in a game\n"), std::string::npos);
    p.host->client.state.signon = 4;
    zserver::sv_new_client(*p.host->server, 2, false);
    freecam_set(*p.host, true);
    EXPECT_NE(p.text().find("freecam: not while other players are connected\n"), std::string::npos);
    // A demo needs no slot of its own, and its other players are recorded, not connected.
    p.host->demo_playing = true;
    // The second client is still on the server and the local slot is now empty, yet the camera
    // turns on: demo playback lifts the refusal for other players and needs no local slot.
    p.host->client.local_slot.reset();
    freecam_set(*p.host, true);
    EXPECT_TRUE(p.host->freecam.on);
}

// The two flags exclude each other: turning one kind on clears the other, and toggling the kind
// that is on leaves both off. The newest message replaces the old one in the first centre line.
TEST(Goggles, ThermalOverNightVisionSwitchesIt) {
    PlayHost p(1);
    goggles_toggle(*p.host, 0);
    EXPECT_EQ(p.host->goggles, (std::array<bool, 2>{true, false}));
    goggles_toggle(*p.host, 1);
    EXPECT_EQ(p.host->goggles, (std::array<bool, 2>{false, true}));
    ASSERT_FALSE(p.host->console.centre_lines.empty());
    EXPECT_EQ(p.host->console.centre_lines[0], "Thermal Goggles on");
    goggles_toggle(*p.host, 1);
    EXPECT_EQ(p.host->goggles, (std::array<bool, 2>{false, false}));
    EXPECT_EQ(p.host->console.centre_lines[0], "Thermal Goggles off");
}

struct WindowHost : PlayHost {
    // The platform lives as long as the window made on it, and the window goes first.
    std::unique_ptr<zinput::PlatformContext> ctx;
    // The context is moved to the heap before the window is made, so the window is created from
    // the object that stays for the whole test and not from the local result.
    WindowHost() : PlayHost(1) {
        auto c = zinput::platform_init(zsupport::headless_hints());
        EXPECT_TRUE(c) << (c ? "" : c.error());
        ctx = std::make_unique<zinput::PlatformContext>(std::move(*c));
        auto w = zinput::window_create(*ctx, "Zorva", 640, 480, false);
        EXPECT_TRUE(w) << (w ? "" : w.error());
        host->window = std::make_unique<zinput::PlatformWindow>(std::move(*w));
    }
    // The order must be spelled out: ctx is a member of this derived struct and would be destroyed
    // before the base's host, leaving the window alive without its platform.
    ~WindowHost() {
        host->window.reset();
        ctx.reset();
    }
    // Asks SDL for the real window size, so a test sees what was applied and not what the cvars
    // request.
    std::pair<int, int> size() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(host->window->handle(), &w, &h);
        return {w, h};
    }
};

TEST(CentrePrint, TheServersCentrePrintWrapsAtTheLargeFontsWidth) {
    if (zsupport::under_wine()) GTEST_SKIP() << "SDL platform restarts crash Wine's joystick thread";
    // 81 characters, more than two full rows of 40, so it cannot fit on one large-font line.
    const std::string text =
        "the quick brown fox jumps over the lazy dog and then runs far away into the woods";
    for (const bool kfont : {false, true}) {
        SCOPED_TRACE(kfont ? "scr_usekfont 1" : "scr_usekfont 0");
        WindowHost p; // 640 x 480: the narrowest large-font width, 40 columns
        p.set("scr_usekfont", kfont ? "1" : "0");
        // The event is queued as if it had come from the server; client_step then turns it into
        // the console's centre lines.
        p.host->client.state.events.push_back(zclient::ev::CenterPrint{text});
        client_step(*p.host, 0.01);
        const auto& lines = p.host->console.centre_lines;
        if (!kfont) {
            EXPECT_EQ(lines, std::vector<std::string>{text});
            continue;
        }
        ASSERT_GE(lines.size(), 2u);
        for (const auto& l : lines) EXPECT_LE(l.size(), 40u) << l;
    }
}

// A request of 100 x 100 is raised to 320 x 200. The out-of-range fullscreen value 3 leaves the
// window windowed, and the menu shows it as 2.
TEST(VideoMode, TinySizesApplyTheSmallestWindow) {
    WindowHost p;
    p.set("vid_width", "100");
    p.set("vid_height", "100");
    p.set("vid_fullscreen", "3");
    vid_mode_apply(*p.host);
    EXPECT_EQ(p.size(), (std::pair<int, int>{320, 200}));
    EXPECT_FALSE(SDL_GetWindowFlags(p.host->window->handle()) & SDL_WINDOW_FULLSCREEN);
    vid_mode_list(*p.host);
    EXPECT_EQ(p.host->video_menu.fullscreen, 2);
    p.set("vid_width", "1024");
    p.set("vid_height", "768");
    // vid_apply carries no size of its own, so both cvars have to be set before it runs.
    zcore::cbuf_add_text(p.host->command_buffer, "vid_apply\n", zcore::CmdOrigin::console);
    zui::cbuf_execute(*p.host);
    EXPECT_EQ(p.size(), (std::pair<int, int>{1024, 768}));
}

TEST(VideoMode, HeadlessChangesNothingAndListsOnlyTheCurrentSize) {
    PlayHost p(1);
    p.set("vid_width", "800");
    p.set("vid_height", "600");
    vid_mode_apply(*p.host); // no window: nothing to do, nothing printed
    EXPECT_EQ(p.text().find("vid_apply"), std::string::npos);
    vid_mode_list(*p.host);
    // With no window to measure, the one listed mode matches the two cvars, 800 x 600.
    EXPECT_EQ(p.host->video_menu.modes, (std::vector<zinput::DisplayMode>{{800, 600}}));
}

TEST(VideoMode, CurrentSizeSortsAmongTheDisplayModesIn64Bits) {
    using M = zinput::DisplayMode;
    // Modes run from largest to smallest by pixel count: 1000 x 700 is 700,000, between 921,600
    // for 1280 x 720 and 307,200 for 640 x 480.
    EXPECT_EQ(video_modes_merge({{1920, 1080}, {1280, 720}, {640, 480}}, {1000, 700}),
              (std::vector<M>{{1920, 1080}, {1280, 720}, {1000, 700}, {640, 480}}));
    // A current size the display already offers is not listed twice.
    EXPECT_EQ(video_modes_merge({{1920, 1080}}, {1920, 1080}), (std::vector<M>{{1920, 1080}}));
    // 65536 x 65536 wraps to 0 in 32 bits; it is the largest here.
    EXPECT_EQ(video_modes_merge({{1920, 1080}}, {65536, 65536}),
              (std::vector<M>{{65536, 65536}, {1920, 1080}}));
}

} // namespace
} // namespace zorva::program
