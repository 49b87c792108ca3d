/*
 * Checks the nearest-point, attribute and triangle queries over model faces, the script builtins
 * that expose them, and the loading of model files into a level. The surface tests use a small
 * hand-built set whose answers can be worked out on paper, first by direct calls and then through
 * an entity's modelindex. Another test builds a set from a generated map and from a damaged copy
 * of it. The loading tests write files into a temporary game directory, precache them through the
 * script rig and read back the level's lists, which share the precache index.
 */
#include "zserver/model_load.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zserver/surface_query.h"

#include "tests/support/format_builders.h"
#include "tests/support/map_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zserver/script_rig.h"
#include "zformats/bsp.h"
#include "zworld/hull.h"

#include <gtest/gtest.h>

using namespace zserver;
using zcore::Vec3;
using zsupport::error_text;
using zsupport::ScriptRig;

namespace {

Surface square64(bool back = false) {
    Surface s;
    s.vertices = {{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}};
    s.normal = {0, 0, 1};
    s.texture_name = "floor";
    s.s_axis = {1, 0, 0};
    s.s_offset = 8;
    // This axis leans out of the plane, which tells the raw axis from its projection: (0, 1, 1)
    // less its part along the normal (0, 0, 1) is the (0, 1, 0) expected for attribute 2.
    s.t_axis = {0, 1, 1};
    s.texture_width = 1; // as built from a width of 0
    s.back_side = back ? 1 : 0;
    return s;
}

// A set of one submodel: the square, a back-side copy 10 units up, a two-point sliver.
std::shared_ptr<const SurfaceSet> test_set() {
    auto set = std::make_shared<SurfaceSet>();
    set->surfaces.push_back(square64());
    Surface up = square64(true);
    // A face on the back of its plane winds the other way round.
    up.vertices = {{0, 0, 10}, {64, 0, 10}, {64, 64, 10}, {0, 64, 10}};
    // The plane distance has to match the raised corners. The stored normal stays (0, 0, 1), and
    // only back_side says that the face looks down.
    up.dist = 10;
    set->surfaces.push_back(up);
    // Two corners make a surface that can be indexed but has no area, the case in which the
    // triangle count must come out as 0.
    Surface sliver;
    sliver.vertices = {{0, 0, 0}, {1, 0, 0}};
    set->surfaces.push_back(sliver);
    set->submodels.push_back({0, 3});
    // Surface 2 is the only one left from this start, so index 0 is valid and index 1 is not. A
    // plain sum of start and count would wrap round to 1.
    set->submodels.push_back({2, UINT64_MAX}); // saturating and cut to the set
    return set;
}

} // namespace

TEST(SurfaceQuery, NearestPointAndClipping) {
    const Surface s = square64();
    // The point lies outside two edges at once, so the answer is the corner they share.
    auto far = surface_nearest_point(s, {-10, -10, 5}, 3.4028235e38f);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->point, (Vec3{0, 0, 0}));
    auto in = surface_nearest_point(s, {32, 32, 8}, 3.4028235e38f);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->point, (Vec3{32, 32, 0}));
    EXPECT_EQ(in->distance_squared, 64.0f);
    EXPECT_FALSE(surface_nearest_point(s, {32, 32, 16}, 256.0f)); // exactly the limit: not below
    EXPECT_FALSE(surface_nearest_point(Surface{}, {0, 0, 0}, 1e30f));

    auto set = test_set();
    // The squares are 40 and 30 units away, both beyond the default reach.
    EXPECT_EQ(surface_find_nearest(*set, 0, {32, 32, 40}), std::nullopt);
    // The point is 3 units from the floor and 7 from the raised copy. At height 8 the distances
    // are 8 and 2, and the answer changes to surface 1.
    EXPECT_EQ(surface_find_nearest(*set, 0, {32, 32, 3}), 0u);
    EXPECT_EQ(surface_find_nearest(*set, 0, {32, 32, 8}), 1u);
    EXPECT_EQ(surface_find_nearest(*set, 0, {32, 32, 5}), 0u); // equally near: the first wins
    EXPECT_EQ(surface_find_nearest(*set, 7, {32, 32, 3}), std::nullopt);
    EXPECT_NE(surface_get(*set, 1, 0), nullptr);
    EXPECT_EQ(surface_get(*set, 1, 1), nullptr);
}

