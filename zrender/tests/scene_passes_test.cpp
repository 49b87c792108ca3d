// The scene passes on the CPU Vulkan device: GPU timing, the GPU-culled world against the CPU's view
// surfaces, the lightmap pages against the CPU reference, the CPU-built draw records, and whole frames
// with brush entities, models and shadowed lights under the validation layer.
#include "zformats/bsp.h"
#include "zformats/md3.h"
#include "zformats/mdl.h"
#include "zrender/dlights.h"
#include "zrender/frame_stages.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/scene_passes.h"
#include "zrender/shadow_lights.h"
#include "zrender/timing.h"
#include "zrender/upload.h"
#include "zrender/world_draw.h"

#include "tests/support/format_builders.h"
#include "tests/support/map_builder.h"
#include "tests/support/model_builders.h"
#include "tests/support/zrender/overlay_support.h"
#include "tests/support/zrender/render_support.h"
#include "tests/support/zrender/scene_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>

namespace {

using zformats::BspFile;
using zrender::Renderer;
using zrender::RenderWorld;

constexpr zrender::Mat4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Face f gets samples whose value depends on the face and the luxel, in `styles` maps.
void light_faces(BspFile& map, int styles) {
    map.lighting.clear();
    for (size_t f = 0; f < map.faces.size(); ++f) {
        auto& face = map.faces[f];
        face.light_offset = static_cast<int32_t>(map.lighting.size());
        face.styles = {0, static_cast<uint8_t>(styles > 1 ? 1 : 255), 255, 255};
        for (int i = 0; i < 64 * 64 * styles; ++i)
            map.lighting.push_back(static_cast<uint8_t>((f * 37 + i * 11) % 256));
    }
}

// The builder's map with light_faces(map, 1), loaded as the renderer's world.
void load_lit(Renderer& r, const zsupport::MapBuilder& b) {
    BspFile map = zsupport::map_parsed(b);
    light_faces(map, 1);
    zsupport::world_load_map(r, map);
}

// Each test gets its own 64 x 48 renderer under the validation layer (`r_`).
using ScenePasses = zsupport::HeadlessRendererTest<>;
using GpuCull = zsupport::HeadlessRendererTest<>;

zrender::ArenaWriter arena_of(Renderer& r) {
    zrender::FrameSlot& slot = r.frames[r.frame_index];
    return zrender::ArenaWriter{slot.arena.allocation.mapped, slot.arena.size, r.arena_offset};
}

// The surface of every world vertex, from the index runs of the surfaces.
std::map<uint32_t, uint32_t> vertex_surfaces(const RenderWorld& w) {
    std::map<uint32_t, uint32_t> out;
    for (uint32_t s = 0; s < w.draws.size(); ++s)
        for (uint32_t i = 0; i < w.draws[s].index_count; ++i) out[w.indices[w.draws[s].first_index + i]] = s;
    return out;
}

// What the culling shader keeps: the filtered surfaces of the visible leaves whose boxes meet the frustum.
// world_view_surfaces takes the surfaces of every visible leaf, so this is a subset of it.
// The view's surfaces as the culling shader keeps them: faces against solid are never listed.
std::set<uint32_t> gpu_reference(RenderWorld& w, const zrender::Vec3f& eye, const zrender::Frustum& frustum) {
    zrender::world_visible_leaves(w, zrender::world_leaf_at(w, eye));
    const std::vector<uint8_t> against = zrender::world_faces_against_solid(w);
    std::vector<uint32_t> listed;
    for (const zrender::VisLeaf& v : w.visible_leaves) {
        bool in = true;
        for (const auto& p : frustum.planes)
            if (p[0] * v.centre[0] + p[1] * v.centre[1] + p[2] * v.centre[2] + p[3] +
                    std::fabs(p[0]) * v.half[0] + std::fabs(p[1]) * v.half[1] + std::fabs(p[2]) * v.half[2] <
                0)
                in = false;
        if (!in) continue;
        const auto& l = w.leaves[v.leaf];
        for (uint32_t m = l.first_mark_surface; m < l.first_mark_surface + l.num_mark_surfaces; ++m)
            if (!against[w.mark_surfaces[m]]) listed.push_back(w.mark_surfaces[m]);
    }
    auto kept = zrender::visible_surface_filter(w, listed, eye, frustum);
    return {kept.begin(), kept.end()};
}

TEST(GpuTiming, OffTouchesNoQueryAndThreeViewsWriteFortyFourTimestamps) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    zsupport::ScopedEnv env("VEM_GPUTIMES", nullptr);
    {
        auto r = zsupport::headless_renderer();
        ASSERT_TRUE(r);
        ASSERT_TRUE(zrender::render_frame(*r, {}));
        EXPECT_FALSE(r->timing);
        EXPECT_FALSE(zrender::timing_gpu_pass_report(*r));

        r->timing_requested = true;
        ASSERT_TRUE(zrender::render_frame(*r, {}));
        ASSERT_TRUE(r->timing);
        EXPECT_EQ(r->timing->capacity, 4u); // one view still makes room for four: 500 queries
        EXPECT_EQ(zrender::timing_query_count(4), 500u);

        zframe::FrameDesc three;
        for (int i = 0; i < 3; ++i)
            three.views.push_back(zsupport::view_at({0, 0, 0}, {0, 90.0f * i, 0}, 32, 24));
        uint32_t slot = r->frame_index;
        ASSERT_TRUE(zrender::render_frame(*r, three));
        r->ctx->fns.vkDeviceWaitIdle(r->ctx->device);
        const uint32_t base = zrender::timing_slot_base(4, slot);
        std::vector<uint64_t> results(2 * (62 * 4 + 2));
        r->ctx->fns.vkGetQueryPoolResults(r->ctx->device, r->timing->pool, base, 62 * 4 + 2,
                                          results.size() * 8, results.data(), 16,
                                          VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
        uint32_t written = 0;
        for (uint32_t q = 0; q < 62 * 4 + 2; ++q) written += results[2 * q + 1] != 0;
        EXPECT_EQ(written, 3u * 14 + 2);
        for (uint32_t q = 0; q < 3 * 14 + 2; ++q) EXPECT_NE(results[2 * q + 1], 0u) << "query " << q;

        // Reading the slot back gives one frame of three views.
        zrender::timing_read_queries(*r, slot);
        auto views = zrender::timing_gpu_view_report(*r);
        ASSERT_GE(views.size(), 3u);
        EXPECT_EQ(views[0].passes.size(), 14u);
        auto report = zrender::timing_gpu_pass_report(*r);
        ASSERT_TRUE(report);
        EXPECT_GE(report->frames, 1u);
        ASSERT_EQ(report->passes.size(), 15u);
        EXPECT_EQ(report->passes[14].label, "ui+present");
        auto again = zrender::timing_gpu_pass_report(*r);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->frames, 0u);
        for (const auto& p : again->passes) EXPECT_EQ(p.microseconds, 0.0);

        // Six views grow the pool to 748 queries.
        zframe::FrameDesc six;
        for (int i = 0; i < 6; ++i) six.views.push_back(zsupport::view_at({0, 0, 0}, {0, 0, 0}, 16, 16));
        ASSERT_TRUE(zrender::render_frame(*r, six));
        EXPECT_EQ(r->timing->capacity, 6u);
        EXPECT_EQ(zrender::timing_query_count(6), 748u);
    }
    EXPECT_EQ(validation.errors(), "");
}

