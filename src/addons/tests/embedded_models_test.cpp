/*
 * Loads the add-on models from a temporary game directory through a recording port and inspects
 * what was registered. Tests look up a name in the model cache, take its handle and read the
 * recorded registration at handle - 1. The game palette written by the fixture decides which
 * indices the skins end up with, so pixel checks compare palette indices and not colours. Further
 * cases call the palette, glow and bomb builders directly, or feed in damaged blocks to see how
 * failures are cached and reported.
 */
#include "src/addons/embedded_models.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zorva_addons/recording_addon_port.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>

namespace {

using namespace zorva::addons;

// A game palette of 256 distinct colours spread over the cube.
std::string test_palette() {
    // Multiplying by an odd number modulo 256 never repeats within 256 steps, so no two entries
    // share a red, green or blue value. Entry 1, for example, is (37, 91, 20).
    std::string p(768, '\0');
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<char>((i * 37) & 255);
        p[3 * i + 1] = static_cast<char>((i * 91) & 255);
        p[3 * i + 2] = static_cast<char>((i * 13 + 7) & 255);
    }
    return p;
}

// The directory is declared before the search path because members are built in that order and the
// path is taken from it. The constructor uses EXPECT, since a fatal assertion cannot be used in
// one.
struct Game {
    zsupport::TempDir dir;
    zcore::SearchPath fs;
    explicit Game(const std::string& palette = test_palette()) : fs(dir.path()) {
        if (!palette.empty()) dir.write("kx1/gfx/palette.lmp", palette);
        EXPECT_TRUE(zcore::fs_add_game_dir(fs, "kx1"));
    }
};

struct Expect {
    const char* name;
    uint32_t vertices, triangles, skins, glow_layers;
};

TEST(EmbeddedModels, EveryMemberBuildsWithItsCountsAndSpecialSteps) {
    Game game;
    zsupport::RecordingAddonPort port;
    ModelCache cache;
    // The columns are vertices, triangles, skins and glow layers. Only the sprayer and the railgun
    // bring a glow layer, and only the projector and the bomb have more than one skin.
    const Expect table[] = {
        {"@gelsprayer", 6165, 3484, 1, 1},      {"@powerwasher", 5050, 2498, 1, 0},
        {"@cable_hand_l", 1247, 1342, 1, 0},    {"@cable_hand_r", 1266, 1336, 1, 0},
        {"@cable_plug", 1317, 889, 1, 0},       {"@hookshot", 1662, 1342, 1, 0},
        {"@railgun", 4283, 3527, 1, 1},         {"@portal_projector", 1807, 1354, 8, 0},
        {"@sticky_launcher", 3784, 1805, 1, 0}, {"@boomerang", 1306, 990, 1, 0},
        {"@boomerang_view", 1306, 990, 1, 0},   {"@sticky_bomb", 26, 48, 2, 0},
    };
    std::vector<std::string> faults;
    for (const Expect& e : table) {
        SCOPED_TRACE(e.name);
        auto r = addon_model_ensure(e.name, cache, game.fs, port,
                                    [&](std::string_view t) { faults.emplace_back(t); });
        ASSERT_TRUE(r);
        // A result can be present and still stand for an absent model, so the state is checked
        // before the handle is used.
        ASSERT_NE(r->state, zorva::view::kModelFailed);
        EXPECT_EQ(r->type, 1);
        EXPECT_EQ(r->flags, 0u);
        // The port's handles count from 1. A handle of 0 would make at() throw instead of reading
        // a wrong entry.
        const auto& reg = port.registrations.at(r->handle - 1);
        EXPECT_EQ(reg.model.num_verts, e.vertices);
        EXPECT_EQ(reg.model.triangles.size(), e.triangles);
        EXPECT_EQ(reg.model.skins.size(), e.skins);
        EXPECT_EQ(reg.glow_layers.size(), e.glow_layers);
        for (const auto& t : reg.model.triangles) EXPECT_EQ(t.faces_front, 1);
    }
    EXPECT_TRUE(faults.empty());
    // A second request of any of them is a lookup: nothing more is registered.
    for (const Expect& e : table) EXPECT_TRUE(addon_model_ensure(e.name, cache, game.fs, port));
    EXPECT_EQ(port.registrations.size(), std::size(table));
    // An unknown name fails and leaves no cache entry, unlike a known model that fails to build,
    // which is cached as failed.
    EXPECT_FALSE(addon_model_ensure("@nothing", cache, game.fs, port));
    EXPECT_FALSE(cache.entries.contains("@nothing"));

    // The view variant is the same model at 0.6 of the size: only scale, translation and radius
    // differ, while packed vertices and skin pixels stay equal.
    const auto& whole = port.registrations.at(cache.entries.at("@boomerang").handle - 1).model;
    const auto& view = port.registrations.at(cache.entries.at("@boomerang_view").handle - 1).model;
    EXPECT_FLOAT_EQ(view.scale.x, whole.scale.x * 0.6f);
    EXPECT_FLOAT_EQ(view.translate.y, whole.translate.y * 0.6f);
    EXPECT_FLOAT_EQ(view.bounding_radius, whole.bounding_radius * 0.6f);
    EXPECT_EQ(view.skins[0].images[0], whole.skins[0].images[0]);
    EXPECT_EQ(view.frames[0].frames[0].verts, whole.frames[0].frames[0].verts);
}

