// The frame's particle stages: the request queue, the map's texture-bound emitters, the entity trails
// and the output into the frame's line batch, lights and sounds.
#include "src/view/frame_particles.h"

#include "tests/support/map_builder.h"
#include "tests/support/zorva_view/frame_doubles.h"
#include "tests/support/zpart/fake_fx_world.h"

#include "zclient/effects.h"
#include "zpart/effects.h"
#include "zpart/resolve.h"
#include "zpart/scripts.h"
#include "zpart/textures.h"

#include <gtest/gtest.h>

#include <climits>

namespace zorva::view {
namespace {

// A particle library loaded from one config, a system, a fake world and a client: one frame's borrowings.
struct Rig {
    // Each test passes a config with the effects it needs; the default has one effect, glow, that
    // yields one particle. The file is added before the load that reads it, and textures load
    // after the config because the effects name them.
    explicit Rig(std::string config = "r_part glow\n{\ntexture vem_glow\ncount 1\ndie 10\nscale 4\n}\n") {
        files.add("particles/test.cfg", config);
        zpart::part_load_config(library, "test", false, true, files);
        zpart::part_load_textures(library, files);
        client = testing::frame_client(0);
    }
    // The io refers to the rig's flag, queue and client, so a test may change those after taking
    // it and run the same io again. The map pointer and its name are set before the call instead,
    // and a test that changes the name takes a new io.
    ParticleFrameIo io() {
        return ParticleFrameIo{library, system, reloaded, files, world, client, requests, map, map_name, {}};
    }
    zpart::MemoryFileSource files;
    zpart::EffectLibrary library;
    zpart::ParticleSystem system = zpart::part_system_new(zpart::ParticleSettings{});
    bool reloaded = false;
    zsupport::FakeFxWorld world;
    zclient::ClientState client;
    std::vector<ParticleRequest> requests;
    // Null means no map is up. One test sets it; the others run their frames without surface
    // emitters.
    const zformats::BspFile* map = nullptr;
    std::string map_name = "start";
    ParticleFrameState state;
};

TEST(ParticleRequests, DroppedWhenNothingCouldDrawThem) {
    Rig rig("");
    // An empty library is the premise here: with any effect loaded the request could be drawn and
    // the test would prove nothing.
    ASSERT_TRUE(rig.library.effects.empty());
    rig.requests.push_back(preq::Effect{"glow", false, {}, {0, 0, 10}, 1});
    auto io = rig.io();
    particle_requests_frame(rig.state, io);
    EXPECT_TRUE(rig.requests.empty()); // not delayed to a later frame
    EXPECT_EQ(rig.system.live_particles, 0u);
    // With nothing queued either, the frame has no particle output at all.
    EXPECT_FALSE(particle_requests_frame(rig.state, io));
}

TEST(ParticleRequests, DrainedInOrderAndCounted) {
    Rig rig;
    rig.requests.push_back(preq::Effect{"glow", false, {}, {0, 0, 10}, 1});
    // An unknown name must not stop the queue or stay in it. It counts as drained but spawns
    // nothing, hence two requests drained below and one live particle, the single one from glow.
    rig.requests.push_back(preq::Effect{"no such effect", false, {}, {0, 0, 10}, 1});
    auto io = rig.io();
    EXPECT_TRUE(particle_requests_frame(rig.state, io));
    EXPECT_TRUE(rig.requests.empty());
    EXPECT_EQ(rig.state.requests_drained, 2u);
    EXPECT_EQ(rig.system.live_particles, 1u);
}

TEST(ParticleRequests, ClientRequestsBecomeHostRequests) {
    zclient::ClientState cs;
    // The second value says whether the trail carries its own step, and the third is that step.
    // With 0 the converted trail has no step, with 1 it has one.
    cs.effect_requests.push_back(zclient::fx::Trail{"tr", 0, 0, {1, 2, 3}, {4, 5, 6}, 7});
    cs.effect_requests.push_back(zclient::fx::Trail{"tp", 1, 1.0f, {}, {}, 8});
    // The second value, 1, marks the vector {9, 8, 7} as a direction to keep. The "te" request
    // further down has 0 there, so its converted form must say it has none.
    zclient::fx::Named point{"pt", 1, {9, 8, 7}, {1, 1, 1}, 3};
    cs.effect_requests.push_back(point);
    cs.effect_requests.push_back(zclient::fx::Named{"te", 0, {5, 0, 0}, {2, 2, 2}, 20});
    cs.effect_requests.push_back(zclient::fx::ColorBurst{{1, 0, 0}, {0, 0, 1}, 73, 12});
    // A default beam request is neither rain nor snow, so it is taken from the client's list
    // without a host request: six go in and five come out, in the order they went in.
    cs.effect_requests.push_back(zclient::fx::BeamRequest{});
    std::vector<ParticleRequest> q;
    particle_requests_take(cs, q);
    EXPECT_TRUE(cs.effect_requests.empty());
    ASSERT_EQ(q.size(), 5u);
    const auto& relink = std::get<preq::Trail>(q[0]);
    EXPECT_FALSE(relink.has_step); // the frame time steps it
    EXPECT_EQ(relink.key, 7);
    EXPECT_EQ(relink.end, (zpart::Vec3{4, 5, 6}));
    EXPECT_TRUE(std::get<preq::Trail>(q[1]).has_step);
    EXPECT_TRUE(std::get<preq::Effect>(q[2]).has_direction);
    EXPECT_EQ(std::get<preq::Effect>(q[2]).direction, (zpart::Vec3{9, 8, 7}));
    EXPECT_FALSE(std::get<preq::Effect>(q[3]).has_direction);
    EXPECT_EQ(std::get<preq::Effect>(q[3]).count, 20);
    EXPECT_EQ(std::get<preq::Burst>(q[4]).colour, 73);
}

// Temporary entities 55 and 56 are the game program's rain and snow: they reach the weather box.
TEST(ParticleRequests, ServerRainAndSnowBecomeWeather) {
    // Kinds 55 and 56 both give a weather request and differ in the snow flag alone. Kinds 13 and
    // 0 must give nothing, though their box, velocity and count are just as valid.
    struct Case {
        uint32_t kind;
        bool weather, snow;
    } cases[] = {{55, true, false}, {56, true, true}, {13, false, false}, {0, false, false}};
    for (const Case& c : cases) {
        zclient::ClientState cs;
        cs.effect_requests.push_back(
            zclient::fx::BeamRequest{{-64, -64, 0}, {64, 64, 128}, {0, 0, -300}, 40, 15, c.kind});
        std::vector<ParticleRequest> q;
        particle_requests_take(cs, q);
        // The size is asserted before q[0] is read, and the kind is printed because all cases
        // share this line.
        ASSERT_EQ(q.size(), c.weather ? 1u : 0u) << c.kind;
        if (!c.weather) continue;
        const auto& w = std::get<preq::Weather>(q[0]);
        EXPECT_EQ(w.mins, (zpart::Vec3{-64, -64, 0}));
        EXPECT_EQ(w.maxs, (zpart::Vec3{64, 64, 128}));
        EXPECT_EQ(w.velocity, (zpart::Vec3{0, 0, -300}));
        EXPECT_EQ(w.count, 40);
        EXPECT_EQ(w.colour, 15);
        EXPECT_EQ(w.snow, c.snow);
    }
    // Drained, the box rains the map's own rain effect.
    Rig rig("r_part te_rain\n{\ntexture vem_glow\ncount 1\ndie 2\nscale 1\n}\n");
    // This half runs the whole path from the client's request through the host queue to the
    // particle system. The library holds te_rain and nothing else, so live particles at the end
    // show that the weather box found the effect by that name.
    rig.client.effect_requests.push_back(
        zclient::fx::BeamRequest{{-64, -64, 0}, {64, 64, 128}, {0, 0, -300}, 40, 15, 55});
    particle_requests_take(rig.client, rig.requests);
    auto io = rig.io();
    ASSERT_TRUE(particle_requests_frame(rig.state, io));
    EXPECT_GT(rig.system.live_particles, 0u);
}

TEST(TexpartBindings, KeysOfTheWorldEntityOnly) {
    // One leading underscore is dropped and the texture name is lowercased, so _texpart_LAVA binds
    // lava. A bare texpart_ names no texture and is ignored, a repeated key keeps its last value
    // (goo, not ooze), and texpartx_ is not the prefix. Reading stops after the first entity, so
    // texpart_late is not seen.
    const auto b = texpart_bindings("{\n\"classname\" \"worldspawn\"\n\"_texpart_LAVA\" \"fire\"\n"
                                    "\"texpart_\" \"none\"\n\"texpart_slime\" \"ooze\"\n\"texpart_slime\" "
                                    "\"goo\"\n\"texpartx_w\" \"no\"\n}\n{\n\"texpart_late\" \"no\"\n}\n");
    const std::map<std::string, std::string> want{{"lava", "fire"}, {"slime", "goo"}};
    EXPECT_EQ(b, want);
    // Broken text gives no bindings instead of partial ones: first a pair outside any braces, then
    // empty text, then a key whose value and closing brace never come.
    EXPECT_TRUE(texpart_bindings("\"texpart_lava\" \"fire\"").empty());
    EXPECT_TRUE(texpart_bindings("").empty());
    EXPECT_TRUE(texpart_bindings("{ \"texpart_lava\"").empty());
}

// A fatal gtest assertion cannot be used in a function that returns a value, so a failed read is
// recorded as a failure and an empty map is returned. The caller goes on and its own assertions
// fail too.
zformats::BspFile read_map(const zsupport::MapBuilder& b) {
    auto read = zformats::bsp_read(b.build());
    EXPECT_TRUE(read.ok());
    return read.ok() ? std::move(*read) : zformats::BspFile{};
}

// Builds the box room with one extra solid block textured emberwall, the one texture the tests
// give an effect. An empty key leaves the world entity without a binding, which leaves the
// texture's name as the way to find an effect.
zsupport::MapBuilder panel_room(std::string_view key, std::string_view effect) {
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_box({240, -48, 120}, {256, 48, 176}, zsupport::kMapSolid, "emberwall");
    if (!key.empty()) b.world_key(std::string(key), std::string(effect));
    return b;
}

TEST(SurfaceEmitters, TexpartBindingBeatsTexEffect) {
    // The key has the underscore and mixed case while the texture is plain emberwall, so the
    // binding must be normalised before it can match.
    const zformats::BspFile map = read_map(panel_room("_texpart_EmberWall", "bound"));
    std::vector<std::string> asked;
    // The finder stands in for the library's lookup and writes down each name it is asked for.
    // Both possible names resolve, to 7 and 9, so the id found on the triangles tells which source
    // won.
    auto built = surface_emitters_build(map, [&](std::string_view name) -> std::optional<zpart::EffectId> {
        asked.emplace_back(name);
        if (name == "bound") return 7;
        if (name == "tex_emberwall") return 9;
        return std::nullopt;
    });
    // Key 0 is the world's own submodel. The count is asserted first because operator[] would
    // otherwise insert an empty entry and the loop over it would pass without checking anything.
    ASSERT_EQ(built.count(0), 1u);
    for (const auto& t : built[0]) EXPECT_EQ(t.effect, 7u);
    // Each texture is decided once: the panel's and the walls' (which have no effect).
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "bound"), 1);

