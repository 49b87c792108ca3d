// The add-on stages over a running local game on the box room: the goggles reach the renderer, and the
// client's add-on effect records are drawn, aged and handed back.
#include "src/program/addon_fx.h"
#include "src/program/client_map.h"
#include "src/program/dispatch.h"
#include "src/program/host.h"
#include "src/view/frame_addons.h"

#include "tests/support/zorva_program/box_room.h"
#include "tests/support/zorva_view/frame_doubles.h"

#include "zsound/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace zorva::program {
namespace {

struct AddonRig {
    testing::BoxRoomGame game;
    view::testing::FakeRenderer* renderer = nullptr;
    AddonRig() {
        if (!game.ok) return;
        auto fake = std::make_unique<view::testing::FakeRenderer>();
        renderer = fake.get();
        game.host->frame_assembly.render_port = std::move(fake);
    }
    const zframe::FrameDesc& frame() {
        Host& host = *game.host;
        EXPECT_TRUE(host.subsystems->render_frame(host, 0.016));
        return renderer->frames.back();
    }
};

TEST(FrameAddonsHost, TheGogglesModeReachesTheRenderer) {
    AddonRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    EXPECT_EQ(rig.frame().settings.goggles_mode, 0u);
    host.goggles = {true, false};
    EXPECT_EQ(rig.frame().settings.goggles_mode, 1u);
    // A model loaded by name, whose heat class the thermal view asks for.
    host.frame_assembly.model_cache.entries["progs/flame.mdl"] = view::ModelLoadResult{5, 1, 1};
    host.goggles = {false, true};
    EXPECT_EQ(rig.frame().settings.goggles_mode, 2u);
    // The heat classes come from the gore library's model classes, with nothing missing to report.
    std::string text;
    for (const std::string& line : host.console.classic_lines) text += line;
    EXPECT_EQ(text.find("not available yet"), std::string::npos) << text;
    host.client.state.intermission = 1;
    EXPECT_EQ(rig.frame().settings.goggles_mode, 0u);
}

TEST(FrameAddonsHost, RailBeamsAndStunsAreDrawnAndAgedInTheHost) {
    AddonRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    auto& cl = host.client.state;
    const double now = cl.time;
    RailBeam beam;
    beam.shot.first = {0, 0, 40};
    beam.shot.second = {300, 0, 40};
    beam.time = now;
    beam.core = {200, 230, 255};
    beam.outer = {40, 110, 255};
    host.addon_fx.rail_beams = {beam, beam};
    host.addon_fx.rail_beams[1].time = now - 5; // long gone
    host.addon_fx.boom_stuns = {BoomStun{1, now, now + 5, 30}, BoomStun{60000, now, now + 5, 30}};
    host.addon_fx.portal_fx_records = {PortalFxRecord{now - 0.2, {0, 0, 40}, {100, 0, 40}, 0, 0, 0, false}};
    const zframe::FrameDesc& d = rig.frame();
    EXPECT_GE(d.lines.ranges.size(), 3u);
    ASSERT_EQ(host.addon_fx.rail_beams.size(), 1u);
    EXPECT_EQ(host.addon_fx.rail_beams[0].time, now);
    ASSERT_EQ(host.addon_fx.boom_stuns.size(), 1u); // the other names no entity of the client
    EXPECT_EQ(host.addon_fx.boom_stuns[0].entity, 1u);
    ASSERT_EQ(host.addon_fx.portal_fx_records.size(), 1u);
    EXPECT_TRUE(host.addon_fx.portal_fx_records[0].spawned); // its arrival sounded
}

TEST(FrameAddonsHost, FlyingGelIsDrawnAndASprayThatEndedLetsItsLoopGo) {
    AddonRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    const double now = host.client.state.time;
    host.addon_fx.gel_drops = {GelDrop{now, {0, 0, 60}, {100, 0, 0}, 1}};
    // Player 1 stopped spraying half a second ago; player 2 sprays still.
    host.addon_fx.gel_fire_times = {now - 0.5, now};
    const zframe::FrameDesc& d = rig.frame();
    ASSERT_EQ(host.addon_fx.gel_drops.size(), 1u);
    EXPECT_GT(host.addon_fx.gel_drops[0].position.x, 0) << "the blob flew on";
    EXPECT_EQ(host.addon_fx.gel_drops[0].colour, 1);
    EXPECT_GE(d.lines.vertices.size(), 4u) << "the blob was drawn";
    ASSERT_EQ(host.addon_fx.gel_fire_times.size(), 2u);
    EXPECT_EQ(host.addon_fx.gel_fire_times[0], -1) << "the ended spray's loop was stopped";
    EXPECT_EQ(host.addon_fx.gel_fire_times[1], now);
}

// The gel coat lies at the level's coordinates: a new level, a disconnect or a demo seek takes it away
// with the hits it was made from, instead of drawing it over the next level until a new splat lands.
TEST(FrameAddonsHost, TheGelCoatGoesWithTheLevelsEffects) {
    AddonRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    // What is drawn with the gel shading (no gel flies here): the coat's polygons.
    auto coat_vertices = [&](const zframe::FrameDesc& d) {
        std::size_t n = 0;
        for (const zframe::LineRange& r : d.lines.ranges)
            if (r.gel & 1) n += r.index_count;
        return n;
    };
    auto settle = [&] {
        const zframe::FrameDesc* d = nullptr;
        for (int i = 0; i < 4; ++i) {
            host.client.state.time += 0.25;
            d = &rig.frame();
        }
        return coat_vertices(*d);
    };
    const std::size_t bare = settle();
    host.addon_fx.gel_blobs = {GelBlob{1, {0, 0, 0}, {0, 0, 1}, 20, 0}};
    host.addon_fx.gel_changed = true;
    ASSERT_GT(settle(), bare) << "the coat is drawn on the floor";
    cl_effects_reset(host.addon_fx);
    EXPECT_EQ(settle(), bare) << "the old level's coat is still drawn";
    // A splat of the next level makes the coat again.
    host.addon_fx.gel_blobs = {GelBlob{2, {64, 0, 0}, {0, 0, 1}, 20, 1}};
    host.addon_fx.gel_changed = true;
    EXPECT_GT(settle(), bare);
}

// The railgun's hum starts once as it comes into hand; a new level clears the record with the level's other
// effects, so a railgun still in hand hums again there.
TEST(FrameAddonsHost, TheRailgunHumStartsAgainOnANewLevel) {
    AddonRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    host.sound = std::make_unique<zsound::SoundHandle>([](std::string_view) { return std::nullopt; }, 48000);
    host.client.state.stats[0] = 100;
    host.weapon_slots.selected_addon = 4;
    auto hums = [&] {
        std::size_t n = 0;
        std::lock_guard lock(host.sound->queue()->mutex);
        for (const auto& e : std::exchange(host.sound->queue()->events, {}))
            if (const auto* op = std::get_if<zsound::ChannelOp>(&e))
                if (const auto* start = std::get_if<zsound::Start>(&op->op))
                    n += start->entity_channel == 6 ? 1 : 0;
        return n;
    };
    rig.frame();
    EXPECT_EQ(hums(), 1u);
    rig.frame();
    EXPECT_EQ(hums(), 0u);
    cl_load_map(host);
    host.client.state.stats[0] = 100;
    rig.frame();
    EXPECT_EQ(hums(), 1u);
}

// The gel coat is made of the level's splats: a new level takes the splats and with them the coat, which is
// not drawn over the new level's floor.
TEST(FrameAddonsHost, TheGelCoatGoesWithItsLevel) {
    AddonRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    auto coat_ranges = [](const zframe::FrameDesc& d) {
        std::size_t n = 0;
        for (const auto& r : d.lines.ranges) n += (r.gel & 1) != 0 && r.index_count > 0 ? 1 : 0;
        return n;
    };
    host.addon_fx.gel_blobs = {GelBlob{1, {0, 100, 0}, {0, 0, 1}, 32, 0}};
    host.addon_fx.gel_changed = true;
    EXPECT_EQ(coat_ranges(rig.frame()), 1u) << "the splat coats the floor";
    EXPECT_EQ(coat_ranges(rig.frame()), 1u) << "and stays";
    cl_load_map(host);
    EXPECT_TRUE(host.addon_fx.gel_blobs.empty());
    EXPECT_EQ(coat_ranges(rig.frame()), 0u) << "the old level's coat is drawn on the new one";
    // A splat of the new level coats its floor again, once the coat's rebuild interval has passed.
    host.addon_fx.gel_blobs = {GelBlob{2, {0, -100, 0}, {0, 0, 1}, 32, 1}};
    host.addon_fx.gel_changed = true;
    host.client.state.time += 0.2;
    EXPECT_EQ(coat_ranges(rig.frame()), 1u);
}

// The effects of one frame land in the line batch in a fixed order (later ones draw over earlier): the
// rail beams, then the grenade-arc preview, then the shotgun tracers.
TEST(FrameAddonsHost, BeamsThenTheArcThenTracersInTheLineBatch) {
    AddonRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    auto& cl = host.client.state;
    cl.stats[0] = 100;
    host.menu_page = menu::kPageClosed;
    input_mode_sync(host);
    host.weapon_slots.selected_addon = 5; // the sticky launcher: its flight is previewed
    auto beam = [&] {
        RailBeam b;
        b.shot.first = {0, 0, 40};
        b.shot.second = {300, 0, 40};
        b.shot.third = {0, 0, 1};
        b.time = cl.time;
        b.core = {200, 230, 255};
        b.outer = {40, 110, 255};
        host.addon_fx.rail_beams = {b};
    };
    auto tracer = [&] { host.tracer_shots = {view::TracerShot{cl.time, {0, 0, 40}, {400, 0, 40}}}; };
    auto arc = [&](bool on) { zcore::cvar_set(host.cvars, "assist_grenadearc", on ? "1" : "0"); };
    auto textures = [&] {
        std::vector<zframe::TextureId> out;
        for (const auto& r : rig.frame().lines.ranges) out.push_back(r.texture);
        return out;
    };
    // Each effect alone, to learn the textures it draws with.
    std::map<zframe::TextureId, std::string> owner;
    auto learn = [&](const std::string& name) {
        for (zframe::TextureId t : textures()) {
            ASSERT_FALSE(owner.contains(t) && owner[t] != name) << name << " shares a texture";
            owner[t] = name;
        }
    };
    auto none = [&] {
        host.addon_fx.rail_beams.clear();
        host.tracer_shots.clear();
        arc(false);
    };
    none();
    beam();
    learn("rail");
    none();
    arc(true);
    learn("arc");
    none();
    tracer();
    learn("tracer");
    for (const char* name : {"rail", "arc", "tracer"})
        ASSERT_TRUE(std::any_of(owner.begin(), owner.end(), [&](const auto& o) { return o.second == name; }))
            << name << " drew nothing";
    beam();
    tracer();
    arc(true);
    std::vector<std::string> order;
    for (zframe::TextureId t : textures())
        if (auto it = owner.find(t); it != owner.end() && (order.empty() || order.back() != it->second))
            order.push_back(it->second);
    EXPECT_EQ(order, (std::vector<std::string>{"rail", "arc", "tracer"}));
}

// The explosions and gunshots of the frame, run by the impact stage from the client's queue, reach the
// renderer's water as its sources: an explosion as an eruption.
TEST(FrameAddonsHost, TheFramesTemporaryEffectsReachTheWater) {
    AddonRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    auto& cl = rig.game.host->client.state;
    rig.frame(); // the level's first frame, which starts the effects afresh
    cl.temp_entity_queue.push_back(zclient::TempEntity{zclient::kTeExplosion, 0, 0, {10, 20, 30}});
    cl.temp_entity_queue.push_back(zclient::TempEntity{zclient::kTeGunshot, 0, 0, {40, 50, 60}});
    const zframe::FrameDesc& d = rig.frame();
    ASSERT_EQ(d.water_sources.size(), 2u);
    EXPECT_EQ(d.water_sources[0].position, (std::array<float, 3>{10, 20, 30}));
    EXPECT_EQ(d.water_sources[0].eruption, 1);
    EXPECT_EQ(d.water_sources[1].position, (std::array<float, 3>{40, 50, 60}));
    EXPECT_EQ(d.water_sources[1].eruption, 0);
    EXPECT_TRUE(rig.frame().water_sources.empty());
}

} // namespace
} // namespace zorva::program
