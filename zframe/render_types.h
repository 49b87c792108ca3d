// What the rest of the program hands the renderer: plain records, read once per call and not kept.
// They live below every library that builds them (particles, 2D, frame assembly), so that building a
// list needs no renderer; zrender takes them under its own namespace as well.
//
//   TextureId, ModelId, SamplerIndex, SlotLifetime    handles and slot attributes of the asset interface
//   RenderSettings                 the settings snapshot the host copies from its console variables
//   ViewDesc, DefaultView          the 3D views of a frame
//   RenderEntity, RenderParticle, DynamicLight        the frame's entities, particles and lights
//   LineVertex, LineRange, LineBatch                  3D lines and triangles
//   DrawCmd (DrawPicture ... DrawClip)                the 2D list, drawn in order over the picture
//   PortalView, TeleportEffect, WaterViewState, WaterSource
//   FrameDesc                      one frame's description, handed read-only to the frame call
//   PreparedSkin, SkinGroupDesc, MeshSkinSet          the skins of one MD3 surface or skeletal mesh
//   ExternalTexture                the replacement images of one map texture
#pragma once

#include "zformats/picture.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zframe {

using TextureId = uint32_t;
using ModelId = uint32_t;

// Which sampler a texture slot's descriptor uses: 0 follows the texture filter setting, 1 nearest repeat,
// 2 nearest clamp, 3 linear clamp, 4 linear repeat.
using SamplerIndex = uint8_t;
inline constexpr SamplerIndex kSamplerUser = 0;
inline constexpr SamplerIndex kSamplerNearestRepeat = 1;
inline constexpr SamplerIndex kSamplerNearestClamp = 2;
inline constexpr SamplerIndex kSamplerLinearClamp = 3;
inline constexpr SamplerIndex kSamplerLinearRepeat = 4;

using SlotLifetime = uint8_t;
inline constexpr SlotLifetime kSlotPermanent = 0;
inline constexpr SlotLifetime kSlotMap = 1;
inline constexpr SlotLifetime kSlotFree = 2;

struct RenderSettings {
    uint8_t vsync = 1;
    uint32_t msaa = 1;
    uint8_t fsaa_sample_shading = 0;
    float render_scale = 1.0f;
    float anisotropy = 1.0f;
    std::optional<uint32_t> texture_mode;
    uint8_t texture_filter = 0;
    uint32_t lod_bias_explicit = 0;
    float lod_bias = 0.0f;
    uint32_t show_tris = 0;
    uint8_t show_lightmap = 0, lock_pvs = 0, show_speeds = 0;
    uint8_t fullbright = 0;
    uint8_t dynamic_lights = 1;
    uint8_t realtime_dlights = 0, realtime_dlight_shadows = 0;
    uint32_t shadow_quality = 0;
    uint8_t hdr_lightmaps = 0, deluxemapping = 0;
    float deluxemapping_specular = 0.0f;
    float water_alpha = 1.0f;
    uint32_t lava_translucent = 0;
    float lava_alpha = 1.0f;
    uint32_t slime_translucent = 0;
    float slime_alpha = 1.0f;
    uint32_t tele_translucent = 0;
    float tele_alpha = 1.0f;
    uint8_t liquid_vis_check = 0;
    uint8_t teleport_windows = 0;
    uint32_t portal_quality = 0;
    uint32_t portal_max_views = 0;
    float portal_max_distance = 0.0f;
    uint32_t portal_max_depth = 0;
    uint32_t softemu = 0;
    int32_t softemu_metric = -1;
    float softemu_lightmap_banding = 0.0f, softemu_dither_screen = 0.0f, softemu_dither_texture = 0.0f,
          softemu_mdl_warp = 0.0f;
    float dither = 0.0f;
    float gamma = 1.0f, contrast = 1.0f;
    uint32_t colorblind = 0;
    uint32_t particle_quality_high = 0;
    uint32_t particle_style = 1;
    float soft_particle_distance = 0.0f;
    float ao_strength = 0.0f;
    uint32_t ao_level = 0xFFFFFFFFu;
    float ao_radius = 0.0f;
    float motion_blur_amount = 0.0f;
    uint32_t motion_blur_quality_high = 0;
    float bloom_intensity = 0.0f;
    uint32_t bloom_quality_high = 0;
    float bloom_size = 1.0f;
    float bloom_bright = 0.0f;
    float screen_warp = 0.0f;
    float water_ripples_amount = 0.0f;
    float water_caustics_amount = 0.0f;
    uint8_t water_splash = 0;
    uint32_t water_quality_high = 0;
    uint32_t water_reflections = 0;
    float water_reflections_amount = 0.0f;
    float sky_fog = 0.0f;
    float sky_layer_alpha = 1.0f;
    std::array<float, 4> sky_wind{};
    uint32_t gel_quality_high = 0;
    uint32_t goggles_mode = 0;
    float goggles_intensity = 0.0f, goggles_noise = 0.0f;
    uint32_t goggles_quality = 0;
    uint32_t shader_scope = 0;
    uint32_t shader_scale = 0;
};

