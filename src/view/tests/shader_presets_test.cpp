// The host's shader preset settings over a recording renderer port: when a preset is loaded, reloaded or
// dropped, which file a name stands for (a path, or a name in the game's and the program's preset
// folders), the list offered, the messages, and the parameters.
#include "src/view/shader_presets.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace zorva::view;
using zframe::PresetParameter;

// Stands in for the renderer: loads and parameter writes are logged as text, and the tests flip
// fail and loaded to act out a bad shader or a fresh renderer.
class RecordingPresets final : public ShaderPresetPort {
public:
    zcore::Result<std::vector<PresetParameter>>
    shader_preset_load(std::optional<std::filesystem::path> path) override {
        // A drop arrives as an empty optional and is logged as "-", so one vector holds loads and
        // drops in call order.
        loads.push_back(path ? zcore_path(*path) : "-");
        // Cleared before the outcome is known, so after a drop or a failed load the port reports
        // no preset.
        loaded = false;
        if (path && fail) return zcore::Error{"bad shader"};
        if (!path) return std::vector<PresetParameter>{};
        loaded = true;
        // The tests see the third value of an entry, 0.5 for a and 1 for b, sent back as the
        // parameter's starting value.
        return std::vector<PresetParameter>{{"a", "first", 0.5f, 0, 4, 0.1f}, {"b", "second", 1, 0, 2, 0.1f}};
    }
    bool shader_preset_set_params(std::string_view name, float value) override {
        // std::to_string gives six decimals, so 0.5 becomes "0.500000" and is cut to "0.5"; three
        // characters suit the one-digit, non-negative values used here.
        sets.push_back(std::string(name) + "=" + std::to_string(value).substr(0, 3));
        // A name the preset lacks is logged before it is turned down, which is why c=1.0 can show
        // up in sets.
        return name == "a" || name == "b";
    }
    static std::string zcore_path(const std::filesystem::path& p) {
        // The generic form uses forward slashes on Windows too, and its char8_t characters have to
        // be copied into a std::string.
        auto u8 = p.generic_u8string();
        return std::string(u8.begin(), u8.end());
    }
    bool shader_preset_loaded() const override { return loaded; }
    std::vector<std::string> loads, sets;
    bool fail = false, loaded = false;
};

class ShaderPresets : public ::testing::Test {
protected:
    void SetUp() override {
        zcore::cvar_register(cvars, "r_shader_preset", "", zcore::CVAR_ARCHIVE | zcore::CVAR_USER_ONLY);
        zcore::cvar_register(cvars, "r_shader_params", "", zcore::CVAR_ARCHIVE);
        preset = RecordingPresets::zcore_path(dir.write("crt/scan.slangp", "shaders = 1\n"));
        // Seven characters is the length of ".slangp", so the stem is the same path without its
        // extension.
        stem = preset.substr(0, preset.size() - 7);
    }
    void set(std::string_view name, std::string_view text) { zcore::cvar_set(cvars, name, text); }
    void update() {
        shader_preset_update(host, cvars, port, [&](const std::string& line) { printed += line; });
    }

    zsupport::TempDir dir;
    zcore::CvarRegistry cvars;
    RecordingPresets port;
    ShaderPresetHost host;
    std::string printed, preset, stem;
};

TEST_F(ShaderPresets, ANameLoadsOnceUntilItOrTheReloadCountChanges) {
    update();
    EXPECT_EQ(port.loads, (std::vector<std::string>{"-"})) << "the empty name drops any preset";
    set("r_shader_preset", stem);
    update();
    set("r_shader_preset", "  " + stem + " \t");
    update();
    ASSERT_EQ(port.loads.size(), 2u) << "the same name with spaces around it does not reload";
    EXPECT_EQ(port.loads[1], preset);
    // The name stays the same here; the changed count alone brings the third call.
    ++host.reload_count;
    update();
    EXPECT_EQ(port.loads.size(), 3u);
    set("r_shader_preset", preset); // with the extension: the same file
    update();
    // The setting's text differs from the stem, so it loads again even though both resolve to one
    // file.
    ASSERT_EQ(port.loads.size(), 4u);
    EXPECT_EQ(port.loads[3], preset);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(shader_param_value(host, cvars, "b"), 1.0f);
    // A new renderer (a video restart) has no preset: the same name is loaded into it again.
    port.loaded = false;
    port.sets.clear();
    update();
    EXPECT_EQ(port.loads.size(), 5u);
    EXPECT_EQ(port.sets, (std::vector<std::string>{"a=0.5", "b=1.0"})) << "with its parameters";
}

