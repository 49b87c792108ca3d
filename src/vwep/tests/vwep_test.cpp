// Visible weapons on a generated player model: the rig, the rigged weapon models and the frame's instances.
#include "src/vwep/vwep.h"
#include "src/vwep/vwep_encode.h"

#include "src/vwep/tests/vwep_fixture.h"

#include "tests/support/format_builders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::vwep {
namespace {

// Indices of frame groups in the fixture's player model, passed as the body's frame. A fourth
// group, 3, counts as both an axe and a death group, as the flag vectors in the fit test below
// show.
constexpr int32_t kAxRun = 0, kShotAtt = 1, kDeath = 2;

TEST(VwepDesc, TheWeaponTableAndItsSpecialStems) {
    Folder folder(standard_files());
    auto desc = [&](std::string_view p) { return vwep_desc_for_model(p, folder.fs); };
    auto shot2 = std::get<VwepWeaponDesc>(desc("progs/v_shot2.mdl"));
    EXPECT_EQ(shot2, (VwepWeaponDesc{"progs/g_shot.mdl", 0.7f, {4, 0, 0}, 0}));
    // The v_shot row names itself as the model to show, so the first-person file is reused at full
    // size and from_view_model, the last field, is 1.
    EXPECT_EQ(std::get<VwepWeaponDesc>(desc("progs/v_shot.mdl")),
              (VwepWeaponDesc{"progs/v_shot.mdl", 1, {2, 0, 0}, 1}));
    EXPECT_EQ(std::get<VwepWeaponDesc>(desc("PROGS/V_NAIL.MDL")).model_path, "progs/g_nail.mdl");
    // v_bow has no table row: the fallback finds progs/g_bow.mdl in the folder and gives it the
    // general scale 0.75 with offset 3.
    EXPECT_EQ(std::get<VwepWeaponDesc>(desc("progs/v_bow.mdl")),
              (VwepWeaponDesc{"progs/g_bow.mdl", 0.75f, {3, 0, 0}, 0}));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(desc("progs/v_crossbow.mdl"))) << "no g_crossbow";
    EXPECT_TRUE(std::holds_alternative<VwepAxe>(desc("progs/v_axe.mdl")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(desc("progs/v_star.mdl")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(desc("maps/v_shot.mdl")));
    // Exactly 10 characters, so the path check passes but leaves an empty stem, which must match
    // no row.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(desc("progs/.mdl")));
}

TEST(VwepUpdate, TheLocalPlayerShowsItsWeaponOnTheGunlessBody) {
    Folder folder(standard_files());
    Game g;
    // Stat 2 holds an index into the precached model names, not a weapon number.
    g.cl.stats[2] = 3; // v_shot2
    auto out = g.frame(folder.fs, 1, kShotAtt);
    ASSERT_EQ(out.size(), 2u);
    const VwepRig& rig = g.cache.rigs.at(0);
    EXPECT_EQ(out[0].model, rig.body_model);
    EXPECT_EQ(out[1].model,
              g.cache.weapon_models.at({0, vwep_weapon_key({"progs/g_shot.mdl", 0.7f, {4, 0, 0}, 0})}).model);
    EXPECT_EQ(out[1].skin, 0);
    EXPECT_EQ(out[1].has_colours, 0);
    EXPECT_EQ(out[1].entity, 0u) << "the local player's number stays 0";
    EXPECT_EQ(out[1].frame, kShotAtt);
    // Every model registered is sound: both bodies and the weapon.
    ASSERT_EQ(g.port.calls.size(), 3u);
    for (const auto& c : g.port.calls) EXPECT_TRUE(c.corners_in_range);
    // Creating the rig registers the two bodies first, so the weapon is the third call. It needs
    // one frame group per player group because its instance copies the body's frame number.
    EXPECT_EQ(g.port.calls[2].frame_count, 4u) << "the weapon takes the player's frame groups";

    // The axe swaps the body for the one without the gun and adds nothing.
    g.cl.stats[2] = 5;
    auto axe = g.frame(folder.fs, 1, kAxRun);
    ASSERT_EQ(axe.size(), 1u);
    EXPECT_EQ(axe[0].model, rig.body_model_gun_removed);

    // Off, nothing changes.
    g.state.enabled = false;
    auto off = g.frame(folder.fs, 1, kShotAtt);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].model, 7u);
}

