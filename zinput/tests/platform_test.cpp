// The platform layer against real SDL with its offscreen video and dummy audio drivers.
#include "zinput/platform.h"

#include "tests/support/zinput/input_rig.h"

#include <SDL3/SDL.h>

#include <gtest/gtest.h>

#include <string>

using namespace zinput;

namespace {

// ADD_FAILURE is used because the ASSERT macros return without a value and so cannot stand in a
// function that returns a context.
PlatformContext start() {
    auto ctx = platform_init(zsupport::headless_hints());
    if (!ctx) ADD_FAILURE() << ctx.error();
    return std::move(ctx).value();
}

// Takes everything waiting, so tests also call it and drop the result, to keep start-up events out
// of the records they count.
std::vector<InputRecord> pump(const PlatformContext& ctx) {
    return input_records(platform_poll_events(ctx));
}

// The ASSERT here leaves push alone; the calling test carries on after a failed push.
void push(SDL_Event ev) {
    ASSERT_TRUE(SDL_PushEvent(&ev)) << SDL_GetError();
}

// SDL_Event is a union, so it is zeroed first; fields a test does not set then read as zero
// instead of stack contents.
SDL_Event event_of(SDL_EventType type) {
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = type;
    return ev;
}

// The records of every gamepad event waiting, after SDL has looked at its joysticks.
std::vector<InputRecord> pump_pads(const PlatformContext& ctx) {
    // Changes made to a virtual pad become queued events when SDL updates its joysticks, so the
    // update has to come before the poll.
    SDL_UpdateJoysticks();
    return pump(ctx);
}

} // namespace

TEST(Platform, StartsWithTheHeadlessDriversAndSharesTheContext) {
    PlatformContext ctx = start();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_TOUCH_MOUSE_EVENTS), "0");
    {
        // The window holds a share of the context beside the one held by ctx, which makes two.
        // Leaving the block destroys the window and gives its share back.
        auto window = window_create(ctx, "Zorva", 640, 480, false);
        ASSERT_TRUE(window) << window.error();
        EXPECT_EQ(ctx.shares(), 2);
    }
    EXPECT_EQ(ctx.shares(), 1);
}

// A std::string can hold a NUL but SDL reads C strings, so an unchecked "Zor\0va" would arrive as
// "Zor". The s suffix on the literals keeps the bytes after the NUL; without it the strings would
// end early and nothing would be refused.
TEST(Platform, TextWithNulIsRefused) {
    PlatformContext ctx = start();
    using namespace std::string_literals;
    auto window = window_create(ctx, "Zor\0va"s, 640, 480, false);
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error(), "string contains NUL");
    // The refused window must not leave a share behind.
    EXPECT_EQ(ctx.shares(), 1);
    EXPECT_FALSE(message_box_show("title", "bad\0text"s));
    EXPECT_EQ(clipboard_set("a\0b"s).error(), "string contains NUL");
    auto ok = window_create(ctx, "Zorva", 320, 200, false);
    ASSERT_TRUE(ok);
    EXPECT_EQ(window_set_title(*ok, "x\0"s).error(), "string contains NUL");
    // Bytes beyond ASCII are fine: this title is UTF-8 and has to come back from SDL unchanged.
    EXPECT_TRUE(window_set_title(*ok, "Zorva \xc3\xa9"));
    EXPECT_STREQ(SDL_GetWindowTitle(ok->handle()), "Zorva \xc3\xa9");
    // Hint names go through the same refusal, here while the first context is still alive.
    auto hinted = platform_init({{"SDL_X\0"s, "1"}});
    EXPECT_FALSE(hinted);
}

TEST(Platform, RenderWindowReportsItsSize) {
    PlatformContext ctx = start();
    auto window = window_create(ctx, "Zorva", 800, 600, false);
    ASSERT_TRUE(window);
    RenderWindow& rw = *window;
    // The drawable size is compared with the requested window size, so this expects one pixel per
    // window unit.
    auto [w, h] = rw.drawable_size();
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 600u);
}

