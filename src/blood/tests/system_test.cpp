/*
 * Covers the settings and the life of the system around its frames. Console variables are read
 * into settings, clamped, and then limited by the quality level. The scene tests run frames while
 * switching blood off, turning the clock back, refusing the texture or adding models, and check
 * which state is dropped and which is kept. The atlas and the loaded models outlast single frames;
 * drops, marks and watches go on a reset.
 */
#include "src/blood/internal.h"

#include "tests/support/zorva_blood/blood_scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::blood {
namespace {

using testing::Scene;

// Registers the full set of variables with usable values, except that `name` gets `value`, so each
// case differs from the rest in one setting. A name outside the list changes nothing.
BloodSettings read(std::string_view name, std::string_view value) {
    zcore::CvarRegistry cv;
    for (auto [n, v] : {std::pair<std::string_view, std::string_view>{"r_enhancedfx", "1"},
                        {"r_blood", "1"},
                        {"r_blood_quality", "1"},
                        {"r_blood_amount", "5"},
                        {"r_blood_size", "1"},
                        {"r_blood_lifetime", "120"},
                        {"r_blood_maxmarks", "512"},
                        {"r_blood_wounds", "1"},
                        {"r_blood_gibs", "1"}})
        zcore::cvar_register(cv, n, n == name ? value : v, 0);
    return blood_settings_read(cv);
}

TEST(BloodSettings, ClampAndRoundAsTheSettingsSay) {
    // Quality is rounded (1.5 gives 2, 0.49 gives 0) while the amount is cut down to a whole
    // number (7.9 gives 7). Not-a-number lands on the low end of each range: 0, 1 and 5.
    struct Case {
        std::string_view name, value;
        uint8_t quality;
        uint64_t amount;
        double lifetime;
    } cases[] = {
        {"r_blood_quality", "1.5", 2, 5, 120},   {"r_blood_quality", "-3", 0, 5, 120},
        {"r_blood_quality", "0.49", 0, 5, 120},  {"r_blood_quality", "nan", 0, 5, 120},
        {"r_blood_amount", "0", 1, 1, 120},      {"r_blood_amount", "20", 1, 12, 120},
        {"r_blood_amount", "7.9", 1, 7, 120},    {"r_blood_amount", "nan", 1, 1, 120},
        {"r_blood_lifetime", "1000", 1, 5, 600}, {"r_blood_lifetime", "nan", 1, 5, 5},
    };
    for (const Case& c : cases) {
        const BloodSettings s = read(c.name, c.value);
        EXPECT_EQ(s.quality, c.quality) << c.name << " " << c.value;
        EXPECT_EQ(s.amount, c.amount) << c.name << " " << c.value;
        EXPECT_EQ(s.lifetime, c.lifetime) << c.name << " " << c.value;
        EXPECT_TRUE(s.enabled);
    }
    EXPECT_FALSE(read("r_enhancedfx", "0").enabled);
    EXPECT_FALSE(read("r_blood", "0").enabled);
    EXPECT_EQ(read("r_blood_maxmarks", "nan").max_marks, 32u);
    EXPECT_EQ(read("r_blood_size", "9").size, 3.0f);
    // A missing switch disables.
    EXPECT_FALSE(blood_settings_read(zcore::CvarRegistry{}).enabled);
}

TEST(BloodSettings, LevelZeroKeepsMarksThirtySecondsWhateverTheLifetime) {
    BloodSettings s = read("r_blood_lifetime", "1000");
    s.quality = 0;
    // The limits come back in the returned settings. `s` keeps its lifetime of 600, already
    // clamped from 1000, which is why level 2 can still show it below.
    EXPECT_EQ(blood_quality_apply(s).lifetime, 30);
    EXPECT_FALSE(blood_quality_apply(s).wounds);
    s.quality = 2;
    EXPECT_EQ(blood_quality_apply(s).lifetime, 600);
}

TEST(BloodSystem, SwitchedOffItResetsEveryFrameAndTheAtlasSurvives) {
    Scene scene;
    scene.frame(1.0);
    ASSERT_TRUE(scene.system.atlas_ready);
    const zframe::TextureId atlas = scene.system.atlas;
    scene.system.drops.push_back({{0, 0, 100}, {}, 5, 0});
    scene.system.marks.push_back(BloodMark{});
    // A disabled frame empties the lists but leaves the texture handle, so switching on again
    // needs no second upload.
    scene.settings.enabled = false;
    scene.frame(1.1);
    EXPECT_TRUE(scene.system.drops.empty());
    EXPECT_TRUE(scene.system.marks.empty());
    EXPECT_TRUE(scene.system.atlas_ready);
    scene.settings.enabled = true;
    scene.frame(1.2);
    EXPECT_EQ(scene.system.atlas, atlas);
    // One texture over all three frames.
    EXPECT_EQ(scene.services.textures, 1u);
}

TEST(BloodSystem, TheClockRunningBackResetsMarksDropsAndWatches) {
    Scene scene;
    scene.frame(5.0);
    scene.system.drops.push_back({{0, 0, 100}, {}, 5, 0});
    scene.system.marks.push_back(BloodMark{});
    scene.system.bleeders_previous.push_back({1, 2, {}});
    scene.system.anchors[3] = {};
    // The time goes from 5.0 to 4.0. Marks and watches hold times of the old clock, so they are
    // thrown away rather than given negative ages.
    scene.frame(4.0);
    EXPECT_TRUE(scene.system.marks.empty());
    EXPECT_TRUE(scene.system.bleeders_previous.empty());
    EXPECT_TRUE(scene.system.anchors.empty());
    // The earlier time becomes the new reference, so the next frame measures its step from there.
    EXPECT_EQ(scene.system.last_time, 4.0);
}

TEST(BloodSystem, WithoutATextureNothingIsDrawnAndTheNextFrameTriesAgain) {
    Scene scene;
    scene.services.refuse_textures = true;
    // Moves across the view, so it would be drawn if there were a texture.
    scene.system.drops.push_back({{0, 0, 100}, {100, 0, 0}, 5, 0});
    scene.frame(1.0);
    EXPECT_FALSE(scene.system.atlas_ready);
    EXPECT_TRUE(scene.lines.indices.empty());
    scene.services.refuse_textures = false;
    // The drop was kept through the frame without a texture, so it shows as soon as the upload
    // succeeds.
    scene.frame(1.0);
    EXPECT_TRUE(scene.system.atlas_ready);
    EXPECT_FALSE(scene.lines.indices.empty());
}

TEST(BloodModels, NamesDecideHeadsAndWhatIsLoaded) {
    struct Case {
        std::string name;
        // A head is known by how the file name begins, and case counts: h_ogre is one and H_OGRE
        // is not.
        bool present, head;
    } cases[] = {
        {"progs/h_ogre.mdl", true, true},     {"progs/headless.mdl", true, true},
        {"progs/H_OGRE.MDL", true, false},    {"progs/ogre.mdl", true, false},
        {"progs/s_explod.spr", false, false}, {"*1", false, false},
    };
    Scene scene;
    const auto body = zsupport::build_mdl(testing::blood_body_spec({"stand1", "death1"}));
    // All six names get the same model bytes, so only the name can make a difference.
    for (const Case& c : cases) scene.add_entity(scene.add_model(c.name, body), {0, 0, 0});
    scene.frame(1.0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto it = scene.system.models.find(scene.instances[i].model);
        // A skipped model has an entry too, holding no value, so it is not looked at afresh in
        // each frame.
        ASSERT_NE(it, scene.system.models.end()) << cases[i].name;
        EXPECT_EQ(it->second.has_value(), cases[i].present) << cases[i].name;
        if (it->second) {
            EXPECT_EQ(it->second->is_head, cases[i].head ? 1 : 0) << cases[i].name;
        }
    }
    // Sprites and inline models are never read.
    EXPECT_EQ(scene.services.loads.size(), 4u);
    scene.frame(1.1);
    // The four .mdl files were read in the first frame, and the second adds no load.
    EXPECT_EQ(scene.services.loads.size(), 4u);
}

TEST(BloodSystem, BloodTestQueuesForTheNextFrame) {
    Scene scene;
    scene.settings.quality = 1;
    blood_test_queue(scene.system, {0, 0, 100}, true);
    blood_test_queue(scene.system, {0, 0, 100}, false);
    scene.frame(1.0);
    EXPECT_TRUE(scene.system.queued.empty());
    // A burst of 5 x 8 + 32 and a hit of 5 sprays and a drip, minus what struck something already.
    EXPECT_LE(scene.system.drops.size(), 78u);
    // At least 61 of the 78 must be left, so no more than 17 may have struck something.
    EXPECT_GT(scene.system.drops.size(), 60u);
}

} // namespace
} // namespace zorva::blood
