/*
 * Builds the alias models of the add-on weapons, from carried zlib blocks or from computed
 * vertices, and registers them with the renderer. A request first looks in the ModelCache; on a
 * miss the palette is loaded, the model is decoded or generated, its colours are matched to
 * palette indices, and finish registers it and stores the outcome. Failures are stored too, so a
 * damaged block is decoded and reported once per cache. addon_model_ensure picks the loader by
 * name and relies on that loader having filled the cache entry.
 */
#include "src/addons/embedded_models.h"

#include "zcore/zlib_stream.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace zorva::addons {

namespace {

using zformats::AliasModel;
using zformats::AliasSkin;

// The last index of the palette's ordinary colours: 224..255 are drawn at full brightness.
constexpr uint32_t kLastLit = 223;
constexpr uint32_t kLastFullbright = 254;

// Clamping comes before the cast, since converting a float outside the byte's range is undefined:
// 300 becomes 255 and -4 becomes 0.
uint8_t round_channel(float v) {
    return static_cast<uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

// Each distinct colour is searched once per build; a 512 x 512 skin holds far fewer colours than pixels.
class ColourMemo {
public:
    explicit ColourMemo(std::span<const uint8_t> palette, uint32_t last) : palette_(palette), last_(last) {}
    uint8_t index(std::array<uint8_t, 3> rgb) {
        // Adding 1 frees key 0 to mark an empty slot: black is stored as 1.
        const uint32_t key = (static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2]) + 1;
        // Growing comes before the slot is computed, because a rehash moves the keys. A table at
        // most half full has an empty slot, so the probe below ends; the first call finds size 0
        // and allocates.
        if (used_ * 2 >= keys_.size()) grow();
        size_t slot = hash(key) & (keys_.size() - 1);
        while (keys_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & (keys_.size() - 1);
        if (keys_[slot] == 0) {
            keys_[slot] = key;
            values_[slot] = palette_nearest(palette_, rgb, last_);
            ++used_;
        }
        return values_[slot];
    }

private:
    static size_t hash(uint32_t k) { return static_cast<size_t>(k * 2654435761u) ^ (k >> 15); }
    // Sizes run 1024, 2048, 4096 and so on: masking with size - 1 needs powers of two. The old
    // keys are distinct, so reinsertion looks only for an empty slot, and used_ does not change.
    void grow() {
        std::vector<uint32_t> keys(std::max<size_t>(1024, keys_.size() * 2), 0);
        std::vector<uint8_t> values(keys.size());
        for (size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i] == 0) continue;
            size_t slot = hash(keys_[i]) & (keys.size() - 1);
            while (keys[slot] != 0) slot = (slot + 1) & (keys.size() - 1);
            keys[slot] = keys_[i];
            values[slot] = values_[i];
        }
        keys_ = std::move(keys);
        values_ = std::move(values);
    }
    std::span<const uint8_t> palette_;
    uint32_t last_;
    std::vector<uint32_t> keys_;
    std::vector<uint8_t> values_;
    size_t used_ = 0;
};

struct Stages {
    const char* geometry;
    const char* mdl;
    const char* texture;
};
constexpr Stages kToy{"bundled toy geometry", "bundled toy MDL", "bundled toy texture"};
constexpr Stages kRailgun{"bundled railgun geometry", "bundled railgun MDL", "bundled railgun texture"};
constexpr Stages kPortal{"bundled portal geometry", "bundled portal MDL", "bundled portal texture"};
constexpr Stages kHookshot{"bundled hookshot geometry", "bundled hookshot MDL", "bundled hookshot texture"};
constexpr Stages kSticky{"bundled stickybomb launcher", "bundled stickybomb MDL",
                         "bundled stickybomb texture"};
constexpr Stages kBoomerang{"bundled boomerang geometry", "bundled boomerang MDL",
                            "bundled boomerang texture"};