TEST(SurfaceQuery, AttributesAndBackSide) {
    auto set = test_set();
    // The numbers are submodel, surface, point and attribute. Attribute 3 is the normal on the
    // visible side, so the stored (0, 0, 1) comes back negated for the back-side copy.
    EXPECT_EQ(surface_point_attribute(*set, 0, 1, 0, 3), (Vec3{0, 0, -1}));
    EXPECT_EQ(surface_point_attribute(*set, 0, 0, 0, 3), (Vec3{0, 0, 1}));
    EXPECT_EQ(surface_point_attribute(*set, 0, 1, 0, 1), (Vec3{1, 0, 0})); // stored normal, not negated
    EXPECT_EQ(surface_point_attribute(*set, 0, 0, 2, 2), (Vec3{0, 1, 0}));
    EXPECT_EQ(surface_point_attribute(*set, 0, 0, 2, 4), (Vec3{72, 4, 0})); // (64 + 8) / 1, 64 / 16
    EXPECT_EQ(surface_point_attribute(*set, 0, 0, 1, 6), (Vec3{1, 1, 1}));
    // Point 4 is one past the last corner. Like an attribute without a value, it gives zeros and
    // no error.
    EXPECT_EQ(surface_point_attribute(*set, 0, 0, 4, 6), (Vec3{}));
    EXPECT_EQ(surface_point_attribute(*set, 0, 0, 1, 5), (Vec3{}));
    EXPECT_EQ(surface_point_attribute(*set, 0, 0, 1, 99), (Vec3{}));
}

TEST(SurfaceQuery, BuiltinsThroughTheEntityModel) {
    ScriptRig r;
    uint32_t e = r.f.spawn();
    r.sv().level.model_surfaces.resize(3);
    // Entries 0 and 1 stay without a set, and the end of this test uses that by moving the entity
    // to model 0.
    r.sv().level.model_surfaces[2] = SurfaceRef{test_set(), 0};
    r.f.set(e, "modelindex", 2);
    auto call = [&](std::string_view name) {
        auto res = r.call(name);
        EXPECT_TRUE(res.ok()) << name << ": " << error_text(res);
    };
    // Arguments stay in their slots between calls, so the later steps set only the one that
    // changes.
    r.args(3).i32(0, static_cast<int32_t>(e)).f32(1, 0).f32(2, 1);
    call("getsurfacenumpoints");
    EXPECT_EQ(r.result_f32(), 4.0f);
    call("getsurfacepoint");
    EXPECT_EQ(r.result_vec(), (Vec3{0, 64, 0}));
    // These are the first invalid numbers on either side of the range 0 to 3.
    for (float p : {-1.0f, 4.0f}) {
        r.f32(2, p);
        call("getsurfacepoint");
        EXPECT_EQ(r.result_vec(), (Vec3{})) << p;
    }
    r.f32(1, 1);
    call("getsurfacenormal");
    EXPECT_EQ(r.result_vec(), (Vec3{0, 0, -1}));
    r.f32(1, 0);
    call("getsurfacetexture");
    EXPECT_EQ(r.result_str(), "floor");
    // Triangles fan out from corner 0: number t has the corners 0, t + 1 and t + 2, so four
    // corners give two triangles and t = 2 is already out of range.
    struct Tri {
        float t;
        Vec3 want;
    } tris[] = {{0, {0, 1, 2}}, {1, {0, 2, 3}}, {2, {}}, {-1, {}}};
    for (const Tri& t : tris) {
        r.f32(2, t.t);
        call("getsurfacetriangle");
        EXPECT_EQ(r.result_vec(), t.want) << t.t;
    }
    call("getsurfacenumtriangles");
    EXPECT_EQ(r.result_f32(), 2.0f);
    r.f32(1, 2);
    call("getsurfacenumtriangles");
    EXPECT_EQ(r.result_f32(), 0.0f);
    r.f32(1, 0).vec(2, {32, 32, 8});
    call("getsurfaceclippedpoint");
    EXPECT_EQ(r.result_vec(), (Vec3{32, 32, 0}));
    // The result is a surface number. Since 0 is a valid one, finding nothing is reported as -1.
    r.args(2).vec(1, {32, 32, 3});
    call("getsurfacenearpoint");
    EXPECT_EQ(r.result_f32(), 0.0f);
    r.vec(1, {32, 32, 40});
    call("getsurfacenearpoint");
    EXPECT_EQ(r.result_f32(), -1.0f);
    r.args(4).f32(1, 0).f32(2, 0).f32(3, 6);
    call("getsurfacepointattribute");
    EXPECT_EQ(r.result_vec(), (Vec3{1, 1, 1}));

    // An alias model or the world without surfaces: zeros and the point itself.
    r.f.set(e, "modelindex", 0);
    r.args(3).f32(1, 0).vec(2, {5, 6, 7});
    call("getsurfacenumpoints");
    EXPECT_EQ(r.result_f32(), 0.0f);
    call("getsurfaceclippedpoint");
    EXPECT_EQ(r.result_vec(), (Vec3{5, 6, 7}));
    // A bad entity number stops the call with an error, unlike a bad point number, which yields
    // zeros.
    r.i32(0, -4);
    EXPECT_EQ(error_text(r.call(std::string_view("getsurfacenormal"))), "bad entity -4");
}

