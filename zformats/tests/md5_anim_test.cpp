/*
 * Poses a small MD5 mesh with animation text and checks the resulting frames, the error messages
 * and the order in which joints are posed. anim() assembles an animation from its parts, bytes()
 * views the text as raw data, and md5_read takes the mesh and optionally the animation. Successful
 * results are inspected as an MD3-style model, whose vertex coordinates are in steps of 1/64.
 * Joints are matched by name between the two texts, and many of the cases deal with names or
 * parents that do not agree.
 */
#include "zformats/md5_anim.h"

#include "tests/support/model_builders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zformats::md5_read;

// A view without a copy, so the string must outlive it. Passing a temporary is fine within one
// md5_read call, because it lives until the end of the full expression.
std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Chain root - hip - knee, one unit apart along z; v0 rides the hip, v1 the knee.
const std::string kChain = zsupport::md5_mesh_text(zsupport::md5_leg_chain());

// The bounds block has one entry whatever numFrames says. Animations with more frames are still
// accepted, so its length is not compared with the frame count.
std::string anim(const std::string& head, const std::string& hierarchy, const std::string& base,
                 const std::string& frames) {
    return "MD5Version 10\n" + head + "\nhierarchy {\n" + hierarchy +
           "}\nbounds {\n ( -1 -1 -1 ) ( 1 1 1 )\n}\n" + "baseframe {\n" + base + "}\n" + frames;
}

// Root and knee animated, hip left out: the knee hangs from the root.
const std::string kRootKnee =
    anim("numFrames 2 numJoints 2 frameRate 24 numAnimatedComponents 1", "\"root\" -1 1 0\n\"knee\" 0 0 1\n",
         "( 10 0 0 ) ( 0 0 0 )\n( 0 0 5 ) ( 0 0 0 )\n", "frame 0 { 20 }\nframe 1 { 30 }\n");

// The mesh has two vertices and the entries run frame by frame, so frame 1, vertex 0 is entry 2.
int16_t x_of(const zformats::Md5Model& m, size_t frame, size_t vertex) {
    return m.model.surfaces[0].xyz_normals[frame * 2 + vertex].x;
}

TEST(Md5Anim, NamedJointsHangFromTheirNearestNamedAncestor) {
    auto r = md5_read(bytes(kChain), bytes(kRootKnee));
    ASSERT_TRUE(r) << r.error().display();
    // Flag 1 animates x alone: the root's x becomes 20 in place of the baseframe's 10. The knee
    // has flags 0 and keeps its baseframe offset of 5 in z, counted from the root because that is
    // its parent in the animation.
    const auto& xyz = r->model.surfaces[0].xyz_normals;
    ASSERT_EQ(r->model.frames.size(), 2u);
    EXPECT_EQ(r->model.frames[1].name, "frame1");
    ASSERT_EQ(xyz.size(), 4u);
    // Frame 0: root x animated to 20; the hip keeps its bind offset under the root, the knee its animated
    // one.
    EXPECT_EQ(xyz[0].x, 20 * 64);
    EXPECT_EQ(xyz[0].z, 1 * 64);
    EXPECT_EQ(xyz[1].x, 20 * 64);
    EXPECT_EQ(xyz[1].z, 5 * 64);
    EXPECT_EQ(xyz[2].x, 30 * 64);
    EXPECT_EQ(xyz[3].z, 5 * 64);
    // The frame's bounds follow from the posed vertices; the text's own bounds block says ( 1 1 1
    // ).
    EXPECT_EQ(r->model.frames[1].maxs, (zcore::Vec3{30, 0, 5}));
}

TEST(Md5Anim, FramesWithoutBlocksKeepTheBindPoseAndLaterBlocksWin) {
    // Flags 3 take two values, x and y, and leave z at the baseframe's 7. The frame rate is a word
    // and not a number, which must not matter. The blocks come out of order and frame 1 appears
    // twice, so { 5 6 } has to replace { 3 4 }.
    const std::string text =
        anim("numFrames 4 numJoints 1 frameRate fast numAnimatedComponents 2", "\"root\" -1 3 0\n",
             "( 7 7 7 ) ( 0 0 0 )\n", "frame 3 { 1 2 }\nframe 1 { 3 4 }\nframe 1 { 5 6 }\n");
    auto r = md5_read(bytes(kChain), bytes(text));
    ASSERT_TRUE(r) << r.error().display();
    // Hip vertex: root position + (0, 0, 1); z comes from the baseframe in animated frames. Frames 0 and
    // 2 have no block and stay in the bind pose.
    const zformats::Md3XyzNormal hip[] = {
        {0, 0, 64, 0, 0}, {5 * 64, 6 * 64, 8 * 64, 0, 0}, {0, 0, 64, 0, 0}, {64, 128, 8 * 64, 0, 0}};
    // Vertex 0 of each frame. In frame 1 it is at (5, 6, 7 + 1), stored as 320, 384 and 512.
    for (size_t f = 0; f < 4; ++f) {
        const auto& v = r->model.surfaces[0].xyz_normals[f * 2];
        EXPECT_EQ(v.x, hip[f].x) << f;
        EXPECT_EQ(v.y, hip[f].y) << f;
        EXPECT_EQ(v.z, hip[f].z) << f;
    }
}