    const zformats::BspFile plain = read_map(panel_room("", ""));
    auto by_name =
        surface_emitters_build(plain, [&](std::string_view name) -> std::optional<zpart::EffectId> {
            if (name == "tex_emberwall") return 9;
            return std::nullopt;
        });
    ASSERT_EQ(by_name.count(0), 1u);
    // With no binding the effect is looked up as "tex_" followed by the texture's name, which the
    // finder maps to 9.
    EXPECT_EQ(by_name[0].front().effect, 9u);
}

TEST(SurfaceEmitters, DamagedEdgesAreSkipped) {
    zformats::BspFile map = read_map(panel_room("texpart_emberwall", "bound"));
    auto finder = [](std::string_view name) -> std::optional<zpart::EffectId> {
        if (name == "bound") return 1;
        return std::nullopt;
    };
    const auto whole = surface_emitters_build(map, finder);
    // The intact map must give emitters first; otherwise the empty result after the damage could
    // come from a finder or room that never worked.
    ASSERT_FALSE(whole.empty());
    // The most negative reference has no positive twin in 32 bits; it and references past the table
    // must neither wrap nor read outside the edges.
    for (auto& e : map.surf_edges) e = e % 2 ? INT_MIN : INT_MAX;
    // This face's edges start at 4294967294 and there are 8 of them. Added in 32 bits that is 6,
    // so an end computed without widening would look as if it lay inside the table.
    map.faces.push_back(zformats::BspFace{0, 0, UINT32_MAX - 1, 8, 0, {}, -1});
    // The world model now claims 2147483647 faces, far more than the map has. The walk has to be
    // bounded by the face table and not by this count.
    map.models[0].num_faces = INT32_MAX;
    const auto damaged = surface_emitters_build(map, finder);
    EXPECT_TRUE(damaged.empty());
}

