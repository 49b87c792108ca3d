// The sky and shader-preset commands as a player types them: `sky`, `skywind_load`, `r_shader_reload`.
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

using testing::ConsoleRun;
using testing::GameFolder;
using testing::make_host;

// With no argument the command prints the current name in quotes, with one it tries to load that
// sky, and with more it prints its usage. A failed load must not leave the requested name behind
// as the installed sky.
TEST(SkyCommands, SkyShowsSetsAndRefusesExtraWords) {
    GameFolder folder;
    ConsoleRun run(make_host(folder));
    EXPECT_EQ(run.lines("sky\n"), "\"sky\" is \"\"\n");
    // Without a renderer no sky box loads.
    EXPECT_EQ(run.lines("sky night\n"), "Couldn't load gfx/env/night\n");
    EXPECT_EQ(run.host->map_assets.installed_sky, "");
    EXPECT_EQ(run.lines("sky \"\"\n"), "") << "an empty name clears the sky silently";
    EXPECT_EQ(run.lines("sky a b\n"), "usage: sky <skyname>\n");
}

TEST(SkyCommands, SkywindLoadReadsTheLoadedSkysWindFile) {
    GameFolder folder;
    // Written before the host is made, under the name the command builds from "night". The values
    // are strength, yaw, period and pitch.
    folder.base.write("kx1/gfx/env/nightwind.cfg", "skywind 1 370 10 100\n");
    ConsoleRun run(make_host(folder));
    EXPECT_EQ(run.lines("skywind_load\n"), "No skybox loaded\n");
    // Set directly, because the sky command cannot load a box without a renderer.
    run.host->map_assets.installed_sky = "night";
    EXPECT_EQ(run.lines("skywind_load\n"), "");
    const view::SkyWind& w = run.host->frame_assembly.sky_wind;
    EXPECT_FLOAT_EQ(w.strength, 1);
    // Values from a file wrap like typed ones: yaw 370 becomes 10 and pitch 100 becomes -80.
    EXPECT_FLOAT_EQ(w.yaw, 10);
    EXPECT_FLOAT_EQ(w.period, 10);
    EXPECT_FLOAT_EQ(w.pitch, -80);
}

TEST(ShaderCommands, ReloadAsksTheFrameForTheSamePresetAgain) {
    GameFolder folder;
    ConsoleRun run(make_host(folder));
    // The count is compared with its earlier value, so the test does not depend on where it
    // starts.
    const uint32_t before = run.host->frame_assembly.shader_presets.reload_count;
    EXPECT_EQ(run.lines("r_shader_reload\n"), "");
    EXPECT_EQ(run.host->frame_assembly.shader_presets.reload_count, before + 1);
    // The program's own preset folders are named beside its executable.
    EXPECT_EQ(run.host->frame_assembly.shader_presets.folders.size(), 2u);
}

} // namespace
} // namespace zorva::program