TEST(Md5Anim, FlagsZeroTakesTheBaseframe) {
    // Without animated components the frame block is empty, and the root's x of 3 comes from the
    // baseframe: 3 * 64 = 192.
    const std::string text = anim("numFrames 1 numJoints 1 frameRate 24 numAnimatedComponents 0",
                                  "\"root\" -1 0 0\n", "( 3 0 0 ) ( 0 0 0 )\n", "frame 0 { }\n");
    auto r = md5_read(bytes(kChain), bytes(text));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(x_of(*r, 0, 0), 3 * 64);
}

TEST(Md5Anim, ExtremeFrameCountsAndSize) {
    const std::string most =
        anim("numFrames 65536 numJoints 0 frameRate 24 numAnimatedComponents 0", "", "", "");
    // 65536 is the largest count allowed; Failures shows 65537 refused. With no joints and no
    // frame blocks, every frame is still created with both vertices.
    auto r = md5_read(bytes(kChain), bytes(most));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->model.frames.size(), 65536u);
    EXPECT_EQ(r->model.surfaces[0].xyz_normals.size(), 65536u * 2);

    // 65536 frames of a million declared vertices would be half a terabyte.
    const std::string big_mesh =
        "MD5Version 10 numJoints 1 numMeshes 1 joints { \"root\" -1 ( 0 0 0 ) ( 0 0 0 ) }\n"
        "mesh { shader \"s\" numverts 1048576 numtris 0 numweights 0 }";
    // The mesh lists no vertices, so the refusal rests on the declared count multiplied by the
    // frames, before the output is built.
    auto too_big = md5_read(bytes(big_mesh), bytes(most));
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error().display(), "md5: model too large");
}

TEST(Md5Anim, Failures) {
    // Twelve components leave room for the start and flag checks below: flags 7 use three values,
    // so start 10 needs 13 and fails, while start 9 needs exactly 12.
    const std::string ok_head = "numFrames 2 numJoints 2 frameRate 24 numAnimatedComponents 12";
    const std::string two_base = "( 0 0 0 ) ( 0 0 0 )\n( 0 0 0 ) ( 0 0 0 )\n";
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // Each text stops or goes wrong at one point, and the message shows which check comes first. A
    // frame count of 0 passes the range check and is refused only after numAnimatedComponents, so
    // a text that ends earlier reports the missing keyword. Frame indices start at 0, so index 2
    // is out of range for two frames. The entry that skips a named ancestor fails because hip is
    // animated too, and knee must then hang from hip and not from root.
    const Case cases[] = {
        {"too many frames", "MD5Version 10 numFrames 65537", "md5: count 65537 out of range"},
        {"negative frames", "MD5Version 10 numFrames -1", "md5: count -1 out of range"},
        {"no frames, found after the counts", "MD5Version 10 numFrames 0 numJoints 0 frameRate x",
         "md5: expected \"numAnimatedComponents\", found \"EOF\""},
        {"no frames", "MD5Version 10 numFrames 0 numJoints 0 frameRate x numAnimatedComponents 0",
         "md5: animation has no frames"},
        {"frame rate missing", "MD5Version 10 numFrames 1 numJoints 0 frameRate",
         "md5: unexpected end of file"},
        {"joints past the limit", "MD5Version 10 numFrames 1 numJoints 4097", "md5: count 4097 out of range"},
        {"parent is itself", anim(ok_head, "\"root\" 0 0 0\n\"knee\" 0 0 0\n", two_base, ""),
         "md5: bad hierarchy entry \"root\""},
        {"parent comes later", anim(ok_head, "\"root\" -1 0 0\n\"knee\" 1 0 0\n", two_base, ""),
         "md5: bad hierarchy entry \"knee\""},
        {"components past the end", anim(ok_head, "\"root\" -1 7 10\n\"knee\" 0 0 0\n", two_base, ""),
         "md5: bad hierarchy entry \"root\""},
        {"flags past 63", anim(ok_head, "\"root\" -1 64 0\n\"knee\" 0 0 0\n", two_base, ""),
         "md5: count 64 out of range"},
        {"duplicate", anim(ok_head, "\"root\" -1 0 0\n\"root\" 0 0 0\n", two_base, ""),
         "md5: duplicate joint \"root\""},
        {"unmapped parent", anim(ok_head, "\"tail\" -1 0 0\n\"knee\" 0 0 0\n", two_base, ""),
         "md5: joint \"knee\" has unmapped parent"},
        {"different parent", anim(ok_head, "\"root\" -1 0 0\n\"knee\" -1 0 0\n", two_base, ""),
         "md5: joint \"knee\" has a different parent in the animation"},
        {"skips a named ancestor",
         anim("numFrames 2 numJoints 3 frameRate 24 numAnimatedComponents 0",
              "\"root\" -1 0 0\n\"hip\" 0 0 0\n\"knee\" 0 0 0\n", two_base + "( 0 0 0 ) ( 0 0 0 )\n", ""),
         "md5: joint \"knee\" has a different parent in the animation"},
        {"frame index past the end",
         anim("numFrames 2 numJoints 1 frameRate 24 numAnimatedComponents 0", "\"root\" -1 0 0\n",
              "( 0 0 0 ) ( 0 0 0 )\n", "frame 2 { }"),
         "md5: count 2 out of range"},
        {"short frame block",
         anim("numFrames 2 numJoints 1 frameRate 24 numAnimatedComponents 2", "\"root\" -1 0 0\n",
              "( 0 0 0 ) ( 0 0 0 )\n", "frame 0 { 1 }"),
         "md5: bad number \"}\""},
        {"baseframe short", anim(ok_head, "\"root\" -1 0 0\n\"knee\" 0 0 0\n", "( 0 0 0 ) ( 0 0 0 )\n", ""),
         "md5: expected \"(\", found \"}\""},
        {"bounds not closed",
         "MD5Version 10 numFrames 1 numJoints 0 frameRate 24 numAnimatedComponents 0 hierarchy { } bounds { "
         "( 0 0 0 )",
         "md5: expected \"(\", found \"EOF\""},
    };
    for (const auto& c : cases) {
        // The mesh is valid in each case, so the error must come from the animation text or from
        // matching it to the mesh.
        auto r = md5_read(bytes(kChain), bytes(c.text));
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().display(), c.error) << c.what;
    }
    // start 9 with flags 7 fits in 12 components.
    auto fits =
        md5_read(bytes(kChain), bytes(anim(ok_head, "\"root\" -1 7 9\n\"knee\" 0 0 0\n", two_base, "")));
    // Fails only if the end check is off by one, since the last value used is the last one there
    // is.
    EXPECT_TRUE(fits) << fits.error().display();
    // An animation entry for no mesh joint drives nothing.
    auto stray =
        md5_read(bytes(kChain), bytes(anim(ok_head, "\"root\" -1 0 0\n\"tail\" 0 0 0\n", two_base, "")));
    // Compare the unmapped parent case: an unknown name is harmless by itself, but a joint of the
    // mesh may not hang from it.
    EXPECT_TRUE(stray) << stray.error().display();
}