TEST(VwepUpdate, RemotePlayersAreCheckedAgainstTheirAnimationAndKeepTheirWeaponInDeath) {
    Folder folder(standard_files());
    Game g;
    // Entity 2 uses slot 1, which grows the list to two entries.
    vwep_remember(g.state, 2, "progs/v_axe.mdl");
    vwep_remember(g.state, 0, "progs/v_axe.mdl");
    vwep_remember(g.state, uint64_t{1} << 40, "progs/v_axe.mdl");
    ASSERT_EQ(g.state.remembered.size(), 2u) << "the world and absurd numbers are no players";
    auto rejected = g.frame(folder.fs, 2, kShotAtt);
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].model, 7u) << "an axe heard in a gun frame group";

    // A gun agrees with the shotatt group, so it is accepted and also stored as the slot's last
    // shown weapon, which the death step below depends on.
    g.state.remembered[1] = "progs/v_shot2.mdl";
    auto shown = g.frame(folder.fs, 2, kShotAtt);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].entity, 2u | 0x1000000u);

    // In a death group a remote player's remembered weapon is cleared and the last shown one is
    // drawn. After the respawn nothing is remembered, so the body stands alone until another
    // weapon is heard.
    auto dying = g.frame(folder.fs, 2, kDeath);
    ASSERT_EQ(dying.size(), 2u) << "the last weapon stays through the death frames";
    EXPECT_FALSE(g.state.remembered[1]);
    auto respawned = g.frame(folder.fs, 2, kShotAtt);
    EXPECT_EQ(respawned.size(), 1u);
}

TEST(VwepUpdate, TheLocalServersNamesStandForEveryPlayer) {
    Folder folder(standard_files());
    Game g;
    // Names are indexed by slot, so entity 2 reads the second one. While this list is present no
    // player counts as remote, and the check against the animation is skipped.
    g.state.server_models = std::vector<std::string>{"progs/v_axe.mdl", "progs/v_shot2.mdl"};
    EXPECT_EQ(g.frame(folder.fs, 2, kShotAtt).size(), 2u);
    g.state.server_models = std::vector<std::string>{"progs/v_axe.mdl", ""};
    EXPECT_EQ(g.frame(folder.fs, 2, kAxRun).size(), 1u);
}

TEST(VwepRig, PlayerModelsThatCannotBeRigged) {
    // Each case breaks one condition: the first moves a single vertex between parts, away from the
    // required 149, 38, 16 and 9; the second has the right sizes but no shotatt1 frame to serve as
    // the reference pose.
    const std::vector<std::pair<const char*, zsupport::MdlSpec>> cases = {
        {"150/37/16/9",
         zsupport::mdl_pieces_spec({150, 37, 16, 9}, {"axrun1", "shotatt1", "death1", "axdeth1"})},
        {"no shotatt1",
         zsupport::mdl_pieces_spec({149, 38, 16, 9}, {"axrun1", "shotatt2", "death1", "axdeth1"})},
    };
    for (const auto& [what, spec] : cases) {
        SCOPED_TRACE(what);
        Folder folder({{"progs/player.mdl", zsupport::build_mdl(spec)}, {"progs/g_shot.mdl", weapon()}});
        Game g;
        g.cl.stats[2] = 3;
        EXPECT_EQ(g.frame(folder.fs, 1, kShotAtt).size(), 1u);
        // The failed rig is stored without poses, so later frames do not try again. Both failures
        // come before a body is registered.
        EXPECT_FALSE(g.cache.rigs.at(0).poses);
        EXPECT_TRUE(g.port.calls.empty());
    }
}