// The frame report carries the newest frame the timestamps measured, pass by pass; a request turns timing
// on without the environment and starts its averages again.
TEST(GpuTiming, TheFrameReportGivesTheNewestMeasuredFramePassByPass) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    zsupport::ScopedEnv env("VEM_GPUTIMES", nullptr);
    {
        auto r = zsupport::headless_renderer();
        ASSERT_TRUE(r);
        const zframe::FrameDesc desc = zsupport::frame_of(zsupport::view_at({0, 0, 0}, {0, 0, 0}, 32, 24));
        ASSERT_TRUE(zrender::render_frame(*r, desc));
        EXPECT_FALSE(zrender::renderer_frame_report(*r).gpu) << "timing is off";

        zrender::renderer_request_gpu_timing(*r);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(zrender::render_frame(*r, desc));
        const zrender::FrameReport report = zrender::renderer_frame_report(*r);
        ASSERT_TRUE(report.gpu) << "the first frame of the slot reused is read back";
        ASSERT_EQ(report.gpu->passes.size(), zrender::kPassLabels.size());
        double sum = 0;
        for (size_t i = 0; i < zrender::kPassLabels.size(); ++i) {
            EXPECT_EQ(report.gpu->passes[i].label, zrender::kPassLabels[i]);
            EXPECT_GE(report.gpu->passes[i].microseconds, 0.0);
            sum += report.gpu->passes[i].microseconds;
        }
        EXPECT_GT(report.gpu->frame_ns, 0u);
        EXPECT_NEAR(double(report.gpu->frame_ns), sum * 1000.0, 1.0);
        auto averages = zrender::timing_gpu_pass_report(*r);
        ASSERT_TRUE(averages);
        EXPECT_GE(averages->frames, 1u);
        EXPECT_TRUE(zrender::renderer_frame_report(*r).gpu) << "the averages' reset keeps the newest frame";

        ASSERT_TRUE(zrender::render_frame(*r, desc));
        zrender::renderer_request_gpu_timing(*r);
        EXPECT_FALSE(zrender::renderer_frame_report(*r).gpu);
        EXPECT_EQ(zrender::timing_gpu_pass_report(*r)->frames, 0u);
    }
    EXPECT_EQ(validation.errors(), "");
}

// Counts the calls that ask the query pool for its results: on the CPU device each one waits for every
// frame in flight, the one just submitted too.
struct PoolReads {
    static inline PFN_vkGetQueryPoolResults next = nullptr;
    static inline int calls = 0;
    static VKAPI_ATTR VkResult VKAPI_CALL count(VkDevice device, VkQueryPool pool, uint32_t first,
                                                uint32_t queries, size_t size, void* data,
                                                VkDeviceSize stride, VkQueryResultFlags flags) {
        ++calls;
        return next(device, pool, first, queries, size, data, stride, flags);
    }
};

// The frames' own commands copy their timestamps out, so reading a slot back never asks the pool; a frame
// that fails before it is submitted adds nothing, rather than the slot's frame before it once more.
TEST(GpuTiming, SlotsAreReadWithoutAskingThePoolAndAFailedFrameAddsNothing) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    zsupport::ScopedEnv env("VEM_GPUTIMES", nullptr);
    {
        auto r = zsupport::headless_renderer();
        ASSERT_TRUE(r);
        load_lit(*r, zsupport::box_room_map());
        zframe::FrameDesc desc = zsupport::frame_of(zsupport::view_at({0, 0, 40}, {30, 45, 0}));
        zrender::renderer_request_gpu_timing(*r);
        PoolReads::next = r->ctx->fns.vkGetQueryPoolResults;
        PoolReads::calls = 0;
        r->ctx->fns.vkGetQueryPoolResults = &PoolReads::count;
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(zrender::render_frame(*r, desc));
        EXPECT_EQ(PoolReads::calls, 0);
        auto measured = zrender::timing_gpu_pass_report(*r);
        ASSERT_TRUE(measured);
        EXPECT_EQ(measured->frames, 2u) << "the first two frames, read back as their slots come round";
        double total = 0;
        for (const auto& p : measured->passes) total += p.microseconds;
        EXPECT_GT(total, 0.0);

        desc.settings.show_speeds = 1; // the CPU list marks the blocks even when no index run fits
        desc.extra_words.assign((r->frames[0].arena.size - zrender::kArenaFixedBytes) / 4, 0);
        ASSERT_FALSE(zrender::render_frame(*r, desc)); // reads its slot's frame (the third) first
        desc.extra_words.clear();
        ASSERT_TRUE(zrender::render_frame(*r, desc)); // the same slot again: the failed frame's
        EXPECT_EQ(zrender::timing_gpu_pass_report(*r)->frames, 1u) << "the third frame, once";
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(zrender::render_frame(*r, desc));
        EXPECT_EQ(zrender::timing_gpu_pass_report(*r)->frames, 2u);
        EXPECT_EQ(PoolReads::calls, 0);
        r->ctx->fns.vkGetQueryPoolResults = PoolReads::next;
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(GpuTiming, TheFinalTableTotalsTheAverages) {
    zrender::GpuTiming t;
    t.frames = 2;
    for (size_t i = 0; i < t.pass_sums.size(); ++i) t.pass_sums[i] = 2000.0 * (i + 1) + 500; // 1.25, 2.25 ...
    std::string text = zrender::timing_final_report(t);
    EXPECT_EQ(text.substr(0, text.find('\n')), "GPU times over 2 frames (avg us/frame):");
    EXPECT_NE(text.find("  cull                1.2\n"), std::string::npos) << text;
    // The total is the sum of the unrounded averages, 123.75, not of the printed ones (123.0).
    EXPECT_NE(text.find("  total             123.8\n"), std::string::npos) << text;
}

// Eight random views of the two rooms: the culled surfaces against the CPU's, and their lightmap blocks.
void check_gpu_cull(Renderer& r) {
    if (!r.world) load_lit(r, zsupport::two_rooms_map());
    RenderWorld& w = *r.world;
    auto owner = vertex_surfaces(w);
    std::mt19937 rng(28);
    std::uniform_real_distribution<float> yaw(-180, 180), pitch(-60, 60), x(-400, 400);
    // A style level of its own for each call, so that every block is computed anew when first seen in it.
    static int32_t level = 100;
    ++level;
    std::set<uint32_t> computed; // the blocks computed since, which keep their texels from then on
    int checked = 0, listed_total = 0, kept_total = 0;
    for (int round = 0; round < 8; ++round) {
        zrender::Vec3f eye{x(rng), 0, 24};
        zframe::FrameDesc desc = zsupport::frame_of(zsupport::view_at(eye, {pitch(rng), yaw(rng), 0}));
        desc.light_styles = {level};
        uint32_t slot = r.frame_index;
        ASSERT_TRUE(zrender::render_frame(r, desc));
        r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);

        const zrender::WorldBatchTable& t = w.batches;
        auto commands = zsupport::gpu_buffer_read(*r.ctx, t.buffers[4 + 2 * slot].buffer, 0,
                                                  uint64_t{t.batch_count} * 20 + 16);
        auto out = zsupport::gpu_buffer_read(*r.ctx, t.buffers[5 + 2 * slot].buffer, 0,
                                             uint64_t{std::max(t.total_indices, 1u)} * 4);
        ASSERT_EQ(commands.size(), uint64_t{t.batch_count} * 20 + 16);
        std::multiset<uint32_t> gpu_surfaces;
        std::map<uint32_t, uint32_t> index_counts;
        for (uint32_t b = 0; b < t.batch_count; ++b) {
            uint32_t cmd[5];
            std::memcpy(cmd, commands.data() + b * 20, 20);
            for (uint32_t i = 0; i < cmd[0]; ++i) {
                uint32_t v;
                std::memcpy(&v, out.data() + (uint64_t{cmd[2]} + i) * 4, 4);
                ++index_counts[owner.at(v)];
            }
        }
        std::set<uint32_t> culled;
        for (auto [s, n] : index_counts) {
            culled.insert(s);
            EXPECT_EQ(n, w.draws[s].index_count) << "surface " << s << " drawn more than once";
        }
        zrender::ViewMatrices m = zrender::view_matrices(desc.views[0], 64, 48);
        auto cpu = zrender::world_view_surfaces(w, eye, m.frustum);
        std::set<uint32_t> view_surfaces(cpu.surfaces.begin(), cpu.surfaces.end());
        std::set<uint32_t> expected = gpu_reference(w, eye, m.frustum);
        EXPECT_EQ(culled, expected) << "eye " << eye[0];
        EXPECT_TRUE(std::includes(view_surfaces.begin(), view_surfaces.end(), culled.begin(), culled.end()));
        checked += !expected.empty();

        // The GPU lightmap list: the culled surfaces' blocks, once each, but for those that keep their
        // texels.
        uint32_t header[4];
        std::memcpy(header, commands.data() + uint64_t{t.batch_count} * 20, 16);
        const uint32_t listed = header[3];
        EXPECT_EQ(header[0], std::min(listed, 65535u)); // the lightmap pass's workgroups
        EXPECT_EQ(header[1], 1u);
        EXPECT_EQ(header[2], 1u);
        const uint32_t* words = reinterpret_cast<const uint32_t*>(r.frames[slot].arena.allocation.mapped);
        std::multiset<uint32_t> blocks(words + 2048, words + 2048 + listed);
        std::multiset<uint32_t> want;
        for (uint32_t s : culled)
            if (w.draws[s].block != zrender::kNone && computed.insert(w.draws[s].block).second)
                want.insert(w.draws[s].block);
            else if (w.draws[s].block != zrender::kNone)
                ++kept_total;
        EXPECT_EQ(blocks, want);
        listed_total += static_cast<int>(listed);
    }
    EXPECT_GT(checked, 0);
    EXPECT_GT(listed_total, 0);
    EXPECT_GT(kept_total, 0) << "no view saw a block again";
}

