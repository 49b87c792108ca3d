/*
 * Moves the display settings from the cvars to the window and to the video menu. Applying reads
 * the three cvars, raises the size to the minimum, sets the window's mode and only then asks the
 * renderer to resize. Listing reads the same cvars, merges the size with the display's modes and
 * fills both the menu's choices and its pending values. The two paths share no state but the
 * cvars, whose floats pass through to_u32 wherever a size is wanted.
 */
#include "src/program/video_mode.h"

#include "src/program/host.h"
#include "src/program/settings.h"

#include "zcore/lang.h"
#include "zui/console.h"

#include <algorithm>

namespace zorva::program {

namespace {

// Negative and NaN give 0, values past the range the largest.
uint32_t to_u32(float v) {
    // Written as a negated test because every comparison with NaN is false: `v <= 0` would let NaN
    // reach the cast, which is undefined for it.
    if (!(v > 0)) return 0;
    // The bound is 2^32, which a float holds exactly; UINT32_MAX itself has no exact float.
    if (v >= 4294967296.0f) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

uint64_t pixels(const zinput::DisplayMode& m) {
    return uint64_t{m.width} * m.height;
}

} // namespace

std::vector<zinput::DisplayMode> video_modes_merge(std::vector<zinput::DisplayMode> modes,
                                                   zinput::DisplayMode current) {
    // A list that already holds the current size goes back in the order it came; only an added
    // size causes a sort.
    if (std::find(modes.begin(), modes.end(), current) != modes.end()) return modes;
    modes.push_back(current);
    // Stable, so sizes of equal area keep their order: 1600x900 and 1200x1200 both have 1440000
    // pixels, and the current size, pushed last, follows its equal.
    std::stable_sort(modes.begin(), modes.end(),
                     [](const auto& a, const auto& b) { return pixels(a) > pixels(b); });
    return modes;
}

void vid_mode_apply(Host& host) {
    if (!host.window) return;
    const int32_t choice = cvar_int(host.cvars, "vid_fullscreen");
    const auto mode = static_cast<uint8_t>(choice == 1 || choice == 2 ? choice : 0);
    // The minimum is applied after the conversion, so a width of -5 becomes 0 and then 320.
    const auto width = std::max(to_u32(cvar_number(host.cvars, "vid_width", kMinVideoWidth)), kMinVideoWidth);
    const auto height =
        std::max(to_u32(cvar_number(host.cvars, "vid_height", kMinVideoHeight)), kMinVideoHeight);
    auto r = zinput::video_set_mode(*host.window, mode, width, height);
    if (!r) {
        zui::console_print(
            host.console,
            zcore::lang_format(zcore::lang_translate(zcore::lang_current(), "vid_apply: {}\n"), {r.error()}));
        return;
    }
    if (host.renderer) {
        // The renderer gets the size the window really has to draw on, which can differ from the
        // one requested, as on a high-density display.
        auto [w, h] = host.window->drawable_size();
        zrender::renderer_request_resize(*host.renderer, w, h);
    }
}

void vid_mode_list(Host& host) {
    std::vector<zinput::DisplayMode> modes;
    // Without a window the list stays empty, and the merge leaves the current size as the only
    // choice.
    if (host.window) modes = zinput::video_list_modes(*host.window);
    const zinput::DisplayMode current{to_u32(cvar_number(host.cvars, "vid_width")),
                                      to_u32(cvar_number(host.cvars, "vid_height"))};
    host.video_menu.modes = video_modes_merge(std::move(modes), current);
    host.video_menu.current = current;
    host.video_menu.fullscreen =
        static_cast<uint8_t>(std::min<uint32_t>(to_u32(cvar_number(host.cvars, "vid_fullscreen")), 2));
    // The Graphics page steps these until "Apply Display Changes".
    menu::MenuState& m = host.menu;
    m.resolutions.clear();
    for (const auto& mode : host.video_menu.modes) m.resolutions.push_back({mode.width, mode.height});
    m.pending_display_mode = host.video_menu.fullscreen;
    m.pending_resolution = {current.width, current.height};
    m.msaa_limit = host.renderer ? static_cast<int32_t>(std::min<uint32_t>(
                                       zrender::renderer_max_msaa_samples(*host.renderer), INT32_MAX))
                                 : 1;
}

void cmd_vid_apply(zui::ConsoleHost& h, const zui::CommandArgs&) {
    vid_mode_apply(host_of(h));
}

} // namespace zorva::program
