// In-memory builders of model files for tests: MD3 surface chains, IZM files and MD5 mesh text.
//
//   Md3Spec / Md3SurfaceSpec / Md3FrameSpec, build_md3(spec) -> bytes and where each block landed
//   md3_triangle_spec(frames, surfaces)     a small valid model to start from
//   IzmSpec and its records, build_izm(spec) -> bytes; IzmSpec::add_text for names; izm_triangle_spec()
//   a small valid model of one mesh
//   kMd3Surface* / kIzmHeader* field offsets for patching damaged files
//   Md5MeshSpec and its joints, vertices and weights, md5_mesh_text(spec); md5_leg_chain() the
//   three-joint leg the animation tests and harnesses pose
//   Md5AnimSpec, md5_anim_text(spec)        an animation that sets every component of every joint
//   md5_vwep_player(), md5_vwep_player_anim(), md5_vwep_weapon()   a replacement player holding a gun
//   and an axe on joints of those names, its four frames, and a small weapon of one mesh
//
// The builders write what they are told, consistent or not, so tests can describe broken files too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zsupport {

// ---- MD3 ----

struct Md3TestVertex {
    int16_t x = 0, y = 0, z = 0;
    uint8_t zenith = 0, azimuth = 0;
};

struct Md3FrameSpec {
    std::array<float, 3> mins{}, maxs{}, origin{};
    float radius = 0;
    std::string name = "frame";
};

struct Md3SurfaceSpec {
    std::string name = "surface";
    uint32_t flags = 0;
    std::optional<int32_t> frame_count; // the model's frame count when unset
    std::vector<std::string> shaders;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<std::array<float, 2>> st; // one per vertex; its size is the vertex count
    std::vector<Md3TestVertex> xyz;       // frame after frame
};

struct Md3Spec {
    std::string name = "model";
    uint32_t flags = 0;
    std::vector<Md3FrameSpec> frames;
    std::vector<Md3SurfaceSpec> surfaces;
};

struct Md3Bytes {
    std::vector<uint8_t> bytes;
    size_t frames_offset = 0;
    std::vector<size_t> surface_offsets; // start of every surface header
};

// Header: magic, version, name, flags, frame/tag/surface/skin counts, then the four offsets.
inline constexpr size_t kMd3HeaderVersion = 4;
inline constexpr size_t kMd3HeaderNumFrames = 76;
inline constexpr size_t kMd3HeaderNumSurfaces = 84;
inline constexpr size_t kMd3HeaderOfsFrames = 92;
inline constexpr size_t kMd3HeaderOfsSurfaces = 100;
// Surface header fields, relative to the surface start.
inline constexpr size_t kMd3SurfaceNumFrames = 72;
inline constexpr size_t kMd3SurfaceNumShaders = 76;
inline constexpr size_t kMd3SurfaceNumVerts = 80;
inline constexpr size_t kMd3SurfaceNumTris = 84;
inline constexpr size_t kMd3SurfaceOfsTris = 88;
inline constexpr size_t kMd3SurfaceOfsShaders = 92;
inline constexpr size_t kMd3SurfaceOfsSt = 96;
inline constexpr size_t kMd3SurfaceOfsXyz = 100;
inline constexpr size_t kMd3SurfaceOfsEnd = 104;

Md3Bytes build_md3(const Md3Spec& spec);

// A valid model: every surface one triangle of three vertices with one shader, vertex v of frame f at
// (v + 1, f, -v) in file units.
Md3Spec md3_triangle_spec(int frames = 1, int surfaces = 1);

// ---- IZM ----

struct IzmMeshSpec {
    uint32_t name = 0, material = 0; // text offsets
    uint32_t first_vertex = 0, num_vertexes = 0, first_triangle = 0, num_triangles = 0;
};

struct IzmArraySpec {
    uint32_t type = 0, flags = 0, format = 7, size = 3;
    std::vector<uint8_t> data;      // written in the file; the offset points at it
    std::optional<uint32_t> offset; // overrides where the record says the data is
};

struct IzmJointSpec {
    uint32_t name = 0;
    int32_t parent = -1;
    std::array<float, 3> translate{};
    std::array<float, 4> rotate{0, 0, 0, 1};
    std::array<float, 3> scale{1, 1, 1};
};

struct IzmPoseSpec {
    int32_t parent = -1;
    uint32_t channel_mask = 0;
    std::array<float, 10> channel_offset{0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    std::array<float, 10> channel_scale{};
};

struct IzmAnimSpec {
    uint32_t name = 0, first_frame = 0, num_frames = 0;
    float framerate = 0;
    uint32_t flags = 0;
};

struct IzmBoundsSpec {
    std::array<float, 3> bbmin{}, bbmax{};
    float xyradius = 0, radius = 0;
};

struct IzmSpec {
    uint32_t version = 2;
    uint32_t flags = 0;
    std::string text; // the text block as written
    std::vector<IzmMeshSpec> meshes;
    uint32_t num_vertexes = 0;
    std::vector<IzmArraySpec> arrays;
    std::vector<std::array<uint32_t, 3>> triangles;
    std::vector<IzmJointSpec> joints;
    std::vector<IzmPoseSpec> poses;
    std::vector<IzmAnimSpec> anims;
    uint32_t num_frames = 0;
    uint32_t num_framechannels = 0;
    std::vector<uint16_t> frames;      // written as given, whatever the counts say
    std::vector<IzmBoundsSpec> bounds; // a bounds block only when not empty

