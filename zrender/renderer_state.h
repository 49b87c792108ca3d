// The renderer record, grouped by role, for the renderer's own files and its tests. Other code holds a
// RendererPtr and uses the calls of zrender/renderer.h.
//
//   FrameSlot                      one of the two frames in flight
//   TextureEntry                   one TextureId's slot and logical size
//   PendingTextureUpdate           a same-size texture update the next frame records
//   ShadowMapArray, SwapchainState, OffscreenTargets, CaptureReadback
//   Renderer
//   texture_slot_create            the one place a sampled texture image is made
//   slot_alloc_image / slot_alloc_view   slots for render targets, owned by the targets record
//   descriptors_update             every non-texture descriptor of both frame slots
//   image_recreate                 the shadow-map depth array
#pragma once

#include "zcore/result.h"
#include "zrender/descriptors.h"
#include "zrender/draw_lists.h"
#include "zrender/gpu_memory.h"
#include "zrender/models.h"
#include "zrender/pipelines.h"
#include "zrender/renderer.h"
#include "zrender/rt.h"
#include "zrender/shader_preset.h"
#include "zrender/timing.h"
#include "zrender/upload.h"
#include "zrender/visibility.h"
#include "zrender/vk_device.h"
#include "zrender/water.h"
#include "zrender/world.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zrender {

inline constexpr uint32_t kFrameSlots = 2;

struct FrameSlot {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE; // created signalled
    VkSemaphore image_available = VK_NULL_HANDLE;
    FrameSets sets;
    GpuBuffer arena; // 48 MiB, persistently mapped
    std::vector<GpuBuffer> deferred_free;
};

struct TextureEntry {
    uint32_t slot = 0;
    uint32_t width = 0, height = 0;
};

struct PendingTextureUpdate {
    VkImage image = VK_NULL_HANDLE;
    std::optional<GpuBuffer> staging;
    uint32_t width = 0, height = 0, rows = 0;
};

struct ShadowMapArray {
    GpuImage image;
    std::vector<VkImageView> layer_views;
    uint32_t cubes = 0, face_size = 0;
};

struct SwapchainState {
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    std::vector<VkImage> images;
    std::vector<VkImageView> views;
    std::vector<VkSemaphore> render_finished;
    VkFormat format = VK_FORMAT_UNDEFINED;
    bool vsync = true;
    bool transfer_src = false;
};

struct TargetImage {
    GpuImage image;
    std::optional<uint32_t> slot;
};

struct BloomLevel {
    TargetImage target;
    uint32_t width = 1, height = 1;
};

struct BloomTargets {
    TargetImage source;
    std::optional<TargetImage> source_ms; // colour attachment only, with the sample count
    std::optional<uint32_t> scene_slot;   // a second, linear slot on the scene colour image
    std::vector<BloomLevel> levels;       // at most 7
};

inline constexpr uint32_t kDestinationTargets = 8;
inline constexpr uint32_t kMaxBloomLevels = 7;

struct OffscreenTargets {
    uint32_t render_width = 1, render_height = 1;
    uint32_t effect_width = 1, effect_height = 1;
    uint32_t samples = 1;
    TargetImage scene_colour;
    std::optional<TargetImage> scene_colour_ms;
    TargetImage depth;
    std::optional<TargetImage> readback;
    std::optional<GpuBuffer> readback_buffer;
    uint32_t readback_width = 0, readback_height = 0;
    TargetImage ao;
    TargetImage motion;
    uint32_t destination_width = 0, destination_height = 0;
    std::vector<TargetImage> destinations; // 8 when destinations are needed
    std::optional<TargetImage> destination_depth;
    std::optional<BloomTargets> bloom;
    // Ambient occlusion under MSAA reads a resolved depth; made by the first frame that needs it.
    std::optional<TargetImage> ao_resolved_depth;
};

// How often the frame driver rebuilt what settings depend on; tests read these.
struct FrameCounters {
    uint32_t swapchain_builds = 0;
    uint32_t pipeline_builds = 0;
    uint32_t target_releases = 0;
    uint32_t target_builds = 0;
    uint32_t sampler_builds = 0;
    uint32_t shadow_builds = 0;
    uint32_t device_idles = 0; // the frame driver's own waits for the whole device
    uint32_t frames_dropped = 0;
};

