// The add-on step of a busy custom game: 16 local players holding the portal gun, the boomerang (its
// lock-on scan runs every frame) and the sticky launcher, 2 placed portal pairs, 1,000 monsters in the air
// (travel candidates and the fall list); and the whole-state sync text of 16 portal pairs, 64 bombs and
// 1,024 gel splats for one client that has just signed on; and the surface material table of a big map.
#include "tests/support/zserver/addon_rig.h"
#include "zserver/addons.h"
#include "zserver/addons_internal.h"

#include <benchmark/benchmark.h>

namespace {

using zcore::Vec3;
using namespace zserver;

// Places pairs of facing portals 512 units apart, each pair 60 further along y: pair 0 at -200,
// pair 1 at -140, pair 15 at 700. The last vector of an end is the cross product of the one before
// it and the normal, so it must change sign with the normal to keep both ends of the same
// handedness.
void place_pairs(PortalState& p, uint64_t pairs) {
    for (uint64_t i = 0; i < pairs; ++i) {
        auto y = static_cast<float>(i) * 60 - 200;
        portal_place(p, i, 0, PortalEnd{1, {-256, y, 64}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}});
        portal_place(p, i, 1, PortalEnd{1, {256, y, 64}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}});
    }
}

void BM_AddonStep(benchmark::State& state) {
    zsupport::AddonRigOptions o = zsupport::rig_options(16);
    // Must hold the 1,000 monsters and 16 players together with whatever else the server has
    // placed.
    o.max_edicts = 1200;
    zsupport::AddonRig r(o);
    for (const char* name : {"addon_portalgun", "addon_boomerang", "addon_sticky"}) r.cvar(name, "1");
    r.cvar("sv_gravity", "800");
    for (uint64_t i = 0; i < 16; ++i) {
        uint32_t p = r.player(i, {-200.0f + float(i % 8) * 50, i < 8 ? -100.0f : 100.0f, 24});
        r.f.set(p, "ammo_rockets", 1e6f);
        // Slots take the three weapons in turn: six portal guns, five boomerangs and five sticky
        // launchers. Only the boomerang holders also press the alternate attack.
        uint32_t code = i % 3 == 0 ? kHeldPortalGun : (i % 3 == 1 ? kHeldBoomerang : kHeldSticky);
        r.hold(i, code, kButtonAttack | (code == kHeldBoomerang ? kButtonAltAttack : 0));
        r.aim(i, 10, float(i) * 22.5f);
    }
    place_pairs(r.sv().loaded_map->addons.portals, 2);
    std::vector<Server::PremovePosition> candidates;
    for (int k = 0; k < 1000; ++k) {
        // 40 columns 12 units apart and 25 rows 19 apart, all at height 150. The boxes are 8 wide,
        // so no two monsters overlap at the start.
        Vec3 o{-240.0f + float(k % 40) * 12, -240.0f + float(k / 40) * 19, 150};
        uint32_t m = r.monster(o, 32, {-4, -4, -4}, {4, 4, 4});
        r.f.set_vec(m, "velocity", {0, 0, -100});
        candidates.push_back({m, o, {0, 0, -100}});
    }
    // One untimed step, so that first-step work stays out of the figures.
    r.step();
    for (auto _ : state) {
        // The list is set again before every step, always with the starting positions and not
        // where the monsters have moved to since. The copy is part of the measured time.
        r.sv().portal_premove_positions = candidates;
        r.step(0.01);
        // Nothing is sent here, so the messages and the datagram would keep growing from step to
        // step unless emptied.
        for (Client& c : r.sv().clients) c.message.clear();
        r.sv().level.datagram.clear();
    }
}
BENCHMARK(BM_AddonStep)->Unit(benchmark::kMicrosecond);

