/*
 * Turns a requested sky name into an installed sky box and its wind. sky_set vets the name, hands
 * it to the renderer, and keeps it only if a box was really installed. The kept name then selects
 * the wind file that sky_wind_load reads and sky_wind_parse decodes. The host's name and wind are
 * updated together, so an empty name goes with the default wind.
 */
#include "src/view/frame_sky.h"

#include "zcore/cmd.h"
#include "zcore/cvar.h"
#include "zcore/game_text.h"
#include "zcore/path.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::view {

namespace {

std::string wind_path(std::string_view name) {
    return fmt::format("gfx/env/{}wind.cfg", name);
}

} // namespace

bool sky_name_ok(std::string_view name) {
    // A sky name only ever names files of gfx/env itself: no folders, nothing a path check refuses.
    if (name.find_first_of("/\\:") != std::string_view::npos) return false;
    // The check runs on the whole wind path, so a name passes only if the file built from it does.
    return zcore::game_path_ok(wind_path(name));
}

SkyWind sky_wind_parse(std::string_view text) {
    const SkyWind defaults;
    SkyWind w;
    auto t = zcore::cmd_parse_token(text);
    if (!t || t->token != "skywind") return defaults;
    // The file gives period before pitch, unlike the SkyWind struct; fallback must keep this same
    // order.
    float* fields[] = {&w.strength, &w.yaw, &w.period, &w.pitch};
    const float fallback[] = {defaults.strength, defaults.yaw, defaults.period, defaults.pitch};
    std::string_view rest = t->rest;
    for (std::size_t i = 0; i < 4; ++i) {
        auto n = zcore::cmd_parse_token(rest);
        if (!n) break;
        rest = n->rest;
        const float v = zcore::cvar_parse_value(n->token);
        // "1e999" reads as infinity: it must not turn the wind's angles into NaN.
        *fields[i] = std::isfinite(v) ? v : fallback[i];
    }
    w.strength = std::clamp(w.strength, -2.0f, 2.0f);
    w.yaw = std::fmod(w.yaw, 360.0f);
    // A pitch of 100 becomes -80: 190 wraps to 10, then 90 comes off.
    w.pitch = std::fmod(w.pitch + 90.0f, 180.0f) - 90.0f;
    return w;
}

SkyWind sky_wind_load(const zcore::SearchPath& fs, std::string_view name) {
    if (name.empty() || !sky_name_ok(name)) return {};
    auto bytes = zcore::fs_load_file(fs, wind_path(name));
    if (!bytes) return {};
    const std::string text =
        zcore::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    return sky_wind_parse(text);
}

zcore::Result<bool> sky_set(std::string& name, SkyWind& wind, MapRenderPort* port,
                            const zcore::SearchPath& fs, std::string_view new_name) {
    bool installed = false;
    std::optional<std::string> error;
    if (port && port->available()) {
        // A refused name installs no sky box: the renderer clears the one it had.
        const std::string_view asked = sky_name_ok(new_name) ? new_name : std::string_view();
        auto set = port->sky_set(fs, asked);
        if (set)
            installed = *set;
        else
            error = set.error();
    }
    const std::string kept = installed ? std::string(new_name) : std::string();
    // This must precede the assignment to name. Reinstalling the same sky keeps its wind without
    // reading the file again.
    if (kept != name || kept.empty()) wind = sky_wind_load(fs, kept);
    name = kept;
    if (error) return zcore::Error{*error};
    return installed;
}

} // namespace zorva::view