TEST(Platform, VideoModeWindowedRaisesTinySizes) {
    PlatformContext ctx = start();
    auto window = window_create(ctx, "Zorva", 640, 480, false);
    ASSERT_TRUE(window);
    // A request for 200 by 100 comes out as a window of 320 by 200.
    auto r = video_set_mode(*window, VIDEO_WINDOWED, 200, 100);
    ASSERT_TRUE(r) << r.error();
    int w = 0, h = 0;
    SDL_GetWindowSize(window->handle(), &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    // Desktop mode is asked for with a size of 0 by 0. The window flags, not just the return
    // value, show that fullscreen was entered and then left again.
    EXPECT_TRUE(video_set_mode(*window, VIDEO_DESKTOP, 0, 0));
    EXPECT_TRUE(SDL_GetWindowFlags(window->handle()) & SDL_WINDOW_FULLSCREEN);
    EXPECT_TRUE(video_set_mode(*window, VIDEO_WINDOWED, 1024, 768));
    EXPECT_FALSE(SDL_GetWindowFlags(window->handle()) & SDL_WINDOW_FULLSCREEN);
    // The offscreen display lists no fullscreen modes of its own; asking for one is answered, not crashed.
    (void)video_set_mode(*window, VIDEO_EXCLUSIVE, 640, 480);
    (void)video_list_modes(*window);
}

// A repeat is dropped even when it is not next to its twin: the last 1920 by 1080 follows 1280 by
// 720 and still goes. The first occurrence keeps its place. A negative width is dropped, while a
// width of 0 stays.
TEST(Platform, DisplayModeListKeepsOrderAndDropsRepeats) {
    EXPECT_EQ(
        display_modes_dedup({{1920, 1080}, {1920, 1080}, {1280, 720}, {-5, 600}, {0, 600}, {1920, 1080}}),
        (std::vector<DisplayMode>{{1920, 1080}, {1280, 720}, {0, 600}}));
    EXPECT_TRUE(display_modes_dedup({}).empty());
}

TEST(Platform, ClipboardRoundTripsAndEmptyIsNothing) {
    PlatformContext ctx = start();
    ASSERT_TRUE(clipboard_set("copied \xc3\xb1"));
    EXPECT_EQ(clipboard_get(), "copied \xc3\xb1");
    // Setting empty text succeeds, but reading it back gives no value instead of an empty string.
    ASSERT_TRUE(clipboard_set(""));
    EXPECT_EQ(clipboard_get(), std::nullopt);
}

// The region is cut off and the order of preference kept, so "fr_CA" becomes "fr" and "pt_BR"
// becomes "pt".
TEST(Platform, PreferredLocalesAreLanguagesOnly) {
    PlatformContext ctx = start();
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, "fr_CA,de,pt_BR");
    EXPECT_EQ(preferred_locales(), (std::vector<std::string>{"fr", "de", "pt"}));
}

