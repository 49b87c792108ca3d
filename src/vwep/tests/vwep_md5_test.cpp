// Visible weapons on a generated MD5 replacement of the player: the rig from its "gun" joint, the bodies
// without gun and axe, and a weapon's own MD5 replacement rebuilt to follow the hand.
#include "src/vwep/vwep.h"
#include "src/vwep/vwep_md5.h"

#include "src/vwep/tests/vwep_fixture.h"

#include "tests/support/model_builders.h"

#include "zformats/md5_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zorva::vwep {
namespace {

std::vector<uint8_t> text_bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The sources of a generated player and weapon. files and read turn the specs into text on each
// call, so a test edits mesh, anim or weapon_mesh first and builds its Folder afterwards.
struct Md5Player {
    zsupport::Md5MeshSpec mesh = zsupport::md5_vwep_player();
    zsupport::Md5AnimSpec anim = zsupport::md5_vwep_player_anim();
    std::string weapon_mesh = zsupport::md5_mesh_text(zsupport::md5_vwep_weapon());

    Files files() const {
        Files f = standard_files();
        // The order of these last four entries matters: a test below breaks the player mesh by its
        // distance from the end.
        f.push_back({"progs/player.md5mesh", text_bytes(zsupport::md5_mesh_text(mesh))});
        f.push_back({"progs/player.md5anim", text_bytes(zsupport::md5_anim_text(anim))});
        f.push_back({"progs/g_rock.mdl", weapon()});
        f.push_back({"progs/g_rock.md5mesh", text_bytes(weapon_mesh)});
        return f;
    }
    zformats::Md5Model read() const {
        const std::string m = zsupport::md5_mesh_text(mesh), a = zsupport::md5_anim_text(anim);
        auto r = zformats::md5_read(text_bytes(m), text_bytes(a));
        EXPECT_TRUE(r);
        return std::move(*r);
    }
};

Vec3f unpacked(const zformats::Md3XyzNormal& v) {
    // MD3 positions are fixed point with 64 steps to a unit, so 32 unpacks to 0.5.
    return {v.x / 64.0f, v.y / 64.0f, v.z / 64.0f};
}

TEST(Md5Rig, TheFitFollowsTheGunJointAndTheBodiesDropItsTriangles) {
    Md5Player player;
    Folder folder(player.files());
    zsupport::RecordingModelPort port;
    const VwepRig rig = vwep_rig_create(1, folder.fs, port);
    ASSERT_TRUE(rig.poses);
    ASSERT_EQ(rig.poses->size(), 4u);
    EXPECT_EQ(rig.axe_group, (std::vector<uint8_t>{1, 0, 0, 1})) << "named after the MDL's frame groups";
    // The two flags are independent: the last group is both an axe group and a death group.
    EXPECT_EQ(rig.death_group, (std::vector<uint8_t>{0, 0, 1, 1}));
    EXPECT_EQ((*rig.poses)[1].poses[0].name, "shotatt1");
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(rig.anchor[a], (Vec3f{12, 1, 21})[a]);

    const zformats::Md5Model md5 = player.read();
    const auto& gun = md5.model.surfaces[1];
    // Vertices lie frame after frame, four to a frame for the gun. Frame 1 is the reference: the
    // pose of group g must carry the gun's vertices from there to frame g, so for g = 1 it has to
    // leave them in place.
    for (size_t g = 0; g < 4; ++g) {
        const RigPose& pose = (*rig.poses)[g].poses[0];
        for (uint32_t i = 0; i < gun.num_verts; ++i) {
            const Vec3f p = unpacked(gun.xyz_normals[gun.num_verts + i]),
                        q = unpacked(gun.xyz_normals[g * 4 + i]);
            for (int a = 0; a < 3; ++a) {
                const auto& r = pose.rotation;
                const float got =
                    r[a * 3] * p[0] + r[a * 3 + 1] * p[1] + r[a * 3 + 2] * p[2] + pose.translation[a];
                EXPECT_NEAR(got, q[a], 1e-3f) << "frame " << g << " vertex " << i;
            }
        }
    }

    // Without gun and axe first, then without the gun: a triangle goes with two corners on a removed joint.
    ASSERT_EQ(port.mesh_models.size(), 2u);
    using Tris = std::vector<std::array<int32_t, 3>>;
    EXPECT_EQ(port.mesh_models[0].surfaces[0].triangles, (Tris{{0, 1, 2}, {0, 1, 3}}));
    // The surface stays in the list without triangles, so surfaces and skin sets still match in
    // number.
    EXPECT_TRUE(port.mesh_models[0].surfaces[1].triangles.empty());
    EXPECT_EQ(port.mesh_models[1].surfaces[0].triangles, md5.model.surfaces[0].triangles);
    EXPECT_TRUE(port.mesh_models[1].surfaces[1].triangles.empty());
    EXPECT_EQ(port.mesh_models[0].frames.size(), 4u);
    for (const auto& c : port.calls) {
        EXPECT_EQ(c.kind, zsupport::RecordingModelPort::Kind::mesh);
        EXPECT_EQ(c.skins.size(), 2u) << "one skin set per mesh";
    }
    EXPECT_EQ(rig.body_model, 1u);
    EXPECT_EQ(rig.body_model_gun_removed, 2u);
}

TEST(Md5Rig, ReplacementsThatCannotBeRiggedGetNoRigAndNoClassicOne) {
    // Joints are named in both the mesh and the animation, so a rename changes the two together;
    // otherwise the mismatch, not the missing name, could be what stops the rig.
    const auto rename = [](const char* from, const char* to) {
        return [=](Md5Player& p) {
            for (auto& j : p.mesh.joints)
                if (j.name == from) j.name = to;
            for (auto& j : p.anim.joints)
                if (j.first == from) j.first = to;
        };
    };
    struct Case {
        const char* what;
        std::function<void(Md5Player&)> change;
        bool rigged;
    };
    const Case cases[] = {
        {"joint names in another case",
         [=](Md5Player& p) {
             rename("gun", "GUN")(p);
             rename("axe", "Axe")(p);
         },
         true},
        {"no gun joint", rename("gun", "gun2"), false},
        {"no axe joint", rename("axe", "hammer"), false},
        {"three frames for four groups", [](Md5Player& p) { p.anim.frames.pop_back(); }, false},
        {"two gun vertices",
         [](Md5Player& p) {
             // Moving weights 2 and 3 to joint 0 leaves two of the gun's vertices on its joint,
             // too few to fix a rotation in space.
             auto& w = p.mesh.meshes[1].weights;
             w[2].joint = w[3].joint = 0;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Md5Player player;
        c.change(player);
        Folder folder(player.files());
        zsupport::RecordingModelPort port;
        const VwepRig rig = vwep_rig_create(1, folder.fs, port);
        EXPECT_EQ(rig.poses.has_value(), c.rigged);
        if (!c.rigged) {
            // A refusal comes before anything is uploaded, so no half-built bodies stay behind.
            EXPECT_TRUE(port.calls.empty());
        }
        // Kind 0 reads the classic model from the same folder, so a refusal above belongs to the
        // replacement and is not answered with the classic rig.
        EXPECT_TRUE(vwep_rig_create(0, folder.fs, port).poses) << "the classic model itself can be rigged";
    }
    // A replacement that does not parse, and none at all.
    Files broken = Md5Player().files();
    // Fourth from the end is progs/player.md5mesh, as files appends it; its joint count is not a
    // number.
    broken[broken.size() - 4].second = text_bytes("MD5Version 10\nnumJoints x\n");
    for (const Files& files : {broken, standard_files()}) {
        Folder folder(files);
        zsupport::RecordingModelPort port;
        EXPECT_FALSE(vwep_rig_create(1, folder.fs, port).poses);
        EXPECT_TRUE(port.calls.empty());
    }
}

TEST(Md5Weapon, TheRebuiltMeshFollowsTheHandFrameByFrame) {
    Md5Player player;
    Folder folder(player.files());
    Game g(1);
    // The rig is made first, and its two body uploads take calls 0 and 1, which puts the weapon at
    // call 2.
    g.cache.rigs.emplace(1, vwep_rig_create(1, folder.fs, g.port));
    const VwepRig& rig = g.cache.rigs.at(1);
    ASSERT_TRUE(rig.poses);
    const VwepWeaponDesc desc{"progs/g_rock.mdl", 0.5f, {3, 0, 0}, 0};
    const auto id = vwep_rig_build(g.cache, 1, desc, folder.fs, g.port);
    ASSERT_TRUE(id);
    ASSERT_EQ(g.port.calls.size(), 3u);
    EXPECT_EQ(g.port.calls[2].kind, zsupport::RecordingModelPort::Kind::mesh) << "not the classic g_rock.mdl";
    EXPECT_EQ(g.port.calls[2].skins.size(), 1u);
    const zformats::Md3Model& built = g.port.mesh_models.back();
    ASSERT_EQ(built.frames.size(), 4u);
    EXPECT_EQ(built.frames[2].name, "death1");
    ASSERT_EQ(built.surfaces.size(), 1u);
    EXPECT_EQ(built.surfaces[0].triangles.size(), 3u);

    // The weapon, centred on its box, scaled and offset, at the hand of the reference frame; the other
    // frames carry it as the gun joint moves.
    auto weapon = zformats::md5_read(text_bytes(player.weapon_mesh));
    ASSERT_TRUE(weapon);
    const auto& src = weapon->model.surfaces[0];
    Vec3f lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (uint32_t i = 0; i < src.num_verts; ++i)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], unpacked(src.xyz_normals[i])[a]);
            hi[a] = std::max(hi[a], unpacked(src.xyz_normals[i])[a]);
        }
    // The gun joint's motion relative to frame 1, which is why the second entry is the identity.
    // The first slides 8 along x, the third is a quarter turn about z with a shift, the last a
    // quarter turn about x with a shift.
    const std::function<Vec3f(Vec3f)> motion[] = {
        [](Vec3f p) {
            return Vec3f{p[0] + 8, p[1], p[2]};
        },
        [](Vec3f p) { return p; },
        [](Vec3f p) {
            return Vec3f{-p[1], p[0] + 4, p[2] + 2};
        },
        [](Vec3f p) {
            return Vec3f{p[0] - 3, -p[2] + 5, p[1] + 1};
        },
    };
    for (size_t f = 0; f < 4; ++f)
        for (uint32_t i = 0; i < src.num_verts; ++i) {
            Vec3f placed;
            // The box centre lands at offset plus anchor, (3, 0, 0) + (12, 1, 21) = (15, 1, 21);
            // frame 0 then moves it to (23, 1, 21) and frame 2 to (-1, 19, 23).
            for (int a = 0; a < 3; ++a)
                placed[a] = (unpacked(src.xyz_normals[i])[a] - (lo[a] + hi[a]) / 2) * 0.5f + desc.offset[a] +
                            rig.anchor[a];
            const Vec3f want = motion[f](placed),
                        got = unpacked(built.surfaces[0].xyz_normals[f * src.num_verts + i]);
            // The tolerance is one step of the packed format, since stored positions are multiples
            // of 1/64.
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(got[a], want[a], 1.0f / 64) << "frame " << f << " vertex " << i;
        }
}