TEST_F(ShaderPresets, AMissingNameAFolderOrALinkLoadsNothing) {
    dir.mkdir("folder.slangp");
    // The first name exists under the temporary directory, but host has no search folders here, so
    // a relative name finds nothing; the second resolves to a directory that carries the
    // extension.
    for (std::string name : {std::string("crt/scan"), RecordingPresets::zcore_path(dir / "folder")}) {
        set("r_shader_preset", name);
        update();
        EXPECT_EQ(printed, "r_shader_preset: \"" + name + "\" not found\n");
        EXPECT_EQ(port.loads.back(), "-") << "a missing preset leaves none running";
        EXPECT_FALSE(host.loaded);
        printed.clear();
    }
#ifndef _WIN32
    // The target itself loads by its own path in the test above, so the link is the reason for the
    // refusal.
    dir.symlink("crt/scan.slangp", "link.slangp");
    set("r_shader_preset", RecordingPresets::zcore_path(dir / "link"));
    update();
    EXPECT_NE(printed.find("not found"), std::string::npos) << "a link is not followed";
#endif
}

// A relative name is looked for in the game directories' shaders folders, the last game directory (the
// mod) first, then in the program's own folders (assets/slang, then slang); the first hit wins.
TEST_F(ShaderPresets, ARelativeNameIsLookedForInTheGameFoldersTheModFirstThenTheProgramsOwn) {
    // The files are laid out so that hits compete: crt/first is in both program folders, misc/both
    // in both games and the program, while crt/second and misc/mine have one place each.
    dir.write("exe/assets/slang/crt/first.slangp", "shaders = 1\n");
    dir.write("exe/slang/crt/first.slangp", "shaders = 1\n");
    dir.write("exe/slang/crt/second.slangp", "shaders = 1\n");
    dir.write("kx1/shaders/misc/mine.slangp", "shaders = 1\n");
    dir.write("kx1/shaders/misc/both.slangp", "shaders = 1\n");
    dir.write("mod/shaders/misc/both.slangp", "shaders = 1\n");
    dir.write("exe/slang/misc/both.slangp", "shaders = 1\n");
    host.folders = shader_preset_folders(dir / "exe");
    ASSERT_EQ(host.folders.size(), 2u);
    const std::vector<std::string> game_dirs{"kx1", "mod"};
    host.game_folders = shader_preset_game_folders(dir.path(), game_dirs);
    ASSERT_EQ(host.game_folders.size(), 2u);
    EXPECT_EQ(host.game_folders[0], dir / "mod" / "shaders");
    struct Case {
        std::string name, found;
    };
    const Case cases[] = {{"crt/first", "exe/assets/slang/crt/first.slangp"},
                          {"crt/first.slangp", "exe/assets/slang/crt/first.slangp"},
                          {"crt/second", "exe/slang/crt/second.slangp"},
                          {"misc/mine", "kx1/shaders/misc/mine.slangp"},
                          {"misc/both", "mod/shaders/misc/both.slangp"},
                          {"misc/none", ""}};
    for (const Case& c : cases) {
        set("r_shader_preset", c.name);
        update();
        if (c.found.empty()) {
            EXPECT_EQ(printed, "r_shader_preset: \"" + c.name + "\" not found\n");
            EXPECT_EQ(port.loads.back(), "-");
        } else {
            EXPECT_EQ(port.loads.back(), RecordingPresets::zcore_path(dir / c.found)) << c.name;
        }
        printed.clear();
    }
    // An empty base path gives an empty list, not folders relative to the working directory.
    EXPECT_TRUE(shader_preset_folders({}).empty());
    EXPECT_TRUE(shader_preset_game_folders({}, game_dirs).empty());

    // The list the game offers: the built-in names, then the mod's presets, the base game's and the
    // program's, each name once.
    std::vector<std::string> want = shader_preset_builtin_list();
    // misc/both comes from the mod, so its copies in kx1 and in the program's slang folder add
    // nothing, and neither does the second crt/first.
    for (const char* n : {"misc/both", "misc/mine", "crt/first", "crt/second"}) want.push_back(n);
    EXPECT_EQ(host.list, want);
}