// The culling and lightmap passes built as for a device without subgroup votes and ballots in compute
// shaders, as that device would run them.
void force_no_subgroup_ops(Renderer& r) {
    r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
    r.ctx->subgroup_vote = r.ctx->subgroup_ballot = false;
    ASSERT_TRUE(zrender::subgroup_pipelines_create(*r.ctx, r.pipelines));
    EXPECT_EQ(zrender::compute_module_source(*r.ctx, "cull_cs"), "cull_plain_cs");
    EXPECT_EQ(zrender::compute_module_source(*r.ctx, "lightmap_cs"), "lightmap_plain_cs");
}

TEST_F(GpuCull, TheCulledSurfacesAreTheViewSurfacesEachOnceAndTheirBlocksAreListed) {
    // The CPU device has the subgroup operations, so the plain build runs only when forced.
    EXPECT_TRUE(r_->ctx->subgroup_vote && r_->ctx->subgroup_ballot);
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "without subgroup operations" : "with subgroup operations");
        if (plain) force_no_subgroup_ops(*r_);
        check_gpu_cull(*r_);
    }
}

// The page texels of every block the frame's first view saw (its CPU list with show_speeds, else what the
// culling shader keeps) against the CPU reference of the lightmap shader; returns the luxels compared.
int pages_match_reference(Renderer& r, const zframe::FrameDesc& desc) {
    r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
    RenderWorld& w = *r.world;
    std::array<float, 256> styles;
    styles.fill(256);
    for (size_t i = 0; i < desc.light_styles.size() && i < styles.size(); ++i)
        styles[i] = float(desc.light_styles[i]);
    int32_t dir_layers = w.has_directions ? static_cast<int32_t>(w.page_count) : 0;
    auto params = zrender::lightmap_update_params_build(styles, desc.dlights, desc.settings, dir_layers);
    std::map<uint32_t, std::vector<float>> layers;
    auto layer = [&](uint32_t n) -> const std::vector<float>& {
        if (!layers.count(n))
            layers[n] =
                zsupport::gpu_image_layer_read(*r.ctx, r.lightmap_pages.image, zrender::kAtlasSize, n);
        return layers[n];
    };
    zrender::Frustum frustum = zrender::view_matrices(desc.views[0], 64, 48).frustum;
    std::set<uint32_t> seen;
    if (desc.settings.show_speeds) {
        auto v = zrender::world_view_surfaces(w, desc.views[0].origin, frustum);
        seen.insert(v.surfaces.begin(), v.surfaces.end());
    } else {
        seen = gpu_reference(w, desc.views[0].origin, frustum);
    }
    std::set<uint32_t> blocks;
    for (uint32_t s : seen)
        if (w.draws[s].block != zrender::kNone) blocks.insert(w.draws[s].block);
    int compared = 0;
    for (uint32_t b : blocks) {
        const auto& block = w.lightmap_blocks[b];
        uint32_t bw = block.size & 0xFFFF, bh = block.size >> 16;
        uint32_t ax = block.position & 0x3FFF, ay = (block.position >> 14) & 0x3FFF;
        uint32_t page = static_cast<uint32_t>(block.page);
        const auto& texels = layer(page);
        for (uint32_t y = 0; y < bh; ++y)
            for (uint32_t x = 0; x < bw; ++x) {
                auto ref = zrender::lightmap_luxel(block, w.light_samples, w.direction_samples, params, x, y);
                const float* t = &texels[(uint64_t{ay + y} * zrender::kAtlasSize + ax + x) * 4];
                for (int ch = 0; ch < 4; ++ch) {
                    EXPECT_NEAR(t[ch], ref.colour[ch], std::max(1e-3f, std::fabs(ref.colour[ch]) * 1e-3f))
                        << "block " << b << " luxel " << x << "," << y << " channel " << ch;
                    if (std::fabs(t[ch] - ref.colour[ch]) >
                        std::max(1e-3f, std::fabs(ref.colour[ch]) * 1e-3f))
                        return compared;
                }
                if (dir_layers > 0) {
                    const float* d =
                        &layer(page + dir_layers)[(uint64_t{ay + y} * zrender::kAtlasSize + ax + x) * 4];
                    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(d[ch], ref.direction[ch], 2e-3f);
                }
                ++compared;
            }
    }
    return compared;
}

