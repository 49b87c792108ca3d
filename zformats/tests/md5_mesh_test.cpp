/*
 * Feeds mesh text to md5_read and checks the single-frame model it bakes from joints and weights,
 * along with the shader names, joint names and per-vertex joints returned beside it. Texts come
 * from a spec builder, from single_joint_mesh, where a vertex lands exactly on a given point, or
 * from literals for malformed input. Baked positions are 16-bit integers at 64 steps per unit, and
 * normals are two angle bytes, so many expected numbers are these encodings. The quaternion,
 * matrix and size-limit helpers are also called directly.
 */
#include "zformats/md5_mesh.h"

#include "zformats/md5_anim.h"

#include "tests/support/model_builders.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace {

using zformats::md5_read;

// The span does not own the text. Passing a temporary string inside the md5_read call works
// because the temporary lives until that full expression ends, but the span must not be kept
// longer.
std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Root at the origin, arm one unit along x; v0 on root at the origin, v1 on arm one unit up, v2 split
// evenly between the two.
zsupport::Md5MeshSpec two_joints() {
    zsupport::Md5MeshSpec s;
    s.commandline = "exported";
    s.joints = {{"root", -1, {0, 0, 0}, {}}, {"arm", 0, {1, 0, 0}, {}}};
    // A vertex holds its texture coordinates, first weight and weight count; a weight holds joint,
    // bias and an offset in that joint's space. Vertex 2 uses weights 2 and 3: 0.5 * (0, 0, 2) +
    // 0.5 * (1, 0, 2) = (0.5, 0, 2).
    s.meshes = {{"models/skin",
                 {{0, 0, 0, 1}, {1, 0, 1, 1}, {0.5f, 1, 2, 2}},
                 {{0, 1, 2}},
                 {{0, 1, {0, 0, 0}}, {1, 1, {0, 1, 0}}, {0, 0.5f, {0, 0, 2}}, {1, 0.5f, {0, 0, 2}}}}};
    return s;
}

TEST(Md5Read, BakesTheBindPose) {
    const std::string text = zsupport::md5_mesh_text(two_joints());
    auto r = md5_read(bytes(text));
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a result that holds a model.
    ASSERT_TRUE(r) << r.error().display();
    const auto& m = r->model;
    EXPECT_EQ(m.name, "");
    EXPECT_EQ(m.flags, 0u);
    ASSERT_EQ(m.frames.size(), 1u);
    EXPECT_EQ(m.frames[0].name, "frame0");
    EXPECT_EQ(m.frames[0].mins, (zcore::Vec3{0, 0, 0}));
    EXPECT_EQ(m.frames[0].maxs, (zcore::Vec3{1, 1, 2}));
    EXPECT_EQ(m.frames[0].origin, (zcore::Vec3{0, 0, 0}));
    // The radius reaches the farthest corner of the box, not the farthest vertex: (1, 1, 2) has
    // length sqrt(6), while vertex 2 is only sqrt(4.25) from the origin.
    EXPECT_FLOAT_EQ(m.frames[0].radius, std::sqrt(6.0f));
    ASSERT_EQ(m.surfaces.size(), 1u);
    const auto& s = m.surfaces[0];
    // The shader string becomes the surface name and is repeated in mesh_shaders, while the
    // surface's own shader list stays empty.
    EXPECT_EQ(s.name, "models/skin");
    EXPECT_TRUE(s.shaders.empty());
    EXPECT_EQ(s.num_verts, 3u);
    EXPECT_EQ(s.st[2], (std::array<float, 2>{0.5f, 1}));
    EXPECT_EQ(s.triangles, (std::vector<std::array<int32_t, 3>>{{0, 1, 2}}));
    ASSERT_EQ(s.xyz_normals.size(), 3u);
    // Vertex 1 is at (1, 1, 0), and 1 * 64 = 64. Vertex 2 gives 0.5 * 64 = 32 and 2 * 64 = 128.
    EXPECT_EQ(s.xyz_normals[1].x, 64);
    EXPECT_EQ(s.xyz_normals[1].y, 64);
    EXPECT_EQ(s.xyz_normals[2].x, 32);
    EXPECT_EQ(s.xyz_normals[2].z, 128);
    // All three share the face normal.
    EXPECT_EQ(s.xyz_normals[0].zenith, s.xyz_normals[2].zenith);
    EXPECT_EQ(s.xyz_normals[0].azimuth, s.xyz_normals[1].azimuth);
    EXPECT_EQ(r->mesh_shaders, (std::vector<std::string>{"models/skin"}));
    EXPECT_EQ(r->joint_names, (std::vector<std::string>{"root", "arm"}));
    // Equal biases: the later weight wins.
    EXPECT_EQ(r->vertex_joints, (std::vector<std::vector<uint16_t>>{{0, 1, 1}}));
}

