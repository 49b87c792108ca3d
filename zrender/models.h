// Model registration: parsed MDL, MD3, IZM and SPR records turned into GPU meshes, skins and pose words.
//
//   MeshVertex, MeshPart, MeshFrameGroup, SkinSlots, SkinGroup, MeshModel, SpriteEntry   the table records
//   SkinLayers, model_load_skin_layers    a palette skin split into base, glow and colormap layers
//   MeshBuild                             the CPU half of a mesh: vertices, indices, pose words, groups
//   alias_mesh_build / md3_mesh_build / izm_mesh_build   pure builders; an error for a damaged model
//   model_upload_skin_groups / model_upload_buffers      the GPU half, on an open upload batch
//   models_release                        every model's buffers, and an empty pose store (world unload)
//
// The register calls themselves are declared in zrender/renderer.h.
#pragma once

#include "zcore/result.h"
#include "zformats/izm.h"
#include "zformats/md3.h"
#include "zformats/mdl.h"
#include "zframe/render_types.h"
#include "zrender/gpu_memory.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zrender {

struct Renderer;
class UploadBatch;

// 12 bytes in the vertex buffer: the alias vertex layout.
struct MeshVertex {
    uint32_t index = 0;
    float s = 0, t = 0;
    friend bool operator==(const MeshVertex&, const MeshVertex&) = default;
};
static_assert(sizeof(MeshVertex) == 12);

inline constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

struct SkinSlots {
    uint32_t base = kNoSlot, glow = kNoSlot, colormap = kNoSlot;
};

struct SkinGroup {
    std::vector<SkinSlots> skins;
    std::vector<float> intervals;
};

struct MeshPart {
    std::vector<SkinGroup> skin_groups;
    uint32_t first_index = 0, index_count = 0;
    uint32_t pose_word_offset = 0;
    uint32_t vertex_count = 0;
    uint8_t flag = 0;
};

struct MeshFrameGroup {
    uint32_t first_pose = 0, pose_count = 0;
    std::vector<float> intervals;
};

struct MeshModel {
    std::vector<MeshPart> parts;
    std::vector<MeshFrameGroup> frame_groups;
    GpuBuffer vertex_buffer;
    GpuBuffer index_buffer;
    std::array<float, 3> pose_scale{1, 1, 1}, pose_origin{};
    float radius = 0, top = 0;
    uint32_t joint_count = 0, joint_offset = 0;
    uint8_t pose_encoding = 0; // 0 one word per vertex and pose (MDL, IZM), 1 two words (MD3)
    uint8_t skeletal = 0;
};

struct SpriteFrameEntry {
    uint32_t slot = 0;
    float left = 0, right = 0, down = 0, up = 0;
};

struct SpriteGroupEntry {
    std::vector<SpriteFrameEntry> frames;
    std::vector<float> intervals;
};

struct SpriteEntry {
    std::vector<SpriteGroupEntry> groups;
    uint32_t sprite_type = 0;
    float radius = 0;
};

// RGBA pixels; colormap pixels are (shirt shade, pants shade, 0, 255).
struct SkinLayers {
    std::vector<uint8_t> base;
    std::optional<std::vector<uint8_t>> glow;
    std::optional<std::vector<uint8_t>> colormap;
};

SkinLayers model_load_skin_layers(std::span<const uint8_t, 768> palette, std::span<const uint8_t> pixels,
                                  bool transparent);

// What a mesh registration computes before touching the GPU. Part pose offsets are relative to the
// model's first pose word, except for IZM, whose vertex indices are absolute and so need `base` given.
struct MeshBuild {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> pose_words;
    std::vector<MeshFrameGroup> frame_groups;
    std::vector<MeshPart> parts; // skin groups left empty
    float radius = 0, top = 0;
    uint32_t joint_count = 0, joint_offset = 0;
};

// Every corner must name a vertex (and, for MDL, a texture coordinate) the model has: a shader reading
// past the pose words or the vertex list would read outside its buffer.
zcore::Result<MeshBuild> alias_mesh_build(const zformats::AliasModel& model);
zcore::Result<MeshBuild> md3_mesh_build(const zformats::Md3Model& model);
zcore::Result<MeshBuild> izm_mesh_build(const zformats::IzmModel& model, uint32_t base);

zcore::Result<std::vector<SkinGroup>> model_upload_skin_groups(Renderer& r, UploadBatch& batch,
                                                               const zframe::MeshSkinSet* set);
struct UploadedBuffers {
    GpuBuffer vertex_buffer, index_buffer;
    uint32_t pose_offset = 0;
};
// Ends the batch (submit and wait) on success and on failure alike.
zcore::Result<UploadedBuffers> model_upload_buffers(Renderer& r, UploadBatch batch,
                                                    std::span<const MeshVertex> vertices,
                                                    std::span<const uint32_t> indices,
                                                    std::span<const uint32_t> pose_words);

void models_release(Renderer& r);

} // namespace zrender
