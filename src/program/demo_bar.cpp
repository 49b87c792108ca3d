/*
 * Turns key, pad, wheel and pointer input into changes of the demo playback state, and derives
 * from that state what the bar shows in a frame. The window size and pointer are kept in
 * host.demo_bar in scaled units, and the geometry, the hit tests and the model read them from
 * there, so demo_bar_frame or demo_bar_pointer_window must have set the size before a hit test
 * means anything. Clicks and the speed keys meet in demobar_button_action. Visibility is not
 * stored: it is worked out again on each call from the setting, the override, the overlay time and
 * the drag.
 */
#include "src/program/demo_bar.h"

#include "src/program/demo_play.h"
#include "src/program/host.h"
#include "src/program/menu_commands.h"
#include "src/program/paths.h"
#include "src/program/services.h"

#include "zcore/cmd.h"
#include "zcore/cvar.h"
#include "zcore/lang.h"
#include "zinput/bindings.h"
#include "zinput/input_state.h"
#include "zinput/platform.h"
#include "zui/draw2d.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <utility>

namespace zorva::program {

namespace {

using view::DemoBarButton;
using zinput::KeyNum;
using Override = DemoBarInput::Override;

constexpr KeyNum kUp = 128, kDown = 129, kLeft = 130, kRight = 131, kCtrl = 133, kShift = 134, kDel = 148,
                 kPgDn = 149, kPgUp = 150, kHome = 151, kEnd = 152;
constexpr KeyNum kLThumb = 209, kRThumb = 210, kLShoulder = 211, kRShoulder = 212, kDpadUp = 213,
                 kDpadDown = 214, kDpadLeft = 215, kDpadRight = 216, kA = 217, kB = 218, kX = 219, kY = 220;

// `cl_demobar` to the nearest whole number; a missing or broken value is off.
int32_t bar_setting(const Host& host) {
    const auto v = zcore::cvar_value(host.cvars, "cl_demobar");
    if (!v || !std::isfinite(*v)) return 0;
    // The clamp comes before the cast because converting a float outside the range of int32_t is
    // undefined: 1.6 gives 2, and 1e9 gives 1000000.
    return static_cast<int32_t>(std::clamp(std::round(*v), -1e6f, 1e6f));
}

bool gamepad_mode(const Host& host) {
    return host.input.pad_connected && host.input.last_input_gamepad;
}

bool ui_open(const Host& host) {
    return menu_shown(host) || host.console.open || host.console.forced || host.console.chat_active;
}

// What the bar and its tab both need before either can show.
bool bar_allowed(const Host& host, int32_t setting) {
    // loop_pos is negative outside the startdemos loop, so demos that play as part of the loop get
    // neither bar nor tab.
    return host.demo.loaded && setting != 0 && !host.demo_exporting && !host.timedemo.running &&
           !menu_shown(host) && host.client.state.signon == 4 && host.demo_rec.loop_pos < 0;
}

bool inside(const zui::Rect& r, float x, float y) {
    // Half-open on both axes: a point on the shared edge of two touching rectangles belongs to one
    // of them, and an empty rectangle holds no point.
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Worked out afresh from the stored size, so the button hits, the track hit and the time under the
// pointer agree on the same rectangles.
view::DemoBarGeometry geometry_of(const Host& host) {
    const DemoBarInput& in = host.demo_bar;
    return view::demobar_geometry(in.width, in.height, host.demo.automatic, gamepad_mode(host));
}

void queue(Host& host, std::string_view text) {
    // The player's own hand on the bar: the text runs as the user's.
    zcore::cbuf_add_text(host.command_buffer, text, zcore::CmdOrigin::console);
}

// The scrub direction is cleared as well, so a scrub still held down does not carry on after the
// toggle.
void pause_toggle(Host& host) {
    host.demo.paused = !host.demo.paused;
    host.demo.step = 0;
}

void marks_clear(Host& host) {
    host.demo.mark_in.reset();
    host.demo.mark_out.reset();
}

bool multiview(Host& host) {
    return demo_pov_name(host).has_value();
}

} // namespace

double demo_play_rate(const Host& host) {
    // Timed and exported runs must not depend on what the viewer does, so pause, speed and
    // scrubbing are bypassed here.
    if (host.timedemo.running || host.demo_exporting) return 1;
    return demo_speed_factor(host.demo);
}

// Only sets state; the release branch of demobar_key clears it again. With both directions held,
// the later press wins because step is overwritten.
void demo_key_seek(DemoPlayback& demo, KeyNum key) {
    if (key == kLeft || key == kDpadLeft) demo.step = -1;
    if (key == kRight || key == kDpadRight) demo.step = 1;
    if (key == kCtrl || key == kShift) demo.slow_motion = true;
}

bool demobar_visible(const Host& host) {
    if (!host.demo.loaded) return false;
    const int32_t v = bar_setting(host);
    const DemoBarInput& in = host.demo_bar;
    bool recent = false;
    // An override counts only while cl_demobar still has the value it was made under. Hide the bar
    // at 2 and then set 1, and the overlay time decides again; go back to 2 and the hide applies
    // once more. Without an override, 2 or more keeps the bar up and 1 shows it until
    // overlay_until has passed.
    if (in.hide_override == Override::none || v != in.override_setting)
        recent = v >= 2 || host.demo.overlay_until > host.realtime;
    else
        recent = in.hide_override == Override::shown;
    // A drag holds the bar up past its timeout, so the track does not vanish under the pointer,
    // but it cannot overrule bar_allowed.
    return bar_allowed(host, v) && (recent || in.drag);
}

std::optional<DemoBarPeek> demobar_peek(Host& host) {
    const DemoBarInput& in = host.demo_bar;
    if (!bar_allowed(host, bar_setting(host)) || demobar_visible(host)) return std::nullopt;
    // The tab is offered only in the lowest 26 units: in a window 720 high, from y 694 down. The
    // negated comparison makes a NaN position count as outside.
    if (!in.pointer_present || !(in.pointer_y >= in.height - 26)) return std::nullopt;
    DemoBarPeek p;
    p.gamepad = gamepad_mode(host);
    p.hover = inside(view::demo_strip_tab(in.width, in.height, p.gamepad), in.pointer_x, in.pointer_y);
    const auto pos = demo_position(host);
    const auto total = demo_index_total(host);
    p.position_known = pos && total;
    if (p.position_known) {
        // The floor of 0.001 keeps a zero length from dividing by zero. Position 30 of 120 gives
        // 0.25; a result that is not finite becomes 0.
        const double f = *pos / std::max(*total, 0.001);
        p.fraction = std::isfinite(f) ? static_cast<float>(std::clamp(f, 0.0, 1.0)) : 0.0f;
    }
    return p;
}

view::DemoBarLayout demobar_layout(Host& host) {
    view::DemoBarLayout l;
    const auto peek = demobar_peek(host);
    if (!peek) return l;
    l.state = peek->position_known ? 1 : 0;
    l.progress = peek->fraction;
    l.wide = peek->gamepad;
    l.highlighted = peek->hover;
    l.tab = view::demo_strip_tab(host.demo_bar.width, host.demo_bar.height, l.wide);
    return l;
}

// Points beyond the track clamp to its ends. With a track from x 100 to 500 and a demo of 200
// seconds, x 200 gives 50 and x 700 gives 200. Empty means that no demo is loaded or its length is
// unknown.
std::optional<double> demobar_time_at_x(Host& host, float x) {
    if (!host.demo.loaded) return std::nullopt;
    const auto total = demo_index_total(host);
    if (!total) return std::nullopt;
    const zui::Rect track = geometry_of(host).track;
    const double f = track.w > 0 ? (x - track.x) / track.w : 0.0;
    return *total * (std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0);
}

// True does not mean that the bar is visible: cl_demobar and menus are not looked at here, and
// demobar_mouse_event tests for the tab and the bar itself. In the free camera the mouse buttons
// are left to others.
bool demobar_wants_input(const Host& host) {
    return host.demo.loaded && host.demo_rec.loop_pos < 0 && !host.timedemo.running && !host.demo_exporting &&
           !host.freecam.on;
}

void demobar_pointer_state(Host& host, float x, float y, float width, float height) {
    DemoBarInput& in = host.demo_bar;
    in.pointer_present = true;
    in.pointer_x = x;
    in.pointer_y = y;
    in.width = width;
    in.height = height;
    // Follows the pointer for as long as the drag lasts. It becomes empty if the length is
    // unknown, and the release then counts as a plain click.
    if (in.drag) in.drag_time = demobar_time_at_x(host, x);
}

void demobar_mouse_event(Host& host, bool left, bool down) {
    if (!left) return;
    DemoBarInput& in = host.demo_bar;
    if (down) {
        if (!in.pointer_present || !host.demo.loaded) return;
        // While the tab is offered, a press anywhere in the bottom band brings up the bar; the
        // tab's own rectangle matters only for its highlight. This test comes first because the
        // bar is hidden in that case and the next one would drop the press.
        if (demobar_peek(host)) {
            demobar_toggle_hidden(host);
            return;
        }
        if (!demobar_visible(host)) return;
        const view::DemoBarGeometry g = geometry_of(host);
        // The track is tested before the buttons, and a press in its hit area ends here even when
        // no time can be worked out for it.
        if (inside(g.track_hit, in.pointer_x, in.pointer_y)) {
            if (const auto t = demobar_time_at_x(host, in.pointer_x)) {
                in.drag = true;
                in.press_time = *t;
                in.drag_time = *t;
                in.press_x = in.pointer_x;
            }
            return;
        }
        if (const auto b = view::rect_list_hit(g.buttons, in.pointer_x, in.pointer_y))
            demobar_button_action(host, b->kind);
        return;
    }
    // The exchange clears the held button as it reads it, so a second release finds nothing to
    // undo. Only the two scrub buttons act for as long as they are held, so only they need the
    // step reset.
    const uint8_t held = std::exchange(in.pressed_button, view::kDemoBarNoButton);
    if (held == static_cast<uint8_t>(DemoBarButton::scrub_back) ||
        held == static_cast<uint8_t>(DemoBarButton::scrub_forward))
        host.demo.step = 0;
    if (!std::exchange(in.drag, false)) return;
    const auto dragged = std::exchange(in.drag_time, std::nullopt);
    // Less than 3 units of travel counts as a click and seeks to the pressed time; anything longer
    // marks a range. The ends are sorted, so dragging from 40 seconds back to 25 gives mark in 25
    // and mark out 40.
    if (!in.pointer_present || !dragged || std::fabs(in.pointer_x - in.press_x) < 3) {
        demo_seek_absolute(host, in.press_time);
    } else {
        host.demo.mark_in = std::min(in.press_time, *dragged);
        host.demo.mark_out = std::max(in.press_time, *dragged);
    }
    if (host.demo.loaded) demo_show_bar(host);
}

// Cases that break refresh the bar's display time at the end. Hiding returns instead, as a refresh
// would write over the overlay time that demobar_toggle_hidden has just cleared.
void demobar_button_action(Host& host, uint8_t kind) {
    DemoPlayback& d = host.demo;
    switch (static_cast<DemoBarButton>(kind)) {
    case DemoBarButton::to_start:
        demo_seek_absolute(host, 0);
        break;
    case DemoBarButton::back_10:
        demo_seek_relative(host, -10);
        break;
    case DemoBarButton::scrub_back:
    case DemoBarButton::scrub_forward:
        d.step = kind == static_cast<uint8_t>(DemoBarButton::scrub_back) ? -1 : 1;
        // Remembered so that the mouse release can stop the scrub; scrubbing by key leaves this
        // field alone and has its own release.
        host.demo_bar.pressed_button = kind;
        break;
    case DemoBarButton::pause_play:
        pause_toggle(host);
        break;
    case DemoBarButton::forward_10:
        demo_seek_relative(host, 10);
        break;
    case DemoBarButton::next_level:
        demo_next_level(host);
        break;
    case DemoBarButton::slower:
        d.speed *= 0.5f;
        // One step below the lowest speed pauses: 0.5 goes to 0.25, and the next press computes
        // 0.125, puts 0.25 back and pauses. The negated test catches a NaN speed too.
        if (!(d.speed >= 0.25f)) {
            d.speed = 0.25f;
            d.paused = true;
        }
        break;
    case DemoBarButton::faster:
        // From a pause the first press only resumes at the speed kept so far; presses after that
        // double it, up to 8.
        if (!d.paused) d.speed = std::clamp(d.speed * 2, 0.25f, 8.0f);
        d.paused = false;
        break;
    case DemoBarButton::mark_in:
    case DemoBarButton::mark_out:
        demo_mark_set(host, kind == static_cast<uint8_t>(DemoBarButton::mark_in) ? 0 : 1);
        break;
    case DemoBarButton::clear_marks:
        marks_clear(host);
        break;
    case DemoBarButton::export_clip:
        queue(host, "menu_export\n");
        break;
    case DemoBarButton::keep:
        queue(host, "demo_keep\n");
        break;
    case DemoBarButton::hide:
        demobar_toggle_hidden(host);
        return;
    default:
        return;
    }
    if (host.demo.loaded) demo_show_bar(host);
}

void demobar_toggle_hidden(Host& host) {
    DemoBarInput& in = host.demo_bar;
    // Visibility has to be read before the override is written, since demobar_visible looks at the
    // override itself.
    in.hide_override = demobar_visible(host) ? Override::hidden : Override::shown;
    in.override_setting = bar_setting(host);
    // Ends the timed display, so no leftover time shows the bar once the override stops counting.
    // It also removes the infinite value that marks the end of a demo.
    if (host.demo.loaded) host.demo.overlay_until = 0;
}

// True means that the key was taken. A press may change playback, while a release only ends a
// scrub or slow motion.
bool demobar_key(Host& host, KeyNum key, bool down) {
    if (host.demo_exporting || host.demo_rec.loop_pos >= 0 || !host.demo.loaded) return false;
    const bool usable = !ui_open(host);
    DemoPlayback& d = host.demo;
    if (!down) {
        if (!usable) return false;
        if (key == kLeft || key == kDpadLeft) {
            // Releasing a direction stops only that direction: with Right pressed while Left was
            // held, letting go of Left leaves the forward scrub running.
            if (d.step < 0) d.step = 0;
        } else if (key == kRight || key == kDpadRight) {
            if (d.step > 0) d.step = 0;
        } else if (key == kCtrl || key == kShift) {
            d.slow_motion = false;
        } else {
            return false;
        }
        return true;
    }
    if (!usable) return false;
    // An infinite time marks the end of the demo. A press replaces it with three seconds before
    // the switch runs, so the bar can time out again even if the key turns out not to be taken.
    if (!std::isfinite(d.overlay_until)) d.overlay_until = host.realtime + 3;
    if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
    bool refresh = true;
    switch (key) {
    case ' ':
        // In the free camera the space key is passed on; 'p' still pauses there.
        if (host.freecam.on) return false;
        pause_toggle(host);
        break;
    case 'p':
    case kA:
    case zinput::K_PAUSE:
        pause_toggle(host);
        break;
    case '[':
    case ']':
        if (!multiview(host)) return false;
        demo_pov_select(host, key == '[' ? "prev" : "next");
        break;
    case 'f':
        freecam_set(host, !host.freecam.on);
        break;
    case 'e':
    case kX:
        queue(host, "menu_export\n");
        break;
    case 'k':
    case kY:
        queue(host, "demo_keep\n");
        break;
    case 'h':
    case zinput::K_BACK:
        demobar_toggle_hidden(host);
        refresh = false;
        break;
    case 'i':
    case zinput::K_LTRIGGER:
        demo_mark_set(host, 0);
        break;
    case 'o':
    case zinput::K_RTRIGGER:
        demo_mark_set(host, 1);
        break;
    case zinput::K_BACKSPACE:
    case kDel:
    case kB:
        marks_clear(host);
        break;
    case kUp:
    case kDpadUp:
        // Shares the button's code, so that keys and clicks keep to the same speed limits.
        demobar_button_action(host, static_cast<uint8_t>(DemoBarButton::faster));
        break;
    case kDown:
    case kDpadDown:
        demobar_button_action(host, static_cast<uint8_t>(DemoBarButton::slower));
        break;
    case kLeft:
    case kRight:
    case kCtrl:
    case kShift:
    case kDpadLeft:
    case kDpadRight:
        demo_key_seek(d, key);
        break;
    case kPgDn:
    case kRShoulder:
        demo_seek_relative(host, 10);
        break;
    case kPgUp:
    case kLShoulder:
        demo_seek_relative(host, -10);
        break;
    case kHome:
    case kLThumb:
        demo_seek_absolute(host, 0);
        break;
    case kEnd:
    case kRThumb:
        demo_next_level(host);
        break;
    // The wheel changes nothing in playback, but it is taken here and refreshes the bar's display
    // time.
    case zinput::K_MWHEELUP:
    case zinput::K_MWHEELDOWN:
        break;
    default:
        // The digit itself is the selector: key '3' passes the text "3". In a demo without points
        // of view the digits are left to others.
        if (key >= '1' && key <= '9' && multiview(host)) {
            demo_pov_select(host, std::string(1, static_cast<char>(key)));
            break;
        }
        return false;
    }
    // An infinite time set by the action itself is kept, so the end-of-demo state is not
    // overwritten by the refresh.
    if (refresh && host.demo.loaded && std::isfinite(host.demo.overlay_until))
        host.demo.overlay_until = host.realtime + 3;
    return true;
}

view::DemoBarModel demo_bar_model_build(Host& host) {
    const DemoBarInput& in = host.demo_bar;
    view::DemoBarModel m;
    m.width = in.width;
    m.height = in.height;
    m.pointer_present = in.pointer_present;
    m.pointer_x = in.pointer_x;
    m.pointer_y = in.pointer_y;
    // Size and pointer are filled in before this test, so the model of a hidden bar still carries
    // them.
    if (!demobar_visible(host)) return m;
    const DemoPlayback& d = host.demo;
    const double r = demo_play_rate(host);
    const auto pos = demo_position(host);
    const auto total = demo_index_total(host);
    m.state = pos && total ? view::DemoBarState::plain : view::DemoBarState::no_index;
    if (m.state == view::DemoBarState::plain) {
        // A demo's message times are its own; a broken one shows as the start, not as a NaN.
        m.elapsed = std::isfinite(*pos) ? *pos : 0;
        m.length = std::isfinite(*total) ? std::max(*total, 0.001) : 0.001;
        if (auto offsets = demo_level_offsets(host)) m.level_marks = std::move(*offsets);
        m.mark_in = d.mark_in;
        m.mark_out = d.mark_out;
        // During a drag the model shows the range being drawn in place of the stored marks, which
        // change only on release.
        if (in.drag && in.drag_time) {
            m.mark_in = std::min(in.press_time, *in.drag_time);
            m.mark_out = std::max(in.press_time, *in.drag_time);
        }
        if (m.mark_in || m.mark_out) m.state = view::DemoBarState::marks;
    }
    const auto number = [](double v) { return float_to_text_trimmed(static_cast<float>(v)); };
    // Tested first because a demo at its end is paused too; only the infinite overlay time tells
    // it from an ordinary pause.
    if (d.paused && d.overlay_until == std::numeric_limits<double>::infinity())
        m.speed_text = zcore::tr("End of demo");
    else if (r < 0)
        m.speed_text = zcore::tr("Rewind {}x", {number(-r)});
    else if (r > 0)
        m.speed_text = zcore::tr(d.step != 0 ? "Fast forward {}x" : "Play {}x", {number(r)});
    else
        m.speed_text = zcore::tr("Paused");
    m.speed_number = number(d.speed);
    const zclient::ClientState& cs = host.client.state;
    std::string_view level = cs.level_name;
    while (!level.empty() && std::isspace(static_cast<unsigned char>(level.front()))) level.remove_prefix(1);
    while (!level.empty() && std::isspace(static_cast<unsigned char>(level.back()))) level.remove_suffix(1);
    // The bar names the recording being watched; the level title says where it is.
    m.title = level.empty() ? d.name : zcore::tr("{} ({})", {level, d.name});
    // Only one tag is added, and the free camera goes before the point of view.
    if (host.freecam.on)
        m.title = zcore::tr("{} [Free Cam]", {m.title});
    else if (const auto pov = demo_pov_name(host))
        m.title = zcore::tr("{} [POV: {}]", {m.title, *pov});
    m.keepable = d.automatic;
    m.playing = r > 0 && !d.paused;
    m.gamepad = gamepad_mode(host);
    // A button held with the mouse wins; otherwise the sign of step picks one, so scrubbing by key
    // lights a button as well.
    m.active_button = in.pressed_button != view::kDemoBarNoButton ? in.pressed_button
                      : d.step < 0                                ? 2
                      : d.step > 0                                ? 4
                                                                  : view::kDemoBarNoButton;
    return m;
}

bool demo_bar_input(Host& host, const zinput::InputEvent& ev) {
    switch (ev.kind) {
    case zinput::InputEventKind::key:
        return demobar_key(host, ev.key, ev.down != 0);
    case zinput::InputEventKind::pad_button:
        if (ev.code >= zinput::kPadButtonKeys.size()) return false;
        return demobar_key(host, zinput::kPadButtonKeys[ev.code], ev.down != 0);
    case zinput::InputEventKind::pad_axis: {
        // The analogue triggers press their buttons once past the dead zone.
        if (ev.code != 4 && ev.code != 5) return false;
        const bool held =
            ev.x > zinput::input_cvar(host.cvars, host.input, zinput::InputCvar::joy_deadzone_trigger);
        bool& was = host.demo_bar.triggers[ev.code - 4u];
        // Acts only when the state changes: without the remembered value, a trigger held down
        // would set its mark again on each axis event. The release is recorded but not passed on.
        if (held == was) return false;
        was = held;
        return held && demobar_key(host, ev.code == 4 ? zinput::K_LTRIGGER : zinput::K_RTRIGGER, true);
    }
    case zinput::InputEventKind::wheel:
        return demobar_key(host, ev.x > 0 ? zinput::K_MWHEELUP : zinput::K_MWHEELDOWN, true);
    case zinput::InputEventKind::mouse_button:
        // Once wanted, a mouse button counts as taken even if it hits nothing on the bar.
        if (!demobar_wants_input(host)) return false;
        demobar_mouse_event(host, ev.code == 1, ev.down != 0);
        return true;
    default:
        return false;
    }
}

void demo_bar_pointer_window(Host& host, float x, float y) {
    if (!host.window || !host.demo.loaded) return;
    // An export takes no clicks, but the pointer position is still kept up to date during it.
    if (!demobar_wants_input(host) && !host.demo_exporting) return;
    // Window coordinates to pixels, then to the bar's window units.
    const auto [lw, lh] = zinput::window_logical_size(*host.window);
    const auto [pw, ph] = host.window->drawable_size();
    // With two pixels to a logical unit, x 100 becomes pixel 200, and a frame scale of 2 makes
    // that 100 bar units. A window size of zero leaves the coordinate as it is.
    const float px = lw > 0 ? x * static_cast<float>(pw) / static_cast<float>(lw) : x;
    const float py = lh > 0 ? y * static_cast<float>(ph) / static_cast<float>(lh) : y;
    zui::DrawContext frame;
    frame.width = static_cast<float>(pw);
    frame.height = static_cast<float>(ph);
    zui::draw_update_scale(frame);
    demobar_pointer_state(host, px / frame.scale, py / frame.scale, frame.width / frame.scale,
                          frame.height / frame.scale);
}

void demo_bar_frame(Host& host, uint32_t width, uint32_t height) {
    zui::DrawContext frame;
    frame.width = static_cast<float>(width);
    frame.height = static_cast<float>(height);
    zui::draw_update_scale(frame);
    // The size is stored before the two builders run, because both lay themselves out from it.
    host.demo_bar.width = frame.width / frame.scale;
    host.demo_bar.height = frame.height / frame.scale;
    host.screens.demo_bar = demo_bar_model_build(host);
    host.screens.demo_strip = demobar_layout(host);
}

} // namespace zorva::program