TEST(Lightmaps, PagesAfterOneFrameMatchTheCpuReference) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    struct Case {
        const char* name;
        int styles;
        bool rgb, hdr, directions, show_speeds;
        int scattered_lights = 0;
        bool plain = false; // built without subgroup operations
    };
    const Case cases[] = {
        {"mono gpu list", 1, false, false, false, false},
        {"mono two styles cpu list", 2, false, false, false, true},
        {"rgb", 1, true, false, false, true},
        {"e5bgr9", 1, false, true, false, true},
        {"directions", 2, false, false, true, true},
        // Lights near, on and past the edges of blocks, and one list longer than 64.
        {"many lights gpu list", 1, true, false, false, false, 70},
        {"many lights cpu list", 1, false, false, false, true, 40},
        {"many lights gpu list, no subgroup operations", 1, true, false, false, false, 70, true},
        {"directions cpu list, no subgroup operations", 2, false, false, true, true, 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = zsupport::headless_renderer();
        ASSERT_TRUE(r);
        if (c.plain) force_no_subgroup_ops(*r);
        BspFile map = zsupport::map_parsed(zsupport::box_room_map());
        light_faces(map, c.styles);
        if (c.rgb || c.hdr || c.directions) {
            std::vector<uint8_t> three(map.lighting.size() * 3);
            for (size_t i = 0; i < three.size(); ++i) three[i] = static_cast<uint8_t>((i * 7) % 256);
            if (c.rgb) map.rgb_lighting = three;
            if (c.directions) map.light_directions = three;
            if (c.hdr) {
                std::vector<uint32_t> hdr(map.lighting.size());
                for (size_t i = 0; i < hdr.size(); ++i)
                    hdr[i] =
                        uint32_t(i % 512) | uint32_t((i * 3) % 512) << 9 | uint32_t(200) << 18 | 20u << 27;
                map.hdr_lighting = hdr;
            }
        }
        zsupport::world_load_map(*r, map);
        zframe::FrameDesc desc = zsupport::frame_of(zsupport::view_at({0, 0, 40}, {30, 45, 0}));
        desc.settings.show_speeds = c.show_speeds;
        desc.light_styles = {300, 128};
        desc.dlights.push_back({{0, 0, 40}, 200, 0, {1, 0.5f, 0.25f}, 0});
        for (int i = 0; i < c.scattered_lights; ++i) {
            // Dim, so that the sums stay under the limit; some outside the walls, lighting them from behind.
            const float x = -400.0f + float(i * 37 % 800), y = -400.0f + float(i * 53 % 800);
            const float z = 4.0f + float(i * 29 % 250), radius = 40.0f + float(i * 13 % 110);
            desc.dlights.push_back(
                {{x, y, z}, radius, float(i % 3) * 10, {0.01f * float(i % 5), 0.02f, 0.05f}, 0});
        }
        ASSERT_TRUE(zrender::render_frame(*r, desc));
        const int compared = pages_match_reference(*r, desc);
        EXPECT_GT(compared, 0);
    }
    EXPECT_EQ(validation.errors(), "");
}

// Blocks keep their texels while nothing they are computed from changes: frame after frame, as lights come,
// move and go and a style changes, every seen block still matches the reference, through both lists.
TEST(Lightmaps, KeptBlocksMatchTheCpuReferenceFrameAfterFrame) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    for (bool cpu_list : {false, true}) {
        SCOPED_TRACE(cpu_list ? "cpu list" : "gpu list");
        auto r = zsupport::headless_renderer();
        ASSERT_TRUE(r);
        BspFile map = zsupport::map_parsed(zsupport::box_room_map());
        light_faces(map, 2);
        zsupport::world_load_map(*r, map);
        zframe::FrameDesc desc = zsupport::frame_of(zsupport::view_at({0, 0, 40}, {30, 45, 0}));
        desc.settings.show_speeds = cpu_list;
        desc.light_styles = {300, 128};
        const zframe::DynamicLight near{{0, 0, 40}, 200, 0, {1, 0.5f, 0.25f}, 0};
        const zframe::DynamicLight corner{{200, 200, 30}, 120, 0, {0.2f, 0.6f, 0.9f}, 0};
        struct Step {
            const char* name;
            std::vector<zframe::DynamicLight> lights;
            std::vector<int32_t> styles;
        };
        const Step steps[] = {
            {"a light", {near}, {300, 128}},           {"the same again", {near}, {300, 128}},
            {"the light moved", {corner}, {300, 128}}, {"no light", {}, {300, 128}},
            {"no light again", {}, {300, 128}},        {"the second style changes", {}, {300, 64}},
            {"the same again", {}, {300, 64}},         {"a light once more", {near}, {300, 64}},
            {"gone once more", {}, {300, 64}}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            desc.dlights = step.lights;
            desc.light_styles = step.styles;
            ASSERT_TRUE(zrender::render_frame(*r, desc));
            EXPECT_GT(pages_match_reference(*r, desc), 0);
            if (HasFailure()) break;
        }
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(Lightmaps, AListThatDoesNotFitFailsTheFrameAndTheNextFrameRecovers) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto r = zsupport::headless_renderer();
        ASSERT_TRUE(r);
        load_lit(*r, zsupport::box_room_map());
        zframe::FrameDesc desc = zsupport::frame_of(zsupport::view_at({0, 0, 40}, {30, 45, 0}));
        desc.settings.show_speeds = 1; // the CPU list marks the blocks even when no index run fits
        // Extra words fill the arena to its end.
        const uint64_t room = r->frames[0].arena.size - zrender::kArenaFixedBytes;
        desc.extra_words.assign(room / 4, 0);
        auto failed = zrender::render_frame(*r, desc);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "lightmap update buffer full");
        desc.extra_words.clear();
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(zrender::render_frame(*r, desc));
    }
    EXPECT_EQ(validation.errors(), "");
}

