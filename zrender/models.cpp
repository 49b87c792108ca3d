// The GPU half of model registration: skin slots, vertex and index buffers, the shared pose buffer, and
// the register calls that append to the model table.
#include "zrender/models.h"
#include "zrender/check.h"
#include "zrender/init.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include <algorithm>
#include <cstring>

namespace zrender {

namespace {

// Sizes come out in bytes, not elements: three 12-byte MeshVertex values give a 36-byte span. The
// result is only a view, so the source must outlive every use of it.
template <typename T> std::span<const uint8_t> bytes_of(std::span<const T> values) {
    return {reinterpret_cast<const uint8_t*>(values.data()), values.size_bytes()};
}

// A default-made GpuBuffer has no handle and is skipped, so callers may pass buffers that were
// never created.
void destroy(Renderer& r, GpuBuffer& b) {
    if (b.buffer) gpu_destroy_buffer(*r.ctx, b);
}

zcore::Result<uint32_t> slot_from(Renderer& r, UploadBatch& batch, uint32_t width, uint32_t height,
                                  std::span<const uint8_t> pixels, SamplerIndex sampler) {
    // The slot call takes a list of levels, so the pixels are wrapped as a list of one. `level` is
    // a local and the list is valid only during the call.
    std::span<const uint8_t> level = pixels;
    return texture_slot_create(r, batch, width, height, std::span(&level, 1), kSlotMap, sampler);
}

// Creates a GPU-only buffer and queues the copy that fills it; the data is there only once the
// batch has been submitted. Empty input still yields a buffer, of `empty_size` bytes and with no
// copy, because Vulkan does not allow a buffer of size zero.
zcore::Result<GpuBuffer> device_buffer(Renderer& r, UploadBatch& batch, std::span<const uint8_t> bytes,
                                       uint64_t empty_size, VkBufferUsageFlags usage) {
    DeviceContext& ctx = *r.ctx;
    uint64_t size = bytes.empty() ? empty_size : bytes.size();
    auto buffer =
        gpu_create_buffer(ctx, size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryLocation::GpuOnly);
    if (!buffer) return buffer;
    if (!bytes.empty()) {
        auto copied = upload_buffer_data(ctx, batch, buffer->buffer, 0, bytes);
        if (!copied) {
            // The caller gets only the error from here and has no handle to free, so the buffer
            // must go now.
            gpu_destroy_buffer(ctx, *buffer);
            return std::move(copied).take_error();
        }
    }
    return buffer;
}

// The id is the entry's index in the table. Entries are added at the end only, so an id holds
// until models_release clears the table and numbering starts again at 0.
ModelId append(Renderer& r, ModelEntry entry) {
    r.models.push_back(std::move(entry));
    return static_cast<ModelId>(r.models.size() - 1);
}

ModelId append_mesh(Renderer& r, MeshModel model) {
    ModelEntry entry;
    entry.kind = ModelKind::Mesh;
    entry.mesh = std::move(model);
    return append(r, std::move(entry));
}

// The buffers and pose words of a built mesh, and the model record around them.
zcore::Result<MeshModel> upload_mesh(Renderer& r, UploadBatch batch, MeshBuild& build) {
    // On success `build` is partly emptied: parts and frame groups are moved out below, but
    // `pose_words` is only read. The MDL and MD3 callers rely on that, taking its size afterwards
    // to find where the model's words begin. Pose scale, origin, encoding and the skeletal mark
    // are left for the caller to set.
    auto buffers = model_upload_buffers(r, std::move(batch), build.vertices, build.indices, build.pose_words);
    if (!buffers) return std::move(buffers).take_error();
    MeshModel model;
    model.vertex_buffer = buffers->vertex_buffer;
    model.index_buffer = buffers->index_buffer;
    model.parts = std::move(build.parts);
    model.frame_groups = std::move(build.frame_groups);
    model.radius = build.radius;
    model.top = build.top;
    model.joint_count = build.joint_count;
    model.joint_offset = build.joint_offset;
    return model;
}

// Slots made for a failing model keep map lifetime (the next unload takes them); the parts' slot lists
// are simply dropped with the build.

} // namespace

// Mirrors the set's groups and skins in order, so group and skin numbers mean the same in both. A
// null set gives an empty list, not an error. The copies are only queued on `batch`, which the
// caller must still submit.
zcore::Result<std::vector<SkinGroup>> model_upload_skin_groups(Renderer& r, UploadBatch& batch,
                                                               const zframe::MeshSkinSet* set) {
    std::vector<SkinGroup> out;
    if (!set) return out;
    for (const zframe::SkinGroupDesc& group : set->groups) {
        SkinGroup g;
        for (const zframe::PreparedSkin& skin : group.skins) {
            // All three slots start as kNoSlot, so a layer the skin lacks stays marked as absent.
            SkinSlots slots;
            ZCORE_TRY(slots.base,
                      slot_from(r, batch, skin.base.width, skin.base.height, skin.base.pixels, kSamplerUser));
            if (skin.glow) {
                ZCORE_TRY(slots.glow, slot_from(r, batch, skin.glow->width, skin.glow->height,
                                                skin.glow->pixels, kSamplerUser));
            }
            if (skin.colormap) {
                // Colormap pixels hold shade numbers rather than colours, so they take a nearest
                // sampler: blending two neighbours would produce a shade neither of them has.
                ZCORE_TRY(slots.colormap, slot_from(r, batch, skin.colormap->width, skin.colormap->height,
                                                    skin.colormap->pixels, kSamplerNearestRepeat));
            }
            g.skins.push_back(slots);
        }
        g.intervals = group.intervals;
        out.push_back(std::move(g));
    }
    return out;
}

// Works in two stages. Everything that can fail comes first and touches only new buffers or pool
// space beyond the words in use; `pose_store` and the pool handle change only after the submit has
// succeeded. A failed call therefore leaves earlier models' poses as they were, and the next call
// reuses the same offset.
zcore::Result<UploadedBuffers> model_upload_buffers(Renderer& r, UploadBatch batch,
                                                    std::span<const MeshVertex> vertices,
                                                    std::span<const uint32_t> indices,
                                                    std::span<const uint32_t> pose_words) {
    DeviceContext& ctx = *r.ctx;
    UploadedBuffers out;
    auto vb = device_buffer(r, batch, bytes_of(vertices), 4, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    if (!vb) return std::move(vb).take_error();
    out.vertex_buffer = *vb;
    auto ib = device_buffer(r, batch, bytes_of(indices), 4, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    if (!ib) {
        destroy(r, out.vertex_buffer);
        return std::move(ib).take_error();
    }
    out.index_buffer = *ib;
    // For failures once both mesh buffers exist. It does not know about a newly grown pool, which
    // each later failure path has to destroy itself.
    auto fail = [&](zcore::Error e) -> zcore::Result<UploadedBuffers> {
        destroy(r, out.vertex_buffer);
        destroy(r, out.index_buffer);
        return e;
    };

    // Offsets count 32-bit words, while buffer sizes and copy positions count bytes, hence the
    // factors of 4. With 1000 words stored and 200 new ones, offset is 1000, length is 1200, and
    // the copy starts at byte 4000 of at least 4800.
    const uint64_t offset = r.pose_store.size();
    const uint64_t length = offset + pose_words.size();
    // The whole pool is bound as one storage buffer, so it may not outgrow what one binding can reach.
    const uint64_t limit = ctx.properties.limits.maxStorageBufferRange;
    // The second test keeps every word offset within 32 bits, which the cast below and the parts'
    // `pose_word_offset` depend on.
    if (length * 4 > limit || length > 0xFFFFFFFFull) return fail(zcore::Error{"model pose data too large"});
    out.pose_offset = static_cast<uint32_t>(offset);

    std::optional<GpuBuffer> grown;
    // A model without pose words leaves the pool alone, but the batch is still submitted below for
    // its vertices and indices.
    if (!pose_words.empty()) {
        if (r.model_vertex_pool.size < length * 4) {
            uint64_t size =
                std::clamp<uint64_t>(length * 8, kModelVertexPoolBytes, std::max(limit, length * 4));
            auto pool = gpu_create_buffer(ctx, size, kModelVertexPoolUsage, MemoryLocation::GpuOnly);
            if (!pool) return fail(std::move(pool).take_error());
            grown = *pool;
            auto old_words = std::span<const uint32_t>(r.pose_store);
            // The new pool is refilled from the CPU copy, not from the old GPU buffer. That is why
            // `pose_store` must match the pool word for word, in the same order.
            auto copied = upload_buffer_data(ctx, batch, grown->buffer, 0, bytes_of(old_words));
            if (copied)
                copied = upload_buffer_data(ctx, batch, grown->buffer, offset * 4, bytes_of(pose_words));
            if (!copied) {
                destroy(r, *grown);
                return fail(std::move(copied).take_error());
            }
        } else {
            auto copied =
                upload_buffer_data(ctx, batch, r.model_vertex_pool.buffer, offset * 4, bytes_of(pose_words));
            if (!copied) return fail(std::move(copied).take_error());
        }
    }
    // Waiting here means the copies are finished before the old pool is destroyed and before a
    // caller puts the model in the table.
    auto submitted = upload_submit_wait(ctx, std::move(batch));
    if (!submitted) {
        if (grown) destroy(r, *grown);
        return fail(std::move(submitted).take_error());
    }
    // Appending moves the end of the store, and with it the offset of the next model. The register
    // calls subtract their own word count from this new size to get their base.
    r.pose_store.insert(r.pose_store.end(), pose_words.begin(), pose_words.end());
    if (grown) {
        destroy(r, r.model_vertex_pool);
        r.model_vertex_pool = *grown;
        // The descriptors still name the buffer just destroyed, so they must be rewritten before
        // anything reads poses again.
        descriptors_update(r);
    }
    return out;
}

// Sprite entries own no buffers here and are skipped. The pose pool itself stays allocated: with
// the store empty, the next model starts at word 0 and overwrites it, and the pool grows only if
// that model needs more. All ids handed out earlier become invalid.
void models_release(Renderer& r) {
    for (ModelEntry& e : r.models) {
        if (!e.mesh) continue;
        destroy(r, e.mesh->vertex_buffer);
        destroy(r, e.mesh->index_buffer);
    }
    r.models.clear();
    r.pose_store.clear();
}

zcore::Result<ModelId> render_register_alias_model(Renderer& r, const zformats::AliasModel& model,
                                                   std::span<const std::vector<uint8_t>> overlays) {
    DeviceContext& ctx = *r.ctx;
    // The upload may replace the shared pose pool, and Vulkan forbids destroying a buffer that
    // pending work still uses, so the device has to be idle first.
    ctx.fns.vkDeviceWaitIdle(ctx.device);
    auto build = alias_mesh_build(model);
    if (!build) return std::move(build).take_error();
    auto batch = upload_begin(ctx);
    if (!batch) return std::move(batch).take_error();

    const bool transparent = (model.flags & 0x4000) != 0;
    // Widened to 64 bits before multiplying, so large dimensions cannot wrap and slip past the
    // length check below.
    const uint64_t skin_pixels = uint64_t{model.skin_width} * model.skin_height;
    std::vector<SkinGroup> groups;
    for (size_t g = 0; g < model.skins.size(); ++g) {
        SkinGroup group;
        for (const std::vector<uint8_t>& image : model.skins[g].images) {
            // A longer image is accepted, but only its first `skin_pixels` bytes are used.
            if (image.size() < skin_pixels) return zcore::Error{"model skin shorter than its size"};
            SkinLayers layers =
                model_load_skin_layers(r.palette, std::span(image).first(skin_pixels), transparent);
            // Overlay `g` applies to every image of skin group `g`, and only when it has exactly
            // the base layer's RGBA size. Otherwise the skin keeps its own layers.
            if (g < overlays.size() && overlays[g].size() == layers.base.size()) {
                const std::vector<uint8_t>& overlay = overlays[g];
                for (size_t p = 0; p + 3 < overlay.size(); p += 4) {
                    if (overlay[p + 3] == 0) continue;
                    // Wherever the overlay has any alpha the base turns opaque black, so the
                    // colour there comes from the glow layer alone. The overlay then replaces
                    // whatever glow the palette split produced.
                    layers.base[p] = layers.base[p + 1] = layers.base[p + 2] = 0;
                    layers.base[p + 3] = 255;
                }
                layers.glow = overlay;
            }
            SkinSlots slots;
            ZCORE_TRY(slots.base,
                      slot_from(r, *batch, model.skin_width, model.skin_height, layers.base, kSamplerUser));
            if (layers.glow) {
                ZCORE_TRY(slots.glow, slot_from(r, *batch, model.skin_width, model.skin_height, *layers.glow,
                                                kSamplerUser));
            }
            if (layers.colormap) {
                ZCORE_TRY(slots.colormap, slot_from(r, *batch, model.skin_width, model.skin_height,
                                                    *layers.colormap, kSamplerNearestRepeat));
            }
            group.skins.push_back(slots);
        }
        group.intervals = model.skins[g].intervals;
        groups.push_back(std::move(group));
    }

    auto mesh = upload_mesh(r, std::move(*batch), *build);
    if (!mesh) return std::move(mesh).take_error();
    MeshPart& part = mesh->parts[0];
    part.skin_groups = std::move(groups);
    // The build counted from the model's own first word. The store already includes this model, so
    // its size less the model's words is the base: 1200 - 200 = 1000.
    part.pose_word_offset += static_cast<uint32_t>(r.pose_store.size() - build->pose_words.size());
    mesh->pose_scale = {model.scale[0], model.scale[1], model.scale[2]};
    mesh->pose_origin = {model.translate[0], model.translate[1], model.translate[2]};
    mesh->pose_encoding = 0;
    mesh->skeletal = 0;
    return append_mesh(r, std::move(*mesh));
}

zcore::Result<ModelId> render_register_sprite(Renderer& r, const zformats::SpriteModel& sprite) {
    DeviceContext& ctx = *r.ctx;
    ctx.fns.vkDeviceWaitIdle(ctx.device);
    auto batch = upload_begin(ctx);
    if (!batch) return std::move(batch).take_error();
    SpriteEntry entry;
    for (const zformats::SpriteFrameGroup& group : sprite.frames) {
        SpriteGroupEntry g;
        for (const zformats::SpriteFrame& frame : group.frames) {
            // Version 32 frames are used as they are, as RGBA; other versions hold palette indices
            // and are expanded first.
            std::vector<uint8_t> rgba =
                sprite.version == 32 ? frame.pixels : palette_to_rgba(r.palette, frame.pixels, true, 255);
            uint32_t slot = 0;
            ZCORE_TRY(slot, slot_from(r, *batch, frame.width, frame.height, rgba, kSamplerNearestClamp));
            float x = static_cast<float>(frame.origin_x), y = static_cast<float>(frame.origin_y);
            // The origin is the frame's left and upper edge, with up positive. A 16 by 16 frame at
            // origin (-8, 8) spans -8 to 8 both ways.
            g.frames.push_back(
                {slot, x, x + static_cast<float>(frame.width), y - static_cast<float>(frame.height), y});
        }
        g.intervals = group.intervals;
        entry.groups.push_back(std::move(g));
    }
    // The entry joins the table only after its pixels are uploaded, so a failed submit hands out
    // no id.
    ZRENDER_TRY(upload_submit_wait(ctx, std::move(*batch)));
    entry.sprite_type = sprite.sprite_type;
    entry.radius = sprite.bounding_radius;
    ModelEntry e;
    e.kind = ModelKind::Sprite;
    e.sprite = std::move(entry);
    return append(r, std::move(e));
}

zcore::Result<ModelId> render_register_izm(Renderer& r, const zformats::IzmModel& model,
                                           std::span<const MeshSkinSet> skins) {
    DeviceContext& ctx = *r.ctx;
    ctx.fns.vkDeviceWaitIdle(ctx.device);
    auto build =
        izm_mesh_build(model, static_cast<uint32_t>(std::min<size_t>(r.pose_store.size(), 0xFFFFFFFFu)));
    if (!build) return std::move(build).take_error();
    auto batch = upload_begin(ctx);
    if (!batch) return std::move(batch).take_error();
    for (size_t i = 0; i < build->parts.size(); ++i) {
        // Sets match parts by position. Parts beyond the list get no skins and flag 0, and surplus
        // sets are ignored.
        const MeshSkinSet* set = i < skins.size() ? &skins[i] : nullptr;
        ZCORE_TRY(build->parts[i].skin_groups, model_upload_skin_groups(r, *batch, set));
        build->parts[i].flag = set ? set->flag : 0;
    }
    auto mesh = upload_mesh(r, std::move(*batch), *build);
    if (!mesh) return std::move(mesh).take_error();
    mesh->pose_scale = {1, 1, 1};
    mesh->pose_origin = {0, 0, 0};
    mesh->pose_encoding = 0;
    mesh->skeletal = 1;
    return append_mesh(r, std::move(*mesh));
}

zcore::Result<ModelId> render_register_mesh(Renderer& r, const zformats::Md3Model& model,
                                            std::span<const MeshSkinSet> skins) {
    DeviceContext& ctx = *r.ctx;
    ctx.fns.vkDeviceWaitIdle(ctx.device);
    auto build = md3_mesh_build(model);
    if (!build) return std::move(build).take_error();
    auto batch = upload_begin(ctx);
    if (!batch) return std::move(batch).take_error();
    for (size_t i = 0; i < build->parts.size(); ++i) {
        const MeshSkinSet* set = i < skins.size() ? &skins[i] : nullptr;
        ZCORE_TRY(build->parts[i].skin_groups, model_upload_skin_groups(r, *batch, set));
        build->parts[i].flag = set ? set->flag : 0;
    }
    const uint32_t words = static_cast<uint32_t>(build->pose_words.size());
    auto mesh = upload_mesh(r, std::move(*batch), *build);
    if (!mesh) return std::move(mesh).take_error();
    // Must come after upload_mesh, which appends the words. Unlike the IZM path, every part is
    // shifted here, since MD3 offsets count from the model's first word.
    const uint32_t base = static_cast<uint32_t>(r.pose_store.size()) - words;
    for (MeshPart& part : mesh->parts) part.pose_word_offset += base;
    // MD3 stores positions as integers in 1/64 units, so a stored 640 becomes 10.
    constexpr float kSixtyFourth = 1.0f / 64.0f;
    mesh->pose_scale = {kSixtyFourth, kSixtyFourth, kSixtyFourth};
    mesh->pose_origin = {0, 0, 0};
    mesh->pose_encoding = 1;
    mesh->skeletal = 0;
    return append_mesh(r, std::move(*mesh));
}

} // namespace zrender
