// The fog, sky-wind and shader-parameter commands on a host whose client has begun its sign-on and whose
// level has a sky box.
#include "src/program/demo_play.h"
#include "src/program/host.h"
#include "src/program/sky_commands.h"
#include "src/program/tests/fixtures.h"
#include "src/view/frame_sky.h"
#include "src/view/shader_presets.h"

#include "zcore/path.h"
#include "zserver/local_game.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zorva::program {
namespace {

// A running game on the start map with a sky name and default wind filled in by hand, so the
// commands can be tested without loading a sky box. Tests make a new one per case, since fog and
// wind persist between commands. The folder is declared before run because the host is built from
// it, and so it also outlives the host. Both exist before the constructor body starts the map.
struct SkyHost {
    SkyHost() {
        run.host->port = 0;
        run.lines("map start\n");
        for (int i = 0; i < 5; ++i) host_frame(*run.host, 1.0 / 72, {});
        EXPECT_EQ(run.host->client.state.signon, 4);
        run.host->map_assets.installed_sky = "night";
        run.host->frame_assembly.sky_wind = view::SkyWind{};
    }
    view::SkyWind& wind() { return run.host->frame_assembly.sky_wind; }
    std::array<float, 4>& fog() { return run.host->client.state.fog; }
    testing::GameFolder folder{768, testing::playable_files()};
    testing::ConsoleRun run{testing::make_host(folder)};
};

TEST(FogCommand, EachArgumentFormKeepsWhatItLeavesOut) {
    struct Case {
        std::string_view line;
        std::array<float, 4> fog;
    } cases[] = {
        {"fog 0.05\n", {0.05f, 0.2f, 0.3f, 0.4f}},
        {"fog 0.05 9\n", {0.05f, 0.2f, 0.3f, 0.4f}},
        {"fog 2 0.5 -1\n", {0.1f, 1, 0.5f, 0}},
        {"fog -3 0.5 0.5 0.5\n", {0, 0.5f, 0.5f, 0.5f}},
        {"fog abc\n", {0, 0.2f, 0.3f, 0.4f}},
        // A number too large to read keeps the value it would replace.
        {"fog 1e999 0.5 -1e999 0.7\n", {0.1f, 0.5f, 0.3f, 0.7f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SkyHost h;
        h.fog() = {0.1f, 0.2f, 0.3f, 0.4f};
        // A non-zero time is planted so that the command's reset to 0 can be seen.
        h.run.host->client.state.fog_time = 5;
        EXPECT_EQ(h.run.lines(c.line), "");
        EXPECT_EQ(h.fog(), c.fog);
        EXPECT_EQ(h.run.host->client.state.fog_time, 0);
    }
    SkyHost h;
    h.fog() = {0.5f, 1, 0, 0.25f};
    // Six numbers fit no form, so the command prints its usage and the current values and leaves
    // the fog alone.
    EXPECT_EQ(h.run.lines("fog 1 2 3 4 5 6\n"),
              "usage:\n   fog <density>\n   fog <red> <green> <blue>\n   fog <density> <red> <green> <blue>\n"
              "current values:\n   \"density\" is \"0.5\"\n   \"red\"     is \"1\"\n   \"green\"   is \"0\"\n"
              "   \"blue\"    is \"0.25\"\n");
    EXPECT_EQ(h.fog(), (std::array<float, 4>{0.5f, 1, 0, 0.25f}));
}

// The command takes distance, yaw, period, pitch, while the struct here lists strength, yaw,
// pitch, period. So "skywind 1 370 12 100" expects yaw 370 - 360 = 10, period 12 and pitch 100 -
// 180 = -80. Distance is capped at 2, and numbers too large to read keep the old value.
// skywind_rotate adds to the present angles: 45 + 350 = 395 wraps to 35.
TEST(SkywindCommand, ClampsAndWrapsItsValues) {
    struct Case {
        std::string_view line;
        view::SkyWind wind; // strength, yaw, pitch, period
    } cases[] = {
        {"skywind 5\n", {2, 45, 0, 30}},
        {"skywind 0.5 -30\n", {0.5f, -30, 0, 30}},
        {"skywind 1 370 12 100\n", {1, 10, -80, 12}},
        {"skywind 1e999 1e999 1e999 -1e999\n", {0, 45, 0, 30}},
        {"skywind_rotate 350\n", {0, 35, 0, 30}},
        {"skywind_rotate 0 100\n", {0, 45, -80, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SkyHost h;
        EXPECT_EQ(h.run.lines(c.line), "");
        EXPECT_EQ(h.wind().strength, c.wind.strength);
        EXPECT_EQ(h.wind().yaw, c.wind.yaw);
        EXPECT_EQ(h.wind().pitch, c.wind.pitch);
        EXPECT_EQ(h.wind().period, c.wind.period);
        // The wind is held in two places, the frame and the map's assets, and a command must
        // update both.
        EXPECT_EQ(h.run.host->map_assets.sky_wind.yaw, c.wind.yaw);
    }
    SkyHost h;
    EXPECT_EQ(h.run.lines("skywind\n"),
              "usage:\n   skywind [distance] [yaw] [period] [pitch]\ncurrent values:\n"
              "   \"distance\" is \"0\"\n   \"yaw\"      is \"45\"\n   \"period\"   is "
              "\"30\"\n   \"pitch\"    is \"0\"\n");
    EXPECT_EQ(h.run.lines("skywind_rotate\n"), "usage:\n   skywind_rotate <yawdelta> [pitchdelta]\n");
    h.run.host->map_assets.installed_sky.clear();
    for (std::string_view line : {"skywind 1\n", "skywind_lookdir\n", "skywind_rotate 1\n", "skywind_save\n"})
        EXPECT_EQ(h.run.lines(line), "No skybox loaded\n") << line;
    // Before the sign-on begins the wind commands are silent.
    h.run.host->client.state.signon = 0;
    EXPECT_EQ(h.run.lines("skywind 1\n"), "");
}

TEST(SkywindCommand, LookdirAimsAtTheView) {
    SkyHost h;
    h.run.host->client.state.view_angles = {20, 270, 0};
    h.run.lines("skywind_lookdir\n");
    // The wind points back against the view: yaw 270 + 180 wraps to 90, and pitch 20 becomes -20.
    // A strength of 0 is raised to 1 so that the wind shows.
    EXPECT_EQ(h.wind().yaw, 90);
    EXPECT_EQ(h.wind().pitch, -20);
    EXPECT_EQ(h.wind().period, 30);
    EXPECT_EQ(h.wind().strength, 1);
    // A strength already set is kept, while a period of 0 is replaced by 30.
    h.wind().strength = 0.5f;
    h.wind().period = 0;
    h.run.lines("skywind_lookdir\n");
    EXPECT_EQ(h.wind().period, 30);
    EXPECT_EQ(h.wind().strength, 0.5f);
    // The arguments are period and then strength, and the strength 7 is capped at 2.
    h.run.lines("skywind_lookdir 12 7\n");
    EXPECT_EQ(h.wind().period, 12);
    EXPECT_EQ(h.wind().strength, 2);
}

TEST(SkywindCommand, SaveWritesWhatTheLoaderReads) {
    SkyHost h;
    h.run.lines("skywind 0.75 -30.5 12.25 33\n");
    // The file name is the sky's name with "wind.cfg" added, the same name the loader builds from
    // "night" below.
    const auto path = demo_game_folder(*h.run.host) / "gfx" / "env" / "nightwind.cfg";
    EXPECT_EQ(h.run.lines("skywind_save\n"), fmt::format("Wrote {}\n", zcore::path_text(path)));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "// distance yaw period pitch\nskywind 0.75 -30.5 12.25 33\n");
    auto loaded = view::sky_wind_load(zserver::sv_search_path(*h.run.host->server), "night");
    // These values are exact in binary, so text and back must give equal floats with no tolerance.
    EXPECT_EQ(loaded.strength, 0.75f);
    EXPECT_EQ(loaded.yaw, -30.5f);
    EXPECT_EQ(loaded.period, 12.25f);
    EXPECT_EQ(loaded.pitch, 33);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));

    // A sky name from a map or a server never leaves the folder.
    h.run.host->map_assets.installed_sky = "../../evil";
    EXPECT_EQ(h.run.lines("skywind_save\n"), "Couldn't write 'gfx/env/../../evilwind.cfg'.\n");
    // From gfx/env, two steps up lead to the game folder itself, so this is where an unchecked
    // name would have put the file.
    EXPECT_FALSE(std::filesystem::exists(demo_game_folder(*h.run.host) / "evilwind.cfg"));
    // A folder where the file should be is a failure, reported.
    h.run.host->map_assets.installed_sky = "blocked";
    std::filesystem::create_directories(demo_game_folder(*h.run.host) / "gfx/env/blockedwind.cfg");
    EXPECT_EQ(h.run.lines("skywind_save\n"), "Couldn't write 'gfx/env/blockedwind.cfg'.\n");
}

TEST(ShaderParamCommand, ListsSetsClampsAndResets) {
    SkyHost h;
    EXPECT_EQ(h.run.lines("r_shader_param\n"), "no shader preset loaded (r_shader_preset)\n");
    auto& presets = h.run.host->frame_assembly.shader_presets;
    // The preset is filled in by hand, so no shader file is needed. The padded label "  Gamma  "
    // must be printed without its spaces.
    presets.loaded = true;
    presets.parameters = {{"GAMMA", "  Gamma  ", 2.2f, 1, 3, 0.1f}, {"SCAN", "Scanlines", 0.5f, 0, 1, 0.05f}};
    EXPECT_EQ(h.run.lines("r_shader_param\n"), "  GAMMA = 2.2 (1..3) Gamma\n  SCAN = 0.5 (0..1) Scanlines\n");
    // Parameter names are matched with their case, so "gamma" does not find GAMMA.
    EXPECT_EQ(h.run.lines("r_shader_param gamma\n"), "no parameter \"gamma\" in this preset\n");
    h.run.lines("r_shader_param GAMMA 9\n");
    // 9 is held to the parameter's maximum of 3 before it is stored.
    EXPECT_EQ(h.run.cvar("r_shader_params"), "GAMMA=3");
    h.run.lines("r_shader_param SCAN 0.25\nr_shader_param GAMMA 1.5\n");
    // Setting a parameter again drops its old entry and adds the new one at the end, so GAMMA now
    // follows SCAN.
    EXPECT_EQ(h.run.cvar("r_shader_params"), "SCAN=0.25;GAMMA=1.5");
    EXPECT_EQ(h.run.lines("r_shader_param GAMMA\n"), "GAMMA = 1.5 (default 2.2, 1..3)\n");
    // Text that is not wholly a finite number must leave the stored string as it was, including
    // "1.5x" with its trailing letter.
    for (std::string_view bad : {"x", "1e999", "nan", "1.5x", "", "inf"})
        h.run.lines(fmt::format("r_shader_param SCAN \"{}\"\n", bad));
    EXPECT_EQ(h.run.cvar("r_shader_params"), "SCAN=0.25;GAMMA=1.5");
    // The word default, in either case of its first letter here, removes the parameter's entry
    // instead of storing its default value.
    h.run.lines("r_shader_param SCAN Default\n");
    EXPECT_EQ(h.run.cvar("r_shader_params"), "GAMMA=1.5");
    h.run.lines("r_shader_param_reset\n");
    EXPECT_EQ(h.run.cvar("r_shader_params"), "");
    // Floats are written with as few digits as read back the same, so 0.1f is not spelled out as
    // 0.100000001.
    EXPECT_EQ(shortest_float(30), "30");
    EXPECT_EQ(shortest_float(0.1f), "0.1");
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

TEST(ShaderListCommand, NamesEveryBuiltInPresetBetweenItsTwoLines) {
    testing::GameFolder folder;
    testing::ConsoleRun run{testing::make_host(folder)};
    const std::string out = run.lines("r_shader_list\n");
    const auto names = view::shader_preset_builtin_list();
    // With an empty list the comparison below would pass without checking a single name.
    ASSERT_FALSE(names.empty());
    std::string want = "Presets (r_shader_preset <name>):\n";
    for (const auto& n : names) want += "  " + n + "\n";
    want += "Add your own .slangp presets under <game>/shaders/.\n";
    EXPECT_EQ(out, want);
}

} // namespace
} // namespace zorva::program