TEST(VwepRig, TheFitReproducesTheRigidMotion) {
    Folder folder(standard_files());
    zsupport::RecordingModelPort port;
    VwepRig rig = vwep_rig_create(0, folder.fs, port);
    ASSERT_TRUE(rig.poses);
    auto player = zformats::mdl_read(zsupport::build_mdl(zsupport::mdl_vwep_player_spec()));
    ASSERT_TRUE(player);
    const auto parts = mesh_split_parts(player->num_verts, player->triangles);
    const auto& gun = parts[1];
    // Group 1 opens with the reference frame, so every fitted pose must carry these positions onto
    // those of its own group.
    const auto& ref = player->frames[1].frames[0].verts;
    EXPECT_EQ(rig.axe_group, (std::vector<uint8_t>{1, 0, 0, 1}));
    EXPECT_EQ(rig.death_group, (std::vector<uint8_t>{0, 0, 1, 1}));
    for (size_t g = 0; g < rig.poses->size(); ++g) {
        const RigPose& pose = (*rig.poses)[g].poses[0];
        const auto& verts = player->frames[g].frames[0].verts;
        for (uint32_t i : gun) {
            const Vec3f p = {float(ref[i].x), float(ref[i].y), float(ref[i].z)};
            const auto& r = pose.rotation;
            for (int a = 0; a < 3; ++a) {
                // The rotation is stored row by row: entries 0 to 2 give x, 3 to 5 give y and 6 to
                // 8 give z, with the translation added last.
                const float got =
                    r[a * 3] * p[0] + r[a * 3 + 1] * p[1] + r[a * 3 + 2] * p[2] + pose.translation[a];
                const float want = a == 0 ? verts[i].x : a == 1 ? verts[i].y : verts[i].z;
                EXPECT_NEAR(got, want, 1e-3f) << "group " << g << " vertex " << i;
            }
        }
    }
}

TEST(VwepRigBuild, ViewModelPartsBehindTheOriginGoAndFailuresAreRemembered) {
    // Piece 0 lies at x <= 0, piece 1 in front.
    auto spec = zsupport::mdl_pieces_spec({6, 4}, {"frame0"}, 9);
    spec.translate = {-20, 0, 0};
    // With a unit scale, the translation of -20 turns 10 to 15 into x -10 to -5 for the first
    // piece, and 36 to 39 into 16 to 19 for the second.
    for (int i = 0; i < 6; ++i) spec.frames[0].poses[0].verts[size_t(i)][0] = uint8_t(10 + i);
    for (int i = 6; i < 10; ++i) spec.frames[0].poses[0].verts[size_t(i)][0] = uint8_t(30 + i);
    auto behind = spec;
    // Values 6 to 9 put the second piece at x -14 to -11 as well, leaving no part in front.
    for (int i = 6; i < 10; ++i) behind.frames[0].poses[0].verts[size_t(i)][0] = uint8_t(i);
    Files files = standard_files();
    files.push_back({"progs/v_mixed.mdl", zsupport::build_mdl(spec)});
    files.push_back({"progs/v_behind.mdl", zsupport::build_mdl(behind)});
    Folder folder(files);
    Game g;
    // The build looks the rig up in the cache and does not make one, so it goes in first; counting
    // afterwards leaves the two bodies out.
    g.cache.rigs.emplace(0, vwep_rig_create(0, folder.fs, g.port));
    const size_t before = g.port.calls.size();
    auto mixed = vwep_rig_build(g.cache, 0, vwep_weapon_desc_new("v_mixed", {0, 0, 0}), folder.fs, g.port);
    ASSERT_TRUE(mixed);
    ASSERT_EQ(g.port.alias_models.size(), before + 1);
    const auto& built = g.port.alias_models.back();
    EXPECT_EQ(built.triangles.size(), 2u) << "only the front piece's triangles";
    for (const auto& t : built.triangles) EXPECT_GE(t.vertices[0], 6);

    const VwepWeaponDesc all_behind = vwep_weapon_desc_new("v_behind", {0, 0, 0});
    EXPECT_FALSE(vwep_rig_build(g.cache, 0, all_behind, folder.fs, g.port));
    // The repeat is answered from the entry stored with ok 0, and neither call registers a model.
    EXPECT_FALSE(vwep_rig_build(g.cache, 0, all_behind, folder.fs, g.port));
    EXPECT_EQ(g.cache.weapon_models.at({0, vwep_weapon_key(all_behind)}).ok, 0u);
    EXPECT_EQ(g.port.calls.size(), before + 1);
}