TEST(EmbeddedModels, QuantisedIndicesStayBelowTheFullbrightsExceptWhereAllowed) {
    // Entries 224..255 match the skins' colours better than anything below: the search must not take them.
    std::string palette = test_palette();
    // Entries 224..255: the portal colours at four brightnesses, which only the emitter tints may take.
    for (int i = 224; i < 256; ++i) {
        // Eight entries go to each scheme, four to each of its sides, and i % 4 sets the
        // brightness from 0.6 to 0.9. Entry 238 is scheme 1, side 1 at 8 / 10.
        const auto& colour = kPortalColours[(i - 224) / 8][(i - 224) / 4 % 2];
        for (int c = 0; c < 3; ++c) palette[3 * i + c] = static_cast<char>(colour[c] * (6 + i % 4) / 10);
    }
    Game game(palette);
    zsupport::RecordingAddonPort port;
    ModelCache cache;
    for (const char* name : {"@gelsprayer", "@railgun", "@portal_projector", "@sticky_bomb", "@boomerang"})
        ASSERT_TRUE(addon_model_ensure(name, cache, game.fs, port)) << name;
    auto model_of = [&](const char* n) -> const zformats::AliasModel& {
        return port.registrations.at(cache.entries.at(n).handle - 1).model;
    };
    for (const char* name : {"@gelsprayer", "@railgun", "@boomerang"})
        for (uint8_t v : model_of(name).skins[0].images[0]) ASSERT_LE(v, 223) << name;
    const auto& sticky = model_of("@sticky_bomb");
    for (uint8_t v : sticky.skins[0].images[0]) EXPECT_LE(v, 223);
    // Pixel 112 of the second skin is an accent pixel, which is searched for in 224..254 only.
    const uint8_t accent = sticky.skins[1].images[0][112];
    EXPECT_GE(accent, 224);
    EXPECT_LE(accent, 254);
    // At least one pixel must land in the upper range; the limit of 254 alone would also pass if
    // the tints never got there.
    bool fullbright_tint = false;
    for (const auto& skin : model_of("@portal_projector").skins)
        for (uint8_t v : skin.images[0]) {
            ASSERT_LE(v, 254);
            fullbright_tint |= v >= 224;
        }
    EXPECT_TRUE(fullbright_tint);
}