// The world drawn a few batches at a time with flush points between the parts, its solid batches drawn by
// the shader that cuts nothing, and its solid depth laid before its shading, is the picture of the world
// drawn each group at once by the cutting shader writing its depth: a room of 40 textures (as many
// batches) in boxes that hide each other, two fence textures among them whose cut texels show what lies
// behind, with four samples a pixel, with bloom's second target and without.
TEST(WorldParts, DrawingTheWorldInPartsAndDepthFirstLeavesThePictureAsItWas) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto r = zsupport::headless_renderer(160, 120);
        ASSERT_TRUE(r);
        zsupport::MapBuilder b = zsupport::box_room_map();
        for (int i = 0; i < 40; ++i) {
            const float x = -224.0f + float(i % 8) * 56, y = -200.0f + float(i / 8) * 96;
            const std::string texture =
                i % 17 == 3 ? "{fence" + std::to_string(i) : "tex" + std::to_string(i);
            b.add_box({x, y, 0}, {x + 24 + float(i % 3) * 16, y + 24, 32.0f + float(i % 5) * 40},
                      zsupport::kMapSolid, texture);
        }
        std::vector<uint8_t> holes(16 * 16);
        for (size_t i = 0; i < holes.size(); ++i)
            holes[i] = (i / 16 + i % 16) % 3 == 0 ? 255 : uint8_t(40 + i % 50);
        b.texture_pixels("{fence3", 16, 16, holes).texture_pixels("{fence20", 16, 16, holes);
        load_lit(*r, b);
        ASSERT_GE(r->world->batches.batch_count, 40u);
        for (bool bloom : {false, true}) {
            SCOPED_TRACE(bloom ? "bloom" : "no bloom");
            zframe::FrameDesc desc =
                zsupport::frame_of(zsupport::view_at({-240, -240, 200}, {35, 45, 0}, 160, 120));
            desc.settings.msaa = 4;
            desc.settings.anisotropy = 16;
            if (bloom) desc.settings.bloom_intensity = 1;
            r->world_depth_first_samples = UINT64_MAX;
            r->world_early_depth = false;
            r->world_batches_per_part = 0;
            const zrender::CapturedFrame old_way = zsupport::frame_capture(*r, desc);
            ASSERT_FALSE(old_way.pixels.empty());
            for (bool early : {false, true})
                for (bool depth_first : {false, true})
                    for (uint32_t part : {0u, zrender::kWorldBatchesPerPart, 1u}) {
                        r->world_early_depth = early;
                        r->world_depth_first_samples = depth_first ? 0 : UINT64_MAX;
                        r->world_batches_per_part = part;
                        EXPECT_TRUE(zsupport::frame_capture(*r, desc).pixels == old_way.pixels)
                            << "early depth " << early << ", depth first " << depth_first << ", parts of "
                            << part;
                    }
        }
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(BrushInstances, LiquidsBySideAlphaAndTheArenaLimits) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = zsupport::headless_renderer();
    ASSERT_TRUE(r);
    load_lit(*r, zsupport::water_map());
    RenderWorld& w = *r->world;
    std::vector<uint32_t> all(w.draws.size());
    for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
    uint32_t liquids = 0;
    for (uint32_t s : all) {
        uint32_t t = w.draws[s].texture;
        liquids += t < w.texture_kinds.size() && w.texture_kinds[t].kind == zrender::kSurfaceLiquid;
    }
    ASSERT_GT(liquids, 0u);
    struct Case {
        float water, alpha;
        bool translucent;
    };
    for (Case c : {Case{1, 1, false}, Case{0.5f, 1, true}, Case{1, 0.5f, true}}) {
        zrender::ArenaWriter arena = arena_of(*r);
        zrender::LightmapUpdateSet marks;
        zrender::lightmap_update_set_reset(marks, static_cast<uint32_t>(w.lightmap_blocks.size()));
        auto b = zrender::brush_instance_build(w, arena, all, false, 0.0, {c.water, 1, 1, 1}, c.alpha,
                                               kIdentity, marks);
        EXPECT_EQ(b.translucent[0].count > 0, c.translucent);
        EXPECT_EQ(b.opaque[2].count > 0, !c.translucent);
        EXPECT_GT(b.opaque[0].count, 0u);
        EXPECT_EQ(b.alpha, c.alpha);
        // Every index run went into the arena, in the commands' ranges.
        uint32_t indices = 0;
        for (const auto* g : {&b.opaque[0], &b.opaque[1], &b.opaque[2], &b.translucent[0]})
            for (uint32_t i = 0; i < g->count; ++i) {
                uint32_t cmd[5];
                std::memcpy(cmd, arena.base + g->offset + i * 20, 20);
                indices += cmd[0];
                EXPECT_EQ(cmd[1], 1u);
            }
        uint32_t want = 0;
        for (const auto& d : w.draws) want += d.index_count;
        EXPECT_EQ(indices, want);
        EXPECT_EQ(b.triangles, want / 3);
        EXPECT_FALSE(zrender::lightmap_update_list(marks).empty());
        for (const auto& list : w.texture_surface_lists) EXPECT_TRUE(list.empty());
    }
    // A hidden surface is left out; an arena with no room gives empty groups and no crash.
    w.hidden_surfaces.insert(all[0]);
    zrender::ArenaWriter tiny{r->frames[0].arena.allocation.mapped, 64, 0};
    zrender::LightmapUpdateSet marks;
    zrender::lightmap_update_set_reset(marks, static_cast<uint32_t>(w.lightmap_blocks.size()));
    auto b = zrender::brush_instance_build(w, tiny, all, false, 0.0, {1, 1, 1, 1}, 1, kIdentity, marks);
    EXPECT_LE(tiny.offset, 64u);
    for (const auto& g : b.opaque) EXPECT_LE(g.offset + g.count * 20, 64u);
    for (const auto& list : w.texture_surface_lists) EXPECT_TRUE(list.empty());
}