TEST(ParticleRequests, SurfaceEmittersRebuiltOnlyOnMapChangeOrReload) {
    Rig rig("r_part embers\n{\ntexture vem_glow\ncount 1\ndie 1\nrainfrequency 10\n}\n");
    const zformats::BspFile map = read_map(panel_room("texpart_emberwall", "embers"));
    rig.map = &map;
    auto io = rig.io();
    ASSERT_TRUE(particle_requests_frame(rig.state, io));
    ASSERT_EQ(rig.system.surface_emitters.count(0), 1u);
    // The frame remembers which submodels it gave emitters to; here that is the world, 0, alone.
    EXPECT_EQ(rig.state.emitter_submodels, (std::set<uint64_t>{0}));
    // The value is a marker. A rebuild makes new emitters whose time is 0, so 42 after a frame
    // means they were left alone, and 0 means they were built again.
    rig.system.surface_emitters[0].time = 42; // what the particle system keeps between frames
    ASSERT_TRUE(particle_requests_frame(rig.state, io));
    EXPECT_EQ(rig.system.surface_emitters[0].time, 42);
    rig.reloaded = true;
    ASSERT_TRUE(particle_requests_frame(rig.state, io));
    // The frame clears the flag through the io once it has acted on it. Left set, it would cause a
    // rebuild on each later frame and the emitters would lose their time.
    EXPECT_FALSE(rig.reloaded);
    EXPECT_EQ(rig.system.surface_emitters[0].time, 0);
    rig.system.surface_emitters[0].time = 42;
    // The map pointer stays the same and just the name differs, so a changed name is enough to
    // count as a new map.
    rig.map_name = "e1m1";
    auto next = rig.io();
    ASSERT_TRUE(particle_requests_frame(rig.state, next));
    EXPECT_EQ(rig.system.surface_emitters[0].time, 0);
}

