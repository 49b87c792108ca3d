// The per-view uniform block every 3D shader of a view reads (binding 0, 1392 bytes, std140).
//
//   ViewUniforms                   the block, member by member at its byte offsets
//   ViewUniformInputs              what the frame knows of the view besides the settings
//   view_uniforms_main             the block of a main 3D view
//   view_mode_words                dither, banding mode and flags, model warp mode from the settings
//   destination_clip_offset        a destination view's clip-plane offset by its kind and mirror flag
//   DestinationBlockInputs, view_uniforms_destination   a destination view's block from its main view's
//   image_mappings                 destination and motion-vector image mappings of a view
#pragma once

#include "zframe/render_types.h"
#include "zrender/view.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace zrender {

using Vec4f = std::array<float, 4>;
using UVec4 = std::array<uint32_t, 4>;

inline constexpr uint32_t kMaxTeleportEffects = 12;
inline constexpr uint64_t kViewUniformReserve = 2048; // binding 0's range: every later block reserves it

struct ViewUniforms {
    Vec4f clip_plane{};
    std::array<Vec4f, 4> destination_planes{};
    std::array<Vec4f, 4> destination_mins{};
    std::array<Vec4f, 4> destination_maxs{};
    Mat4 view_projection{};
    Vec4f eye_time{};
    Vec4f fog{};
    Vec4f right{}, up{}, forward{};
    Vec4f sky{};
    UVec4 sky_slots_a{};
    UVec4 sky_slots_b{};
    Vec4f liquid_alphas{};
    Vec4f dither_goggles{};
    UVec4 modes{};
    Vec4f water{};
    Vec4f destination_mapping{};
    Vec4f motion_mapping{};
    Vec4f sky_wind{};
    std::array<Vec4f, 32> ripples{};
    std::array<Vec4f, 8> ripple_strengths{};
    Vec4f reflection{};
    UVec4 teleport_count{};
    std::array<Vec4f, kMaxTeleportEffects> teleport_effects{};
    Vec4f lightmap_modes{};
};
static_assert(sizeof(ViewUniforms) == 1392);
static_assert(offsetof(ViewUniforms, view_projection) == 208);
static_assert(offsetof(ViewUniforms, modes) == 432);
static_assert(offsetof(ViewUniforms, ripples) == 512);
static_assert(offsetof(ViewUniforms, reflection) == 1152);
static_assert(offsetof(ViewUniforms, teleport_effects) == 1184);
static_assert(offsetof(ViewUniforms, lightmap_modes) == 1376);

struct ViewModeWords {
    float dither_x = 0, dither_y = 0;
    uint32_t mode = 0; // banding mode in bits 0..3, 16 fullbright, 32 show_lightmap
    uint32_t model_warp = 0;
};
ViewModeWords view_mode_words(const zframe::RenderSettings& s);

float destination_clip_offset(uint32_t kind, bool mirror);

struct ImageMappings {
    Vec4f destination{}, motion{};
};
// render: the targets' render size; destination: their destination image size; motion: the second size the
// targets record. Without offscreen targets both mappings are zero.
ImageMappings image_mappings(std::pair<uint32_t, uint32_t> view_size, std::pair<uint32_t, uint32_t> render,
                             std::pair<uint32_t, uint32_t> destination, std::pair<uint32_t, uint32_t> motion,
                             bool have_targets);

struct ViewUniformInputs {
    const zframe::ViewDesc* view = nullptr;
    const ViewMatrices* matrices = nullptr;
    const zframe::FrameDesc* frame = nullptr;
    std::optional<std::array<uint32_t, 6>> sky_box; // face slots rt, bk, lf, ft, up, dn
    uint32_t sky_back_slot = 0xFFFFFFFFu, sky_front_slot = 0xFFFFFFFFu;
    uint32_t noise_slot = 0xFFFFFFFFu;
    Vec4f liquid_alphas{1, 1, 1, 1};
    uint32_t water_reflection_method = 0;
    int32_t direction_layers = 0; // the world's direction-layer offset, 0 without direction samples
    bool world_hdr = false;       // a world is loaded and its light is HDR
    ImageMappings mappings;
};
ViewUniforms view_uniforms_main(const ViewUniformInputs& in);

// A destination view's record as its block needs it: the window's normal and point, the destination
// point and the rotation M that carries window-side directions to the destination side.
struct DestinationBlockInputs {
    uint32_t kind = 0; // 1 portal view
    bool mirror = false;
    Vec3f normal{}, window_point{}, destination_point{};
    std::array<float, 9> transform{1, 0, 0, 0, 1, 0, 0, 0, 1}; // column-major
    uint32_t view_flag = 0;
    uint32_t portal_quality = 0;
    bool have_targets = false;
    std::pair<uint32_t, uint32_t> destination_render{1, 1}; // the view's size in the destination images
    std::pair<uint32_t, uint32_t> destination_size{1, 1};   // the destination images' size
};
// The main view's block with the clip plane, matrix, eye, axes, water and destination mapping of the
// destination view.
ViewUniforms view_uniforms_destination(const ViewUniforms& main, const DestinationBlockInputs& in);

} // namespace zrender