// Works out the expected pixels independently: the mask picks the colour, the texture its
// brightness and the palette search the index. With two sides to a scheme, skin 5 is scheme 2,
// side 1, both counted from 0.
TEST(EmbeddedModels, PortalSkinFiveIsTheThirdSchemeOnTheSecondSide) {
    Game game;
    zsupport::RecordingAddonPort port;
    ModelCache cache;
    ASSERT_TRUE(portal_projector_model_load(cache, game.fs, port));
    const auto& reg = port.registrations.back().model;
    // The mask and texture as the carried blocks hold them.
    const EmbeddedModel* m = embedded_model_find("@portal_projector");
    ASSERT_TRUE(m);
    std::vector<uint8_t> mdl(m->geometry.size), rgb(m->skin.size);
    uLongf n = mdl.size();
    ASSERT_EQ(uncompress(mdl.data(), &n, m->geometry.stream.data(), m->geometry.stream.size()), Z_OK);
    // uncompress takes n as the room available and overwrites it with the length written, so it is
    // set again for the second block.
    n = rgb.size();
    ASSERT_EQ(uncompress(rgb.data(), &n, m->skin.stream.data(), m->skin.stream.size()), Z_OK);
    const auto parsed = zformats::mdl_read(mdl);
    ASSERT_TRUE(parsed);
    // The geometry block's own skin image serves as a mask here: values 1 to 5 mark the tinted
    // regions.
    const auto& mask = parsed->skins[0].images[0];
    const std::string palette = test_palette();
    const std::span<const uint8_t> pal(reinterpret_cast<const uint8_t*>(palette.data()), palette.size());
    const std::array<uint8_t, 3> cyan{40, 230, 230}, red{240, 50, 50};
    int checked[6] = {};
    for (size_t i = 0; i < mask.size(); ++i) {
        // Values outside 1..5 are skipped before they can index the six counters. Each region is
        // compared on at most 21 pixels.
        if (mask[i] < 1 || mask[i] > 5 || checked[mask[i]] > 20) continue;
        const auto& colour = mask[i] == 1 || mask[i] == 4 ? cyan : red;
        // The brightest channel scales the tint: at l = 128 the red's 240 becomes 240 * 128 / 255
        // = 120, rounded down.
        const uint32_t l = std::max({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
        std::array<uint8_t, 3> tint{};
        for (int c = 0; c < 3; ++c) tint[c] = static_cast<uint8_t>(colour[c] * l / 255);
        // Regions 1 to 3 may use indices up to 254; regions 4 and 5 stop at 223.
        EXPECT_EQ(reg.skins[5].images[0][i], palette_nearest(pal, tint, mask[i] <= 3 ? 254 : 223)) << i;
        ++checked[mask[i]];
    }
    // Each region must have been met at least once, or the loop above would prove nothing about
    // it.
    for (int v = 1; v <= 5; ++v) EXPECT_GT(checked[v], 0) << v;
}

TEST(EmbeddedModels, PaletteSearchRules) {
    const std::vector<uint8_t> one{10, 20, 30};
    // With a single palette entry both pixels map to index 0, however far off their colours are.
    EXPECT_EQ(skin_quantise(one, std::vector<uint8_t>{200, 1, 2, 10, 20, 30}), (std::vector<uint8_t>{0, 0}));
    // (5, 0, 0) lies exactly between entries 0 and 1: the lower index wins.
    const std::vector<uint8_t> two{0, 0, 0, 10, 0, 0};
    EXPECT_EQ(palette_nearest(two, {5, 0, 0}, 223), 0);
    EXPECT_EQ(palette_nearest(two, {6, 0, 0}, 223), 1);
}

TEST(EmbeddedModels, GlowLayerOfTheGenericMember) {
    const std::vector<uint8_t> rgb{150, 60, 30, 100, 100, 100, 20, 40, 200};
    // The first pixel is stretched until its largest channel is 255: a factor of 1.7 turns (150,
    // 60, 30) into (255, 102, 51). The grey pixel becomes fully transparent, and the third is
    // checked for its alpha only.
    const std::vector<uint8_t> glow = glow_layer_build(rgb);
    EXPECT_EQ(std::vector<uint8_t>(glow.begin(), glow.begin() + 4),
              (std::vector<uint8_t>{255, 102, 51, 255}));
    EXPECT_EQ(std::vector<uint8_t>(glow.begin() + 4, glow.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(glow[11], 255); // blue-ish
}

TEST(EmbeddedModels, TheStickyBombIsGeneratedExactly) {
    auto m = sticky_bomb_model_generate({});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->num_verts, 26u);
    EXPECT_EQ(m->triangles.size(), 48u);
    // The scale is 10.4 / 255: one byte spans -5.2 to +5.2, so the translation is the lower end.
    EXPECT_FLOAT_EQ(m->scale.x, 0.04078431f);
    EXPECT_FLOAT_EQ(m->translate.z, -5.2f);
    EXPECT_EQ(m->frames.at(0).frames.at(0).name, "bomb");
    const auto& v = m->frames[0].frames[0].verts;
    EXPECT_EQ(v[0].z, 226); // round((4 + 5.2) / 0.04078431)
    EXPECT_EQ(v[9].x, 255); // the first long spike at +5.2
    EXPECT_EQ(m->tex_coords[25], (zformats::AliasTexCoord{0, 8, 15}));
    // Without a palette every search reads black: all three picks are the first of their ranges.
    EXPECT_EQ(m->skins.size(), 2u);
    EXPECT_EQ(m->skins[0].images[0][0], 0);
    EXPECT_EQ(m->skins[1].images[0][112], 224);
}

TEST(EmbeddedModels, ADamagedBlockCachesTheAbsentModelAndReportsItsStageOnce) {
    Game game;
    zsupport::RecordingAddonPort port;
    ModelCache cache;
    const EmbeddedModel* good = embedded_model_find("@cable_plug");
    ASSERT_TRUE(good);
    std::vector<uint8_t> broken(good->geometry.stream.begin(), good->geometry.stream.end());
    broken[broken.size() / 2] ^= 0x5a;
    // Each case breaks a different stage: flipped bits in the packed geometry, a skin block that
    // unpacks but is no model, and a skin size one RGB pixel too long.
    struct Case {
        const char* what;
        EmbeddedBlock geometry, skin;
        const char* stage;
    } cases[] = {
        {"geometry", {broken, good->geometry.size}, good->skin, "bundled toy geometry"},
        {"mdl", {good->skin.stream, good->skin.size}, good->skin, "bundled toy MDL"},
        {"skin length", good->geometry, {good->skin.stream, good->skin.size + 3}, "bundled toy texture"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> faults;
        auto report = [&](std::string_view t) { faults.emplace_back(t); };
        const std::string name = std::string("@broken_") + c.what;
        EXPECT_FALSE(embedded_model_get(name, c.geometry, c.skin, false, cache, game.fs, port, report))
            << c.what;
        // The repeated call must find the cached failure and stay silent, which is why one report
        // is expected after two calls.
        EXPECT_FALSE(embedded_model_get(name, c.geometry, c.skin, false, cache, game.fs, port, report))
            << c.what;
        ASSERT_EQ(faults.size(), 1u) << c.what;
        // rfind from position 0 is a prefix test: the report must begin with the stage's name.
        EXPECT_EQ(faults[0].rfind(c.stage, 0), 0u) << faults[0];
        EXPECT_EQ(cache.entries.at(name).state, zorva::view::kModelFailed);
    }
    EXPECT_TRUE(port.registrations.empty());
    // A refused registration is cached as absent too, and not reported.
    port.fail_register = true;
    std::vector<std::string> faults;
    // This call returns a result whose state is failed, while embedded_model_get above tests false
    // for an absent model.
    EXPECT_FALSE(addon_model_ensure("@hookshot", cache, game.fs, port, [&](std::string_view t) {
                     faults.emplace_back(t);
                 })->state != zorva::view::kModelFailed);
    EXPECT_TRUE(faults.empty());
}

} // namespace
