/*
 * Checks the matrix math and the frame baking that turn joints and pose channels into matrices. A
 * matrix is three rows of four floats, with the translation in elements 3, 7 and 11. Baking reads
 * the masked channels of each pose from one running list of frame values and chains the poses
 * through their parents. Results are relative to the joints' base pose, so a model at rest yields
 * identities. They come as one flat list, frame by frame, with one entry per joint.
 */
#include "zformats/izm_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using zformats::IzmJoint;
using zformats::IzmModel;
using zformats::IzmPose;
using zformats::joint_matrix_identity;
using zformats::JointMatrix;

JointMatrix translation(float x, float y, float z) {
    JointMatrix m = joint_matrix_identity();
    m.m[3] = x;
    m.m[7] = y;
    m.m[11] = z;
    return m;
}

void expect_near(const JointMatrix& a, const JointMatrix& b, const std::string& what) {
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << what << " element " << i;
}

// Rotation is stored as x, y, z, w, so {0, 0, 0, 1} means none; with unit scale the joint is a
// plain translation.
IzmJoint joint(int32_t parent, zcore::Vec3 t) {
    return {"", parent, t, {0, 0, 0, 1}, {1, 1, 1}};
}

// A pose whose translation channels are offset + value x 1 for the channels in mask.
IzmPose pose(int32_t parent, uint32_t mask) {
    IzmPose p;
    p.parent = parent;
    p.channel_mask = mask;
    // Slots 0 to 2 are translation, 3 to 6 the quaternion and 7 to 9 the scale. The ones in 6 to 9
    // give no rotation and unit scale; with zero scale the matrix would collapse.
    p.channel_offset = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    p.channel_scale = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    return p;
}

TEST(JointMatrix, LocalMatrixScaleRotationAndDegenerateQuaternions) {
    auto scaled = zformats::joint_local_matrix({5, 6, 7}, {0, 0, 0, 1}, {2, 1, 1});
    EXPECT_EQ(scaled.m[0], 2.0f);
    EXPECT_EQ(scaled.m[4], 0.0f);
    EXPECT_EQ(scaled.m[8], 0.0f);
    EXPECT_EQ(scaled.m[3], 5.0f);
    EXPECT_EQ(scaled.m[11], 7.0f);

    // All three must come out as no rotation: w = 2 normalises to 1, while zero and NaN have no
    // usable length to divide by.
    const std::array<float, 4> identity_rotations[] = {{0, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, 0, NAN}};
    for (const auto& q : identity_rotations)
        expect_near(zformats::joint_local_matrix({}, q, {1, 1, 1}), joint_matrix_identity(), "quaternion");

    // 90 degrees about z, unnormalised: x goes to y.
    const float h = std::sqrt(0.5f) * 3;
    // z and w are equal and the quaternion's length is 3, so it must be normalised first. Elements
    // 0 and 4 belong to the first column, the image of the x axis.
    auto rz = zformats::joint_local_matrix({}, {0, 0, h, h}, {1, 1, 1});
    EXPECT_NEAR(rz.m[0], 0, 1e-6f);
    EXPECT_NEAR(rz.m[4], 1, 1e-6f);
    EXPECT_NEAR(rz.m[1], -1, 1e-6f);
}

TEST(JointMatrix, InverseOfAffineAndDegenerateMatrices) {
    auto m = zformats::joint_local_matrix({1, 2, 3}, {0.3f, 0.1f, 0.2f, 0.9f}, {2, 3, 4});
    expect_near(zformats::joint_matrix_multiply(m, zformats::joint_matrix_inverse(m)),
                joint_matrix_identity(), "m x inverse");
    // An x scale of 0 makes the determinant 0, so there is no inverse, and identity is returned in
    // its place.
    auto flat = zformats::joint_local_matrix({1, 2, 3}, {0, 0, 0, 1}, {0, 1, 1});
    expect_near(zformats::joint_matrix_inverse(flat), joint_matrix_identity(), "zero scale");
}

TEST(PoseWorldMatrices, RootsParentsInAnyOrderAndCycles) {
    const JointMatrix a = translation(1, 0, 0), b = translation(0, 2, 0), c = translation(0, 0, 3);
    struct Case {
        const char* what;
        std::vector<int32_t> parents;
        std::vector<JointMatrix> expected;
    };
    using zformats::joint_matrix_multiply;
    // A parent that is negative, the entry's own index or past the end makes a root. In the cycle,
    // entry 1 ends up as the root and entry 0 hangs from it, giving b x a.
    const Case cases[] = {
        {"all roots: -1, own index, past the end", {-1, 1, 7}, {a, b, c}},
        {"chain",
         {-1, 0, 1},
         {a, joint_matrix_multiply(a, b), joint_matrix_multiply(joint_matrix_multiply(a, b), c)}},
        {"parent after child",
         {1, -1, 0},
         {joint_matrix_multiply(b, a), b, joint_matrix_multiply(joint_matrix_multiply(b, a), c)}},
        {"two-entry cycle", {1, 0, -1}, {joint_matrix_multiply(b, a), b, c}},
    };
    const std::vector<JointMatrix> local = {a, b, c};
    for (const auto& cs : cases) {
        auto world = zformats::pose_world_matrices(local, cs.parents);
        ASSERT_EQ(world.size(), 3u) << cs.what;
        for (size_t i = 0; i < 3; ++i)
            expect_near(world[i], cs.expected[i], std::string(cs.what) + " " + std::to_string(i));
    }
}

