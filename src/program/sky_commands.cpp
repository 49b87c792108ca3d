/*
 * Console commands that edit three separate settings in place. `fog` writes the client's fog, the
 * wind commands write the frame's wind and then copy it to the level's record through
 * wind_changed, and the shader commands rewrite the text of `r_shader_params`. Fog and wind
 * numbers go through lenient, which keeps a usable value, while shader parameters go through
 * strict_float, which refuses anything but a plain number. Values are printed and stored with
 * shortest_float so that they read back unchanged.
 */
#include "src/program/sky_commands.h"

#include "src/host/atomic_file.h"
#include "src/program/demo_play.h"
#include "src/program/host.h"
#include "src/program/shader_preset_choices.h"
#include "src/view/frame_sky.h"
#include "src/view/shader_presets.h"

#include "zcore/ascii.h"
#include "zcore/cvar.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zcore/path.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zorva::program {

namespace {

void print(Host& host, std::string_view text) {
    zui::console_print(host.console, text);
}

// A typed number as a cvar value; "1e999" and "nan" keep what was there, so no angle becomes NaN.
float lenient(std::string_view text, float current) {
    const float v = zcore::cvar_parse_value(text);
    return std::isfinite(v) ? v : current;
}

// fmod keeps the sign of the value: with a range of 360, 370 gives 10 and -370 gives -10, not 350.
float wrapped(double value, double range) {
    return static_cast<float>(std::fmod(value, range));
}

// The shift by 90 puts the wrap at straight up instead of at level: 100 becomes 190, then 10, then
// -80, while 45 comes through unchanged.
float wrapped_pitch(double pitch) {
    return static_cast<float>(std::fmod(pitch + 90.0, 180.0) - 90.0);
}

// The number of words decides what they mean. `fog 0.05` sets the density alone, `fog 0.3 0.4 0.5`
// sets the colour and keeps the density, and four numbers set both. One extra word after the
// density or after the full set is ignored; other counts print the usage.
void cmd_fog(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    auto& fog = host.client.state.fog; // density, red, green, blue
    const std::size_t n = args.argv.size();
    auto at = [&](std::size_t i, float current) { return lenient(args.argv[i], current); };
    // The edits go into a copy, so a component that was not typed keeps its value and the client's
    // fog only receives numbers already brought into range.
    std::array<float, 4> next = fog;
    if (n == 2 || n == 3) {
        next[0] = at(1, fog[0]);
    } else if (n == 4) {
        for (std::size_t i = 1; i < 4; ++i) next[i] = at(i, fog[i]);
    } else if (n == 5 || n == 6) {
        for (std::size_t i = 0; i < 4; ++i) next[i] = at(i + 1, fog[i]);
    } else {
        print(host,
              fmt::format("usage:\n   fog <density>\n   fog <red> <green> <blue>\n   fog <density> <red> "
                          "<green> <blue>\ncurrent values:\n   \"density\" is \"{}\"\n   \"red\"     is "
                          "\"{}\"\n   \"green\"   is \"{}\"\n   \"blue\"    is \"{}\"\n",
                          shortest_float(fog[0]), shortest_float(fog[1]), shortest_float(fog[2]),
                          shortest_float(fog[3])));
        return;
    }
    // Density has a floor but no ceiling, while colours stay within 0 to 1: `fog -1 2 0.5 0`
    // stores 0, 1, 0.5, 0.
    next[0] = std::max(next[0], 0.0f);
    for (std::size_t i = 1; i < 4; ++i) next[i] = std::clamp(next[i], 0.0f, 1.0f);
    fog = next;
    host.client.state.fog_time = 0;
}

const std::string& sky_name(const Host& host) {
    return host.map_assets.installed_sky;
}

// Gives a reference, so an edit reaches the frame at once; a command that edits it must call
// wind_changed afterwards or the level's record keeps the old wind.
view::SkyWind& wind(Host& host) {
    return host.frame_assembly.sky_wind;
}

// The level's record keeps the wind too, so the frame and a later reload agree.
void wind_changed(Host& host) {
    host.map_assets.sky_wind = wind(host);
}

// The wind commands act on a level being joined or played, and only on a loaded sky box.
bool wind_ready(Host& host) {
    // Too early in the connection the command ends without a message; only the missing sky box is
    // reported.
    if (host.client.state.signon <= 0) return false;
    if (sky_name(host).empty()) {
        print(host, "No skybox loaded\n");
        return false;
    }
    return true;
}

// The words are taken by position and those left out keep their values: `skywind 0.5 90` sets the
// strength and yaw and leaves period and pitch alone. A word that gives no finite number also
// keeps the value it would have replaced.
void cmd_skywind(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (!wind_ready(host)) return;
    view::SkyWind& w = wind(host);
    const std::size_t n = args.argv.size();
    if (n < 2) {
        print(host,
              fmt::format("usage:\n   {} [distance] [yaw] [period] [pitch]\ncurrent values:\n   \"distance\" "
                          "is \"{}\"\n   \"yaw\"      is \"{}\"\n   \"period\"   is \"{}\"\n   \"pitch\"    "
                          "is \"{}\"\n",
                          args.argv[0], shortest_float(w.strength), shortest_float(w.yaw),
                          shortest_float(w.period), shortest_float(w.pitch)));
        return;
    }
    // The sign survives the limit: 3 becomes 2 and -3 becomes -2.
    w.strength = std::clamp(lenient(args.argv[1], w.strength), -2.0f, 2.0f);
    if (n > 2) w.yaw = std::fmod(lenient(args.argv[2], w.yaw), 360.0f);
    if (n > 3) w.period = lenient(args.argv[3], w.period);
    if (n > 4) w.pitch = wrapped_pitch(lenient(args.argv[4], w.pitch));
    wind_changed(host);
}

// Needs only a sky name, unlike the commands that go through wind_ready, so it does not depend on
// how far the client has joined.
void cmd_skywind_save(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    const std::string& name = sky_name(host);
    if (name.empty()) {
        print(host, "No skybox loaded\n");
        return;
    }
    // The suffix joins the name directly: a sky called `dusk_` gives gfx/env/dusk_wind.cfg.
    const std::string relative = fmt::format("gfx/env/{}wind.cfg", name);
    const view::SkyWind& w = wind(host);
    // The file is itself a `skywind` command, so the four values must stay in the order
    // cmd_skywind reads them: distance, yaw, period, pitch.
    const std::string text =
        fmt::format("// distance yaw period pitch\nskywind {} {} {} {}\n", shortest_float(w.strength),
                    shortest_float(w.yaw), shortest_float(w.period), shortest_float(w.pitch));
    // The name came from the map or a server: it must stay a file of gfx/env in the user's game folder,
    // and a failed write must not leave half a file where the old one was.
    auto path = view::sky_name_ok(name) ? zcore::user_path_join(demo_game_folder(host), relative)
                                        : zcore::Result<std::filesystem::path>(zcore::Error{"refused name"});
    // Refused name, folder that can't be made and failed write all leave this false and end in the
    // same message, which names the relative path.
    bool ok = false;
    if (path && host::make_dirs(path->parent_path()))
        ok = static_cast<bool>(host::write_file_replace(*path, host::text_bytes(text)));
    if (ok)
        print(host, fmt::format("Wrote {}\n", zcore::path_text(*path)));
    else
        print(host, fmt::format("Couldn't write '{}'.\n", relative));
}

// Points the wind along the exact opposite of the view: half a turn is added to the yaw and the
// pitch changes sign. A yaw of 270 becomes 450 and wraps to 90.
void cmd_skywind_lookdir(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (!wind_ready(host)) return;
    view::SkyWind& w = wind(host);
    const auto& angles = host.client.state.view_angles;
    w.yaw = wrapped(static_cast<double>(angles.y) + 180.0, 360.0);
    w.pitch = -angles.x;
    const std::size_t n = args.argv.size();
    if (n < 2) {
        // With no arguments only zeros are filled in, so a period or strength already set survives
        // a change of direction.
        if (w.period == 0) w.period = 30;
        if (w.strength == 0) w.strength = 1;
    } else {
        // The period comes first here and the distance second, the reverse of their order in
        // `skywind`. A strength of 0 is raised to 1 unless a distance is typed, so
        // `skywind_lookdir 20 0` can still set it to 0.
        w.period = lenient(args.argv[1], w.period);
        if (n == 2) {
            if (w.strength == 0) w.strength = 1;
        } else {
            w.strength = std::clamp(lenient(args.argv[2], w.strength), -2.0f, 2.0f);
        }
    }
    wind_changed(host);
}

void cmd_skywind_rotate(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (!wind_ready(host)) return;
    if (args.argv.size() < 2) {
        print(host, fmt::format("usage:\n   {} <yawdelta> [pitchdelta]\n", args.argv[0]));
        return;
    }
    view::SkyWind& w = wind(host);
    // The fallback of 0 makes an unusable word a turn of nothing. A yaw of 350 turned by 20 gives
    // 370 and wraps to 10.
    w.yaw = wrapped(static_cast<double>(w.yaw) + lenient(args.argv[1], 0), 360.0);
    if (args.argv.size() > 2)
        w.pitch = wrapped_pitch(static_cast<double>(w.pitch) + lenient(args.argv[2], 0));
    wind_changed(host);
}

// The whole text a decimal number, nothing around it; a non-finite value is no value.
std::optional<float> strict_float(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string s(text);
    // strtof alone would also take leading spaces, hexadecimal, "inf" and "nan"; letting only
    // these characters through keeps them out.
    for (char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
              c == 'E'))
            return std::nullopt;
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    // The parse must reach the end of the text: "1.5-2" passes the character check but stops after
    // 1.5, so it is refused. "1e999" overflows to infinity and is refused as well.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Writes the entries back as one text such as "gamma=2.2;blur=0.5". No entries give an empty text,
// which means no overrides.
void params_store(Host& host, const std::vector<std::pair<std::string, float>>& entries) {
    std::string text;
    for (const auto& [name, value] : entries) {
        if (!text.empty()) text += ';';
        text += name + "=" + shortest_float(value);
    }
    zcore::cvar_set(host.cvars, "r_shader_params", text);
}

// With no argument it lists the loaded preset's parameters, with a name it shows one, and with a
// name and a value it sets one. Setting never touches the preset itself: it rewrites the overrides
// in `r_shader_params`, and value_of prefers an override to the preset's initial value.
void cmd_r_shader_param(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const view::ShaderPresetHost& presets = host.frame_assembly.shader_presets;
    if (!presets.loaded) {
        print(host, zcore::tr("no shader preset loaded (r_shader_preset)\n", {}));
        return;
    }
    auto value_of = [&](const zframe::PresetParameter& p) {
        return view::shader_param_value(presets, host.cvars, p.name).value_or(p.initial);
    };
    if (args.argv.size() < 2) {
        std::string out;
        for (const auto& p : presets.parameters)
            out += zcore::tr("  {} = {} ({}..{}) {}\n",
                             {p.name, shortest_float(value_of(p)), shortest_float(p.minimum),
                              shortest_float(p.maximum), zcore::trim_unicode_white_space(p.description)});
        print(host, out);
        return;
    }
    const std::string& name = args.argv[1];
    // Names must match in case too, unlike the word "default" further down.
    auto it = std::find_if(presets.parameters.begin(), presets.parameters.end(),
                           [&](const auto& p) { return p.name == name; });
    if (it == presets.parameters.end()) {
        print(host, zcore::tr("no parameter \"{}\" in this preset\n", {name}));
        return;
    }
    if (args.argv.size() == 2) {
        print(host, zcore::tr("{} = {} (default {}, {}..{})\n",
                              {name, shortest_float(value_of(*it)), shortest_float(it->initial),
                               shortest_float(it->minimum), shortest_float(it->maximum)}));
        return;
    }
    const bool reset = zcore::ascii_iequals(args.argv[2], "default");
    std::optional<float> value = reset ? std::nullopt : strict_float(args.argv[2]);
    // A value that is neither "default" nor a number changes nothing and prints nothing.
    if (!reset && !value) return;
    const zcore::Cvar* params = zcore::cvar_get(host.cvars, "r_shader_params");
    auto entries = view::shader_params_parse(params ? std::string_view(params->text) : std::string_view());
    // Removing the old entries first leaves at most one for the name. For "default" nothing is
    // added back, so the parameter returns to its initial value.
    std::erase_if(entries, [&](const auto& e) { return e.first == name; });
    // In a range of 0 to 1, 1.7 is stored as 1. The maximum is applied last, so it wins if a
    // preset gives a minimum above it, a case std::clamp does not allow.
    if (value) entries.emplace_back(name, std::min(std::max(*value, it->minimum), it->maximum));
    params_store(host, entries);
}

// Clears the overrides for all names, including names the current preset lacks, and works with no
// preset loaded.
void cmd_r_shader_param_reset(zui::ConsoleHost& h, const zui::CommandArgs&) {
    zcore::cvar_set(host_of(h).cvars, "r_shader_params", "");
}

void cmd_r_shader_list(zui::ConsoleHost& h, const zui::CommandArgs&) {
    std::string out = zcore::tr("Presets (r_shader_preset <name>):\n", {});
    for (const std::string& name : shader_preset_choices(host_of(h).frame_assembly.shader_presets))
        out += fmt::format("  {}\n", name);
    out += zcore::tr("Add your own .slangp presets under <game>/shaders/.\n", {});
    print(host_of(h), out);
}

constexpr zui::CommandBinding kSkyBindings[] = {
    {"r_shader_list", cmd_r_shader_list},
    {"fog", cmd_fog},
    {"skywind", cmd_skywind},
    {"skywind_save", cmd_skywind_save},
    {"skywind_lookdir", cmd_skywind_lookdir},
    {"skywind_rotate", cmd_skywind_rotate},
    {"r_shader_param", cmd_r_shader_param},
    {"r_shader_param_reset", cmd_r_shader_param_reset},
};

} // namespace

// to_chars ignores the locale, so the decimal mark is a point in saved files and cvar texts
// whatever the system's language.
std::string shortest_float(float v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::span<const zui::CommandBinding> sky_setting_command_bindings() {
    return kSkyBindings;
}

} // namespace zorva::program