TEST(Md5Weapon, ABrokenWeaponReplacementRigsTheClassicModelWithTheEnhancedPoses) {
    Md5Player player;
    // The text announces one joint and ends there, so it does not parse and g_rock.mdl is used.
    player.weapon_mesh = "MD5Version 10\nnumJoints 1\n";
    Folder folder(player.files());
    Game g(1);
    g.cache.rigs.emplace(1, vwep_rig_create(1, folder.fs, g.port));
    ASSERT_TRUE(vwep_rig_build(g.cache, 1, {"progs/g_rock.mdl", 0.8f, {3, 0, 0}, 0}, folder.fs, g.port));
    ASSERT_EQ(g.port.alias_models.size(), 1u);
    EXPECT_EQ(g.port.alias_models[0].frames.size(), 4u);
}

TEST(Md5Update, AReplacedPlayerShowsItsWeaponOnTheMeshBody) {
    Md5Player player;
    Folder folder(player.files());
    Game g(1);
    auto out = g.frame(folder.fs, 2, 1);
    ASSERT_EQ(out.size(), 1u) << "a remote player not heard yet keeps its own gun";
    g.state.server_models = std::vector<std::string>{"", "progs/v_rock.mdl"};
    out = g.frame(folder.fs, 2, 1);
    ASSERT_EQ(out.size(), 2u);
    const VwepRig& rig = g.cache.rigs.at(1);
    EXPECT_EQ(out[0].model, rig.body_model);
    // v_rock.mdl leads to g_rock.mdl with this scale and offset. The cache key pairs the player
    // kind with the weapon's key, and at throws if the update stored the model under another.
    EXPECT_EQ(out[1].model,
              g.cache.weapon_models.at({1, vwep_weapon_key({"progs/g_rock.mdl", 0.8f, {3, 0, 0}, 0})}).model);
    EXPECT_EQ(g.port.calls.back().kind, zsupport::RecordingModelPort::Kind::mesh);
    // The weapon's number is its owner's with a high bit added, 0x1000002, so it differs from the
    // body's 2.
    EXPECT_EQ(out[1].entity, 2u | 0x1000000u);
    EXPECT_FALSE(g.cache.rigs.contains(0)) << "the classic rig is not measured for a replaced player";
}