TEST(ParticleRequests, NewEntityFirstTrailHasNoLength) {
    Rig rig("r_part trail\n{\ntexture vem_glow\ncount 1\ndie 10\nstep 1\n}\n");
    // The binding from model to trail effect comes from a second config, loaded into the same
    // library after the effect it names. The file has to be in the source before that load.
    rig.files.add("particles/bind.cfg", "r_trail progs/missile.mdl trail\n");
    rig.client = testing::frame_client(1);
    rig.client.model_precache[1] = "progs/missile.mdl";
    zpart::part_load_config(rig.library, "bind", false, true, rig.files);
    // Without a binding the entity would leave no trail at all, and the zero particles expected
    // after the first frame would prove nothing.
    ASSERT_FALSE(rig.library.model_bindings.empty());
    rig.client.entities[2].origin = {100, 0, 0};
    auto io = rig.io();
    ASSERT_TRUE(particle_requests_frame(rig.state, io));
    EXPECT_EQ(rig.system.live_particles, 0u); // from its origin to the same origin
    // The origin is stored even though nothing was drawn, because the next frame's trail starts
    // from it.
    EXPECT_EQ(rig.state.last_origins.at(2), (zpart::Vec3{100, 0, 0}));
    // Now the trail runs from the stored {100, 0, 0} to {150, 0, 0}. At one particle per unit of
    // step, 50 units are long enough to leave some.
    rig.client.entities[2].origin = {150, 0, 0};
    rig.client.time += 0.1;
    ASSERT_TRUE(particle_requests_frame(rig.state, io));
    EXPECT_GT(rig.system.live_particles, 0u);
}