// One registered model; world brush models name a submodel of the loaded world.
enum class ModelKind : uint8_t { Brush, Mesh, Sprite };
struct ModelEntry {
    ModelKind kind = ModelKind::Brush;
    uint32_t submodel = 0;
    std::optional<MeshModel> mesh;     // Mesh entries
    std::optional<SpriteEntry> sprite; // Sprite entries
};

struct EntityTransform {
    std::array<float, 3> origin{}, angles{};
};

// Each frame's appended data starts behind the fixed regions of the arena.
inline constexpr uint64_t kArenaFixedBytes = 540672;

struct CaptureReadback {
    GpuBuffer buffer;
    uint32_t width = 0, height = 0;
    bool ready = false;
};

// The image a frame's post pass and 2D list write, and how far the frame's recording took it.
struct FrameOutput {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    uint32_t width = 0, height = 0;
    std::optional<uint32_t> image_index; // the acquired swapchain image; none for the read-back target
    bool started = false;                // the first view's post pass moved the image to colour-attachment
    bool rendering = false;              // the last view's post rendering is still open for the 2D list
    // The layout the scene passes left the scene depth in, for the motion-vector pass.
    VkImageLayout depth_layout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    // With a shader preset the image above is the preset's input; the preset draws into this one (the
    // swapchain image or the read-back target). preset_scope: the 2D list goes through the preset too.
    bool preset = false, preset_scope = false;
    VkImage final_image = VK_NULL_HANDLE;
    VkImageView final_view = VK_NULL_HANDLE;
    VkFormat final_format = VK_FORMAT_UNDEFINED;
    uint32_t final_width = 0, final_height = 0;
};

// What the frame's command buffer has bound: the main set once, the frame-uniform set again only when the
// view's dynamic offset changes.
struct BoundSets {
    VkCommandBuffer cmd = VK_NULL_HANDLE; // the frame slot's command buffer being recorded, or none
    bool main = false;                    // false: not bound in `cmd`, or disturbed by another layout's set
    std::optional<uint32_t> main_offset;  // the frame-uniform set's offset; none as for `main`
};

// Timestamps written only to end a part of the frame early. The CPU device rasterizes what it was given up
// to a timestamp while it goes on with the commands behind it, so a frame with them (GPU timing writes
// its own) overlaps the rasterization of the world with the set-up of the models, translucent surfaces
// and the 2D list. Only the CPU device gets them, and only while GPU timing is off.
// The view's world is drawn this many batches at a time, with flush points between the parts, so that the
// CPU device rasterizes the parts before while it sets up the rest.
inline constexpr uint32_t kWorldBatchesPerPart = 12;

// The depth of a view's solid world laid ahead of its shading doubles the world's vertex work and
// binning, which grow with the leaves in view, to save shading, which grows with the samples drawn: on
// the CPU device it pays from about this many samples a leaf in view. Measured there: a real-sized map
// at 640 x 360 without MSAA (1,700 a leaf) is 13% faster in one pass and at 1280 x 720 (6,900) 9% faster
// with the depth first, the two cost the same at 854 x 480 (3,100); a deathmatch on that map with 4x
// MSAA (8,000) is 4% faster with the depth first, on the large arena (2,100) 7% faster in one pass.
inline constexpr uint64_t kWorldDepthFirstSamplesPerLeaf = 3000;

struct FlushPoints {
    static constexpr uint32_t kPerSlot = 32;
    VkQueryPool pool = VK_NULL_HANDLE; // kPerSlot queries per frame slot
    uint32_t next = 0;                 // the next unwritten query of the slot being recorded
};

