/*
 * Sorts sounds into volume categories by path prefix, and turns compressed clips into 16-bit mono
 * at the output rate. Both footstep functions look up a material's clip, build its name and hand
 * the bytes to clip_decode, which does the conversion. A clip that can't be decoded comes back
 * named but without samples.
 */
#include "zsound/category.h"

#include "zcore/ascii.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zsound {

namespace {

// The trailing slash makes a prefix match a whole folder: "rail/" takes "rail/0" but not
// "railing/0".
constexpr std::string_view kWeaponFolders[] = {"weapons/",   "player/", "footsteps/", "goggles/",
                                               "portal/",    "rail/",   "gel/",       "hookshot/",
                                               "boomerang/", "cable/",  "vorpweap/",  "vesko/weapons/"};

constexpr std::string_view kMonsterFolders[] = {
    "soldier/", "ogre/",      "shambler/", "demon/",      "dog/",     "enforcer/", "fish/",     "hknight/",
    "knight/",  "knight2/",   "shalrath/", "tarbaby/",    "wizard/",  "zombie/",   "boss1/",    "boss2/",
    "blob/",    "vore/",      "spid/",     "spider/",     "wrath/",   "golem/",    "gaunt/",    "pyro/",
    "dguard/",  "sentinel/",  "minotaur/", "hellknight/", "velkran/", "gremlin/",  "dorveth/",  "dragon/",
    "eel/",     "statue/",    "morph/",    "mummy/",      "wraith/",  "scorpion/", "jim/",      "baron/",
    "freddie/", "fumigator/", "justice/",  "lostsoul/",   "swamp/",   "monster/",  "monsters/", "enemies/"};

bool starts_with_any(std::string_view p, std::span<const std::string_view> list) {
    return std::any_of(list.begin(), list.end(), [&](std::string_view s) { return p.starts_with(s); });
}

} // namespace

SoundCategory sound_category(std::string_view name) {
    std::string lower = zcore::ascii_lower(name);
    std::string_view p = lower;
    // With the optional root removed, "Sound/Weapons/a.wav" and "weapons/a.wav" both land in the
    // weapons category.
    if (p.size() >= 6 && p.starts_with("sound/")) p.remove_prefix(6);
    if (p.starts_with("misc/menu") || p.starts_with("feedback/") || p.starts_with("hitfeedback"))
        return kCategoryInterface;
    if (p.starts_with("ambience/") || p.starts_with("ambient/")) return kCategoryAmbient;
    if (starts_with_any(p, kWeaponFolders)) return kCategoryWeapons;
    if (starts_with_any(p, kMonsterFolders)) return kCategoryMonsters;
    return kCategoryWorld;
}

Sfx clip_decode(std::string name, std::span<const uint8_t> bytes, uint32_t output_rate) {
    Sfx sfx;
    sfx.name = std::move(name);
    auto decoded = audio_decode_mono(bytes);
    if (!decoded || decoded->samples.empty()) return sfx;
    const std::vector<float>& src = decoded->samples;
    const uint64_t n = src.size();
    // A clip that reports no rate is taken to be at the output rate already.
    const uint32_t s_rate = decoded->rate ? decoded->rate : output_rate;
    const uint32_t r = std::max<uint32_t>(output_rate, 8000);
    auto to_i16 = [](float v) {
        const double x = std::clamp(static_cast<double>(v) * 32767.0, -32768.0, 32767.0);
        // A NaN passes through std::clamp unchanged, and converting it to an integer is undefined,
        // so it becomes 0 here.
        return static_cast<int16_t>(std::isnan(x) ? 0.0 : x);
    };
    if (s_rate == r) {
        sfx.samples.reserve(n);
        for (float v : src) sfx.samples.push_back(to_i16(v));
        return sfx;
    }
    const double ratio = static_cast<double>(s_rate) / static_cast<double>(r);
    // 100 samples at 22050 Hz going to 44100 give a ratio of 0.5 and so 200 output samples. The
    // result is then cut at kSfxMaxSamples.
    const auto count = static_cast<uint64_t>(std::ceil(static_cast<double>(n) / ratio));
    sfx.samples.resize(std::min<uint64_t>(count, kSfxMaxSamples));
    for (uint64_t j = 0; j < sfx.samples.size(); ++j) {
        const double p = static_cast<double>(j) * s_rate / r;
        const uint64_t fl = static_cast<uint64_t>(std::floor(p));
        // Interpolation past the last source sample holds that sample. In the same example j = 199
        // gives p = 99.5, and both indices become 99.
        const uint64_t i0 = std::min(fl, n - 1);
        const uint64_t i1 = std::min(fl + 1, n - 1);
        const double f = p - std::floor(p);
        sfx.samples[j] = to_i16(static_cast<float>(src[i0] + (src[i1] - src[i0]) * f));
    }
    return sfx;
}

Sfx footstep_variant_decode(uint32_t material, uint32_t variant, uint32_t output_rate) {
    const auto table = footstep_materials();
    if (material >= table.size()) return Sfx{};
    const FootstepMaterial& m = table[material];
    // The mask wraps the variant into the four steps, so 5 picks step 1; the name below uses the
    // same mask.
    const FootstepClip& clip = m.steps[variant & 3];
    return clip_decode(fmt::format("footsteps/{}_{}", m.name, variant & 3), {clip.data, clip.size},
                       output_rate);
}

Sfx footstep_sound_decode(uint32_t material, uint32_t output_rate) {
    const auto table = footstep_materials();
    if (material >= table.size()) return Sfx{};
    const FootstepMaterial& m = table[material];
    return clip_decode(fmt::format("footsteps/{}_land", m.name), {m.land.data, m.land.size}, output_rate);
}

} // namespace zsound
