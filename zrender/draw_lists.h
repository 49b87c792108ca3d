// The records of a frame's draw lists: what the pass recording replays without further decisions. The
// records the GPU reads are packed little-endian in the order given; the others are the renderer's own.
//
//   ModelInstance                  one mesh of a visible alias model; its first 128 bytes are the push block
//   SpriteDraw, TranslucentEntry, MotionRecord
//   ParticleInstance, LineDraw     16-byte particle instances; one draw of the merged line data
//   UiVertex, Batch2D              the 2D list's vertices and its clip batches
//   DestinationPassView            one secondary view of a 3D view: its record, world record, lines, ...
//   ViewDrawLists                  one view's lists (brush entities, models, sprites, ...)
//   FrameDrawLists                 every view's lists, the frame's particles and its 2D list
//
// The builders are in zrender/draw_list_build.h.
#pragma once

#include "zrender/teleport_windows.h"
#include "zrender/view.h"
#include "zrender/world_draw.h"

#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zrender {

inline constexpr uint64_t kNoLines = ~uint64_t{0};
inline constexpr uint32_t kNoPortal = 0xFFFFFFFFu;

struct ModelInstance {
    Mat4 matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 3> light{};
    float alpha = 1.0f;
    std::array<float, 3> shade{0, 0, 1};
    float blend = 0.0f;
    uint32_t previous_vertex = 0, current_vertex = 0;
    uint32_t top_colour = 1, bottom_colour = 6;
    std::array<uint32_t, 3> skin{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t flags = 0;
    // Not pushed.
    uint64_t model = 0;
    uint32_t first_index = 0, index_count = 0;
    Vec3f origin{};
    float radius = 0.0f;
    uint32_t key = 0;
    uint8_t visible = 1, view_model = 0, excluded = 0;
};
static_assert(offsetof(ModelInstance, model) == 128);

struct SpriteDraw {
    uint64_t vertex_offset = 0;
    uint32_t slot = 0;
    float alpha = 1.0f;
};

enum class TranslucentKind : uint64_t { Brush = 0, Model = 1, Sprite = 2 };
struct TranslucentEntry {
    float depth = 0.0f;
    TranslucentKind kind = TranslucentKind::Model;
    uint64_t index = 0;
};

// kind 1: brush instance, 0: model instance. previous: three rows of the previous model-to-world matrix.
struct MotionRecord {
    uint64_t kind = 0;
    uint64_t index = 0;
    std::array<float, 12> previous{};
};

struct ParticleInstance {
    std::array<float, 3> centre{};
    uint32_t colour = 0; // RGBA8, red lowest
};
static_assert(sizeof(ParticleInstance) == 16);

struct LineDraw {
    zframe::TextureId texture = 0;
    uint32_t first_index = 0, index_count = 0;
    uint8_t blend = 0, topology = 0, soft = 0, gel = 0;
    uint64_t pipeline = 0; // 0..16
    uint32_t slot = 0;
    float extra = 0.0f;
    uint32_t portal = kNoPortal; // a portal quad: the portal record it shows
};

struct UiVertex {
    float x = 0, y = 0, u = 0, v = 0;
    uint32_t colour = 0;
    uint32_t slot = 0xFFFFFFFFu; // all ones: untextured
};
static_assert(sizeof(UiVertex) == 24);

struct Batch2D {
    uint32_t clip = 0; // bit 0
    float x = 0, y = 0, w = 0, h = 0;
    uint32_t first_vertex = 0, vertex_count = 0;
};

// One secondary view (teleporter window, water reflection, portal view) of a 3D view, gathered before
// the view's entities are culled: a view with any of them keeps what its own frustum leaves out.
struct DestinationPassView {
    DestinationRecord record;
    BrushInstance world; // replaces the main view's own world record
    // The main view's line draws, its portal quads showing the views through them, without the quad of
    // the portal this view looks out of.
    std::vector<LineDraw> lines;
    int32_t scissor_x = 0, scissor_y = 0;
    uint32_t scissor_width = 1, scissor_height = 1;
    uint32_t uniform_offset = 0;
    uint32_t depth = 0;          // 0 seen directly, n through n portals
    uint32_t parent = kNone;     // the view it is seen through, an index into the same list
    uint32_t portal = kNoPortal; // a portal view: the portal record it looks through
};

struct ViewDrawLists {
    // The brush entities; the scene passes put the view's world record in front of them.
    std::vector<BrushInstance> brushes;
    std::vector<ModelInstance> models;
    std::vector<SpriteDraw> sprites;
    std::vector<TranslucentEntry> translucent;
    std::vector<MotionRecord> motion;
    // The view's secondary views, in the order they were gathered (at most 8).
    std::vector<DestinationPassView> destinations;
    // The merged line data; line_count is kNoLines when it did not reach the arena this frame.
    uint64_t line_vertex_offset = 0, line_index_offset = 0, line_count = kNoLines;
    std::vector<LineDraw> line_draws;
    // The view's rectangle in drawable pixels and its screen blend colour.
    int32_t x = 0, y = 0;
    uint32_t width = 1, height = 1;
    std::array<float, 4> blend{};
    uint64_t particle_offset = 0;
    uint32_t particle_count = 0;
    uint8_t scene = 0;
    float warp_amount = 0.0f;
    float warp_time = -1.0f;
    float soft_particle_distance = 0.0f;
    uint32_t uniform_offset = 0;
};

struct FrameDrawLists {
    std::vector<ViewDrawLists> views;
    // Particle instances, made once for the first view that needs them.
    std::optional<uint64_t> particle_offset;
    uint32_t particle_count = 0;
    // The 2D list; no offset when its vertices did not fit the arena.
    std::optional<uint64_t> ui_offset;
    std::vector<Batch2D> batches;
    uint32_t ui_run_words = 0; // the arena word where the list's text-run words start
    // Per-object motion blur: the frame's blur scale, 0 when off.
    float blur_scale = 0.0f;
};

} // namespace zrender
