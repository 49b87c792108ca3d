/*
 * Builds sets of short sound effects on demand, keeps them by output rate and starts them on the
 * mixer. Each getter passes its cache, a set size and a synthesiser to one shared template, which
 * refills the cache if needed and returns a shared reference. The play functions read the rate
 * from the sound handle, fetch the variant and pass it to one sender. A cache must serve one
 * family only, as nothing in it records which synthesiser filled it.
 */
#include "src/addons/sound_variants.h"

#include "zsound/addon_synth.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace zorva::addons {
namespace {

// The variant of a cache made at `rate`: the whole set again when the rate changed or the cache is
// empty. The index comes from a server's or a demo's line: one beyond the set gives no sound.
template <typename Make>
zsound::SfxRef variant(SoundVariantCache& cache, uint32_t rate, uint32_t index, uint32_t count, Make make) {
    if (cache.rate != rate || cache.variants.empty()) {
        // Built aside so the cache changes only once the full set exists: if synthesis or an
        // allocation throws, the old variants and their rate stay paired.
        std::vector<zsound::SfxRef> fresh;
        fresh.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            fresh.push_back(std::make_shared<const zsound::Sfx>(make(i, rate)));
        cache.variants = std::move(fresh);
        cache.rate = rate;
    }
    return index < cache.variants.size() ? cache.variants[index] : nullptr;
}

void start(zsound::SoundHandle* sound, zsound::SfxRef sfx, const zsound::Vec3& origin, float volume,
           float attenuation) {
    // An empty reference is how the getters answer an index out of range; no event is sent for it.
    if (!sfx) return;
    zsound::mixer_send(*sound,
                       zsound::ChannelOp{zsound::Start(-1, 0, origin, volume, attenuation, std::move(sfx))});
}

} // namespace

zsound::SfxRef rail_sound_variant_get(SoundVariantCache& cache, uint32_t rate, uint32_t v) {
    return variant(cache, rate, v, 4, [](uint32_t i, uint32_t r) { return zsound::rail_sound_synth(i, r); });
}
zsound::SfxRef gel_sound_cache_get(SoundVariantCache& cache, uint32_t rate, uint32_t v) {
    return variant(cache, rate, v, 10, [](uint32_t i, uint32_t r) { return zsound::gel_sound_synth(i, r); });
}
zsound::SfxRef gel_sound_cache_get2(SoundVariantCache& cache, uint32_t rate, uint32_t v) {
    return gel_sound_cache_get(cache, rate, v);
}
zsound::SfxRef boomerang_sound_variant_get(SoundVariantCache& cache, uint32_t rate, uint32_t v) {
    return variant(cache, rate, v, 4,
                   [](uint32_t i, uint32_t r) { return zsound::boomerang_sound_synth(i, r); });
}
zsound::SfxRef hookshot_sound_variant_get(SoundVariantCache& cache, uint32_t rate, uint32_t v) {
    return variant(cache, rate, v, 4,
                   [](uint32_t i, uint32_t r) { return zsound::hookshot_sound_synth(i, r); });
}
zsound::SfxRef cable_sound_variant_get(SoundVariantCache& cache, uint32_t rate, uint32_t v) {
    return variant(cache, rate, v, 3, [](uint32_t i, uint32_t r) { return zsound::cable_sound_synth(i, r); });
}
zsound::SfxRef portal_sound_variant_get(SoundVariantCache& cache, uint32_t rate, uint32_t kind,
                                        uint32_t side) {
    // Both parts are checked before packing: kind 0 with side 2 would otherwise become index 2,
    // which is kind 1, side 0.
    if (kind > 3 || side > 1) return nullptr;
    // Kind 3, side 1 packs to 7, the last of the eight, and the lambda unpacks it as 7 / 2 = 3 and
    // 7 % 2 = 1.
    return variant(cache, rate, kind * 2 + side, 8,
                   [](uint32_t i, uint32_t r) { return zsound::portal_sound_synth(i / 2, i % 2, r); });
}

