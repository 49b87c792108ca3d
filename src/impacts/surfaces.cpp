/*
 * Classifies a texture by lower-casing its name and running ordered prefix and substring tests on
 * it, and turns the resulting class into a footstep code. For a trace hit, the name comes from the
 * texture found under the hit, and the same classifier is joined with a mean colour taken from
 * that texture's last mip level. Colours are averaged once per texture name and then read from the
 * caller's cache.
 */
#include "src/impacts/surfaces.h"

#include <algorithm>

namespace zorva::impacts {

namespace {

// The whole vocabulary; the order decides ties.
constexpr std::string_view kMetalWords[] = {
    "metal",  "wizmet", "wmet",   "metflor", "metflr",  "metalt", "sfloor", "tech",   "twall",
    "comp",   "plat",   "pipe",   "grate",   "rivet",   "steel",  "iron",   "copper", "bronze",
    "silver", "gold",   "button", "basebtn", "floorsw", "swtch",  "switch", "light",  "slip",
    "mtl",    "chain",  "vent",   "door",    "key",     "+0exit", "exit"};
constexpr std::string_view kGroundWords[] = {"ground", "grnd",  "dirt", "grass", "mud",
                                             "sand",   "earth", "moss", "soil",  "rubble"};
constexpr std::string_view kWoodWords[] = {"wood", "crate", "plank", "timber", "tree", "trunk"};

std::string lowered(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool contains(std::string_view s, std::string_view w) {
    return s.find(w) != std::string_view::npos;
}

template <std::size_t N> bool contains_any(std::string_view s, const std::string_view (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words),
                       [&](std::string_view w) { return contains(s, w); });
}

bool wood_lowered(std::string_view s) {
    return contains_any(s, kWoodWords) ||
           (s.size() >= 6 && (s.starts_with("door03") || s.starts_with("door04")));
}

// Expects a lower-case name with its animation prefix removed. The letters "met" alone are not
// enough: "met5_1" passes on its digit, while "meteor" does not match here.
bool metal_beginning(std::string_view rest) {
    if (rest.size() < 3) return false;
    if (rest.starts_with("cop") || rest == "m5_" || rest.starts_with("ecop") || rest.starts_with("met_") ||
        rest.starts_with("m5_"))
        return true;
    return rest.size() >= 4 && rest.starts_with("met") && rest[3] >= '1' && rest[3] <= '9';
}

} // namespace

bool is_wood_texture(std::string_view name) {
    return wood_lowered(lowered(name));
}

SurfaceClass surface_class_from_texture(std::string_view name) {
    const std::string s = lowered(name);
    const std::string_view v(s);
    if (v.starts_with("sky")) return SurfaceClass::none;
    if (contains(v, "trigger") || contains(v, "clip")) return SurfaceClass::none;
    // "*lava1" gives lava and "*tele01" gives none; a name with this first character and none of
    // the three words falls through to water.
    if (!v.empty() && (v[0] == '!' || v[0] == '*')) {
        if (contains(v, "lava")) return SurfaceClass::lava;
        if (contains(v, "slime")) return SurfaceClass::slime;
        if (contains(v, "tele")) return SurfaceClass::none;
        return SurfaceClass::water;
    }
    // Wood must be tested before metal because "door" is a metal word: "door03_1" is wood, while
    // "door02_1" goes on to metal.
    if (wood_lowered(v)) return SurfaceClass::wood;
    // The animation prefix ("+0", "+a") is set aside for the beginnings only.
    const std::string_view rest = v.size() >= 3 && v[0] == '+' ? v.substr(2) : v;
    if (metal_beginning(rest)) return SurfaceClass::metal;
    if (contains_any(v, kMetalWords)) return SurfaceClass::metal;
    // Reached only when no metal word matched, so "sandlight" has already become metal through
    // "light".
    if (contains_any(v, kGroundWords)) return SurfaceClass::ground;
    return SurfaceClass::stone;
}

uint8_t footstep_material_of(SurfaceClass c) {
    switch (c) {
    case SurfaceClass::metal:
        return 1;
    case SurfaceClass::wood:
        return 2;
    case SurfaceClass::ground:
        return 3;
    case SurfaceClass::water:
        return kFootstepWater;
    case SurfaceClass::slime:
        return kFootstepSlime;
    case SurfaceClass::lava:
        return kFootstepLava;
    // none shares code 0 with stone, as does a value outside the enum.
    case SurfaceClass::stone:
    case SurfaceClass::none:
        break;
    }
    return kFootstepStone;
}

HitFxSurface hitfx_surface_info(HitFxSurfaceCache& cache, const EffectWorld& world,
                                const zpart::FxTrace& hit) {
    HitFxSurface out;
    const zformats::MipTexture* tex = fx_surface_at(world, hit);
    if (!tex) return out;
    out.surface = surface_class_from_texture(tex->name);
    if (auto it = cache.colours.find(tex->name); it != cache.colours.end()) {
        out.r = it->second[0];
        out.g = it->second[1];
        out.b = it->second[2];
        return out;
    }
    // Kept when the palette is absent or short, or when the texture has no pixels in its last
    // level; it equals the defaults of HitFxSurface.
    std::array<uint8_t, 3> colour{120, 115, 105};
    if (cache.palette && cache.palette->size() >= 768 && !tex->mips.empty() && !tex->mips.back().empty()) {
        const auto& level = tex->mips.back();
        std::array<uint64_t, 3> sum{};
        // Index 255 reads palette bytes 765 to 767, hence the demand for 768 bytes above.
        for (uint8_t p : level)
            for (std::size_t c = 0; c < 3; ++c) sum[c] += (*cache.palette)[p * 3u + c];
        for (std::size_t c = 0; c < 3; ++c) colour[c] = static_cast<uint8_t>(sum[c] / level.size());
    }
    // The fallback colour is stored too, so a palette supplied later does not alter names already
    // seen.
    cache.colours.emplace(tex->name, colour);
    out.r = colour[0];
    out.g = colour[1];
    out.b = colour[2];
    return out;
}

} // namespace zorva::impacts