TEST(PoseWorldMatrices, LongChainsNeedNoCallDepth) {
    const size_t n = 100000;
    std::vector<JointMatrix> local(n, translation(1, 0, 0));
    std::vector<int32_t> parents(n);
    // Entry 0 sits at the bottom of a chain of 100000, so resolving it by recursion could exhaust
    // the stack. Its x is the sum of 100000 steps of 1, which a float holds exactly.
    for (size_t i = 0; i < n; ++i) parents[i] = static_cast<int32_t>(i) + 1; // each hangs from the next
    parents[n - 1] = -1;
    auto world = zformats::pose_world_matrices(local, parents);
    EXPECT_EQ(world[0].m[3], static_cast<float>(n));
}

TEST(IzmBakeFrames, UnanimatedModelsGiveOneIdentityFrame) {
    IzmModel none;
    EXPECT_EQ(zformats::izm_bake_frames(none).size(), 1u);

    IzmModel no_poses;
    no_poses.joints = {joint(-1, {1, 0, 0}), joint(0, {0, 1, 0})};
    // Four frames are declared, but without poses the result is still one frame of two matrices.
    no_poses.num_frames = 4;
    auto out = zformats::izm_bake_frames(no_poses);
    ASSERT_EQ(out.size(), 2u);
    expect_near(out[1], joint_matrix_identity(), "no poses");

    IzmModel no_frames = no_poses;
    no_frames.poses = {pose(-1, 0)};
    no_frames.num_frames = 0;
    EXPECT_EQ(zformats::izm_bake_frames(no_frames).size(), 2u);
}

TEST(IzmBakeFrames, ChannelCursorRunsAcrossFrames) {
    IzmModel m;
    m.joints = {joint(-1, {0, 0, 0}), joint(-1, {0, 0, 0})};
    // Masks 0x7 and 0x1 take three values and one, so four per frame. Frame 1 starts at the fifth
    // value, and its missing last one counts as 0.
    m.poses = {pose(-1, 0x7), pose(-1, 0x1)};
    m.num_frames = 2;
    m.num_framechannels = 99;         // ignored by the cursor
    m.frames = {1, 2, 3, 4, 5, 6, 7}; // the last value of frame 1 is missing
    auto out = zformats::izm_bake_frames(m);
    ASSERT_EQ(out.size(), 4u);
    expect_near(out[0], translation(1, 2, 3), "frame 0 pose 0");
    expect_near(out[1], translation(4, 0, 0), "frame 0 pose 1");
    expect_near(out[2], translation(5, 6, 7), "frame 1 pose 0");
    expect_near(out[3], translation(0, 0, 0), "frame 1 pose 1, value past the end");
}

TEST(IzmBakeFrames, MaskZeroTakesOffsetsAndConsumesNothing) {
    IzmModel m;
    m.joints = {joint(-1, {}), joint(-1, {})};
    m.poses = {pose(-1, 0), pose(-1, 0x2)};
    m.poses[0].channel_offset[0] = 9;
    m.num_frames = 2;
    m.frames = {5, 6};
    auto out = zformats::izm_bake_frames(m);
    ASSERT_EQ(out.size(), 4u);
    // An entry's index is frame x joint count + joint, so out[0] and out[2] are joint 0 in both
    // frames.
    expect_near(out[0], translation(9, 0, 0), "offsets");
    expect_near(out[2], translation(9, 0, 0), "offsets again");
    expect_near(out[1], translation(0, 5, 0), "frame 0");
    expect_near(out[3], translation(0, 6, 0), "frame 1");
}

TEST(IzmBakeFrames, MoreJointsThanPosesAndMorePosesThanJoints) {
    IzmModel three_joints;
    three_joints.joints = {joint(-1, {}), joint(0, {}), joint(1, {})};
    three_joints.poses = {pose(-1, 0x1), pose(0, 0x1)};
    three_joints.num_frames = 1;
    three_joints.frames = {2, 3};
    auto out = zformats::izm_bake_frames(three_joints);
    ASSERT_EQ(out.size(), 3u);
    expect_near(out[1], translation(5, 0, 0), "pose 1 under pose 0");
    expect_near(out[2], joint_matrix_identity(), "joint without a pose");

    IzmModel three_poses;
    three_poses.joints = {joint(-1, {}), joint(-1, {})};
    three_poses.poses = {pose(-1, 0x1), pose(-1, 0x1), pose(-1, 0x1)};
    three_poses.num_frames = 2;
    three_poses.frames = {1, 2, 3, 4, 5, 6};
    out = zformats::izm_bake_frames(three_poses);
    ASSERT_EQ(out.size(), 4u);
    // Pose 2 drives no joint, yet its value 3 is still consumed; otherwise frame 1 would start at
    // 3 instead of 4.
    expect_near(out[2], translation(4, 0, 0), "frame 1 starts after pose 2's value");
}

TEST(IzmBakeFrames, PoseEqualToTheBaseGivesIdentities) {
    IzmModel m;
    m.joints = {{"", -1, {1, 2, 3}, {0, 0.6f, 0, 0.8f}, {1, 2, 1}},
                {"", 0, {0, 4, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    for (const IzmJoint& j : m.joints) {
        IzmPose p;
        p.parent = j.parent;
        // The offsets repeat the joint's own base values and no frame values are given, so pose
        // and base cancel out. The parent's rotation and uneven scale also reach the child, which
        // makes the order of multiplication count.
        p.channel_offset = {j.translate.x, j.translate.y, j.translate.z, j.rotate[0], j.rotate[1],
                            j.rotate[2],   j.rotate[3],   j.scale.x,     j.scale.y,   j.scale.z};
        m.poses.push_back(p);
    }
    m.num_frames = 1;
    for (const auto& mat : zformats::izm_bake_frames(m))
        expect_near(mat, joint_matrix_identity(), "rest pose");
}

} // namespace
