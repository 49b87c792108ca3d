// The sky box by name and its wind file.
#include "src/view/frame_sky.h"

#include "tests/support/format_builders.h"
#include "tests/support/temp_dir.h"

#include "zformats/picture.h"

#include <gtest/gtest.h>

namespace zorva::view {
namespace {

TEST(SkyWind, FileTextToWind) {
    struct Case {
        const char* text;
        SkyWind want;
    };
    // The text gives strength, yaw, period, pitch, while the struct holds strength, yaw, pitch,
    // period. Strength is held to -2..2, so 5 becomes 2; yaw wraps at 360, so 370 becomes 10; a
    // pitch of 100 becomes -80. Left-out values are 45, 0 and 30, and the command's name is
    // case-sensitive.
    const Case cases[] = {
        {"skywind 5", {2, 45, 0, 30}},
        {"skywind 1 370 10 100", {1, 10, -80, 10}},
        {"Skywind 1 370 10 100", {}},
        {"// a comment\nskywind -7 /* block */ 90", {-2, 90, 0, 30}},
        {"skywind", {}},
        {"wind 1 2 3 4", {}},
        {"", {}},
        {"skywind 1 1e999 10 1e999", {1, 45, 0, 10}}, // infinities take the defaults, never NaN
        {"skywind 1 -1e999 1e999 5", {1, 45, 5, 30}},
        {"skywind x y", {0, 0, 0, 30}}, // words read as 0
    };
    for (const Case& c : cases) {
        const SkyWind w = sky_wind_parse(c.text);
        EXPECT_FLOAT_EQ(w.strength, c.want.strength) << c.text;
        EXPECT_FLOAT_EQ(w.yaw, c.want.yaw) << c.text;
        EXPECT_FLOAT_EQ(w.pitch, c.want.pitch) << c.text;
        EXPECT_FLOAT_EQ(w.period, c.want.period) << c.text;
    }
}

TEST(SkyWind, NamesThatCouldLeaveTheFolderAreRefused) {
    for (const char* name : {"../x", "a/b", "a\\b", "c:x", "sky\x01"})
        EXPECT_FALSE(sky_name_ok(name)) << name;
    // The empty name passes because it is how a caller asks for no sky.
    for (const char* name : {"", "space", "night_1"}) EXPECT_TRUE(sky_name_ok(name)) << name;
}

// A renderer that installs a sky box when its first face is in the game files.
class SkyPort final : public MapRenderPort {
public:
    bool available() const override { return true; }
    // The sky tests load no world, so this override just satisfies the interface.
    zcore::Result<MapWorldModels> world_load(const MapWorldSource&,
                                             std::span<const MapWorldSource>) override {
        return zcore::Error{"no"};
    }
    zcore::Result<bool> sky_set(const zcore::SearchPath& fs, std::string_view name) override {
        // The name is recorded before anything can return, so a test can see what the renderer was
        // asked even when no sky results.
        asked.emplace_back(name);
        if (name.empty()) return false;
        auto bytes = zcore::fs_load_file(fs, fmt::format("gfx/env/{}rt.tga", name));
        return bytes && zformats::tga_read(*bytes).ok();
    }
    std::vector<std::string> asked;
};

struct SkyFiles {
    SkyFiles() {
        zsupport::TgaSpec face;
        face.width = face.height = 2;
        // Two by two pixels at three bytes each make the 12 bytes.
        face.pixels.assign(12, 200);
        for (const char* side : {"rt", "bk", "lf", "ft", "up", "dn"})
            dir.write(fmt::format("kx1/gfx/env/night{}.tga", side), zsupport::build_tga(face));
        dir.write("kx1/gfx/env/nightwind.cfg", "skywind 1 370 10 100\n");
        // This is the file that "../wind" would reach from gfx/env once "wind.cfg" is appended.
        // Its strength of 2 would show up if the name were ever used as a path.
        dir.write("kx1/gfx/windwind.cfg", "skywind 2\n");
        (void)zcore::fs_add_game_dir(fs, "kx1");
    }
    zsupport::TempDir dir;
    // Declared after dir because it is built from the directory's path.
    zcore::SearchPath fs{dir.path()};
};

TEST(SkySet, SameNameReloadsNothingAndEmptyResetsTheWind) {
    SkyFiles files;
    SkyPort port;
    std::string name;
    SkyWind wind;
    // The result has two levels: ok() says that no error occurred, and the value says whether a
    // sky is now up. A missing or refused sky is ok with false.
    auto set = sky_set(name, wind, &port, files.fs, "night");
    ASSERT_TRUE(set.ok());
    EXPECT_TRUE(*set);
    EXPECT_EQ(name, "night");
    // The file says 370, so 10 shows that nightwind.cfg was both found and parsed.
    EXPECT_FLOAT_EQ(wind.yaw, 10);
    // A wind changed in between stays when the same sky is set again.
    wind.strength = 0.5f;
    ASSERT_TRUE(sky_set(name, wind, &port, files.fs, "night").ok());
    EXPECT_FLOAT_EQ(wind.strength, 0.5f);
    ASSERT_TRUE(sky_set(name, wind, &port, files.fs, "").ok());
    EXPECT_EQ(name, "");
    EXPECT_FLOAT_EQ(wind.strength, 0);
    EXPECT_FLOAT_EQ(wind.yaw, 45);
    // A sky whose faces are missing leaves no sky and the default wind.
    wind.strength = 1;
    auto missing = sky_set(name, wind, &port, files.fs, "dawn");
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(*missing);
    EXPECT_EQ(name, "");
    EXPECT_FLOAT_EQ(wind.strength, 0);
}

TEST(SkySet, RefusedNameInstallsNoSky) {
    SkyFiles files;
    SkyPort port;
    // The test starts as though a sky with its own wind were up, so that clearing both can be
    // seen.
    std::string name = "night";
    SkyWind wind{1, 2, 3, 4};
    auto set = sky_set(name, wind, &port, files.fs, "../wind");
    ASSERT_TRUE(set.ok());
    EXPECT_FALSE(*set);
    EXPECT_EQ(port.asked.back(), ""); // the renderer clears its sky and never sees the name
    EXPECT_EQ(name, "");
    EXPECT_FLOAT_EQ(wind.strength, 0);
    // The loader refuses the name by itself as well; had it read the file, the strength would be
    // 2.
    EXPECT_FLOAT_EQ(sky_wind_load(files.fs, "../wind").strength, 0);
}

} // namespace
} // namespace zorva::view
