// Textures, pictures and sky boxes: the texture half of the asset interface.
#include "zcore/fs.h"
#include "zformats/picture.h"
#include "zrender/check.h"
#include "zrender/renderer_state.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zrender {

namespace {

// The largest side any texture call accepts; past it sizes stop fitting the device and 32-bit products.
constexpr uint32_t kMaxTextureSide = 16384;

// Drops the queued updates of one image and frees their staging buffers. It has to run before the
// image is destroyed, or a later frame would copy into a dead handle. The last entry fills the
// gap, so the order of the list is not kept, and the index stays put because the moved entry has
// not been tested yet.
void destroy_pending_for(Renderer& r, VkImage image) {
    auto& list = r.pending_updates;
    for (size_t i = 0; i < list.size();) {
        if (list[i].image != image) {
            ++i;
            continue;
        }
        // An update of zero bytes was queued without a staging buffer.
        if (list[i].staging) gpu_destroy_buffer(*r.ctx, *list[i].staging);
        list[i] = std::move(list.back());
        list.pop_back();
    }
}

} // namespace

// Destroys the image only when the slot owns it; a borrowed one is just forgotten. The destruction
// is immediate, so the caller must make sure the GPU no longer uses the image, as render_set_sky
// does by waiting. A slot number out of range is ignored.
void slot_release(Renderer& r, uint32_t slot) {
    if (slot >= r.slots.size()) return;
    TextureSlot& entry = r.slots[slot];
    if (entry.lifetime != kSlotFree && entry.owns_image && entry.image.image) {
        destroy_pending_for(r, entry.image.image);
        gpu_destroy_image(*r.ctx, entry.image);
    }
    // With the handle cleared, releasing the same slot twice destroys nothing the second time.
    entry.image = GpuImage{};
    entry.owns_image = true;
    entry.lifetime = kSlotFree;
}

zcore::Result<TextureId> render_create_picture(Renderer& r, const zformats::IndexedImage& picture) {
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // check. Extra pixels are allowed.
    if (uint64_t{picture.width} * picture.height > picture.pixels.size())
        return zcore::Error{"picture pixels shorter than the picture"};
    auto rgba = palette_to_rgba(r.palette, picture.pixels, true, 255);
    return render_create_texture(r, picture.width, picture.height, rgba, kSamplerNearestRepeat);
}

// Changes only the recorded size; the image stays as it is. The next render_update_texture sees
// the difference and builds a new image.
zcore::Result<void> render_set_texture_size(Renderer& r, TextureId texture, uint32_t width, uint32_t height) {
    if (texture >= r.textures.size()) return zcore::Error{"no such picture"};
    if (width > kMaxTextureSide || height > kMaxTextureSide) return zcore::Error{"texture too large"};
    r.textures[texture].width = width;
    r.textures[texture].height = height;
    return zcore::ok();
}

// Replaces the top rows of a picture. When the slot's image already fits, the copy is only queued
// in pending_updates; otherwise the device is drained and a new image takes over the same slot, so
// the texture's number stays valid.
zcore::Result<void> render_update_texture(Renderer& r, TextureId texture, std::span<const uint8_t> rgba,
                                          uint32_t rows) {
    if (texture >= r.textures.size()) return zcore::Error{"no such picture"};
    DeviceContext& ctx = *r.ctx;
    const TextureEntry entry = r.textures[texture];
    uint32_t w = entry.width, h = entry.height;
    if (w > kMaxTextureSide || h > kMaxTextureSide) return zcore::Error{"texture too large"};
    // More rows than the picture has are cut off: 200 rows for a 256 x 128 picture copy 128 and
    // need 131072 bytes.
    uint32_t copied = std::min(rows, h);
    uint64_t need = uint64_t{w} * copied * 4;
    if (rgba.size() < need) return zcore::Error{"texture pixels shorter than the update"};
    if (entry.slot >= r.slots.size()) return zcore::Error{"no such picture"};
    TextureSlot& slot = r.slots[entry.slot];

    // Reuse needs an owned image of exactly this size with one level and one layer; with more
    // levels the smaller ones would keep showing the old pixels.
    bool same = slot.lifetime != kSlotFree && slot.owns_image && slot.image.image && slot.image.width == w &&
                slot.image.height == h && slot.image.levels == 1 && slot.image.layers == 1;
    if (same) {
        PendingTextureUpdate update{slot.image.image, std::nullopt, w, h, copied};
        if (need > 0) {
            auto staging =
                gpu_create_buffer(ctx, need, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryLocation::CpuToGpu);
            if (!staging) return std::move(staging).take_error();
            std::memcpy(staging->allocation.mapped, rgba.data(), need);
            update.staging = *staging;
        }
        // The new staging buffer exists by now, so a failed allocation above returns with the
        // earlier queued update still in place.
        destroy_pending_for(r, slot.image.image);
        r.pending_updates.push_back(std::move(update));
        return zcore::ok();
    }

    // Recreate: a new size, a mipmapped or layered image, or a free slot.
    ctx.fns.vkDeviceWaitIdle(ctx.device);
    // A borrowed image is not taken over here, so it is not destroyed at the end either.
    GpuImage old = slot.owns_image ? slot.image : GpuImage{};
    // A free slot has no sampler worth keeping; any other slot keeps its own.
    SamplerIndex sampler = slot.lifetime == kSlotFree ? kSamplerNearestRepeat : slot.sampler;
    if (old.image) destroy_pending_for(r, old.image);
    ImageDesc desc;
    // Vulkan does not allow an image of zero extent, so an empty picture gets a 1 x 1 image.
    desc.width = std::max(w, 1u);
    desc.height = std::max(h, 1u);
    desc.usage = kTextureUsage;
    auto image = gpu_create_image(ctx, desc);
    if (!image) return std::move(image).take_error();
    // A lambda gathers the early returns, so whichever step fails, the new image is destroyed in
    // one place.
    auto uploaded = [&]() -> zcore::Result<void> {
        auto batch = upload_begin(ctx);
        if (!batch) return std::move(batch).take_error();
        // Fewer rows than the image has: the copy is recorded for those rows alone, and with zero
        // rows there is no buffer at all.
        if (rows < h) {
            std::optional<GpuBuffer> staging;
            if (need > 0) {
                auto made =
                    gpu_create_buffer(ctx, need, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryLocation::CpuToGpu);
                if (!made) return std::move(made).take_error();
                std::memcpy(made->allocation.mapped, rgba.data(), need);
                // The batch holds the buffer because it must outlive the GPU's copy.
                batch->staging.push_back(*made);
                staging = *made;
            }
            upload_record_image_copy(ctx.fns, batch->cmd, image->image, desc.width, desc.height, copied,
                                     staging.has_value(), staging ? staging->buffer : VK_NULL_HANDLE);
        } else {
            // Hands over just one image's worth of pixels. For an empty picture the 1 x 1 image
            // takes 4 bytes while need is 0, so the span may be shorter and is then passed as it
            // is.
            std::span<const uint8_t> level = rgba.first(uint64_t{desc.width} * desc.height * 4 <= rgba.size()
                                                            ? uint64_t{desc.width} * desc.height * 4
                                                            : rgba.size());
            ZRENDER_TRY(upload_image_data(ctx, *batch, *image, std::span(&level, 1)));
        }
        return upload_submit_wait(ctx, std::move(*batch));
    }();
    if (!uploaded) {
        gpu_destroy_image(ctx, *image);
        return uploaded; // the old image stays in the slot, unchanged
    }
    // Each frame has its own descriptor sets, and all must point to the new view before the old
    // image is destroyed.
    for (const FrameSlot& f : r.frames)
        write_texture_slot(ctx, f.sets, entry.slot, r.sampler_for(sampler), image->view);
    slot.image = *image;
    slot.owns_image = true;
    slot.sampler = sampler;
    slot.lifetime = kSlotPermanent;
    if (old.image) gpu_destroy_image(ctx, old);
    return zcore::ok();
}