// After a successful decode, rgb holds width x height x 3 bytes and the first skin image one byte
// a pixel, so the builders index both without bounds checks.
struct Decoded {
    AliasModel model;
    std::vector<uint8_t> rgb; // 3 bytes a skin pixel
};

// Every member checks what the generic build of old trusted: a skin as long as the MDL skin, and a first
// skin image to read the mask from. A carried block that fails any step gives the stage's text.
zcore::Result<Decoded> decode(const EmbeddedBlock& geometry, const EmbeddedBlock& skin, const Stages& st) {
    auto mdl_bytes = zcore::inflate_zlib(geometry.stream, geometry.size);
    if (!mdl_bytes) return zcore::Error{fmt::format("{}: the block does not inflate", st.geometry)};
    auto model = zformats::mdl_read(*mdl_bytes);
    if (!model) return zcore::Error{fmt::format("{}: {}", st.mdl, zcore::error_text(model.error_record()))};
    if (!view::alias_model_consistent(*model) || model->skins.empty() || model->skins[0].images.empty())
        return zcore::Error{fmt::format("{}: no usable skin or frame", st.mdl)};
    auto rgb = zcore::inflate_zlib(skin.stream, skin.size);
    if (!rgb) return zcore::Error{fmt::format("{}: the block does not inflate", st.texture)};
    // Widened before multiplying, so large dimensions from the header cannot wrap at 32 bits to a
    // small count that happens to match the data.
    const uint64_t pixels = static_cast<uint64_t>(model->skin_width) * model->skin_height;
    if (rgb->size() != pixels * 3 || model->skins[0].images[0].size() != pixels)
        return zcore::Error{fmt::format("{}: {} bytes for a {}x{} skin", st.texture, rgb->size(),
                                        model->skin_width, model->skin_height)};
    return Decoded{std::move(*model), std::move(*rgb)};
}

AliasSkin single_skin(std::vector<uint8_t> indices) {
    AliasSkin s;
    s.images.push_back(std::move(indices));
    return s;
}

// A missing palette gives an empty vector, not an error: skin_quantise then fills the skin with
// index 0 and the model still loads.
std::vector<uint8_t> palette_load(const zcore::SearchPath& fs) {
    auto bytes = zcore::fs_load_file(fs, "gfx/palette.lmp");
    return bytes ? std::move(*bytes) : std::vector<uint8_t>{};
}

// Failed loads are found too, so the loaders pass a hit through present. The pointer leads into
// the cache's own entry and is not meant to be kept.
const ModelLoadResult* cached(ModelCache& cache, std::string_view name) {
    auto it = cache.entries.find(std::string(name));
    return it == cache.entries.end() ? nullptr : &it->second;
}

ModelLoadResult remember(ModelCache& cache, std::string_view name, std::optional<zframe::ModelId> handle) {
    ModelLoadResult r;
    if (handle) {
        r.handle = *handle;
        r.type = 1; // alias
    } else {
        r.state = view::kModelFailed;
    }
    cache.entries[std::string(name)] = r;
    return r;
}

std::optional<ModelLoadResult> present(const ModelLoadResult& r) {
    if (r.state == view::kModelFailed) return std::nullopt;
    return r;
}

// Registers a finished model (a registration error is not printed: the add-on just shows nothing) or
// reports the stage text of a damaged block; either way the outcome is cached.
std::optional<ModelLoadResult> finish(ModelCache& cache, std::string_view name,
                                      zcore::Result<AliasModel> model,
                                      std::span<const std::vector<uint8_t>> glow_layers,
                                      AddonRenderPort& port, const ModelFaultReport& report) {
    // Stays empty both when the build failed and when the port refuses the model; the two end as
    // the same cached failure, but only the first is reported.
    std::optional<zframe::ModelId> handle;
    if (!model) {
        if (report) report(zcore::error_text(model.error_record()));
    } else if (auto id = port.register_alias_model(*model, glow_layers)) {
        handle = *id;
    }
    return present(remember(cache, name, handle));
}