// Prints the shortest text that parses back to the same float. std::to_string stops at six
// decimals and would turn 0.5 / 64 = 0.0078125 into 0.007812, which packs to 0 instead of 1.
std::string fmt_float(float f) {
    return fmt::format("{}", f);
}

// One mesh on a single identity root joint; every vertex one weight of bias 1 at the given point.
std::string single_joint_mesh(const std::vector<std::array<float, 3>>& points, const std::string& tris) {
    std::string t = "MD5Version 10 numJoints 1 numMeshes 1 joints { \"root\" -1 ( 0 0 0 ) ( 0 0 0 ) }\n";
    // Vertex i names weight i with a count of 1, and the joint is the identity at the origin, so
    // points[i] comes through the bake unchanged.
    t += "mesh { shader \"s\" numverts " + std::to_string(points.size()) + "\n";
    for (size_t i = 0; i < points.size(); ++i)
        t += "vert " + std::to_string(i) + " ( 0 0 ) " + std::to_string(i) + " 1\n";
    // The caller's text must include the numtris count, even when it is 0, because the reader
    // expects this section between the vertices and the weights.
    t += tris;
    t += "numweights " + std::to_string(points.size()) + "\n";
    for (size_t i = 0; i < points.size(); ++i)
        t += "weight " + std::to_string(i) + " 0 1 ( " + fmt_float(points[i][0]) + " " +
             fmt_float(points[i][1]) + " " + fmt_float(points[i][2]) + " )\n";
    return t + "}\n";
}

TEST(Md5Read, PacksCoordinatesRoundingHalvesAway) {
    // 600 * 64 = 38400 does not fit in 16 bits and is clamped to 32767, and likewise -38400 to
    // -32768. The halves at plus and minus 0.5 / 64 tell rounding away from zero apart from
    // rounding to even, which would give 0 for both.
    const std::pair<float, int16_t> cases[] = {{1.0f, 64},       {600.0f, 32767}, {-600.0f, -32768},
                                               {-0.5f / 64, -1}, {0.5f / 64, 1},  {0.4f / 64, 0},
                                               {-1.25f, -80}};
    std::vector<std::array<float, 3>> points;
    for (const auto& c : cases) points.push_back({c.first, 0, 0});
    auto r = md5_read(bytes(single_joint_mesh(points, "numtris 0\n")));
    ASSERT_TRUE(r) << r.error().display();
    const auto& xyz = r->model.surfaces[0].xyz_normals;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(xyz[i].x, cases[i].second) << cases[i].first;
        // No triangle uses the vertex: the normal is (0, 0, 1).
        EXPECT_EQ(xyz[i].zenith, 0);
        EXPECT_EQ(xyz[i].azimuth, 0);
    }
}

