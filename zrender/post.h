// The end of every view and of the frame: motion vectors, the post-processing pass that writes each view
// into its rectangle of the output image, the 2D list over it, and the hand-off to presentation or read-back.
//
//   PostBlock, post_block_build    the 120-byte push block of the post shader
//   post_is_black                  whether a view's post pass would write black alone (then it is a clear)
//   post_load_op                   the output's load op: only a frame of several views clears, once
//   viewport_from_rect, scissor_from_rect, batch_scissor   saturating float-to-integer conversions
//   BloomOutput, bloom_record      the bloom hand-off: slot, strength and uv scale for the post block
//   shader_preset_active           whether a shader preset takes the output (loaded, its input image made)
//   frame_output_choose            the output image of a frame: the swapchain image or the read-back
//                                  target, or the preset's input image with one of those behind it
//   record_view_post               steps of one view: motion vectors, bloom, the post pass
//   draw2d_record                  the frame's 2D list into the open output rendering
//   (record_ui_present, in frame_stages.h, ends the frame's recording and hands the image on)
#pragma once

#include "zrender/draw_lists.h"
#include "zrender/frame_stages.h"
#include "zrender/renderer_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zrender {

struct PostBlock {
    std::array<float, 4> blend{};
    float gamma = 1.0f;
    float contrast = 1.0f;
    uint32_t scene_slot = 0;
    float dither = 0.0f;
    uint32_t softemu = 0;
    float output_scale = 1.0f;
    uint32_t colorblind = 0;
    uint32_t mv_slot = 0;
    std::array<float, 2> mb_scale{};
    std::array<float, 2> share{1.0f, 1.0f};
    uint32_t goggles = 0;
    float goggles_intensity = 1.0f;
    float goggles_noise = 0.0f;
    float time = 0.0f;
    float screen_warp = 0.0f;
    uint32_t mb_quality = 0;
    std::array<float, 2> size{1.0f, 1.0f};
    uint32_t goggles_quality = 0;
    float warp_time = -1.0f;
    uint32_t bloom_slot = 0;
    float bloom_strength = 0.0f;
    std::array<float, 2> bloom_uv_scale{};
};
static_assert(sizeof(PostBlock) == 120);

struct BloomOutput {
    uint32_t slot = 0;
    float strength = 0.0f;
    std::array<float, 2> uv_scale{};
};

struct PostInputs {
    const RenderSettings* settings = nullptr;
    const ViewDrawLists* lists = nullptr;
    uint32_t render_width = 1, render_height = 1; // the view's render size
    uint32_t target_width = 1, target_height = 1; // the scene target size
    uint32_t scene_slot = 0, mv_slot = 0;
    float output_scale = 1.0f;
    float blur_scale = 0.0f; // the frame's; used only when the view has motion records
    double time = 0.0;
    std::optional<BloomOutput> bloom;
};
PostBlock post_block_build(const PostInputs& in);

// Whether a view's post pass would write nothing but opaque black (a view without a scene and no effect
// that colours it): then the scene target is left alone and the output is cleared instead.
bool post_is_black(const RenderSettings& s, const ViewDrawLists& v);

VkAttachmentLoadOp post_load_op(uint32_t view_index, uint32_t view_count);

// A rectangle in floats as a viewport inside the device's bounds, and as a scissor: saturating, NaN as 0,
// negative offsets as 0, the far edge within the integer range.
VkViewport viewport_from_rect(float x, float y, float w, float h, const VkPhysicalDeviceLimits& limits);
VkRect2D scissor_from_rect(float x, float y, float w, float h);
// A 2D batch's clip rectangle scaled from the 2D space (w2, h2) to the output, limited to the output.
VkRect2D batch_scissor(const Batch2D& batch, uint32_t w2, uint32_t h2, uint32_t out_w, uint32_t out_h);

// The view's bloom chain, and what the post block takes of it; none while bloom is off or the targets
// have no levels.
std::optional<BloomOutput> bloom_record(Renderer& r, VkCommandBuffer cmd, const FrameView& view,
                                        const RenderSettings& settings);
bool shader_preset_active(const Renderer& r);

// shader_scope: the 2D list goes through an active preset rather than over its result.
void frame_output_choose(Renderer& r, std::optional<uint32_t> image_index, bool shader_scope = false);
void record_view_post(Renderer& r, const FrameDesc& desc, const std::vector<FrameView>& views, uint32_t index,
                      VkCommandBuffer cmd);
void draw2d_record(Renderer& r, VkCommandBuffer cmd);

} // namespace zrender