TEST(MeshEncode, PackingOfPositionsAndNormals) {
    zformats::Md5Model weapon;
    weapon.model.name = "w";
    weapon.model.flags = 9;
    zformats::Md3Surface s;
    s.name = "s";
    s.num_verts = 3;
    s.st.assign(3, {0, 0});
    s.triangles = {{0, 1, 2}, {1, 2, 0}};
    s.xyz_normals.resize(3);
    weapon.model.surfaces.push_back(s);
    RigPoseGroup group;
    group.poses = {{"first", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}},
                   {"second", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {9, 9, 9}}};
    const std::vector<RigPoseGroup> groups = {group};
    // Scaled by 40.58451 the angle is 254.6 again, which rounds to 255, a full turn, and is
    // expected to be stored as 0.
    const float just_under_a_turn = 254.6f / 40.58451f;
    const std::vector<Vec3f> positions = {{1000, -1000, 0.5f}, {1, 2, 3}, {0, 0, 0}};
    const std::vector<Vec3f> normals = {
        {std::cos(just_under_a_turn), std::sin(just_under_a_turn), 0}, {0, 0, 0}, {0, 0, 3}};
    const std::vector<uint8_t> kept = {1, 0, 1};
    const std::vector<uint32_t> bases = {0};
    auto out = vwep_mesh_encode(weapon, kept, bases, mesh_frame_vertices(groups, positions, normals), groups);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->frames.size(), 1u) << "only the first pose of a group";
    EXPECT_EQ(out->frames[0].name, "first");
    EXPECT_EQ(out->flags, 0u);
    // The bounds come from the positions before packing: x stays 1000, though a packed value tops
    // out at 32767 / 64, just under 512.
    EXPECT_EQ(out->frames[0].maxs, (zcore::Vec3{1000, 2, 3}));
    EXPECT_FLOAT_EQ(out->frames[0].radius, std::sqrt(1000.0f * 1000 + 4 + 9));
    const auto& v = out->surfaces[0].xyz_normals;
    ASSERT_EQ(v.size(), 3u);
    // 1000 * 64 = 64000 does not fit 16 bits and is held at 32767, and -64000 at -32768; 0.5 * 64
    // = 32 fits.
    EXPECT_EQ(v[0], (zformats::Md3XyzNormal{32767, -32768, 32, 64, 0})) << "clamped; the azimuth wraps to 0";
    EXPECT_EQ(v[1], (zformats::Md3XyzNormal{64, 128, 192, 64, 0})) << "a zero normal stays zero";
    EXPECT_EQ(v[2], (zformats::Md3XyzNormal{0, 0, 0, 0, 0})) << "normalised, pointing up";
    // Both triangles use the same three vertices, so the one that goes is not chosen by its set of
    // corners.
    EXPECT_EQ(out->surfaces[0].triangles, (std::vector<std::array<int32_t, 3>>{{0, 1, 2}}));
}

} // namespace
} // namespace zorva::vwep