    // Appends a zero-terminated name to the text block and returns its offset.
    uint32_t add_text(const std::string& name);
};

// Header field offsets.
inline constexpr size_t kIzmHeaderVersion = 16;
inline constexpr size_t kIzmHeaderNumText = 28;
inline constexpr size_t kIzmHeaderOfsText = 32;
inline constexpr size_t kIzmHeaderNumMeshes = 36;
inline constexpr size_t kIzmHeaderOfsMeshes = 40;
inline constexpr size_t kIzmHeaderNumVertexArrays = 44;
inline constexpr size_t kIzmHeaderNumVertexes = 48;
inline constexpr size_t kIzmHeaderNumTriangles = 56;
inline constexpr size_t kIzmHeaderNumJoints = 68;
inline constexpr size_t kIzmHeaderNumPoses = 76;
inline constexpr size_t kIzmHeaderNumFrames = 92;
inline constexpr size_t kIzmHeaderNumFrameChannels = 96;
inline constexpr size_t kIzmHeaderOfsFrames = 100;
inline constexpr size_t kIzmHeaderOfsBounds = 104;
inline constexpr size_t kIzmHeaderSize = 124;

std::vector<uint8_t> build_izm(const IzmSpec& spec);

// A vertex array record and its data; offset overrides where the record points.
IzmArraySpec izm_array(uint32_t type, uint32_t format, uint32_t size, std::vector<uint8_t> data,
                       std::optional<uint32_t> offset = std::nullopt);

// One mesh of one triangle (positions, texture coordinates and blend data), one joint, no animation.
IzmSpec izm_triangle_spec(const std::string& mesh = "body", const std::string& material = "");

// Vertex data helpers: components in file order.
std::vector<uint8_t> izm_f32_data(const std::vector<float>& values);
std::vector<uint8_t> izm_u8_data(const std::vector<uint8_t>& values);

// ---- MD5 mesh text ----

struct Md5JointSpec {
    std::string name;
    int32_t parent = -1;
    std::array<float, 3> position{}, orientation{};
};

struct Md5VertSpec {
    float s = 0, t = 0;
    int32_t first_weight = 0, weight_count = 1;
};

struct Md5WeightSpec {
    int32_t joint = 0;
    float bias = 1;
    std::array<float, 3> position{};
};

struct Md5MeshPartSpec {
    std::string shader;
    std::vector<Md5VertSpec> verts;
    std::vector<std::array<int32_t, 3>> tris;
    std::vector<Md5WeightSpec> weights;
};

struct Md5MeshSpec {
    std::optional<std::string> commandline; // the line is left out when unset
    std::vector<Md5JointSpec> joints;
    std::vector<Md5MeshPartSpec> meshes;
};

// The text as an exporter writes it, one item per line; counts come from the lists.
std::string md5_mesh_text(const Md5MeshSpec& spec);
// Root, hip and knee one unit apart along z; vertex 0 rides the hip and vertex 1 the knee.
Md5MeshSpec md5_leg_chain();

struct Md5AnimJointPose {
    std::array<float, 3> position{};
    std::array<float, 4> rotation{0, 0, 0, 1}; // x, y, z, w of a unit quaternion
};
struct Md5AnimSpec {
    std::vector<std::pair<std::string, int32_t>> joints; // name and parent, in hierarchy order
    std::vector<std::vector<Md5AnimJointPose>> frames;   // per frame, one pose per joint
};
// Every joint animates all six components; a rotation is written as the reader completes it (w <= 0).
std::string md5_anim_text(const Md5AnimSpec& spec);

// Joints "root" (0), "gun" (1) and "axe" (2), all at the origin. Mesh 0 ("player_body"): vertices 0-2 on
// the root, 3-5 on the axe; triangles (0 1 2) on the root, (3 4 5) on the axe, (0 3 4) with two corners
// on the axe and (0 1 3) with one. Mesh 1 ("player_gun"): a tetrahedron of 4 vertices on the gun, from
// (10, 0, 20) to (14, 2, 22), in two triangles.
Md5MeshSpec md5_vwep_player();
// Four frames for the classic player's four frame groups; the gun joint, in frame order: moved by
// (8, 0, 0); at rest (the reference frame); turned a quarter round about z ((x, y, z) to (-y, x, z)) and
// moved by (0, 4, 2); turned a quarter round about x ((x, y, z) to (x, -z, y)) and moved by (-3, 5, 1).
// Root and axe stay at rest.
Md5AnimSpec md5_vwep_player_anim();
// One mesh ("weapon_skin") of `verts` vertices on its only joint, a strip from x = 2 forward, in
// verts - 2 triangles.
Md5MeshSpec md5_vwep_weapon(int verts = 5);

} // namespace zsupport