void boomerang_sound_play(SoundVariantCache& cache, uint32_t v, const zsound::Vec3& origin,
                          zsound::SoundHandle* sound) {
    if (!sound) return;
    // The whoosh of a boomerang in flight (variant 3) is quieter than its throw, stun and catch.
    const float volume = v == 3 ? 0.5f : 0.9f;
    start(sound, boomerang_sound_variant_get(cache, sound->output_rate(), v), origin, volume, 0.8f);
}
void hookshot_sound_play(SoundVariantCache& cache, uint32_t v, const zsound::Vec3& origin,
                         zsound::SoundHandle* sound) {
    if (!sound) return;
    start(sound, hookshot_sound_variant_get(cache, sound->output_rate(), v), origin, 0.9f, 0.8f);
}
void gel_sound_play(SoundVariantCache& cache, zsound::SoundHandle* sound, const zsound::Vec3& origin) {
    if (!sound) return;
    // Variant 1 is the only one of the ten started here, though the first call makes the whole
    // set.
    start(sound, gel_sound_cache_get(cache, sound->output_rate(), 1), origin, 0.55f, 1.0f);
}
void portal_sound_play(SoundVariantCache& cache, uint32_t kind, uint32_t side, const zsound::Vec3& origin,
                       zsound::SoundHandle* sound) {
    if (!sound) return;
    start(sound, portal_sound_variant_get(cache, sound->output_rate(), kind, side), origin, 0.8f, 0.7f);
}

// Adds a swept sine to a short noise click under a fade envelope. On rises from 900 towards 6100
// Hz over 0.55 s, off falls from 4500 towards 300 Hz over 0.32 s; at 48000 Hz that is 26400 and
// 15360 samples.
zsound::Sfx goggles_toggle_sound_synth(bool on, uint32_t rate) {
    zsound::Sfx sfx;
    sfx.name = on ? "goggles/on" : "goggles/off";
    if (rate == 0) return sfx;
    const double d = on ? 0.55 : 0.32;
    const double r = rate;
    const auto count = static_cast<std::size_t>(std::floor(d * r));
    sfx.samples.resize(count);
    // The fixed seed repeats the same noise on each call. It must not be zero, as the xor-shifts
    // would then yield zero forever.
    uint32_t x = 0x12345679u;
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const double u = static_cast<double>(static_cast<int32_t>(x)) * 0x1p-31;
        const double s = static_cast<double>(i) / r, t = s / d, b = 1 - t;
        const double f = on ? 900 + 5200 * t * t : 300 + 4200 * b;
        // The phase is summed step by step because f changes with each sample; sin of f times the
        // time would not follow the intended pitch.
        phase += f * 2 * std::numbers::pi / r;
        const double tone = on ? std::sin(phase) * 0.35 * std::pow(b, 0.6) : std::sin(phase) * 0.4 * b * b;
        const double click = std::exp(-300 * s) * u * 0.9;
        // Fades in over 2 ms and out over the last 20 ms, so neither end starts or stops with a
        // jump.
        const double envelope = std::min(s / 0.002, 1.0) * std::min((d - s) / 0.02, 1.0);
        const double v = std::clamp(envelope * (click + tone) * 20000, -32768.0, 32767.0);
        sfx.samples[i] = static_cast<int16_t>(v);
    }
    return sfx;
}

void goggles_sound_play(GogglesSounds& state, bool on, const zsound::Vec3& origin,
                        zsound::SoundHandle* sound) {
    if (!sound) return;
    // Index 1 is the on sound; the lambda turns the index back into the flag.
    auto sfx = variant(state.cache, sound->output_rate(), on ? 1 : 0, 2,
                       [](uint32_t i, uint32_t r) { return goggles_toggle_sound_synth(i == 1, r); });
    start(sound, std::move(sfx), origin, 0.7f, 0);
}

} // namespace zorva::addons