// Eight events go in and ten records come out, because the mouse button and the mouse motion each
// give a pointer record before their own. The indexes checked below depend on that order.
TEST(Events, KeyboardTextAndMouseBecomeRecords) {
    PlatformContext ctx = start();
    pump(ctx);
    SDL_Event key = event_of(SDL_EVENT_KEY_DOWN);
    key.key.scancode = SDL_SCANCODE_A;
    key.key.key = SDLK_A;
    // Shift is held here, yet the key record still carries 97, the lower-case key. The upper-case
    // 65 comes from the separate text event.
    key.key.mod = SDL_KMOD_LSHIFT;
    key.key.down = true;
    push(key);
    SDL_Event text = event_of(SDL_EVENT_TEXT_INPUT);
    // SDL copies the event but not the text it points to, so the string must outlive the poll; a
    // literal does.
    text.text.text = "A";
    push(text);
    // The same event is sent again with only the repeat flag changed, so it still says the key is
    // down.
    key.key.repeat = true;
    push(key);
    SDL_Event f1 = event_of(SDL_EVENT_KEY_UP);
    f1.key.scancode = SDL_SCANCODE_F1;
    f1.key.key = SDLK_F1;
    push(f1);
    SDL_Event mid = event_of(SDL_EVENT_MOUSE_BUTTON_DOWN);
    mid.button.button = SDL_BUTTON_MIDDLE;
    mid.button.down = true;
    mid.button.x = 12;
    mid.button.y = 34;
    push(mid);
    SDL_Event wheel = event_of(SDL_EVENT_MOUSE_WHEEL);
    wheel.wheel.y = 1;
    // A flipped wheel reports its movement with the sign reversed, so a y of 1 has to come out as
    // -1.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    push(wheel);
    SDL_Event motion = event_of(SDL_EVENT_MOUSE_MOTION);
    motion.motion.x = 5;
    motion.motion.y = 6;
    motion.motion.xrel = 7;
    motion.motion.yrel = -8;
    push(motion);
    push(event_of(SDL_EVENT_QUIT));

    auto r = pump(ctx);
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[0].event.kind, InputEventKind::key);
    EXPECT_EQ(r[0].event.key, 97);
    EXPECT_EQ(r[1].event.kind, InputEventKind::text);
    EXPECT_EQ(r[1].event.key, 65);
    EXPECT_EQ(r[2].event.key, 97); // the repeat is one more press
    EXPECT_EQ(r[2].event.down, 1);
    EXPECT_EQ(r[3].event.key, 135);
    EXPECT_EQ(r[3].event.down, 0);
    EXPECT_EQ(r[4].tag, RecordTag::pointer);
    EXPECT_EQ(r[4].event.x, 12);
    EXPECT_EQ(r[5].event.kind, InputEventKind::mouse_button);
    // SDL numbers the middle button 2, while the records use 3 for it.
    EXPECT_EQ(r[5].event.code, 3);
    EXPECT_EQ(r[6].event.kind, InputEventKind::wheel);
    EXPECT_EQ(r[6].event.x, -1);
    EXPECT_EQ(r[7].tag, RecordTag::pointer);
    // This second record for the motion carries the relative movement; the pointer record before
    // it stands for the position.
    EXPECT_EQ(r[8].event.x, 7);
    EXPECT_EQ(r[8].event.y, -8);
    EXPECT_EQ(r[9].tag, RecordTag::quit);
}

// Four events are pushed and three come out, as the window move is not passed on. This test looks
// at the typed events before they become records, so the size, the finger key and the phase can be
// read directly.
TEST(Events, WindowAndTouchEvents) {
    PlatformContext ctx = start();
    auto window = window_create(ctx, "Zorva", 640, 480, false);
    ASSERT_TRUE(window);
    // Creating the window may queue events of its own, and these would upset the exact count
    // below.
    pump(ctx);
    SDL_WindowID id = SDL_GetWindowID(window->handle());
    SDL_Event size = event_of(SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED);
    size.window.windowID = id;
    size.window.data1 = 1024;
    size.window.data2 = 768;
    push(size);
    SDL_Event moved = event_of(SDL_EVENT_WINDOW_MOVED);
    moved.window.windowID = id;
    push(moved);
    SDL_Event focus = event_of(SDL_EVENT_WINDOW_FOCUS_LOST);
    focus.window.windowID = id;
    push(focus);
    SDL_Event finger = event_of(SDL_EVENT_FINGER_CANCELED);
    finger.tfinger.touchID = 3;
    finger.tfinger.fingerID = 9;
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.25f;
    push(finger);
    auto events = platform_poll_events(ctx);
    ASSERT_EQ(events.size(), 3u);
    auto* px = std::get_if<pe::PixelSizeChanged>(&events[0]);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->width, 1024);
    EXPECT_TRUE(std::holds_alternative<pe::FocusLost>(events[1]));
    auto* t = std::get_if<pe::Touch>(&events[2]);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->finger, finger_key(3, 9));
    // A cancelled finger is reported as phase 2.
    EXPECT_EQ(t->phase, 2);
    EXPECT_EQ(t->x, 0.5f);
}