// A reload gives the system fresh trail slots: the handles the frame kept from before must not name
// the slots it now hands to other entities, or two entities share one trail.
TEST(ParticleRequests, ReloadForgetsTrailHandles) {
    Rig rig("r_part trail\n{\ntexture vem_glow\ncount 1\ndie 10\nstep 1\n}\n");
    // All trails here have the same path and step and differ by key, so nothing but the key can
    // decide which handle each one uses.
    auto trail = [](int32_t key) { return preq::Trail{"trail", true, 0.1f, {0, 0, 0}, {50, 0, 0}, key}; };
    rig.requests.push_back(trail(5));
    auto io = rig.io();
    ASSERT_TRUE(particle_requests_frame(rig.state, io));
    ASSERT_TRUE(rig.state.trails.at(5).valid);
    // Planted by hand, as no emitter runs in this test. It lets the last expectation show that the
    // handles kept with the continuous emitters are dropped as well as those in trails.
    rig.state.keyed[9].trail = {true, 1, 0}; // a continuous emitter's

    // The system is reset first and the flag set after, which leaves the frame as a reload would:
    // new slots in the system, old handles still in the frame's state.
    zpart::part_system_reset(rig.system, rig.client.time);
    rig.reloaded = true;
    // Key 6 is drained before key 5. If slots are handed out afresh, 6 can receive the one that 5
    // had before the reset, and a handle still kept for 5 would then name the same trail.
    rig.requests.push_back(trail(6));
    rig.requests.push_back(trail(5));
    ASSERT_TRUE(particle_requests_frame(rig.state, io));
    const zpart::TrailHandle a = rig.state.trails.at(5), b = rig.state.trails.at(6);
    ASSERT_TRUE(a.valid && b.valid);
    // A handle is the pair of slot and generation. Two trails may share one of the numbers, but
    // sharing both makes them the same trail.
    EXPECT_FALSE(a.slot == b.slot && a.generation == b.generation);
    EXPECT_FALSE(rig.state.keyed.at(9).trail.valid);
}

TEST(ParticleOutput, RangesSortedByBlendAndFailedTexturesDropped) {
    // Effects a and c share the texture vem_glow and differ in blend, while b has vem_puff to
    // itself. That lets the test fail one texture and hit b alone.
    Rig rig("r_part a\n{\ntexture vem_glow\ncount 1\ndie 10\nscale 4\nblend add\n}\n"
            "r_part b\n{\ntexture vem_puff\ncount 1\ndie 10\nscale 4\nblend blendalpha\n}\n"
            "r_part c\n{\ntexture vem_glow\ncount 1\ndie 10\nscale 4\nblend invmod\n}\n");
    for (const char* name : {"a", "b", "c"})
        rig.requests.push_back(preq::Effect{name, false, {}, {100, 0, 0}, 1});
    testing::FakeRenderer renderer;
    ParticleOutputIo out;
    // The port is what the output stage uploads textures through. The other tests that leave it
    // null check lights and sounds, which do not need it.
    out.port = &renderer;
    out.view.origin = {0, 0, 0};
    out.width = 320;
    out.height = 200;
    auto io = rig.io();
    ASSERT_TRUE(particle_requests_frame(rig.state, io));
    zframe::LineBatch lines;
    particle_frame_output(rig.state, io, out, lines);
    // There is one entry per texture slot of the library, in slot order, so a slot number taken
    // from an effect can index the frame's textures directly.
    ASSERT_EQ(rig.state.textures.size(), rig.library.texture_slots.size());
    std::vector<uint8_t> blends;
    for (const auto& r : lines.ranges) blends.push_back(r.blend);
    EXPECT_EQ(blends, (std::vector<uint8_t>{5, 0, 2}));
    EXPECT_FALSE(lines.indices.empty());

    // A texture that did not upload keeps its place: its batches go, the others keep theirs.
    const auto b = zpart::part_find_effect(rig.library, "b", rig.files);
    ASSERT_TRUE(b);
    // The upload is marked as failed through b's slot. Blend 0 then disappears from the ranges
    // while 5 and 2 stay in order, which also shows that 0 was b's.
    rig.state.textures[rig.library.effects[*b].texture_slot.value()].loaded = false;
    rig.client.time += 0.01;
    ASSERT_TRUE(particle_requests_frame(rig.state, io));
    // A new batch is used because the first one still holds the ranges of the previous output.
    zframe::LineBatch again;
    particle_frame_output(rig.state, io, out, again);
    blends.clear();
    for (const auto& r : again.ranges) blends.push_back(r.blend);
    EXPECT_EQ(blends, (std::vector<uint8_t>{5, 2}));
}