void BM_AddonWholeStateSync(benchmark::State& state) {
    zsupport::AddonRig r(zsupport::rig_options(16));
    r.player(0, {0, 0, 24});
    AddonStates& a = r.sv().loaded_map->addons;
    place_pairs(a.portals, 16);
    for (uint32_t i = 0; i < 64; ++i) {
        StickyRecord s;
        s.serial = i + 1;
        s.position = {float(i) * 3.25f, -17.5f, 100.125f};
        a.sticky.stickies.push_back(s);
    }
    // A grid of 32 by 32 splats, 300 units apart. The two kinds alternate by index, so each column
    // holds one kind. The normal (0, 0.6, 0.8) has length 1.
    for (int i = 0; i < 1024; ++i)
        gel_add_splat(a.gel, uint8_t(i % 2),
                      {float(i % 32) * 300 + 0.123f, float(i / 32) * 300 - 0.456f, -12.5f}, {0, 0.6f, 0.8f},
                      30);
    std::vector<Client>& clients = r.sv().clients;
    for (auto _ : state) {
        // Clearing these marks for all 16 slots makes the whole state due again; without it only
        // the first iteration would have the full text to build.
        a.portals.synced.assign(16, 0);
        a.sticky.synced.assign(16, 0);
        a.gel.synced.assign(16, 0);
        a.gel.syncing.assign(16, 0);
        portal_send_updates(a.portals, clients);
        sticky_send_updates(a.sticky, clients);
        // The gel state may need several calls, so this runs until client 0 is marked as synced.
        // Emptying the message after each call makes room for the next part, and the first clear
        // also drops the portal and sticky text written above.
        while (!a.gel.synced[0]) {
            gel_send_updates(a.gel, clients);
            clients[0].message.clear();
        }
        benchmark::DoNotOptimize(clients[0].message.data.data());
    }
}
BENCHMARK(BM_AddonWholeStateSync)->Unit(benchmark::kMicrosecond);

// The material table of a map of 30,000 four-sided faces under 64 texture names.
void BM_SurfaceMaterials30k(benchmark::State& state) {
    zformats::BspFile map;
    const char* names[] = {"wood1_1", "+0basebtn", "metal5_2", "comp1_1",
                           "sky4",    "*water0",   "city2_3",  "tech04"};
    for (int i = 0; i < 64; ++i) {
        zformats::MipTexture t;
        t.name = std::string(names[i % 8]) + "_" + std::to_string(i);
        // The number keeps all 64 names distinct while the eight beginnings repeat: wood1_1_0,
        // then wood1_1_8. Texinfo i points at texture i.
        map.textures.push_back(t);
        zformats::BspTexinfo ti;
        ti.miptex = static_cast<uint32_t>(i);
        map.texinfo.push_back(ti);
    }
    map.planes.push_back({{0, 0, 1}, 0, 2});
    for (int i = 0; i < 30000; ++i) {
        auto v = static_cast<uint32_t>(map.vertexes.size());
        float x = float(i % 200) * 8, y = float(i / 200) * 8;
        map.vertexes.insert(map.vertexes.end(), {{x, y, 0}, {x + 8, y, 0}, {x + 8, y + 8, 0}, {x, y + 8, 0}});
        auto e = static_cast<int32_t>(map.edges.size());
        // Each face has four vertices and four edges of its own, shared with no neighbour, and the
        // last edge closes the loop. The edge numbers below are not negative, which in a BSP means
        // each edge is walked from its first vertex to its second.
        map.edges.insert(map.edges.end(), {{{v, v + 1}}, {{v + 1, v + 2}}, {{v + 2, v + 3}}, {{v + 3, v}}});
        auto first = static_cast<uint32_t>(map.surf_edges.size());
        map.surf_edges.insert(map.surf_edges.end(), {e, e + 1, e + 2, e + 3});
        map.faces.push_back({0, uint32_t(i % 2), first, 4, uint32_t(i % 64), {}, -1});
    }
    zformats::BspModel world;
    // The world model must span all the faces made above, so this number has to change together
    // with the loop's bound.
    world.num_faces = 30000;
    map.models.push_back(world);
    for (auto _ : state) {
        SurfaceMaterialTable t = surface_materials_build(map);
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(BM_SurfaceMaterials30k)->Unit(benchmark::kMillisecond);

} // namespace