// Scaling works on the RGB bytes before the palette search, because a palette index cannot be
// scaled as a colour. With k 0.6 a channel of 200 becomes 120.
std::vector<uint8_t> scaled_quantise(std::span<const uint8_t> palette, std::span<const uint8_t> rgb,
                                     float k) {
    std::vector<uint8_t> scaled(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) scaled[i] = round_channel(static_cast<float>(rgb[i]) * k);
    return skin_quantise(palette, scaled);
}

// A packed vertex decodes as byte * scale + translate, so multiplying both resizes the model about
// its origin while the vertex bytes stay untouched. The radius must follow to keep enclosing the
// model.
void scale_model(AliasModel& m, float k) {
    m.scale = {m.scale.x * k, m.scale.y * k, m.scale.z * k};
    m.translate = {m.translate.x * k, m.translate.y * k, m.translate.z * k};
    m.bounding_radius *= k;
}

const EmbeddedModel& member(std::string_view name) {
    // The table is made by the build from the same list of names the callers use.
    const EmbeddedModel* m = embedded_model_find(name);
    static const EmbeddedModel kNone{};
    return m ? *m : kNone;
}

// Both boomerangs get the skin darkened to 0.6; the 0.6 that the view model passes as size is a
// separate number and changes only the geometry.
zcore::Result<AliasModel> boomerang_of(std::span<const uint8_t> palette, float size) {
    const EmbeddedModel& m = member("@boomerang");
    ZCORE_TRY(Decoded d, decode(m.geometry, m.skin, kBoomerang));
    d.model.skins = {single_skin(scaled_quantise(palette, d.rgb, 0.6f))};
    if (size != 1) scale_model(d.model, size);
    return std::move(d.model);
}

} // namespace

const EmbeddedModel* embedded_model_find(std::string_view pseudo_name) {
    for (const EmbeddedModel& m : embedded_models())
        if (m.pseudo_name == pseudo_name) return &m;
    return nullptr;
}

uint8_t palette_nearest(std::span<const uint8_t> palette, std::array<uint8_t, 3> rgb, uint32_t last) {
    const size_t n = palette.size() / 3;
    // Fewer than two whole colours count as no palette and give index 0. Otherwise last is cut to
    // the final entry, so a short palette is not read past its end.
    if (n < 2) return 0;
    last = static_cast<uint32_t>(std::min<size_t>(n - 1, last));
    uint32_t best = 0, best_d = UINT32_MAX;
    for (uint32_t i = 0; i <= last; ++i) {
        uint32_t d = 0;
        for (int c = 0; c < 3; ++c) {
            const int e = static_cast<int>(palette[i * 3 + c]) - rgb[c];
            d += static_cast<uint32_t>(e * e);
        }
        if (d < best_d) best = i, best_d = d; // only a strictly nearer entry replaces: ties stay lower
    }
    return static_cast<uint8_t>(best);
}

