// Building the draw lists of a frame: the host's frame description turned into the records of
// zrender/draw_lists.h. Nothing here fails: a block that does not fit the arena drops that sprite, that
// view's lines, the frame's particles or its 2D list, and records naming models or textures beyond their
// tables are skipped.
//
//   frame_group_pick, interval_pick       the animation picks of models, skins and sprite frames
//   quad2d_push, line2d_push, GlyphImage, glyph_image, ui_list_build   the 2D vertices, text runs and
//                                         batches of the frame's DrawCmds (draw_list_2d.cpp)
//   particle_instances                    the frame's particles as 16-byte instances
//   LineData, line_data_build             the host's line batch checked and mapped to line draws
//   translucent_sort                      far to near, stable, on the IEEE total order of the depth
//   view_model_list                       the instances with the view-model flag, in order
//   sprite_corner                         origin + right x a + up x b
//   model_light_colour                    an alias model's light from its sample, lights and settings
//   motion_prev_transform                 the previous 3 x 4 transform of an entity that moved visibly
//   GlowInputs, glow_quads                the water's spray flashes and splash drops as camera-facing quads
//   ViewLineData, view_line_data          the host's lines with a view's glow quads behind them
//   frame_draw_lists                      every view's lists and the frame's particles and 2D list
//
// Blocks go to the frame slot's arena through the one appender, `ArenaWriter` (zrender/world_draw.h).
#pragma once

#include "zrender/draw_lists.h"
#include "zrender/renderer_state.h"
#include "zrender/water.h"
#include "zrender/world_draw.h"

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zrender {

struct FrameView;

uint32_t frame_group_pick(std::span<const MeshFrameGroup> groups, float time, uint32_t group);
uint32_t interval_pick(std::span<const float> intervals, float time);

void quad2d_push(std::vector<UiVertex>& out, float x, float y, float w, float h,
                 const std::array<float, 4>& uv, uint32_t colour, uint32_t slot);
void line2d_push(std::vector<UiVertex>& out, const std::array<UiVertex, 6>& vertices);

// A vertex whose slot has this bit set belongs to a text run: the rest of the slot is the index of the
// run's first word in `run_words`. A run's words: its left edge, top and cell size (float bits), the
// glyph texture's slot, the cell count, then the character codes, four to a word, lowest byte first
// (shaders/ui_fs.frag reads them).
inline constexpr uint32_t kTextRunBit = 0x40000000u;

struct UiList {
    std::vector<UiVertex> vertices;
    std::vector<Batch2D> batches;
    std::vector<uint32_t> run_words;
};
// The character set's image as text runs need it: its size in texels, when it has one level and is
// sampled nearest. Without it (all zero, the default) every character is a glyph quad of its own.
struct GlyphImage {
    uint32_t width = 0, height = 0;
};
GlyphImage glyph_image(const Renderer& r);
UiList ui_list_build(std::span<const DrawCmd> commands, std::span<const TextureEntry> textures,
                     std::optional<TextureId> charset, GlyphImage glyphs = {});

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
std::vector<const ModelInstance*> view_model_list(std::span<const ModelInstance> instances);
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

// What the glow quads of one view are made of. pixel_scale: world units per pixel at depth 1.
struct GlowInputs {
    std::span<const SprayParticle> spray;
    std::span<const WaterDropInstance> drops;
    std::span<const uint8_t> palette; // 768 bytes; drops take their colour from it
    double time = 0;
    Vec3f eye{}, forward{1, 0, 0}, right{0, -1, 0}, up{0, 0, 1};
    float pixel_scale = 0.0f;
};
// Four line vertices and six indices (relative to the first glow vertex) per glow that shows.
struct GlowQuads {
    std::vector<LineVertex> vertices;
    std::vector<uint32_t> indices;
};
GlowQuads glow_quads(const GlowInputs& in);

// A view's merged line data: the host's checked ranges first, then one soft range over the glow quads.
struct ViewLineData {
    std::vector<LineVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<LineDraw> draws;
};
// flare: the flare texture's id and slot, when it exists.
ViewLineData view_line_data(const LineData& host, const GlowQuads& glows,
                            std::optional<std::pair<TextureId, uint32_t>> flare);

FrameDrawLists frame_draw_lists(Renderer& r, const FrameDesc& desc, const std::vector<FrameView>& views);

} // namespace zrender