// The culling pass's list: every pair of each visible leaf whose box touches the frustum, once, the
// nearest leaf first, and no pair of another leaf.
TEST(BrushInstances, TheCullingListHoldsThePairsOfTheLeavesInViewNearestFirst) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = zsupport::headless_renderer();
    ASSERT_TRUE(r);
    load_lit(*r, zsupport::two_rooms_map());
    RenderWorld& w = *r->world;
    const zrender::WorldBatchTable& t = w.batches;
    zrender::Frustum open;
    for (auto& p : open.planes) p = {0, 0, 0, 1};
    zrender::Frustum right = open;
    right.planes[0] = {1, 0, 0, 0}; // x >= 0
    const zrender::Vec3f eyes[] = {{-200, 0, 24}, {200, 0, 24}, {0, 0, 24}};
    std::vector<size_t> sizes;
    for (const zrender::Frustum& frustum : {open, right}) {
        for (const zrender::Vec3f& eye : eyes) {
            zrender::ArenaWriter arena = arena_of(*r);
            auto culled = zrender::world_instance_gpu_cull(w, arena, eye, frustum, 0.0, {1, 1, 1, 1}, 0);
            ASSERT_TRUE(culled);
            const zrender::CullBlock& c = culled->cull;
            std::vector<uint32_t> list(c.push.pair_count);
            ASSERT_EQ(c.copy_size, c.header_offset + 16 + list.size() * 4);
            std::memcpy(list.data(), arena.base + c.template_offset + c.header_offset + 16, list.size() * 4);
            EXPECT_EQ(c.push.order_word, (c.header_offset + 16) / 4);
            EXPECT_EQ(c.groups, (list.size() + 63) / 64);

            std::map<uint32_t, float> in_view; // leaf: squared distance from the eye to its box
            for (const zrender::VisLeaf& v : w.visible_leaves) {
                float d2 = 0;
                for (int a = 0; a < 3; ++a) {
                    float out = std::max(std::fabs(eye[a] - v.centre[a]) - v.half[a], 0.0f);
                    d2 += out * out;
                }
                if (zrender::frustum_test_leaf(frustum, v)) in_view[v.leaf] = d2;
            }
            EXPECT_EQ(c.leaves, in_view.size());
            std::vector<uint32_t> want;
            for (uint32_t p = 0; p < t.pair_count; ++p)
                if (in_view.count(t.pairs[p].leaf)) want.push_back(p);
            std::vector<uint32_t> sorted = list;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, want) << "eye " << eye[0];
            for (size_t i = 1; i < list.size(); ++i) {
                ASSERT_LT(list[i], t.pair_count);
                EXPECT_LE(in_view[t.pairs[list[i - 1]].leaf], in_view[t.pairs[list[i]].leaf]) << "at " << i;
            }
            sizes.push_back(list.size());
        }
    }
    // Every eye sees something; the half-space leaves out pairs the whole view lists from the left room.
    for (size_t n : sizes) EXPECT_GT(n, 0u);
    EXPECT_LT(sizes[3], sizes[0]);
}

TEST(BrushInstances, ACycleInTheTreeGivesLeafZeroForTheEyeAndTheLights) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = zsupport::headless_renderer();
    ASSERT_TRUE(r);
    BspFile map = zsupport::map_parsed(zsupport::water_map());
    light_faces(map, 1);
    for (auto& n : map.nodes) n.children = {0, 0};
    zsupport::world_load_map(*r, map);
    RenderWorld& w = *r->world;
    EXPECT_EQ(zrender::world_eye_leaf(w, {0, 0, 10}), 0u);
    zrender::ArenaWriter arena = arena_of(*r);
    zrender::Frustum open;
    for (auto& p : open.planes) p = {0, 0, 0, 1};
    EXPECT_TRUE(zrender::world_instance_gpu_cull(w, arena, {0, 0, 10}, open, 0.0, {1, 1, 1, 1}, 0));
    zrender::SelectedLight light;
    light.shadow = 1;
    light.radius = 300;
    auto shadows = zrender::shadow_lights_build(&w, std::span(&light, 1), arena, 0.0, {1, 1, 1, 1});
    EXPECT_EQ(shadows.size(), 1u);
}

TEST(ShadowCasters, NotTheLightsOwnEntityNorTranslucentNorOutOfReach) {
    zrender::ShadowLight light;
    light.origin = {0, 0, 0};
    light.radius = 100;
    light.entity = 7;
    std::vector<zrender::ModelInstance> models(5);
    for (auto& m : models) m.radius = 10;
    models[0].key = 7;              // the light's own entity
    models[1].key = 3;              // casts
    models[2].alpha = 0.5f;         // translucent
    models[3].origin = {111, 0, 0}; // 110 away: the spheres only touch
    models[4].origin = {109, 0, 0}; // casts
    std::vector<zrender::BrushInstance> brushes(3);
    brushes[0].sphere_radius = 0; // the world record has no sphere
    brushes[1].sphere_radius = 20;
    brushes[1].sphere_centre = {50, 0, 0};
    brushes[2].sphere_radius = 20;
    brushes[2].alpha = 0.5f;
    auto c = zrender::shadow_casters(light, brushes, models);
    ASSERT_EQ(c.models.size(), 2u);
    EXPECT_EQ(c.models[0], &models[1]);
    EXPECT_EQ(c.models[1], &models[4]);
    ASSERT_EQ(c.brushes.size(), 1u);
    EXPECT_EQ(c.brushes[0], &brushes[1]);
    // A light that belongs to no entity is shadowed by every entity's model.
    light.entity = 0;
    EXPECT_EQ(zrender::shadow_casters(light, brushes, models).models.size(), 3u);
}

// A caster draws into the cube faces its sphere reaches: +x is face 0, -x face 1, +z face 4. A sphere
// across a face edge reaches both faces, one around the light every face; one wholly nearer than the
// near plane or beyond the far plane reaches none, and a NaN radius is kept rather than lost.
TEST(ShadowCasters, EachFaceTakesTheSpheresThatReachIntoIt) {
    const auto faces = zrender::rtlight_face_matrices({100, 0, 0}, 300);
    const struct {
        std::array<float, 3> centre;
        float radius;
        std::array<bool, 6> touches;
    } cases[] = {
        {{200, 0, 0}, 10, {true, false, false, false, false, false}},
        {{0, 0, 0}, 10, {false, true, false, false, false, false}},
        {{100, 0, 150}, 10, {false, false, false, false, true, false}},
        {{200, 95, 0}, 10, {true, false, true, false, false, false}}, // across the +x/+y edge
        {{200, 0, 0}, 250, {true, true, true, true, true, true}},     // around the light
        {{101, 0, 0}, 2, {false, false, false, false, false, false}}, // nearer than the near plane
        {{200, 0, 0}, std::nanf(""), {true, true, true, true, true, true}},
        {{700, 0, 0}, 10, {false, false, false, false, false, false}}, // beyond the far plane
    };
    for (const auto& c : cases)
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(zrender::shadow_face_touches(faces[i], c.centre, c.radius), c.touches[i])
                << "face " << i << " centre " << c.centre[0] << "," << c.centre[1] << "," << c.centre[2]
                << " radius " << c.radius;
}

zformats::IzmModel small_izm() {
    zformats::IzmModel m;
    for (uint32_t i = 0; i < 3; ++i) {
        m.positions.push_back({float(i), 1, 2});
        m.texcoords.push_back({0.25f, 0.75f});
    }
    m.triangles.push_back({0, 1, 2});
    m.meshes.push_back({"body", "skin", 0, 3, 0, 1});
    return m;
}