std::vector<uint8_t> skin_quantise(std::span<const uint8_t> palette, std::span<const uint8_t> rgb) {
    std::vector<uint8_t> out(rgb.size() / 3, 0);
    if (palette.size() / 3 < 2) return out;
    ColourMemo memo(palette, kLastLit);
    for (size_t i = 0; i < out.size(); ++i) out[i] = memo.index({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
    return out;
}

// Finds the glowing pixels by colour alone, without a mask. The result is RGBA, one entry a skin
// pixel, and stays transparent black where nothing glows.
std::vector<uint8_t> glow_layer_build(std::span<const uint8_t> rgb) {
    std::vector<uint8_t> out(rgb.size() / 3 * 4, 0);
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
        const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        // The margins between channels ask for a clear hue, not just brightness: (40, 80, 160)
        // counts as blue, while the grey (200, 200, 200) meets neither test.
        const bool blue = g + 10 < b && r + 50 < b && b > 90;
        const bool red_orange = g + 25 < r && r > 110 && b + 70 < r;
        // Red must also have more green than blue, so a crimson such as (200, 20, 60) is left out
        // although it meets red_orange.
        if (!blue && !(red_orange && g > b)) continue;
        // Raises the strongest channel towards 255, at most doubling it: (40, 80, 160) becomes
        // (64, 128, 255), but (0, 0, 100) stops at 200. The tests above leave a maximum over 90,
        // so the divisor is never zero.
        const float s = std::min(255.0f / static_cast<float>(std::max({r, g, b})), 2.0f);
        for (int c = 0; c < 3; ++c) out[4 * i + c] = round_channel(static_cast<float>(rgb[3 * i + c]) * s);
        out[4 * i + 3] = 255;
    }
    return out;
}

std::optional<zframe::ModelId> embedded_model_get(std::string_view name, const EmbeddedBlock& geometry,
                                                  const EmbeddedBlock& skin, bool glow, ModelCache& cache,
                                                  const zcore::SearchPath& fs, AddonRenderPort& port,
                                                  const ModelFaultReport& report) {
    if (const ModelLoadResult* hit = cached(cache, name)) {
        if (auto r = present(*hit)) return r->handle;
        return std::nullopt;
    }
    const std::vector<uint8_t> palette = palette_load(fs);
    std::vector<std::vector<uint8_t>> layers;
    // The lambda confines the early exit of ZCORE_TRY to the build step, so a failed decode still
    // reaches finish, which reports and caches it.
    auto model = [&]() -> zcore::Result<AliasModel> {
        ZCORE_TRY(Decoded d, decode(geometry, skin, kToy));
        d.model.skins = {single_skin(skin_quantise(palette, d.rgb))};
        if (glow) layers.push_back(glow_layer_build(d.rgb));
        return std::move(d.model);
    }();
    auto r = finish(cache, name, std::move(model), layers, port, report);
    if (!r) return std::nullopt;
    return r->handle;
}

// The generator runs only on a miss, so a palette changed later does not reach a model already in
// the cache.
std::optional<ModelLoadResult> procedural_model_get(std::string_view name, const ModelGenerator& generator,
                                                    ModelCache& cache, const zcore::SearchPath& fs,
                                                    AddonRenderPort& port, const ModelFaultReport& report) {
    if (const ModelLoadResult* hit = cached(cache, name)) return present(*hit);
    const std::vector<uint8_t> palette = palette_load(fs);
    return finish(cache, name, generator(palette), {}, port, report);
}

// Paints the bomb's 16 x 16 skin from three matched colours. With an empty palette all entries tie
// and the first one wins: body and band become 0, the glowing accent 224.
AliasSkin sticky_palette_nearest(std::span<const uint8_t> palette, bool glowing) {
    // Bytes past the file's end read as black, so a short palette still gives three indices.
    auto nearest = [&](std::array<int, 3> rgb, uint32_t first, uint32_t last) {
        uint32_t best = first, best_d = UINT32_MAX;
        for (uint32_t i = first; i <= last; ++i) {
            uint32_t d = 0;
            for (uint32_t c = 0; c < 3; ++c) {
                const size_t at = i * 3 + c;
                const int e = (at < palette.size() ? palette[at] : 0) - rgb[c];
                d += static_cast<uint32_t>(e * e);
            }
            if (d < best_d) best = i, best_d = d;
        }
        return static_cast<uint8_t>(best);
    };
    const uint8_t body = nearest({70, 22, 16}, 0, kLastLit);
    const uint8_t band = nearest({30, 26, 22}, 0, kLastLit);
    const uint8_t accent =
        glowing ? nearest({255, 50, 20}, 224, kLastFullbright) : nearest({120, 30, 20}, 0, kLastLit);
    std::vector<uint8_t> pixels(256);
    for (uint32_t i = 0; i < 256; ++i) {
        // 112 to 143 are rows 7 and 8, the middle stripe: two pixels of accent, then two of band.
        // The other rows have band at columns 0, 4, 8 and 12 over the body colour.
        if (i >= 112 && i <= 143)
            pixels[i] = (i & 2) ? band : accent;
        else
            pixels[i] = i % 4 == 0 ? band : body;
    }
    return single_skin(std::move(pixels));
}

// Builds a sphere of radius 4 with four spikes out to 5.2: a pole, three rings of eight and the
// other pole, 26 vertices and 48 triangles. num_verts, the texture coordinates and the frame's
// vertices must agree on that count and order.
zcore::Result<AliasModel> sticky_bomb_model_generate(std::span<const uint8_t> palette) {
    AliasModel m;
    // kScale is 10.4 / 255, so the bytes 0 to 255 span -5.2 to 5.2, just the reach of the spikes.
    // Height 4 packs as 9.2 / kScale = 225.6, rounded to 226.
    constexpr float kScale = 0.04078431f, kHalf = 5.2f;
    m.scale = {kScale, kScale, kScale};
    m.translate = {-kHalf, -kHalf, -kHalf};
    m.bounding_radius = kHalf;
    m.skin_width = m.skin_height = 16;
    m.num_verts = 26;
    m.size = 4.0f;
    std::vector<zcore::Vec3> v(26);
    v[0] = {0, 0, 4};
    v[25] = {0, 0, -4};
    m.tex_coords.resize(26);
    m.tex_coords[0] = {0, 8, 0};
    m.tex_coords[25] = {0, 8, 15};
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * 45.0f * 3.14159265f / 180.0f;
        const float c = std::cos(a), s = std::sin(a), ring = 4 * 0.70710677f;
        const float spike = k % 2 == 0 ? 5.2f : 4.0f;
        v[1 + k] = {ring * c, ring * s, 2.828427f};
        v[9 + k] = {spike * c, spike * s, 0};
        v[17 + k] = {ring * c, ring * s, -2.828427f};
        m.tex_coords[1 + k] = {0, 2 * k, 4};
        // Row 8 puts the equator, and with it the spikes, on the accent stripe that
        // sticky_palette_nearest paints in rows 7 and 8.
        m.tex_coords[9 + k] = {0, 2 * k, 8};
        m.tex_coords[17 + k] = {0, 2 * k, 12};
    }
    for (int k = 0; k < 8; ++k) {
        // The modulo joins step 7 back to step 0. Corners run clockwise seen from outside, which
        // is why the top cap names n before k and the bottom cap k before n.
        const int n = (k + 1) % 8;
        const std::array<std::array<int32_t, 3>, 6> tris{{{0, 1 + n, 1 + k},
                                                          {1 + k, 1 + n, 9 + k},
                                                          {1 + n, 9 + n, 9 + k},
                                                          {9 + k, 9 + n, 17 + k},
                                                          {9 + n, 17 + n, 17 + k},
                                                          {25, 17 + k, 17 + n}}};
        for (const auto& t : tris) m.triangles.push_back({1, t});
    }
    zformats::AliasFrame frame;
    frame.name = "bomb";
    frame.bbox_max = {255, 255, 255, 0};
    const auto normals = zformats::mdl_vertex_normals();
    for (const zcore::Vec3& p : v) {
        auto pack = [&](float c) {
            return static_cast<uint8_t>(std::clamp(std::round((c + kHalf) / kScale), 0.0f, 255.0f));
        };
        const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        const zcore::Vec3 dir{p.x / len, p.y / len, p.z / len};
        uint8_t best = 0;
        float best_d = -2;
        for (size_t i = 0; i < normals.size(); ++i) {
            const float d = normals[i].x * dir.x + normals[i].y * dir.y + normals[i].z * dir.z;
            if (d >= best_d) best = static_cast<uint8_t>(i), best_d = d; // the later entry on ties
        }
        frame.verts.push_back({pack(p.x), pack(p.y), pack(p.z), best});
    }
    zformats::AliasFrameGroup group;
    group.bbox_min = frame.bbox_min;
    group.bbox_max = frame.bbox_max;
    group.frames.push_back(std::move(frame));
    m.frames.push_back(std::move(group));
    // Skin 0 is the plain bomb and skin 1 the glowing one; code that picks a skin by number
    // depends on this order.
    m.skins = {sticky_palette_nearest(palette, false), sticky_palette_nearest(palette, true)};
    return m;
}