TEST(VwepRigBuild, OneEntryPerScaleAndOffsetAndNoneBeforeTheRig) {
    Folder folder(standard_files());
    Game g;
    const VwepWeaponDesc a{"progs/g_shot.mdl", 0.7f, {4, 0, 0}, 0}, b{"progs/g_shot.mdl", 0.7f, {5, 0, 0}, 0};
    EXPECT_FALSE(vwep_rig_build(g.cache, 0, a, folder.fs, g.port));
    EXPECT_TRUE(g.cache.weapon_models.empty()) << "no rig yet: nothing stored";
    g.cache.rigs.emplace(0, vwep_rig_create(0, folder.fs, g.port));
    auto first = vwep_rig_build(g.cache, 0, a, folder.fs, g.port);
    auto again = vwep_rig_build(g.cache, 0, a, folder.fs, g.port);
    auto other = vwep_rig_build(g.cache, 0, b, folder.fs, g.port);
    ASSERT_TRUE(first && again && other);
    EXPECT_EQ(*first, *again);
    EXPECT_NE(*first, *other);
    EXPECT_EQ(g.cache.weapon_models.size(), 2u);
}

TEST(MeshParts, LongestFirstThenBySmallestIndexAndUnusedVerticesInNone) {
    // Shared vertices join triangles: {3,4,5} and {3,5,9} make one part of four. The last triangle
    // names vertex 20 in a mesh of 12 and must add to no part.
    std::vector<zformats::AliasTriangle> tris = {
        {1, {6, 7, 8}}, {1, {0, 1, 2}}, {1, {3, 4, 5}}, {1, {3, 5, 9}}, {1, {20, 1, 2}}};
    auto parts = mesh_split_parts(12, tris);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], (std::vector<uint32_t>{3, 4, 5, 9}));
    EXPECT_EQ(parts[1], (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(parts[2], (std::vector<uint32_t>{6, 7, 8}));
}

TEST(AliasEncode, FlatAxisFlagsAndTriangles) {
    auto w = zformats::mdl_read(weapon(4, 1, 0x4008));
    ASSERT_TRUE(w);
    std::vector<uint8_t> kept = {1, 0, 1, 1};
    RigPoseGroup group;
    // An identity rotation without translation leaves the positions as they are, so the expected
    // values follow from pos directly.
    group.poses.push_back({"only", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
    std::vector<RigPoseGroup> groups = {group};
    // Every vertex at z = 5: the z axis is flat.
    std::vector<Vec3f> pos = {{0, 0, 5}, {1, 2, 5}, {2, 0, 5}, {3, 2, 5}}, nrm(4, Vec3f{1, 0, 0});
    auto posed = mesh_frame_vertices(groups, pos, nrm);
    auto out = vwep_alias_encode(*w, kept, posed, groups);
    // A flat axis has no extent to divide by, so its scale becomes 0.001 and each z is stored as
    // 0.
    EXPECT_FLOAT_EQ(out.scale.z, 0.001f);
    for (const auto& v : out.frames[0].frames[0].verts) EXPECT_EQ(v.z, 0);
    // Of 0x4008 only the 0x4000 bit is carried over; 0x0008 alone, below, leaves nothing.
    EXPECT_EQ(out.flags, 0x4000u);
    EXPECT_EQ(out.frames[0].frames[0].name, "only");
    ASSERT_EQ(out.triangles.size(), 1u) << "the second triangle starts on a dropped vertex";
    EXPECT_EQ(out.triangles[0].vertices[0], 0);
    auto plain = zformats::mdl_read(weapon(4, 1, 0x0008));
    EXPECT_EQ(vwep_alias_encode(*plain, kept, posed, groups).flags, 0u);
}

TEST(JointVariant, TwoCornersOnARemovedJointRemoveTheTriangle) {
    // Indexed by vertex: 1 and 2 lie on joint 5, 0 and 3 on others. One corner on the removed
    // joint keeps the triangle, two remove it.
    const std::vector<uint16_t> table = {0, 5, 5, 1};
    const std::vector<uint16_t> removed = {5};
    EXPECT_TRUE(triangle_clear_of_joints(removed, table, {0, 1, 3}));
    EXPECT_FALSE(triangle_clear_of_joints(removed, table, {1, 2, 3}));
    EXPECT_TRUE(triangle_clear_of_joints(removed, table, {1, 40, 41}))
        << "corners beyond the table count none";
}

} // namespace
} // namespace zorva::vwep