// A stain on a brush entity (a door, a lift) lies in the entity's own coordinates and is drawn where the
// entity stands this frame; one the world does not place is not drawn.
TEST(ParticleOutput, DecalsOnABrushEntityFollowIt) {
    Rig rig("r_part stain\n{\ntype decal\ntexture vem_glow\nscale 16\ndie 10\nalpha 1\n}\n");
    const auto stain = zpart::part_find_effect(rig.library, "stain", rig.files);
    ASSERT_TRUE(stain);
    // Entity 3's top face, 16 units around its own origin.
    rig.world.surfaces.push_back({3, {0, 0, 1}, {{-16, -16, 0}, {-16, 16, 0}, {16, 16, 0}, {16, -16, 0}}});
    // The decal is spawned straight into the system, not through the request queue, so that it can
    // be tied to entity 3.
    zpart::part_spawn_decal(rig.system, rig.library, rig.world,
                            zsupport::floor_decal(*stain, {0, 0, 0}, 16, 3), 16);
    ASSERT_FALSE(rig.system.decals.empty());
    testing::FakeRenderer renderer;
    ParticleOutputIo out;
    out.port = &renderer;
    // The entity moves 40 units in y between passes, from a stain within -16..16 to one within
    // 24..56. The two spans do not meet, so a stain left at its old place fails the second pass.
    for (const zpart::Vec3 at : {zpart::Vec3{10, 0, 0}, zpart::Vec3{10, 40, 0}}) {
        rig.world.brush3_origin = at;
        rig.client.time += 0.01;
        auto io = rig.io();
        ASSERT_TRUE(particle_requests_frame(rig.state, io));
        zframe::LineBatch lines;
        particle_frame_output(rig.state, io, out, lines);
        // The bounds are checked in a loop over the vertices, which would pass on an empty batch.
        ASSERT_FALSE(lines.vertices.empty()) << at[1];
        for (const auto& v : lines.vertices) {
            EXPECT_GE(v.position[0], at[0] - 16);
            EXPECT_LE(v.position[0], at[0] + 16);
            EXPECT_GE(v.position[1], at[1] - 16);
            EXPECT_LE(v.position[1], at[1] + 16);
        }
    }
}

TEST(ParticleOutput, LightsUpdateByKeyAndSoundsHaveNoEntity) {
    Rig rig;
    rig.system.light_requests.push_back({5, 3, {1, 2, 3}, 100, 10, {1, 0.5f, 0}});
    // A light with key 3 exists before the output runs and the request carries the same key. The
    // request must overwrite this entry, so the number of lights stays as it is and the reference
    // shows the new radius of 100 and die of 5.
    zclient::Dlight& existing = zclient::cl_alloc_dlight(rig.client, 3);
    existing.die = rig.client.time + 10;
    const std::size_t lights = rig.client.dlights.size();
    rig.system.sound_requests.push_back({"misc/hum.wav", {4, 5, 6}, 0.5f, 2});
    // The sound fake does not know this name, so it must not start. Its request is still removed,
    // or it would be tried again each frame.
    rig.system.sound_requests.push_back({"misc/none.wav", {4, 5, 6}, 0.5f, 2});
    testing::RecordingSound sound;
    sound.known = {"misc/hum.wav"};
    ParticleOutputIo out;
    out.sound = &sound;
    auto io = rig.io();
    zframe::LineBatch lines;
    // No request stage runs before this call: the output stage hands over and empties the light
    // and sound requests by itself, even with no renderer port set.
    particle_frame_output(rig.state, io, out, lines);
    EXPECT_EQ(rig.client.dlights.size(), lights);
    EXPECT_EQ(existing.radius, 100);
    EXPECT_EQ(existing.die, 5);
    ASSERT_EQ(sound.starts.size(), 1u);
    EXPECT_EQ(sound.starts[0].entity, UINT32_MAX); // -1: a sound of no entity
    EXPECT_EQ(sound.starts[0].channel, 0u);
    EXPECT_TRUE(rig.system.light_requests.empty());
    EXPECT_TRUE(rig.system.sound_requests.empty());
}

} // namespace
} // namespace zorva::view