TEST(Md5Read, NormalCodesFollowTheWinding) {
    struct Case {
        std::vector<std::array<float, 3>> points;
        uint8_t zenith, azimuth;
    };
    // n = (c - a) x (b - a)
    const Case cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 128, 0},  // -z
        {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, 0, 0},    // +z
        {{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, 64, 0},   // +x
        {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 64, 64},  // +y
        {{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 64, 128}, // -x
        {{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, 64, 191}, // -y
    };
    for (const auto& c : cases) {
        auto r = md5_read(bytes(single_joint_mesh(c.points, "numtris 1 tri 0 0 1 2\n")));
        ASSERT_TRUE(r) << r.error().display();
        for (const auto& v : r->model.surfaces[0].xyz_normals) {
            EXPECT_EQ(v.zenith, c.zenith);
            EXPECT_EQ(v.azimuth, c.azimuth);
        }
    }
}

TEST(Md5Read, MissingLinesKeepDefaults) {
    // Each line names the slot it fills, so vert 1 may come before vert 0. Vertex 2 and triangle 0
    // have no line and keep zeros. Vertex 2 therefore stays at x = 0, while vertex 1 takes the
    // weight at x = 2 and packs to 2 * 64 = 128.
    const std::string text = R"(MD5Version 10 numJoints 1 numMeshes 1 joints { "root" -1 ( 0 0 0 ) ( 0 0 0 ) }
mesh { shader "s" numverts 3
  vert 1 ( 0.25 0.5 ) 0 1
  vert 0 ( 1 1 ) 0 1
  numtris 2 tri 1 0 1 2
  numweights 1 weight 0 0 1 ( 2 0 0 ) }
)";
    auto r = md5_read(bytes(text));
    ASSERT_TRUE(r) << r.error().display();
    const auto& s = r->model.surfaces[0];
    EXPECT_EQ(s.st[2], (std::array<float, 2>{0, 0}));
    EXPECT_EQ(s.xyz_normals[2].x, 0);
    EXPECT_EQ(s.xyz_normals[1].x, 128);
    EXPECT_EQ(s.triangles[0], (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(r->vertex_joints[0][2], 0);
}

TEST(Md5Read, MeshWithoutVerticesHasAnEmptyBox) {
    const std::string text = "MD5Version 10 numJoints 1 numMeshes 1 joints { \"r\" -1 ( 0 0 0 ) ( 0 0 0 ) }\n"
                             "mesh { shader \"s\" numverts 0 numtris 0 numweights 0 }";
    auto r = md5_read(bytes(text));
    ASSERT_TRUE(r) << r.error().display();
    const auto& f = r->model.frames[0];
    // The box starts inverted and no vertex narrows it, so mins is greater than maxs here.
    // Squaring FLT_MAX for the radius overflows to infinity. Code that uses the frame has to cope
    // with both.
    EXPECT_EQ(f.mins, (zcore::Vec3{FLT_MAX, FLT_MAX, FLT_MAX}));
    EXPECT_EQ(f.maxs, (zcore::Vec3{-FLT_MAX, -FLT_MAX, -FLT_MAX}));
    EXPECT_TRUE(std::isinf(f.radius));
}

TEST(Md5Read, CompletedW) {
    // The missing component is the negative root, -sqrt(1 - x*x - y*y - z*z), so a zero vector
    // gives -1.
    EXPECT_EQ(zformats::md5_quat_w({0, 0, 0}), -1.0f);
    // The first vector leaves exactly nothing under the root, the second leaves about 1 - 1.28 =
    // -0.28, which must be treated as 0 or the result would be NaN.
    const zcore::Vec3 zeros[] = {{1, 0, 0}, {0.8f, 0.8f, 0}};
    for (const auto& q : zeros) {
        const float w = zformats::md5_quat_w(q);
        EXPECT_EQ(w, 0.0f);
        // Negative zero compares equal to zero, so the sign needs its own check.
        EXPECT_TRUE(std::signbit(w));
    }
    // (0, 0, 0) orientation: the identity rotation.
    auto m = zformats::md5_joint_matrix({1, 2, 3}, {0, 0, 0, -1});
    // The matrix is stored by rows with the position in the fourth column: elements 0 and 5 lie on
    // the diagonal, and element 7 is the y position. A w of -1 describes the same rotation as a w
    // of 1.
    EXPECT_EQ(m.m[0], 1.0f);
    EXPECT_EQ(m.m[5], 1.0f);
    EXPECT_EQ(m.m[1], 0.0f);
    EXPECT_EQ(m.m[7], 2.0f);
}

TEST(Md5Read, Failures) {
    const std::string head =
        "MD5Version 10 numJoints 1 numMeshes 1 joints { \"root\" -1 ( 0 0 0 ) ( 0 0 0 ) }\n";
    // The head already declares one joint and one mesh, so a body's error comes from the mesh
    // section itself.
    const auto mesh = [&](const std::string& body) { return head + "mesh { shader \"s\" " + body + " }"; };
    struct Case {
        std::string text;
        std::string error;
    };
    // The order of checks shows in the messages. A mesh count of 0 is refused only after the
    // joints have been read, so a text cut off inside the joint block reports the end of file
    // instead. Index limits are size - 1, so index 1 is out of range in a list of one. A vertex's
    // weight range is checked against numweights, which comes later in the text: weights 2 and 3
    // need a count of 4, and 3 is too few.
    const Case cases[] = {
        {"MD5Version 10 numJoints 4097 numMeshes 1", "md5: count 4097 out of range"},
        {"MD5Version 10 numJoints -1 numMeshes 1", "md5: count -1 out of range"},
        {"MD5Version 10 numJoints 1 numMeshes 257", "md5: count 257 out of range"},
        {"MD5Version 10 numMeshes 1", "md5: expected \"numJoints\", found \"numMeshes\""},
        {"MD5Version 10 numJoints", "md5: unexpected end of file"},
        {"MD5Version 10 numJoints 1 numMeshes 1 joints { \"root\" 0 ( 0 0 0 ) ( 0 0 0 ) }",
         "md5: joint \"root\" has bad parent 0"},
        {"MD5Version 10 numJoints 2 numMeshes 1 joints { \"a\" -1 ( 0 0 0 ) ( 0 0 0 ) \"b\" -2 ( 0 0 0 ) ( 0 "
         "0 0 ) }",
         "md5: joint \"b\" has bad parent -2"},
        {"MD5Version 10 numJoints 2 numMeshes 1 joints { \"a\" 2 ( 0 0 0 ) ( 0 0 0 ) \"b\" -1 ( 0 0 0 ) ( 0 "
         "0 0 ) }",
         "md5: joint \"a\" has bad parent 2"},
        {"MD5Version 10 numJoints 1 numMeshes 0 joints { \"root\" -1 ( 0 0 0 ) ( 0 0 0 ) }",
         "md5: model has no meshes"},
        {"MD5Version 10 numJoints 1 numMeshes 0 joints {", "md5: unexpected end of file"},
        {"MD5Version 10 numJoints 0 numMeshes 0", "md5: expected \"joints\", found \"EOF\""},
        {mesh("numverts 1 vert 0 ( 0 0 ) 2 2 numtris 0 numweights 3"), "md5: vertex weight out of range"},
        {mesh("numverts 0 vert 0 ( 0 0 ) 0 0 numtris 0 numweights 0"), "md5: count 0 out of range"},
        {mesh("numverts 1 vert 0 ( 0 0 ) 0 65 numtris 0 numweights 0"), "md5: count 65 out of range"},
        {mesh("numverts 1048577"), "md5: count 1048577 out of range"},
        {mesh("numverts 2 numtris 1 tri 0 0 1 2 numweights 0"), "md5: count 2 out of range"},
        {mesh("numverts 1 numtris 1 tri 1 0 0 0 numweights 0"), "md5: count 1 out of range"},
        {mesh("numverts 1 numtris 0 numweights 1 weight 0 1 1 ( 0 0 0 )"), "md5: count 1 out of range"},
        {mesh("numverts 1 numtris 0 numweights 1 weight 0 0 x ( 0 0 0 )"), "md5: bad number \"x\""},
        {mesh("numverts 1 numtris 0 numweights 0 extra"), "md5: expected \"}\", found \"extra\""},
        {mesh("numverts 1 numweights 0"), "md5: expected \"numtris\", found \"numweights\""},
        // Defaults that name a vertex or a joint that does not exist are refused before baking.
        {mesh("numverts 0 numtris 1 numweights 0"), "md5: triangle vertex index out of range"},
        {"MD5Version 10 numJoints 0 numMeshes 1 joints { } mesh { shader \"s\" numverts 1 vert 0 ( 0 0 ) 0 1 "
         "numtris 0 numweights 1 }",
         "md5: weight joint index out of range"},
    };
    for (const auto& c : cases) {
        auto r = md5_read(bytes(c.text));
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().display(), c.error) << c.text;
    }

    // Four weights are enough for the range that three were not.
    auto ok = md5_read(bytes(mesh("numverts 1 vert 0 ( 0 0 ) 2 2 numtris 0 numweights 4")));
    EXPECT_TRUE(ok) << ok.error().display();
    // Nothing after the last mesh is read.
    auto trailing = md5_read(bytes(mesh("numverts 0 numtris 0 numweights 0") + " garbage { ( \xFF"));
    EXPECT_TRUE(trailing) << trailing.error().display();
}

TEST(Md5Read, SizeLimitCountsFramesJointsAndLists) {
    using zformats::kMd5MaxModelBytes;
    using zformats::md5_too_large;
    // The limit itself passes and one byte more fails. The second member is multiplied by the
    // frame count: 8192 * 65536 = 536870912 bytes still fits, and adding a single joint's matrices
    // is enough to go over.
    EXPECT_FALSE(md5_too_large({kMd5MaxModelBytes, 0}, 1, 0));
    EXPECT_TRUE(md5_too_large({kMd5MaxModelBytes + 1, 0}, 1, 0));
    EXPECT_FALSE(md5_too_large({0, 8192}, 65536, 0)); // exactly 512 MiB of vertices
    EXPECT_TRUE(md5_too_large({0, 8192}, 65536, 1));
    EXPECT_TRUE(md5_too_large({0, 0}, 65536, 4096)); // joint matrices alone: 12 GiB
    // This product is 2^31, one more than a 32-bit int can hold, so the multiplication has to
    // start from a uint64_t.
    EXPECT_TRUE(md5_too_large({0, uint64_t{256} * 1048576 * 8}, 1, 0));
}

} // namespace
