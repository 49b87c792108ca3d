// The client's new-map load: the level's precache lists into the renderer and the level's assets.
#include "src/program/client_map.h"
#include "src/program/tests/fixtures.h"
#include "src/view/map_load.h"

#include "tests/support/format_builders.h"
#include "tests/support/map_builder.h"
#include "tests/support/zorva_view/frame_doubles.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

namespace zorva::program {

using namespace zorva::view;
namespace {

using testing::GameFolder;
using testing::make_host;

std::string text_of(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> small_mdl(uint32_t flags) {
    auto spec = zsupport::mdl_small_spec(4, 2);
    spec.flags = flags;
    return zsupport::build_mdl(spec);
}

// The box room with one brush model, its worldspawn carrying the given keys.
std::string room_with(const zsupport::MapEntityKeys& worldspawn) {
    auto map = zsupport::box_room_map();
    map.add_submodel({zsupport::map_box({-32, -32, 0}, {32, 32, 32})});
    std::string ents = zsupport::entity_block(worldspawn);
    map.entities(ents + zsupport::entity_block({{"classname", "func_wall"}, {"model", "*1"}}));
    return text_of(map.build());
}

std::vector<std::pair<std::string, std::string>> level_files(const zsupport::MapEntityKeys& worldspawn) {
    auto not_a_map = small_mdl(0);
    return {
        {"maps/start.bsp", room_with(worldspawn)},
        {"maps/b_door.bsp", text_of(zsupport::box_room_map().build())},
        {"maps/model.bsp", text_of(not_a_map)},
        {"maps/broken.bsp", "BSP? not a map"},
        {"progs/a.mdl", text_of(small_mdl(8))},
        {"progs/bad.mdl", "KXPO and nothing else"},
    };
}

struct LoadRig {
    GameFolder folder;
    std::unique_ptr<Host> host;
    testing::RecordingSink out;
    explicit LoadRig(const zsupport::MapEntityKeys& worldspawn = {{"classname", "worldspawn"}},
                     bool gpu = true)
        : folder(768, level_files(worldspawn)), host(make_host(folder)) {
        host->console.error_sink = &out;
        if (gpu) {
            auto r = zrender::renderer_new_headless(64, 64, zsupport::test_palette());
            EXPECT_TRUE(r) << r.error();
            if (r) host->renderer = std::move(*r);
        }
    }
    ~LoadRig() { host->console.error_sink = &zui::stderr_sink(); }
    std::string load(std::vector<std::string> models) {
        auto& cl = host->client.state;
        cl.map_name = "start";
        cl.model_precache = std::move(models);
        cl.model_flags.assign(cl.model_precache.size(), 0);
        out.text_.clear();
        cl_load_map(*host);
        return out.text_;
    }
};

// Whether the text ends with the load-time line: seconds with exactly two decimals.
bool ends_with_load_time(const std::string& text) {
    const std::string head = "loaded start in ";
    std::size_t at = text.rfind(head);
    if (at == std::string::npos || (at != 0 && text[at - 1] != '\n')) return false;
    std::string rest = text.substr(at + head.size());
    std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos || rest.size() != dot + 5 || rest.substr(dot + 3) != "s\n")
        return false;
    for (std::size_t i = 0; i < dot + 3; ++i)
        if (i != dot && (rest[i] < '0' || rest[i] > '9')) return false;
    return true;
}

bool loaded(const ModelLoadResult& r) {
    return r.state != kModelFailed;
}

TEST(MapLoad, EveryPrecacheNameLoadsOrFailsAsItsKindDoes) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    LoadRig rig;
    const std::vector<std::string> names = {"",
                                            "maps/start.bsp",
                                            "*1",
                                            "*+1",
                                            "*",
                                            "*0",
                                            "*+",
                                            "*-1",
                                            "*1a",
                                            "*2",
                                            "progs/a.mdl",
                                            "progs/missing.mdl",
                                            "progs/bad.mdl",
                                            "maps/b_door.bsp",
                                            "maps/model.bsp",
                                            "maps/missing.bsp",
                                            "maps/broken.bsp"};
    const std::string printed = rig.load(names);
    const auto& assets = rig.host->map_assets;
    ASSERT_EQ(assets.model_results.size(), names.size());
    struct Want {
        std::string name;
        bool ok;
        uint8_t type;
    };
    const std::vector<Want> table = {{"", false, 0},
                                     {"maps/start.bsp", false, 0},
                                     {"*1", true, 0},
                                     {"*+1", true, 0},
                                     {"*", false, 0},
                                     {"*0", false, 0},
                                     {"*+", false, 0},
                                     {"*-1", false, 0},
                                     {"*1a", false, 0},
                                     {"*2", false, 0},
                                     {"progs/a.mdl", true, 1},
                                     {"progs/missing.mdl", false, 0},
                                     {"progs/bad.mdl", false, 0},
                                     {"maps/b_door.bsp", true, 0},
                                     {"maps/model.bsp", true, 1},
                                     {"maps/missing.bsp", false, 0},
                                     {"maps/broken.bsp", false, 0}};
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(loaded(assets.model_results[i]), table[i].ok);
        if (table[i].ok) {
            EXPECT_EQ(assets.model_results[i].type, table[i].type);
        }
    }
    // "*+1" is "*1"; the map model and the map file holding a model get their own handles.
    EXPECT_EQ(assets.model_results[2].handle, assets.model_results[3].handle);
    EXPECT_NE(assets.model_results[13].handle, assets.model_results[2].handle);
    // The model file's flag word reaches the client state; failed entries leave theirs alone.
    EXPECT_EQ(rig.host->client.state.model_flags[10], 8u);
    EXPECT_EQ(assets.models_by_name.at("progs/a.mdl").handle, assets.model_results[10].handle);
    // The parsed alias model stays beside its handle, for the effects that pose it.
    ASSERT_EQ(assets.alias_models.count(assets.model_results[10].handle), 1u);
    EXPECT_EQ(assets.alias_models.at(assets.model_results[10].handle).model->num_verts, 4u);
    EXPECT_EQ(assets.alias_models.at(assets.model_results[10].handle).kind, 1);
    // Failures of files that are not map files are reported once each; ".bsp" names fail in silence,
    // except a map that does not parse.
    EXPECT_NE(printed.find("couldn't load model progs/missing.mdl\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("couldn't load model progs/bad.mdl\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("couldn't load model maps/"), std::string::npos) << printed;
    EXPECT_NE(printed.find("maps/broken.bsp: bsp: "), std::string::npos) << printed;
    EXPECT_TRUE(ends_with_load_time(printed)) << printed;
    // The frame draws from the same table, and its loader finds the level's models by name first.
    EXPECT_EQ(rig.host->frame_assembly.model_table.size(), names.size());
    MapModelLoader loader(*rig.host);
    EXPECT_EQ(loader.load("progs/a.mdl").handle, assets.model_results[10].handle);
    EXPECT_EQ(validation.errors(), "");
}

TEST(MapLoad, AShortPrecacheListHasNoWorldAndNoComplaint) {
    LoadRig rig({{"classname", "worldspawn"}}, false);
    std::string printed = rig.load({""});
    EXPECT_FALSE(rig.host->map_assets.world);
    // Without a csprogs.dat the level runs no client-side program, in silence.
    EXPECT_EQ(printed.substr(0, printed.find("loaded ")), "");
    EXPECT_TRUE(ends_with_load_time(printed)) << printed;
}

TEST(MapLoad, WorldspawnKeysGiveAlphasSkyAndFog) {
    struct Case {
        zsupport::MapEntityKeys keys;
        std::string server_sky;
        std::optional<float> water;
        std::string sky;
    };
    const std::vector<Case> cases = {
        {{{"classname", "worldspawn"}, {"_wateralpha", "0.5"}}, "", 0.5f, ""},
        {{{"classname", "worldspawn"}, {"_wateralpha", "0.5"}, {"wateralpha", "0.25"}}, "", 0.25f, ""},
        {{{"classname", "worldspawn"}, {"wateralpha", "abc"}}, "", 0.0f, ""},
        // No NaN from a map's text reaches the frame's settings.
        {{{"classname", "worldspawn"}, {"wateralpha", "nan"}}, "", 0.0f, ""},
        {{{"classname", "worldspawn"}, {"skyname", "b"}, {"sky", "a"}}, "", std::nullopt, "a"},
        {{{"classname", "worldspawn"}, {"skyname", "b"}}, "", std::nullopt, "b"},
        {{{"classname", "worldspawn"}, {"sky", "a"}}, "srv", std::nullopt, "a"},
    };
    for (const auto& c : cases) {
        LoadRig rig(c.keys, false);
        rig.host->client.state.skybox = c.server_sky;
        rig.load({"", "maps/start.bsp"});
        const auto& a = rig.host->map_assets;
        ASSERT_TRUE(a.world);
        EXPECT_EQ(a.liquid_alphas.water, c.water);
        EXPECT_FALSE(a.liquid_alphas.lava);
        EXPECT_EQ(a.worldspawn_sky, c.sky);
        // No renderer, so no sky box was installed, whichever name won.
        EXPECT_EQ(a.installed_sky, "");
    }

    // The map's fog fills a clear live fog, never one the server or `fog` set.
    LoadRig fog({{"classname", "worldspawn"}, {"fog", "0.1 0.2 0.3 0.4"}}, false);
    fog.load({"", "maps/start.bsp"});
    EXPECT_EQ(fog.host->client.state.fog, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    fog.host->client.state.fog = {0.5f, 1, 1, 1};
    fog.load({"", "maps/start.bsp"});
    EXPECT_EQ(fog.host->client.state.fog, (std::array<float, 4>{0.5f, 1, 1, 1}));
}

// The map's water alpha reaches the frame's settings, and the old level's view state does not survive.
TEST(MapLoad, TheFrameTakesTheMapsAlphasAndStartsItsViewOver) {
    LoadRig rig({{"classname", "worldspawn"}, {"wateralpha", "0.5"}}, false);
    auto& fa = rig.host->frame_assembly;
    fa.main_view.damage_time = 3;
    fa.main_view.custom_shift = {1, 2, 3, 4};
    fa.main_view.entity_lerps.resize(40);
    rig.load({"", "maps/start.bsp"});
    EXPECT_EQ(fa.main_view.damage_time, 0);
    EXPECT_EQ(fa.main_view.custom_shift, (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_TRUE(fa.main_view.entity_lerps.empty());
    EXPECT_GE(fa.main_view.entity_lerps.capacity(), 40u);

    auto fake = std::make_unique<zorva::view::testing::FakeRenderer>();
    auto* port = fake.get();
    fa.render_port = std::move(fake);
    ASSERT_TRUE(rig.host->subsystems->render_frame(*rig.host, 0.01));
    ASSERT_EQ(port->frames.size(), 1u);
    EXPECT_EQ(port->frames[0].settings.water_alpha, 0.5f);
    EXPECT_FALSE(port->frames[0].settings.liquid_vis_check);

    // A disconnect leaves an empty record: no world, no alphas, nothing for the frame to draw from.
    ASSERT_TRUE(rig.host->map_assets.world);
    cl_disconnect(*rig.host);
    EXPECT_FALSE(rig.host->map_assets.world);
    EXPECT_FALSE(rig.host->map_assets.liquid_alphas.water);
    EXPECT_TRUE(fa.model_table.empty());
}

} // namespace
} // namespace zorva::program