TEST(Md5Anim, LoopingMeshParentsOutsideTheAnimation) {
    const std::string mesh = R"(MD5Version 10 numJoints 2 numMeshes 1 joints {
    "a" 1 ( 0 0 0 ) ( 0 0 0 )
    "b" 0 ( 0 0 0 ) ( 0 0 0 ) }
    mesh { shader "s" numverts 0 numtris 0 numweights 0 })";
    // Without an animation the loop is never walked.
    EXPECT_TRUE(md5_read(bytes(mesh)));
    // Even an animation without joints makes the reader follow the mesh parents, and a and b are
    // each other's parent. The walk must end with an error instead of running forever.
    const std::string text = anim("numFrames 1 numJoints 0 frameRate 24 numAnimatedComponents 0", "", "", "");
    auto r = md5_read(bytes(mesh), bytes(text));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "md5: joint \"a\" has bad parent chain");
}

TEST(Md5PoseOrder, ParentsComeFirstAndCyclesAreRefused) {
    using P = std::vector<std::optional<size_t>>;
    // An empty parent marks a root. An empty order means that the parents form a cycle and cannot
    // be sorted.
    struct Case {
        P parents;
        std::optional<std::vector<size_t>> order;
    };
    // In {2, none, 1}, joint 0 needs 2 and 2 needs 1, so the order is 1, 2, 0. In {1, none, 0},
    // joint 0 can follow directly after 1, and 2 comes last. The cycle between joints 1 and 2
    // refuses the whole list although joint 0 is a proper root, and a joint that is its own parent
    // counts as a cycle too.
    const Case cases[] = {
        {{}, std::vector<size_t>{}},
        {{std::nullopt, 0, 1}, std::vector<size_t>{0, 1, 2}},
        {{2, std::nullopt, 1}, std::vector<size_t>{1, 2, 0}},
        {{1, std::nullopt, 0}, std::vector<size_t>{1, 0, 2}},
        {{1, 0}, std::nullopt},
        {{std::nullopt, 2, 1}, std::nullopt},
        {{0}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(zformats::md5_pose_order(c.parents), c.order);
}

} // namespace