// Each row attaches one virtual pad, checks its two arrival records, then detaches it and checks
// the two for leaving. Every step drains the queue, so the count of two holds for each row on its
// own.
TEST(Gamepads, VirtualPadsOfEveryFamily) {
    PlatformContext ctx = start();
    pump(ctx);
    struct Case {
        uint16_t vendor, product;
        const char* name;
        int type; // what SDL makes of the ids, so each glyph rule is the one that decides
        uint8_t family;
    } cases[] = {
        {0x054C, 0x0268, "PLAYSTATION(R)3 Controller", SDL_GAMEPAD_TYPE_PS3, GLYPHS_PLAYSTATION},
        {0x054C, 0x05C4, "Wireless Controller", SDL_GAMEPAD_TYPE_PS4, GLYPHS_PLAYSTATION},
        {0x054C, 0x0CE6, "Wireless Controller", SDL_GAMEPAD_TYPE_PS5, GLYPHS_PLAYSTATION},
        {0x057E, 0x2009, "Pro Controller", SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO, GLYPHS_NINTENDO},
        {0x057E, 0x2006, "Joy-Con (L)", SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT, GLYPHS_NINTENDO},
        {0x057E, 0x2007, "Joy-Con (R)", SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT, GLYPHS_NINTENDO},
        {0x054C, 0x0001, "Pad", SDL_GAMEPAD_TYPE_STANDARD, GLYPHS_PLAYSTATION},                  // by vendor
        {0x057E, 0x0001, "Pad", SDL_GAMEPAD_TYPE_STANDARD, GLYPHS_NINTENDO},                     // by vendor
        {0x1234, 0x0001, "Some DualShock Clone", SDL_GAMEPAD_TYPE_STANDARD, GLYPHS_PLAYSTATION}, // by name
        {0x1234, 0x0002, "Retro Switch Style Pad", SDL_GAMEPAD_TYPE_STANDARD, GLYPHS_NINTENDO},  // by name
        {0x045E, 0x028E, "Xbox 360 Controller", SDL_GAMEPAD_TYPE_XBOX360, GLYPHS_GENERIC},
        {0x1234, 0x0003, "Generic Pad", SDL_GAMEPAD_TYPE_STANDARD, GLYPHS_GENERIC},
    };
    for (const Case& c : cases) {
        zsupport::VirtualPad pad(c.vendor, c.product, c.name, false);
        ASSERT_TRUE(pad.attached()) << SDL_GetError();
        auto r = pump_pads(ctx);
        ASSERT_EQ(r.size(), 2u) << c.name;
        // The connection record comes first and says only that a pad came or went. The pad_added
        // record after it carries the instance and the glyph family.
        EXPECT_EQ(r[0].event.kind, InputEventKind::pad_connection);
        EXPECT_EQ(r[0].event.down, 1);
        EXPECT_EQ(r[1].tag, RecordTag::pad_added);
        EXPECT_EQ(r[1].instance, pad.instance());
        EXPECT_EQ(r[1].family, c.family) << c.name;
        // This guards the table itself: if SDL took a "by vendor" or "by name" pad for a known
        // type, the row would no longer test the rule it names.
        EXPECT_EQ(SDL_GetGamepadTypeForID(pad.instance()), c.type) << c.name;
        pad.detach();
        r = pump_pads(ctx);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].event.down, 0);
        EXPECT_EQ(r[1].tag, RecordTag::pad_removed);
        // Once removed, the pad's instance must no longer answer that it has a gyro.
        EXPECT_FALSE(gamepad_has_gyro(ctx, r[1].instance));
    }
}