TEST(SurfaceQuery, BuiltFromAMapFile) {
    auto bytes = zsupport::box_room_map().build();
    auto bsp = zformats::bsp_read(bytes);
    ASSERT_TRUE(bsp);
    SurfaceSet set = model_surfaces_build(*bsp);
    // Surface i must describe face i, and the loop below indexes both lists with the same number.
    ASSERT_EQ(set.surfaces.size(), bsp->faces.size());
    ASSERT_FALSE(set.submodels.empty());
    for (size_t i = 0; i < set.surfaces.size(); ++i) {
        const Surface& s = set.surfaces[i];
        EXPECT_EQ(s.vertices.size(), bsp->faces[i].num_edges);
        EXPECT_EQ(s.back_side, bsp->faces[i].side != 0 ? 1 : 0);
        EXPECT_FALSE(s.texture_name.empty());
        // Every corner lies on the face's plane.
        for (const Vec3& v : s.vertices)
            EXPECT_NEAR(v.x * s.normal.x + v.y * s.normal.y + v.z * s.normal.z, s.dist, 0.01f);
    }
    // Damaged indices give the fallbacks instead of reading past the lists.
    zformats::BspFile broken = *bsp;
    broken.faces[0].plane = 99999;
    broken.faces[0].texinfo = 99999;
    broken.surf_edges[broken.faces[0].first_edge] = 1 << 30;
    broken.models[0].first_face = -5;
    SurfaceSet b = model_surfaces_build(broken);
    EXPECT_EQ(b.surfaces[0].normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(b.surfaces[0].texture_width, 16.0f);
    EXPECT_EQ(b.surfaces[0].vertices[0],
              bsp->vertexes.empty() ? Vec3{}
                                    : (Vec3{bsp->vertexes[0].x, bsp->vertexes[0].y, bsp->vertexes[0].z}));
    EXPECT_EQ(b.submodels[0].first, 0u);
}

TEST(ModelLoad, BoxesFromTheModelsOwnData) {
    zsupport::TempDir dir;
    dir.write("kx1/maps/room.bsp", zsupport::box_room_map().build());
    dir.write("kx1/progs/a.mdl", zsupport::build_mdl(zsupport::mdl_small_spec(4, 2)));
    // Alias model data under a map's name must load as an alias model, so the contents decide the
    // kind and not the extension.
    dir.write("kx1/maps/alias.bsp", zsupport::build_mdl(zsupport::mdl_small_spec(4, 2)));
    dir.write("kx1/progs/broken.mdl", std::string("KXPOxx"));
    dir.write("kx1/progs/other.bin", std::string("nothing known"));
    zsupport::SprSpec spr;
    // The odd width shows the rounding: 33 / 2 gives 16 whole units, used for both x and y, while
    // the height of 64 gives 32 up and down.
    spr.width = 33;
    spr.height = 64;
    zsupport::SprEntrySpec frame;
    frame.pictures.push_back({0, 0, 1, 1, {0}});
    spr.entries.push_back(frame);
    dir.write("kx1/progs/s.spr", zsupport::build_spr(spr));
    dir.write("kx1/maps/bad.bsp", std::string("not a map at all, not a map at all"));

    ScriptRig r;
    r.use_game_dir(dir);
    r.loading(true);
    // Hands back the raw result of the call, because some names below are meant to fail.
    auto precache = [&](std::string_view name) {
        r.args(1).str(0, name);
        return r.call(20);
    };
    struct Case {
        std::string_view name;
        Vec3 mins, maxs;
        uint8_t brush;
    } cases[] = {
        {"progs/a.mdl", {0, 0, 0}, {4, 6, 9}, 0},
        {"maps/alias.bsp", {0, 0, 0}, {4, 6, 9}, 0},
        {"progs/broken.mdl", {-16, -16, -16}, {16, 16, 16}, 0},
        {"progs/other.bin", {-16, -16, -16}, {16, 16, 16}, 0},
        {"progs/s.spr", {-16, -16, -32}, {16, 16, 32}, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(precache(c.name).ok()) << c.name;
        // A new name is appended to the precache list, so its index is the last one.
        uint64_t index = r.sv().level.model_precache.size() - 1;
        ASSERT_LT(index, r.sv().level.model_info.size());
        const auto& info = r.sv().level.model_info[index];
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->mins, c.mins) << c.name;
        EXPECT_EQ(info->maxs, c.maxs) << c.name;
        EXPECT_EQ(info->brush, c.brush) << c.name;
        // The surface list may end before this index or hold an entry without a set. Both mean
        // that the model has no surfaces.
        EXPECT_TRUE(index >= r.sv().level.model_surfaces.size() || !r.sv().level.model_surfaces[index].set);
    }

    ASSERT_TRUE(precache("maps/room.bsp").ok());
    uint64_t index = r.sv().level.model_precache.size() - 1;
    // This refers into a list that later precaches can grow, so it is used only before the next
    // one.
    const auto& info = r.sv().level.model_info[index];
    ASSERT_TRUE(info);
    EXPECT_EQ(info->brush, 1);
    auto bsp = zformats::bsp_read(zsupport::box_room_map().build());
    // The expected box comes from the hull builder run on the same map, so it follows any change
    // to the room.
    const zworld::HullModel hulls = zworld::model_build_hulls(*bsp);
    EXPECT_EQ(info->mins, hulls.submodels.at(0).mins);
    EXPECT_EQ(info->maxs, hulls.submodels.at(0).maxs);
    ASSERT_GT(r.sv().level.model_surfaces.size(), index);
    EXPECT_TRUE(r.sv().level.model_surfaces[index].set);
    ASSERT_GT(r.f.world().models.size(), index);
    EXPECT_TRUE(r.f.world().models[index].model);

    // setmodel takes the box of the loaded model.
    uint32_t e = r.f.spawn();
    r.args(2).i32(0, static_cast<int32_t>(e)).str(1, "progs/s.spr");
    ASSERT_TRUE(r.call(3).ok());
    EXPECT_EQ(r.f.get_vec(e, "maxs"), (Vec3{16, 16, 32}));

    size_t before = r.sv().level.model_precache.size();
    auto bad = precache("maps/bad.bsp");
    ASSERT_FALSE(bad.ok());
    // A search that finds the text at position 0 means the message starts with it. The reason
    // after the file name is left open.
    EXPECT_EQ(bad.error().message.rfind("Mod_LoadModel: maps/bad.bsp: ", 0), 0u) << bad.error().message;
    EXPECT_EQ(precache("../kx1/progs/a.mdl").error().message, "Mod_LoadModel: ../kx1/progs/a.mdl not found");
    EXPECT_TRUE(precache("*3").ok());
    // Of the last three names only "*3" takes a slot. The two failed loads must leave the list as
    // it was.
    EXPECT_EQ(r.sv().level.model_precache.size(), before + 1);
    EXPECT_FALSE(r.sv().level.model_info.back());
}

TEST(ModelLoad, NameRules) {
    ScriptRig r;
    // Two things are checked here: the load succeeds, and the value it carries is empty.
    auto direct = sv_model_load(r.sv(), r.f.world(), r.vm(), "*1", 5);
    ASSERT_TRUE(direct);
    EXPECT_FALSE(*direct);
    // The name is shorter than a dotted extension, and it must still end in the ordinary error.
    auto three = sv_model_load(r.sv(), r.f.world(), r.vm(), "bsp", 5);
    ASSERT_FALSE(three);
    EXPECT_EQ(three.error().message, "Mod_LoadModel: bsp not found");
}