zcore::Result<AliasModel> sticky_launcher_model_build(std::span<const uint8_t> palette) {
    const EmbeddedModel& m = member("@sticky_launcher");
    ZCORE_TRY(Decoded d, decode(m.geometry, m.skin, kSticky));
    d.model.skins = {single_skin(skin_quantise(palette, d.rgb))};
    scale_model(d.model, 1.05f);
    return std::move(d.model);
}

zcore::Result<AliasModel> boomerang_model_build(std::span<const uint8_t> palette) {
    return boomerang_of(palette, 1);
}

zcore::Result<AliasModel> boomerang_view_model_build(std::span<const uint8_t> palette) {
    return boomerang_of(palette, 0.6f);
}

// The carried MDL skin serves as a mask here, not as a picture. Where it is 1 the pixel keeps its
// colour and is copied to the glow layer; elsewhere it is dimmed, 200 becoming 156.
std::optional<ModelLoadResult> railgun_model_load(ModelCache& cache, const zcore::SearchPath& fs,
                                                  AddonRenderPort& port, const ModelFaultReport& report) {
    constexpr std::string_view kName = "@railgun";
    if (const ModelLoadResult* hit = cached(cache, kName)) return present(*hit);
    const std::vector<uint8_t> palette = palette_load(fs);
    std::vector<std::vector<uint8_t>> layers;
    auto model = [&]() -> zcore::Result<AliasModel> {
        const EmbeddedModel& m = member(kName);
        ZCORE_TRY(Decoded d, decode(m.geometry, m.skin, kRailgun));
        // Refers into the skins that are replaced after the loop, so nothing may read mask past
        // that assignment.
        const std::vector<uint8_t>& mask = d.model.skins[0].images[0];
        std::vector<uint8_t> dimmed(d.rgb.size());
        std::vector<uint8_t> glow(mask.size() * 4, 0);
        for (size_t i = 0; i < mask.size(); ++i)
            for (size_t c = 0; c < 3; ++c) {
                const uint8_t v = d.rgb[3 * i + c];
                dimmed[3 * i + c] = mask[i] == 1 ? v : round_channel(static_cast<float>(v) * 0.78f);
                if (mask[i] == 1) glow[4 * i + c] = v, glow[4 * i + 3] = 255;
            }
        d.model.skins = {single_skin(skin_quantise(palette, dimmed))};
        layers.push_back(std::move(glow));
        return std::move(d.model);
    }();
    return finish(cache, kName, std::move(model), layers, port, report);
}