// kind: -1 no 3D scene, 1 under water (the picture ripples), 2 under water (it ripples and the
// projection sways), any other value an ordinary view.
struct DefaultView {
    int32_t kind = -1;
    float time = 0.0f;
    std::array<float, 3> origin{};
    std::array<float, 3> angles{}; // pitch, yaw, roll in degrees
    float fov = 90.0f;
    uint32_t status_rows = 0;
    float warp_amount = 0.0f;
    uint64_t host_value = 0; // the host's own; the renderer does not read it
    std::array<float, 4> blend{};
};

struct ViewDesc {
    int32_t kind = -1;
    float time = 0.0f;
    std::array<float, 3> origin{};
    std::array<float, 3> angles{};
    float fov = 90.0f;
    uint32_t status_rows = 0;
    float warp_amount = 0.0f;
    uint64_t host_value = 0;
    int32_t x = 0, y = 0; // the viewport's corner in the drawable, pixels
    uint32_t width = 0, height = 0;
    std::array<float, 4> blend{};
};

struct RenderEntity {
    uint32_t kind = 0; // 1: the entity brings its own pre-posed vertices in extra_words
    uint32_t vertex_word_offset = 0;
    std::array<float, 3> vertex_translation{};
    std::array<float, 3> vertex_scale{1.0f, 1.0f, 1.0f};
    float vertex_radius = 0.0f;
    ModelId model = 0;
    std::array<float, 3> origin{};
    std::array<float, 3> angles{};
    uint32_t frame = 0, previous_frame = 0;
    float frame_blend = 1.0f;
    uint32_t skin = 0;
    float alpha = 1.0f;
    float time_offset = 0.0f;
    uint32_t key = 0;
    uint8_t colour_flag = 0, top_colour = 0, bottom_colour = 0;
    uint8_t view_model = 0;
    uint8_t flags = 0;
    uint8_t minimum_light = 0;
    std::array<uint8_t, 3> exclusion{};
    uint8_t view_mask = 0;
    uint8_t goggles_class = 0;
};

struct RenderParticle {
    std::array<float, 3> centre{};
    float alpha = 1.0f;
    uint8_t colour = 0; // palette index
};

struct DynamicLight {
    std::array<float, 3> origin{};
    float radius = 0.0f;
    float minimum_light = 0.0f;
    std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
    int32_t entity = 0; // 0: the light belongs to no entity
};

// The line vertex layout of the pipeline set: 24 bytes.
struct LineVertex {
    std::array<float, 3> position{};
    std::array<float, 2> uv{};
    uint32_t colour = 0; // RGBA8, red in the low byte
};
static_assert(sizeof(LineVertex) == 24);