zcore::Result<void> render_set_sky(Renderer& r, const std::optional<SkyBoxFaces>& faces) {
    DeviceContext& ctx = *r.ctx;
    // The old faces are destroyed at once, so frames still running must finish first.
    ctx.fns.vkDeviceWaitIdle(ctx.device);
    if (r.sky_installed) {
        // Cleared before the release, so an error further down leaves no sky installed and the old
        // slots are not released again.
        r.sky_installed = false;
        for (uint32_t slot : r.sky_slots) slot_release(r, slot);
    }
    if (!faces) return zcore::ok();
    auto batch = upload_begin(ctx);
    if (!batch) return std::move(batch).take_error();
    // The slots are collected here and reach the renderer only after the upload has finished.
    std::array<uint32_t, 6> slots{};
    for (size_t i = 0; i < 6; ++i) {
        const zformats::RgbaImage& face = (*faces)[i];
        if (face.width > kMaxTextureSide || face.height > kMaxTextureSide)
            return zcore::Error{"texture too large"};
        std::span<const uint8_t> level = face.pixels;
        // Clamping keeps the border of a face from picking up texels of its opposite edge, which
        // would show as seams.
        auto slot = texture_slot_create(r, *batch, face.width, face.height, std::span(&level, 1), kSlotMap,
                                        kSamplerNearestClamp);
        if (!slot) return std::move(slot).take_error();
        slots[i] = *slot;
    }
    ZRENDER_TRY(upload_submit_wait(ctx, std::move(*batch)));
    r.sky_installed = true;
    r.sky_slots = slots;
    return zcore::ok();
}

// Refuses "..", path separators, colons and control characters. An empty name passes.
bool sky_name_safe(std::string_view name) {
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        // Where char is signed, bytes from 128 up are negative and would count as control
        // characters: 0xE9 is -23, but 233 as unsigned.
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 32 || u == 127) return false;
    }
    return true;
}

// All six faces or nothing. For each face the TGA is tried first and the PCX only if there is no
// TGA; a TGA that exists but does not read ends the load.
std::optional<SkyBoxFaces> render_load_skybox(const zcore::SearchPath& fs, std::string_view name) {
    // The name comes from map entities and server messages: it may only name files of gfx/env itself.
    if (!sky_name_safe(name)) return std::nullopt;
    // Face i here becomes slot i in render_set_sky, so this order must match the one used for
    // drawing.
    static constexpr std::string_view kSuffixes[6] = {"rt", "bk", "lf", "ft", "up", "dn"};
    SkyBoxFaces faces;
    for (size_t i = 0; i < 6; ++i) {
        std::string base = "gfx/env/" + std::string(name) + std::string(kSuffixes[i]);
        if (auto tga = zcore::fs_load_file(fs, base + ".tga")) {
            auto image = zformats::tga_read(*tga);
            if (!image) return std::nullopt;
            faces[i] = std::move(*image);
            continue;
        }
        auto pcx = zcore::fs_load_file(fs, base + ".pcx");
        if (!pcx) return std::nullopt;
        auto image = zformats::pcx_read(*pcx);
        if (!image) return std::nullopt;
        zformats::RgbaImage rgba;
        rgba.width = image->width;
        rgba.height = image->height;
        // Uses the palette stored in the PCX file, not the renderer's.
        rgba.pixels = palette_to_rgba(image->palette, image->pixels, false, 0);
        faces[i] = std::move(rgba);
    }
    return faces;
}

} // namespace zrender