struct Renderer {
    // 1. Device.
    std::unique_ptr<DeviceContext> ctx;
    // 2. Target colour format: RGBA8 until a swapchain exists, then the swapchain's.
    VkFormat target_format = VK_FORMAT_R8G8B8A8_UNORM;
    // 3. Pipelines, descriptor pool and the frame command pool.
    PipelineSet pipelines;
    VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
    VkCommandPool frame_pool = VK_NULL_HANDLE;
    // 4. Frames in flight.
    std::array<FrameSlot, kFrameSlots> frames;
    uint32_t frame_index = 0;
    uint64_t frame_counter = 0;
    // 5. Texture slots, the texture list and pending updates.
    std::vector<TextureSlot> slots;
    std::vector<TextureEntry> textures;
    std::vector<PendingTextureUpdate> pending_updates;
    // 6. Samplers: index 0 (starts as index 1), indices 1 to 4, and the shadow comparison sampler.
    VkSampler user_sampler = VK_NULL_HANDLE;
    std::array<VkSampler, 4> fixed_samplers{};
    VkSampler compare_sampler = VK_NULL_HANDLE;
    // 7. Long-lived resources.
    GpuBuffer palette_buffer;
    GpuBuffer placeholder;
    GpuBuffer model_vertex_pool;
    GpuImage lightmap_pages;
    // 8. Optional parts.
    std::optional<ShadowMapArray> shadow_maps;
    std::optional<SwapchainState> swapchain;
    std::optional<OffscreenTargets> targets;
    std::optional<CaptureReadback> capture;
    // 9. The character set and the procedural textures.
    std::optional<TextureId> charset;
    std::optional<TextureId> flare;
    uint32_t noise_slot = 0;
    // An opaque black 1 x 1 texture that stands in wherever a record that reaches a shader names no slot.
    uint32_t fallback_slot = 0;
    std::array<uint8_t, 768> palette{};
    std::array<uint32_t, 3> splash_colours{}; // water, lava, slime
    // The liquid effects and this frame's splash drops.
    WaterState water;
    std::vector<WaterDropInstance> water_drops;
    // The shader preset, when one is loaded, and the runtime that loads it (the build's own unless a test
    // puts another in).
    std::optional<ShaderPresetState> shader_preset;
    std::unique_ptr<PresetRuntime> preset_runtime;
    // What r_visibility hid or isolated (the hidden faces live in the world).
    VisibilityDebug visibility;
    // 10. Size: the drawable size and the size the next swapchain should take.
    uint32_t width = 1, height = 1;
    std::pair<uint32_t, uint32_t> size_source{1, 1};
    // 11. Setting shadows compared by each frame.
    uint32_t samples = 1;
    float render_scale = 1.0f;
    uint32_t ao_level = 2; // the frame limits the off value to 2 as well, so the first frame keeps targets
    uint32_t portal_quality = 0;
    bool motion_blur_quality_high = false;
    bool bloom_on = false, bloom_quality_high = false;
    bool sample_shading = false, particle_sample = false;
    // The user sampler's make: GL_NEAREST_MIPMAP_LINEAR without anisotropy or bias, as index 1's sampler.
    uint32_t filter_mode = 2;
    float anisotropy = 1.0f, lod_bias = 0.0f;
    std::optional<int32_t> softemu_metric;
    // Frame driver state.
    uint64_t fence_wait_ns = 0;
    double previous_time = 0.0;
    std::array<std::unordered_map<uint32_t, EntityTransform>, 2> motion_maps; // previous, spare
    uint32_t motion_previous = 0;
    FrameCounters counters;
    FrameStatistics stats; // the first view's counts, for the speeds display
    uint64_t arena_offset = kArenaFixedBytes;
    std::optional<uint64_t> extra_words_offset;
    std::array<int32_t, 256> light_styles{};
    LightmapUpdateSet lightmap_updates;
    FrameDrawLists frame_lists;
    FrameOutput frame_output;
    mutable BoundSets bound; // a cache of the recording, so the const recorders keep it too
    mutable FlushPoints flush_points;
    // How many batches of a view's world one part draws before a flush point (scene_passes.h); 0 draws
    // each group at once.
    uint32_t world_batches_per_part = kWorldBatchesPerPart;
    // A view with at least this many samples a leaf in view lays its GPU-culled world's solid depth
    // before it shades it (culled_world_draw); 0: every view, the largest value: none.
    uint64_t world_depth_first_samples = kWorldDepthFirstSamplesPerLeaf;
    // Whether, without that, its solid batches are drawn by the shader that cuts nothing, which the CPU
    // device tests against the depth before it shades (culled_world_draw); otherwise by the cutting one.
    bool world_early_depth = true;
    std::array<float, 4> liquid_alphas{1, 1, 1, 1}; // water, lava, slime, teleporter, for this frame
    // The sky box and the classic sky layers.
    bool sky_installed = false;
    std::array<uint32_t, 6> sky_slots{};
    uint32_t sky_back_slot = kNone, sky_front_slot = kNone;
    // The loaded map, or none.
    std::unique_ptr<RenderWorld> world;
    std::vector<ModelEntry> models;
    // The pose words of every registered model, mirrored in model_vertex_pool.
    std::vector<uint32_t> pose_store;
    // GPU timing: absent until asked for (the request flag or VEM_GPUTIMES), then on for good.
    std::optional<GpuTiming> timing;
    bool timing_requested = false;
    // Ray-traced reflections: made by the first frame that asks for them, kept until teardown.
    std::unique_ptr<RtState> rt;
    // 12. Flags.
    bool swapchain_dirty = false;
    bool capture_requested = false;
    bool export_mode = false;
    bool present_suppressed = false;
    bool portals_used = false;

    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    ~Renderer();