struct LineRange {
    TextureId texture = 0;
    uint32_t first_index = 0, index_count = 0;
    uint8_t blend = 0;    // 0..8; 8 draws lines over everything
    uint8_t topology = 1; // 1 lines, 0 triangles
    uint8_t soft = 0;     // 1: fades against the scene depth
    uint8_t gel = 0;      // bit 0: drawn with the gel shading value
};

struct LineBatch {
    std::vector<LineVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<LineRange> ranges;
};

struct DrawPicture {
    float x = 0, y = 0, w = 0, h = 0;
    TextureId texture = 0;
    float s0 = 0, t0 = 0, s1 = 1, t1 = 1;
    std::array<float, 4> colour{1, 1, 1, 1};
};
struct DrawCharacter {
    uint8_t code = 0;
    float x = 0, y = 0, size = 8;
    std::array<float, 4> colour{1, 1, 1, 1};
};
struct DrawFill {
    float x = 0, y = 0, w = 0, h = 0;
    std::array<float, 4> colour{1, 1, 1, 1};
};
struct DrawTiled {
    float x = 0, y = 0, w = 0, h = 0;
    TextureId texture = 0;
    float scale = 1;
};
struct DrawLine {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, width = 1;
    std::array<float, 4> colour{1, 1, 1, 1};
};
struct DrawClip {
    uint32_t flags = 0; // bit 0: clipping on for the commands that follow
    float x = 0, y = 0, w = 0, h = 0;
};
// The variant index is the command kind: 0 picture, 1 character, 2 fill, 3 tiled, 4 line, 5 clip.
using DrawCmd = std::variant<DrawPicture, DrawCharacter, DrawFill, DrawTiled, DrawLine, DrawClip>;

struct PortalView {
    uint32_t kind = 0;          // 1 = portal view
    std::vector<uint32_t> link; // the data of the portal it links to
    std::array<float, 3> centre{};
    std::array<std::array<float, 3>, 3> axes{};
    std::array<float, 2> half_size{};
    uint8_t flags = 0; // bit 0: enabled
    std::array<uint8_t, 3> colour{};
};

struct TeleportEffect {
    std::array<float, 3> position{};
    float start_time = 0.0f;
};

struct WaterViewState {
    uint32_t tag = 2; // 1 present, 2 absent
    std::array<float, 3> point{};
};

struct WaterSource {
    std::array<float, 3> position{};
    uint8_t eruption = 0;
};

struct FrameDesc {
    RenderSettings settings;
    std::vector<ViewDesc> views; // empty: the single default view at the drawable size
    DefaultView default_view;
    std::vector<RenderEntity> entities;
    std::vector<RenderParticle> particles;
    std::vector<DynamicLight> dlights;
    std::vector<int32_t> light_styles; // 256 is normal brightness
    LineBatch lines;
    std::vector<DrawCmd> draw_commands;
    std::vector<PortalView> portal_views;
    std::vector<TeleportEffect> teleport_effects;
    WaterViewState water_view_state;
    std::vector<WaterSource> water_sources;
    std::vector<uint32_t> extra_words;
    double time = 0.0;
    float fog_density = 0.0f;
    std::array<float, 3> fog_color{};
};

struct PreparedSkin {
    zformats::RgbaImage base;
    std::optional<zformats::RgbaImage> glow;
    std::optional<zformats::RgbaImage> colormap;
};

struct SkinGroupDesc {
    std::vector<PreparedSkin> skins;
    std::vector<float> intervals;
};

struct MeshSkinSet {
    std::vector<SkinGroupDesc> groups;
    uint8_t flag = 0;
};

// An image counts only with a non-zero size and at least width x height x 4 bytes of pixels.
// One tunable parameter of a shader preset, as the preset's files declare it.
struct PresetParameter {
    std::string name;
    std::string description;
    float initial = 0, minimum = 0, maximum = 0, step = 0;
};

struct ExternalTexture {
    std::optional<zformats::RgbaImage> base;
    std::optional<zformats::RgbaImage> glow;
};

} // namespace zframe