// Records one view by hand with the lists the entity pass will make: the world, a brush entity, three
// kinds of model and two shadowed lights, one of them the first model's own.
TEST_F(ScenePasses, WorldBrushEntitiesModelsAndShadowsAreValidationClean) {
    load_lit(*r_, zsupport::water_map());
    zframe::FrameDesc desc;
    desc.settings.realtime_dlights = 1;
    desc.settings.realtime_dlight_shadows = 1;
    desc.settings.shadow_quality = 1;
    desc.views.push_back(zsupport::view_at({0, 0, 40}, {20, 30, 0}));
    desc.dlights.push_back({{0, 0, 48}, 300, 0, {1, 1, 1}, 7});
    desc.dlights.push_back({{32, 0, 48}, 250, 0, {1, 0.5f, 0.5f}, 0});
    ASSERT_TRUE(zrender::render_frame(*r_, desc)); // makes the shadow array of four lights
    ASSERT_TRUE(r_->shadow_maps);
    EXPECT_EQ(r_->shadow_maps->cubes, 4u);

    std::vector<uint32_t> models;
    auto mdl = zformats::mdl_read(zsupport::build_mdl(zsupport::mdl_small_spec(3, 2)));
    ASSERT_TRUE(mdl);
    auto a = zrender::render_register_alias_model(*r_, *mdl, {});
    ASSERT_TRUE(a) << a.error();
    models.push_back(*a);
    auto md3 = zformats::md3_read(zsupport::build_md3(zsupport::md3_triangle_spec()).bytes);
    ASSERT_TRUE(md3);
    auto b = zrender::render_register_mesh(*r_, *md3, {});
    ASSERT_TRUE(b) << b.error();
    models.push_back(*b);
    auto c = zrender::render_register_izm(*r_, small_izm(), {});
    ASSERT_TRUE(c) << c.error();
    models.push_back(*c);

    auto views = zrender::frame_views(*r_, desc);
    ASSERT_TRUE(views);
    zrender::ViewScene scene;
    zrender::ArenaWriter arena = arena_of(*r_);
    RenderWorld& w = *r_->world;
    auto culled =
        zrender::world_instance_gpu_cull(w, arena, desc.views[0].origin, (*views)[0].matrices->frustum, 0.0,
                                         r_->liquid_alphas, r_->frame_index);
    ASSERT_TRUE(culled);
    scene.gpu_cull = true;
    scene.cull = culled->cull;
    scene.brushes.push_back(culled->instance);
    std::vector<uint32_t> sub(w.draws.size());
    for (uint32_t i = 0; i < sub.size(); ++i) sub[i] = i;
    zrender::Mat4 moved = kIdentity;
    moved[12] = 16;
    auto entity = zrender::brush_instance_build(w, arena, sub, false, 0.0, r_->liquid_alphas, 1, moved,
                                                r_->lightmap_updates);
    entity.sphere_centre = {16, 0, 0};
    entity.sphere_radius = 64;
    scene.brushes.push_back(entity);
    std::vector<zrender::ModelInstance> instances;
    for (size_t i = 0; i < models.size(); ++i) {
        const zrender::MeshModel& mesh = *r_->models[models[i]].mesh;
        zrender::ModelInstance m;
        m.model = models[i];
        m.first_index = mesh.parts[0].first_index;
        m.index_count = mesh.parts[0].index_count;
        m.origin = {float(8 * i), 0, 40};
        m.radius = 16;
        m.key = i == 0 ? 7 : 0;
        instances.push_back(m);
    }
    zrender::ModelInstance beyond;
    beyond.model = 999;
    beyond.index_count = 3;
    instances.push_back(beyond); // skipped
    zrender::ModelInstance overrun = instances[0];
    overrun.index_count = 1u << 30;
    instances.push_back(overrun); // skipped: past its index buffer
    scene.models = instances;

    std::vector<zrender::LightView> lv{{desc.views[0].origin, (*views)[0].matrices->frustum}};
    auto selected = zrender::dlights_select(lv, desc.dlights, desc.settings, r_->shadow_maps->cubes);
    ASSERT_EQ(selected.size(), 2u);
    zrender::FramePasses frame;
    frame.lightmaps = true;
    frame.shadows = zrender::shadow_lights_build(&w, selected, arena, 0.0, r_->liquid_alphas);
    auto list = zrender::lightmap_update_list(r_->lightmap_updates);
    auto at = arena.append(list.data(), list.size() * 4, 4);
    ASSERT_TRUE(at);
    frame.lightmap_first = static_cast<uint32_t>(*at / 4);
    frame.lightmap_count = static_cast<uint32_t>(list.size());
    r_->arena_offset = arena.offset;

    auto batch = zrender::upload_begin(*r_->ctx);
    ASSERT_TRUE(batch);
    zrender::record_frame_start(*r_, batch->cmd, 1);
    zrender::record_scene_view(*r_, batch->cmd, 0, (*views)[0], scene, frame);
    ASSERT_TRUE(zrender::upload_submit_wait(*r_->ctx, std::move(*batch)));
    // And the ordinary frame path with the same settings, twice.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(zrender::render_frame(*r_, desc));
}

TEST_F(ScenePasses, FramesWithoutAWorldOrWithMsaaAndBloomAreValidationClean) {
    r_->timing_requested = true;
    zframe::FrameDesc desc = zsupport::frame_of(zsupport::view_at({0, 0, 40}, {0, 0, 0}, 32, 48));
    desc.views.push_back(zsupport::view_at({0, 0, 40}, {0, 90, 0}, 32, 48));
    ASSERT_TRUE(zrender::render_frame(*r_, desc));
    load_lit(*r_, zsupport::two_rooms_map());
    desc.settings.msaa = 4;
    desc.settings.bloom_intensity = 0.5f;
    desc.settings.lock_pvs = 1;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(zrender::render_frame(*r_, desc));
    ASSERT_TRUE(r_->world->view_leaf_override);
    // Locked, the eye may wander into the other room: the visible set stays the first room's.
    const uint32_t locked = *r_->world->view_leaf_override;
    EXPECT_EQ(locked, zrender::world_leaf_walk(*r_->world, {0, 0, 40}));
    for (auto& v : desc.views) v.origin = {320, 0, 40};
    ASSERT_TRUE(zrender::render_frame(*r_, desc));
    EXPECT_EQ(*r_->world->view_leaf_override, locked);
    EXPECT_EQ(zrender::world_leaf_at(*r_->world, {320, 0, 40}), locked);
    desc.settings.lock_pvs = 0;
    ASSERT_TRUE(zrender::render_frame(*r_, desc));
    EXPECT_FALSE(r_->world->view_leaf_override);
    EXPECT_NE(zrender::world_leaf_at(*r_->world, {320, 0, 40}), locked);
    // Counted surfaces go through the CPU list and set the statistics.
    desc.settings.show_speeds = 1;
    ASSERT_TRUE(zrender::render_frame(*r_, desc));
    EXPECT_GT(r_->stats.world_surfaces, 0u);
}

} // namespace