TEST(Gamepads, AxesButtonsGyroAndRumble) {
    PlatformContext ctx = start();
    pump(ctx);
    zsupport::VirtualPad pad(0x045E, 0x028E, "Xbox 360 Controller", true);
    ASSERT_TRUE(pad.attached());
    pump_pads(ctx);
    EXPECT_EQ(gamepad_has_gyro(ctx, pad.instance()), true);
    // The first state change after opening reports every axis; settle that before the exact checks.
    pad.set_axis(SDL_GAMEPAD_AXIS_LEFTX, 1000);
    pump_pads(ctx);
    pad.set_axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
    pump_pads(ctx);

    // The lowest raw value, -32768, must come out as exactly -1.0 on axis code 1.
    pad.set_axis(SDL_GAMEPAD_AXIS_LEFTY, -32768);
    pad.set_button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    auto r = pump_pads(ctx);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].tag, RecordTag::pad_input);
    EXPECT_EQ(r[0].instance, pad.instance());
    EXPECT_EQ(r[0].event.kind, InputEventKind::pad_axis);
    EXPECT_EQ(r[0].event.code, 1);
    EXPECT_EQ(r[0].event.x, -1.0f);
    EXPECT_EQ(r[1].event.kind, InputEventKind::pad_button);
    EXPECT_EQ(r[1].event.code, 0);
    EXPECT_EQ(r[1].event.down, 1);

    // One sensor report per update: SDL 3.2's virtual pads overrun their queue on a second one.
    pad.send_accel(0, 9.8f, 0);
    EXPECT_TRUE(pump_pads(ctx).empty()); // the accelerometer is dropped
    // The three gyro rates arrive unscaled and in the order they were sent.
    pad.send_gyro(0.5f, -0.25f, 1);
    r = pump_pads(ctx);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].event.kind, InputEventKind::gyro);
    EXPECT_EQ(r[0].event.x, 0.5f);
    EXPECT_EQ(r[0].event.y, -0.25f);
    EXPECT_EQ(r[0].event.z, 1.0f);

    ASSERT_TRUE(gamepad_rumble(ctx, pad.instance(), 1000, 2000, 100));
    // The virtual pad keeps what SDL passed to it, which shows that the low and high strengths
    // arrive unchanged and in that order. The duration is not checked.
    ASSERT_EQ(pad.rumbles.size(), 1u);
    EXPECT_EQ(pad.rumbles[0].low, 1000);
    EXPECT_EQ(pad.rumbles[0].high, 2000);
    // An instance that was never opened gives an error naming its number.
    EXPECT_EQ(gamepad_rumble(ctx, 424242, 1, 1, 1).error(), "no gamepad 424242");
}

TEST(Gamepads, DuplicateAddIsIgnoredAndUnknownRemoveStillReported) {
    PlatformContext ctx = start();
    pump(ctx);
    zsupport::VirtualPad pad(0x045E, 0x028E, "Xbox 360 Controller", false);
    pump_pads(ctx);
    // The pad was already opened by the pump above, so a second added event for the same instance
    // has to produce no records.
    SDL_Event again = event_of(SDL_EVENT_GAMEPAD_ADDED);
    again.gdevice.which = pad.instance();
    push(again);
    EXPECT_TRUE(pump(ctx).empty());
    SDL_Event gone = event_of(SDL_EVENT_GAMEPAD_REMOVED);
    // No pad has this instance. The removal still gives both records, and the second one repeats
    // the number from the event.
    gone.gdevice.which = 777;
    push(gone);
    auto r = pump(ctx);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].tag, RecordTag::pad_removed);
    EXPECT_EQ(r[1].instance, 777u);
}

TEST(Platform, RefusedStartReturnsSdlsText) {
    // The audio driver is valid, so the failure comes from the video driver name alone.
    auto ctx = platform_init({{"SDL_VIDEO_DRIVER", "no_such_driver"}, {"SDL_AUDIO_DRIVER", "dummy"}});
    ASSERT_FALSE(ctx);
    EXPECT_FALSE(ctx.error().empty());
    // Hints are global to the process, so the bad driver name is cleared before a later test
    // starts the platform.
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
}