    VkSampler sampler_for(SamplerIndex index) const;
};

// Sampled textures; transfer reads let a texture's pixels be copied back (tests, thumbnails).
inline constexpr VkImageUsageFlags kTextureUsage =
    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

zcore::Result<uint32_t> texture_slot_create(Renderer& r, UploadBatch& batch, uint32_t width, uint32_t height,
                                            std::span<const std::span<const uint8_t>> levels,
                                            SlotLifetime lifetime, SamplerIndex sampler);
zcore::Result<std::pair<GpuImage, uint32_t>> slot_alloc_image(Renderer& r, const ImageDesc& desc,
                                                              SamplerIndex sampler);
zcore::Result<uint32_t> slot_alloc_view(Renderer& r, VkImageView view, SamplerIndex sampler);
void descriptors_update(Renderer& r);
zcore::Result<void> image_recreate(Renderer& r, uint32_t cubes, uint32_t face_size);
// Marks a slot free and releases the image it owns.
void slot_release(Renderer& r, uint32_t slot);

// Render-target sizes: the render size from the drawable side and scale.
uint32_t render_side(uint32_t drawable, float scale);
// The render scale as the frame uses it: 0.25..2, and 1 for a NaN.
float render_scale_clamp(float scale);
// The destination views' size for a portal quality (0 half, 1 three quarters, 2 the whole effect size).
std::pair<uint32_t, uint32_t> destination_size(uint32_t effect_width, uint32_t effect_height,
                                               uint32_t quality);
// The bloom level chain from the smaller-of sizes: halving until the seventh level or a side below 16.
std::vector<std::pair<uint32_t, uint32_t>> bloom_level_sizes(uint32_t width, uint32_t height,
                                                             bool quality_high);
zcore::Result<BloomTargets> bloom_targets_create(Renderer& r, uint32_t render_width, uint32_t render_height,
                                                 uint32_t min_width, uint32_t min_height, bool quality_high,
                                                 const GpuImage& scene_colour);
zcore::Result<void> targets_create_offscreen(Renderer& r);
void targets_release(Renderer& r);
// The swapchain's format (the first of RGBA8 and BGRA8 UNORM offered, else the first), present mode (FIFO
// with vsync; else MAILBOX, IMMEDIATE, FIFO in that order of preference), extent and image count.
struct SwapchainChoice {
    VkSurfaceFormatKHR format{};
    VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
    VkExtent2D extent{};
    uint32_t image_count = 0;
};
SwapchainChoice swapchain_choose(const VkSurfaceCapabilitiesKHR& caps,
                                 std::span<const VkSurfaceFormatKHR> formats,
                                 std::span<const VkPresentModeKHR> modes, bool vsync,
                                 std::pair<uint32_t, uint32_t> size);
zcore::Result<void> targets_create_swapchain(Renderer& r, bool vsync);
void swapchain_destroy(DeviceContext& ctx, SwapchainState& swapchain);

} // namespace zrender
