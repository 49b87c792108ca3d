// Building the draw lists of a frame: the host's frame description turned into the records of
// zrender/draw_lists.h. Nothing here fails: a block that does not fit the arena drops that sprite, that
// view's lines, the frame's particles or its 2D list, and records naming models or textures beyond their
// tables are skipped.
//
//   frame_group_pick, interval_pick       the animation picks of models, skins and sprite frames
//   quad2d_push, line2d_push, ui_list_build   the 2D vertices and batches of the frame's DrawCmds
//   particle_instances                    the frame's particles as 16-byte instances
//   LineData, line_data_build             the host's line batch checked and mapped to line draws
//   translucent_sort                      far to near, stable, on the IEEE total order of the depth
//   view_model_list                       the instances with the view-model flag, in order
//   sprite_corner                         origin + right x a + up x b
//   model_light_colour                    an alias model's light from its sample, lights and settings
//   motion_prev_transform                 the previous 3 x 4 transform of an entity that moved visibly
//   ArenaCursor                           appends aligned blocks to a frame slot's arena
//   frame_draw_lists                      every view's lists and the frame's particles and 2D list
#pragma once

#include "zrender/draw_lists.h"
#include "zrender/renderer_state.h"

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace zrender {

struct FrameView;

uint32_t frame_group_pick(std::span<const MeshFrameGroup> groups, float time, uint32_t group);
uint32_t interval_pick(std::span<const float> intervals, float time);

void quad2d_push(std::vector<UiVertex>& out, float x, float y, float w, float h,
                 const std::array<float, 4>& uv, uint32_t colour, uint32_t slot);
void line2d_push(std::vector<UiVertex>& out, const std::array<UiVertex, 6>& vertices);

struct UiList {
    std::vector<UiVertex> vertices;
    std::vector<Batch2D> batches;
};
UiList ui_list_build(std::span<const DrawCmd> commands, std::span<const TextureEntry> textures,
                     std::optional<TextureId> charset);

std::vector<ParticleInstance> particle_instances(std::span<const RenderParticle> particles,
                                                 std::span<const uint8_t, 768> palette);

// The host's lines with every range that could read past the vertices or indices left out.
struct LineData {
    std::span<const LineVertex> vertices;
    std::span<const uint32_t> indices;
    std::vector<LineDraw> draws;
};
LineData line_data_build(const LineBatch& batch, std::span<const TextureEntry> textures,
                         bool gel_quality_high);

void translucent_sort(std::vector<TranslucentEntry>& entries);
std::vector<const ModelInstance*> view_model_list(const std::vector<ModelInstance>& instances);
Vec3f sprite_corner(const Vec3f& origin, const Vec3f& right, const Vec3f& up, float a, float b);

// Light colour on the 0..255 scale of a light sample, before the division by 200.
struct ModelLightInputs {
    std::optional<LightSample> sample; // none without a world or when the sample found nothing
    bool fullbright = false;
    bool add_dynamic_lights = false;
    std::span<const DynamicLight> lights;
    float minimum = 0.0f; // 72 view models, 24 minimum-light entities, else 0
    bool hdr = false;
};
std::array<float, 3> model_light_colour(const ModelLightInputs& in, const Vec3f& origin);

// The classic quantised yaw shade vector, normalised.
std::array<float, 3> shade_vector_from_yaw(float yaw);

// The entity matrix: columns forward, left, up and the origin, from (-pitch, yaw, roll).
Mat4 entity_matrix(const Vec3f& origin, const Vec3f& angles);

struct MotionInputs {
    const ViewMatrices* matrices = nullptr;
    uint32_t width = 1, height = 1;
    bool quality_high = false;
};
// `local` (a model's own scale and offset) is applied before the previous entity transform.
std::optional<std::array<float, 12>>
motion_prev_transform(const RenderEntity& e, float radius,
                      const std::unordered_map<uint32_t, EntityTransform>& previous, const MotionInputs& in,
                      const Mat4* local = nullptr);

// Appends blocks behind the arena's write offset; a block that does not fit is refused and nothing moves.
class ArenaCursor {
public:
    ArenaCursor(uint8_t* mapped, uint64_t capacity, uint64_t& offset)
        : mapped_(mapped), capacity_(capacity), offset_(offset) {}
    std::optional<uint64_t> append(const void* data, uint64_t bytes, uint64_t alignment);

private:
    uint8_t* mapped_;
    uint64_t capacity_;
    uint64_t& offset_;
};

FrameDrawLists frame_draw_lists(Renderer& r, const FrameDesc& desc, const std::vector<FrameView>& views);

} // namespace zrender