// Makes eight skins from four colour pairs: k / 2 picks the pair, and k % 2 which of its colours
// the mask-3 pixels show. Skin 5 uses pair 2 and shows its second colour there.
std::optional<ModelLoadResult> portal_projector_model_load(ModelCache& cache, const zcore::SearchPath& fs,
                                                           AddonRenderPort& port,
                                                           const ModelFaultReport& report) {
    constexpr std::string_view kName = "@portal_projector";
    if (const ModelLoadResult* hit = cached(cache, kName)) return present(*hit);
    const std::vector<uint8_t> palette = palette_load(fs);
    auto model = [&]() -> zcore::Result<AliasModel> {
        const EmbeddedModel& m = member(kName);
        ZCORE_TRY(Decoded d, decode(m.geometry, m.skin, kPortal));
        // Copied, because the skins are cleared before the loop that reads the mask.
        const std::vector<uint8_t> mask = d.model.skins[0].images[0];
        // Pixels outside mask 1 to 5 look the same in all eight skins, so they are matched once
        // and each skin starts from this copy.
        const std::vector<uint8_t> base = skin_quantise(palette, d.rgb);
        // The tints reach the fullbright colours on the emitters (mask 1..3), not on the trim (4, 5).
        ColourMemo bright(palette, kLastFullbright), lit(palette, kLastLit);
        d.model.skins.clear();
        for (uint32_t k = 0; k < 8; ++k) {
            const auto& scheme = kPortalColours[k / 2];
            std::vector<uint8_t> skin = base;
            for (size_t i = 0; i < mask.size(); ++i) {
                const uint8_t v = mask[i];
                if (v < 1 || v > 5) continue;
                const auto& colour = v == 1 || v == 4   ? scheme[0]
                                     : v == 2 || v == 5 ? scheme[1]
                                                        : scheme[k % 2];
                // The strongest source channel acts as brightness, so shading survives the
                // recolouring: a colour channel of 200 at brightness 128 gives 200 * 128 / 255 =
                // 100.
                const uint32_t l = std::max({d.rgb[3 * i], d.rgb[3 * i + 1], d.rgb[3 * i + 2]});
                std::array<uint8_t, 3> tint{};
                for (size_t c = 0; c < 3; ++c) tint[c] = static_cast<uint8_t>(colour[c] * l / 255);
                if (palette.size() / 3 < 2)
                    skin[i] = 0;
                else
                    skin[i] = v <= 3 ? bright.index(tint) : lit.index(tint);
            }
            d.model.skins.push_back(single_skin(std::move(skin)));
        }
        return std::move(d.model);
    }();
    return finish(cache, kName, std::move(model), {}, port, report);
}