TEST(ShaderPresetList, SixtyTwoBuiltInsInFifteenFoldersInByteOrder) {
    const auto list = shader_preset_builtin_list();
    ASSERT_EQ(list.size(), 62u);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    std::map<std::string, int> folders;
    for (const auto& n : list) {
        EXPECT_FALSE(n.ends_with(".slangp")) << n;
        // The text before the first slash is the key, so a nested name such as one under
        // edge-smoothing/fsr/ counts for edge-smoothing.
        ++folders[n.substr(0, n.find('/'))];
    }
    // Checked before the lookups below, because operator[] on a std::map inserts a missing key and
    // would raise the size.
    EXPECT_EQ(folders.size(), 15u);
    EXPECT_EQ(folders["crt"], 34);
    EXPECT_EQ(folders["edge-smoothing"], 3);
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                            [](const std::string& n) { return n.starts_with("edge-smoothing/fsr/"); }),
              2);
}

TEST_F(ShaderPresets, AFailedLoadPrintsTheRenderersTextAndKeepsNoParameters) {
    port.fail = true;
    set("r_shader_preset", stem);
    update();
    EXPECT_EQ(printed, "r_shader_preset \"" + stem + "\": bad shader\n");
    EXPECT_TRUE(host.parameters.empty());
    EXPECT_EQ(shader_param_value(host, cvars, "a"), std::nullopt);
    update();
    // One call, not two: the name was set before the first update, so no drop came first.
    EXPECT_EQ(port.loads.size(), 1u) << "a failed name is not retried until it changes";
}

TEST_F(ShaderPresets, ParametersStartFromTheDefaultsAndTheLastPairWins) {
    set("r_shader_preset", stem);
    set("r_shader_params", "a=1;b=x; a = 2 ;nothing;=3;c=1");
    update();
    // Defaults go out first, then the pairs in text order: a is sent as 0.5, 1 and 2. The pieces
    // b=x, nothing and =3 send nothing, while c reaches the port and is turned down there.
    EXPECT_EQ(port.sets, (std::vector<std::string>{"a=0.5", "b=1.0", "a=1.0", "a=2.0", "c=1.0"}));
    EXPECT_EQ(shader_param_value(host, cvars, "a"), 2.0f);
    EXPECT_EQ(shader_param_value(host, cvars, "b"), 1.0f) << "b=x is skipped";
    EXPECT_EQ(shader_param_value(host, cvars, "c"), std::nullopt) << "not a parameter of the preset";
    port.sets.clear();
    update();
    EXPECT_TRUE(port.sets.empty()) << "unchanged text is not applied again";
    set("r_shader_params", "");
    update();
    EXPECT_EQ(port.sets, (std::vector<std::string>{"a=0.5", "b=1.0"})) << "clearing resets the defaults";
}

TEST(ShaderPresetParams, PiecesWithoutANameOrANumberAreSkipped) {
    auto pairs = shader_params_parse(" x = 1.5 ; y=; =2; z=1e3;w=2x;;v=-0.25");
    // Kept are x, z and v. y= has no number, =2 has no name, 2x has text after its number, and the
    // piece between two semicolons is empty.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, float>{"x", 1.5f}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, float>{"z", 1000.0f}));
    EXPECT_EQ(pairs[2], (std::pair<std::string, float>{"v", -0.25f}));
}

TEST(ShaderPresetParams, OnlyTheUserMaySetThePreset) {
    zcore::CvarRegistry cvars;
    zcore::cvar_register(cvars, "r_shader_preset", "", zcore::CVAR_ARCHIVE | zcore::CVAR_USER_ONLY);
    for (auto origin : {zcore::CmdOrigin::content, zcore::CmdOrigin::server, zcore::CmdOrigin::game_program,
                        zcore::CmdOrigin::demo})
        EXPECT_TRUE(zcore::cvar_refuses_origin(cvars, "r_shader_preset", origin));
    EXPECT_FALSE(zcore::cvar_refuses_origin(cvars, "r_shader_preset", zcore::CmdOrigin::user_config));
}

} // namespace