// The speeds display's counts: the world surfaces the first view draws with their triangles, a model's
// triangles and a sprite's two, the leaves and the draw calls; nothing while neither switch asks.
TEST_F(ScenePasses, TheFrameReportCountsTheFirstViewWhileTheSpeedsAreShown) {
    load_lit(*r_, zsupport::two_rooms_map());
    auto model = zrender::render_register_alias_model(*r_, zsupport::alias_strip_model(5, 1), {});
    ASSERT_TRUE(model) << model.error();
    auto sprite = zrender::render_register_sprite(*r_, zsupport::solid_sprite(8, {255, 0, 0, 255}));
    ASSERT_TRUE(sprite) << sprite.error();
    const zrender::Vec3f eye{0, 0, 40};
    zframe::FrameDesc desc = zsupport::frame_of(zsupport::view_at(eye, {0, 0, 0}));
    desc.views.push_back(zsupport::view_at(eye, {0, 180, 0})); // a second view counts nothing
    desc.entities = {zsupport::entity_at(*model, {100, 0, 40}), zsupport::entity_at(*sprite, {100, 20, 40}),
                     zsupport::entity_at(*model, {-100, 0, 40})}; // the last is behind the first view

    ASSERT_TRUE(zrender::render_frame(*r_, desc));
    const zrender::FrameReport off = zrender::renderer_frame_report(*r_);
    EXPECT_EQ(off.statistics.triangles, 0u);
    EXPECT_EQ(off.statistics.draws, 0u);
    EXPECT_EQ(off.statistics.wireframe, r_->ctx->non_solid_fill);

    for (int which = 0; which < 2; ++which) {
        desc.settings.show_speeds = which == 0;
        desc.settings.show_tris = which == 1;
        ASSERT_TRUE(zrender::render_frame(*r_, desc));
        const zrender::FrameStatistics s = zrender::renderer_frame_report(*r_).statistics;
        // What the first view's frustum lets through, counted the way the world draws it.
        const auto view = zrender::frame_view_setup(*r_, desc.views[0], 0);
        const auto visible = zrender::world_view_surfaces(*r_->world, eye, view.matrices->frustum);
        uint32_t surfaces = 0, triangles = 0;
        std::set<uint32_t> textures;
        for (uint32_t n : visible.surfaces) {
            const auto& d = r_->world->draws[n];
            if (d.index_count == 0) continue;
            ++surfaces;
            triangles += d.index_count / 3;
            textures.insert(d.texture);
        }
        EXPECT_GT(surfaces, 0u);
        EXPECT_EQ(s.world_surfaces, surfaces) << which;
        EXPECT_EQ(s.world_triangles, triangles) << which;
        EXPECT_EQ(s.entity_triangles, 3u + 2u) << which;
        EXPECT_EQ(s.triangles, triangles + 5) << which;
        EXPECT_EQ(s.leaves, visible.leaf_count) << which;
        EXPECT_GT(s.leaves, 0u);
        EXPECT_EQ(s.draws, textures.size() + 2) << which; // one batch per texture, the model, the sprite
    }
}

// A door in front of the eye, drawn from the frame's own lists: only its faces towards the eye, its sphere
// around the moved box, and a translucent door on the sorted list with the models.
TEST_F(ScenePasses, BrushEntitiesAndModelsOfTheListsReachTheSceneValidationClean) {
    zsupport::MapBuilder b;
    b.add_room({-256, -256, -64}, {256, 256, 128});
    b.add_submodel({zsupport::map_box({-8, -8, -8}, {8, 8, 8})});
    load_lit(*r_, b);
    ASSERT_FALSE(r_->world->submodel_models.empty());
    auto mdl = zformats::mdl_read(zsupport::build_mdl(zsupport::mdl_small_spec(3, 2)));
    ASSERT_TRUE(mdl);
    auto alias = zrender::render_register_alias_model(*r_, *mdl, {});
    ASSERT_TRUE(alias) << alias.error();

    zframe::FrameDesc desc = zsupport::frame_of(zsupport::view_at({0, 0, 0}, {0, 0, 0}));
    zframe::RenderEntity door;
    door.model = r_->world->submodel_models[0];
    door.origin = {64, 0, 0};
    desc.entities.push_back(door);
    door.origin = {96, 8, 0};
    door.angles = {0, 45, 0};
    door.alpha = 0.5f;
    desc.entities.push_back(door);
    door.origin = {-64, 0, 0}; // behind the eye
    door.angles = {};
    door.alpha = 1;
    desc.entities.push_back(door);
    zframe::RenderEntity model;
    model.model = *alias;
    model.origin = {48, 0, 0};
    desc.entities.push_back(model);
    model.alpha = 0.25f;
    desc.entities.push_back(model);

    ASSERT_TRUE(zrender::render_frame(*r_, desc));
    ASSERT_EQ(r_->frame_lists.views.size(), 1u);
    const zrender::ViewDrawLists& v = r_->frame_lists.views[0];
    ASSERT_EQ(v.brushes.size(), 2u);
    // Of a box seen from straight ahead only the near face looks at the eye.
    EXPECT_EQ(v.brushes[0].surfaces, 1u);
    EXPECT_FLOAT_EQ(v.brushes[0].sphere_centre[0], 64.0f);
    EXPECT_NEAR(v.brushes[0].sphere_radius, std::sqrt(3.0f) * 8, 1e-4);
    EXPECT_GE(v.brushes[1].surfaces, 1u);
    EXPECT_LE(v.brushes[1].surfaces, 3u);
    EXPECT_FLOAT_EQ(v.brushes[1].alpha, 0.5f);
    ASSERT_EQ(v.translucent.size(), 2u);
    EXPECT_EQ(v.translucent[0].kind, zrender::TranslucentKind::Brush); // the far door first
    EXPECT_EQ(v.translucent[0].index, 1u);
    EXPECT_EQ(v.translucent[1].kind, zrender::TranslucentKind::Model);
    EXPECT_FALSE(v.models.empty());
    // Twice more, so both frame slots replay the lists.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(zrender::render_frame(*r_, desc));
}

// Ambient occlusion between the segments of the main pass: the occlusion only ever darkens the room, with
// one sample and with four, and the split pass is validation-clean. (How much it darkens follows the
// coverage the scene shaders write.)
TEST_F(ScenePasses, AmbientOcclusionDarkensTheSceneBetweenItsSegments) {
    load_lit(*r_, zsupport::two_rooms_map());
    zframe::FrameDesc desc;
    desc.settings.fullbright = 1;
    desc.views.push_back(zsupport::view_at({0, 0, 40}, {30, 45, 0}));
    auto shot = [&] {
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(zrender::render_frame(*r_, desc));
        auto c = zrender::renderer_take_capture(*r_);
        EXPECT_TRUE(c) << c.error();
        return c ? *c : zrender::CapturedFrame{};
    };
    for (uint32_t msaa : {1u, 4u}) {
        desc.settings.msaa = msaa;
        desc.settings.ao_strength = 0;
        auto plain = shot();
        desc.settings.ao_strength = 2;
        desc.settings.ao_radius = 64;
        auto occluded = shot();
        ASSERT_EQ(plain.pixels.size(), occluded.pixels.size());
        ASSERT_FALSE(plain.pixels.empty());
        for (size_t i = 0; i < plain.pixels.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                ASSERT_LE(occluded.pixels[i + c], plain.pixels[i + c] + 1) << msaa << " at " << i / 4;
    }
}