std::optional<ModelLoadResult> hookshot_model_load(ModelCache& cache, const zcore::SearchPath& fs,
                                                   AddonRenderPort& port, const ModelFaultReport& report) {
    constexpr std::string_view kName = "@hookshot";
    if (const ModelLoadResult* hit = cached(cache, kName)) return present(*hit);
    const std::vector<uint8_t> palette = palette_load(fs);
    auto model = [&]() -> zcore::Result<AliasModel> {
        const EmbeddedModel& m = member(kName);
        ZCORE_TRY(Decoded d, decode(m.geometry, m.skin, kHookshot));
        d.model.skins = {single_skin(skin_quantise(palette, d.rgb))};
        return std::move(d.model);
    }();
    return finish(cache, kName, std::move(model), {}, port, report);
}

// An unknown name gives nullopt and leaves no cache entry. A known model that failed gives its
// stored result with kModelFailed, where the loaders themselves return nullopt.
std::optional<ModelLoadResult> addon_model_ensure(std::string_view name, ModelCache& cache,
                                                  const zcore::SearchPath& fs, AddonRenderPort& port,
                                                  const ModelFaultReport& report) {
    const std::pair<std::string_view, ModelGenerator> procedural[] = {
        {"@sticky_bomb", sticky_bomb_model_generate},
        {"@sticky_launcher", sticky_launcher_model_build},
        {"@boomerang", boomerang_model_build},
        {"@boomerang_view", boomerang_view_model_build},
    };
    auto generator = std::find_if(std::begin(procedural), std::end(procedural),
                                  [&](const auto& p) { return p.first == name; });
    // These names must be tested before the embedded_model_find fallback: their blocks are looked
    // up in the same table, and the generic loader would ignore their masks and use the toy fault
    // texts.
    if (name == "@railgun")
        (void)railgun_model_load(cache, fs, port, report);
    else if (name == "@portal_projector")
        (void)portal_projector_model_load(cache, fs, port, report);
    else if (name == "@hookshot")
        (void)hookshot_model_load(cache, fs, port, report);
    else if (generator != std::end(procedural))
        (void)procedural_model_get(name, generator->second, cache, fs, port, report);
    else if (const EmbeddedModel* m = embedded_model_find(name))
        (void)embedded_model_get(name, m->geometry, m->skin, m->glow, cache, fs, port, report);
    else
        return std::nullopt;
    // Whichever branch ran has left an entry under this very name, after success and failure
    // alike, so the lookup cannot give null. A new branch must do the same.
    return *cached(cache, name);
}

} // namespace zorva::addons
