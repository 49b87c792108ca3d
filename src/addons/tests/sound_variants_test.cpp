/*
 * Checks the add-on sounds that are computed rather than loaded, first as samples and then as the
 * events a play sends to the mixer. A variant cache holds one whole set of sounds for one output
 * rate; asking for any member fills it, and asking at another rate replaces it. The play functions
 * fetch from such a cache and queue a start on a SoundHandle, and take empties that queue so a
 * test can look at the events.
 */
#include "src/addons/sound_variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

using namespace zorva::addons;

uint64_t fnv1a(const std::vector<int16_t>& samples) {
    uint64_t h = 1469598103934665603ull;
    for (int16_t s : samples)
        for (int b = 0; b < 2; ++b) {
            // Low byte first by shifting, so the hash does not depend on the machine's byte order.
            // The cast to uint16_t keeps the sign of a negative sample out of the shift.
            h ^= static_cast<uint8_t>(static_cast<uint16_t>(s) >> (8 * b));
            h *= 1099511628211ull;
        }
    return h;
}

std::vector<zsound::MixerEvent> take(zsound::SoundHandle& h) {
    std::lock_guard lock(h.queue()->mutex);
    // The queue is left empty, so the next take sees only what was sent after this one. The lock
    // is held for the swap.
    return std::exchange(h.queue()->events, {});
}

TEST(GogglesSound, TheSwitchSoundsAtTheOutputRate) {
    const zsound::Sfx on = goggles_toggle_sound_synth(true, 48000);
    const zsound::Sfx off = goggles_toggle_sound_synth(false, 48000);
    EXPECT_EQ(on.name, "goggles/on");
    EXPECT_EQ(off.name, "goggles/off");
    // 26400 / 48000 = 0.55 s, and 24255 / 44100 below is the same length; the off sound lasts
    // 15360 / 48000 = 0.32 s.
    ASSERT_EQ(on.samples.size(), 26400u);
    EXPECT_EQ(off.samples.size(), 15360u);
    EXPECT_EQ(on.samples[0], 0); // the attack starts from silence
    EXPECT_FALSE(on.loop_start);
    EXPECT_GT(*std::max_element(on.samples.begin(), on.samples.end()), 3000);
    EXPECT_EQ(goggles_toggle_sound_synth(true, 44100).samples.size(), 24255u);
    // The same rate gives the same samples.
    EXPECT_EQ(fnv1a(on.samples), fnv1a(goggles_toggle_sound_synth(true, 48000).samples));
    EXPECT_NE(fnv1a(on.samples), fnv1a(off.samples));
    // A rate of 0 gives a sound without samples.
    EXPECT_TRUE(goggles_toggle_sound_synth(true, 0).samples.empty());
}

TEST(SoundVariants, ARateChangeRemakesTheWholeSetAndOldSoundsStay) {
    SoundVariantCache cache;
    const zsound::SfxRef first = rail_sound_variant_get(cache, 48000, 2);
    // Asking for variant 2 alone made all four.
    EXPECT_EQ(cache.variants.size(), 4u);
    EXPECT_EQ(rail_sound_variant_get(cache, 48000, 2), first); // kept, not made again
    const zsound::SfxRef other = rail_sound_variant_get(cache, 44100, 2);
    EXPECT_NE(other, first);
    EXPECT_EQ(cache.rate, 44100u);
    EXPECT_FALSE(first->samples.empty()); // a channel still playing it keeps its samples
    // The same sound lasts as long at either rate, so the higher rate needs more samples.
    EXPECT_GT(first->samples.size(), other->samples.size());

    SoundVariantCache portal;
    EXPECT_EQ(portal_sound_variant_get(portal, 48000, 2, 1)->name, "portal/2_1");
    // Four kinds with two variants each, which is why 4, 0 and 0, 2 are refused below.
    EXPECT_EQ(portal.variants.size(), 8u);
    SoundVariantCache gel;
    EXPECT_EQ(gel_sound_cache_get(gel, 48000, 9)->name, "gel/9");
    EXPECT_EQ(gel.variants.size(), 10u);
    // Kinds, sides and variants come from a server's lines: past the set there is no sound.
    EXPECT_FALSE(gel_sound_cache_get(gel, 48000, 10));
    EXPECT_FALSE(portal_sound_variant_get(portal, 48000, 4, 0));
    EXPECT_FALSE(portal_sound_variant_get(portal, 48000, 0, 2));
}

TEST(SoundVariants, PlaysSendOneStartAndNothingWithoutSound) {
    // The loader finds no file, so a sound that reaches the queue must have been computed.
    zsound::SoundHandle h([](std::string_view) { return std::nullopt; }, 48000);
    GogglesSounds goggles;
    goggles_sound_play(goggles, true, {1, 2, 3}, nullptr);
    EXPECT_TRUE(goggles.cache.variants.empty()); // no sound: nothing made
    goggles_sound_play(goggles, true, {1, 2, 3}, &h);
    auto events = take(h);
    ASSERT_EQ(events.size(), 1u);
    const auto& start = std::get<zsound::Start>(std::get<zsound::ChannelOp>(events[0]).op);
    EXPECT_EQ(start.sound->name, "goggles/on");
    EXPECT_EQ(start.entity, -1);
    EXPECT_EQ(start.entity_channel, 0);
    EXPECT_FLOAT_EQ(start.volume, 0.7f);
    EXPECT_FLOAT_EQ(start.attenuation, 0);
    EXPECT_EQ(start.origin, (zsound::Vec3{1, 2, 3}));

    SoundVariantCache boom, gel, bad;
    // Variant 7 is outside the set, so no event may be queued.
    boomerang_sound_play(bad, 7, {}, &h);
    EXPECT_TRUE(take(h).empty());
    boomerang_sound_play(boom, 1, {}, &h);
    gel_sound_play(gel, &h, {});
    events = take(h);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<zsound::Start>(std::get<zsound::ChannelOp>(events[0]).op).sound->name, "boomerang/1");
    EXPECT_EQ(std::get<zsound::Start>(std::get<zsound::ChannelOp>(events[1]).op).sound->name, "gel/1");
}

// The boomerang's throw, stun and catch play at 0.9; the whoosh of one in flight at 0.5; all at 0.8.
TEST(SoundVariants, TheBoomerangsWhooshIsQuieterThanItsOtherSounds) {
    zsound::SoundHandle h([](std::string_view) { return std::nullopt; }, 48000);
    SoundVariantCache boom;
    // Events are queued in the order of the calls, so want is indexed by variant: 3 is the whoosh.
    for (uint32_t v : {0u, 1u, 2u, 3u}) boomerang_sound_play(boom, v, {}, &h);
    const auto events = take(h);
    ASSERT_EQ(events.size(), 4u);
    const float want[] = {0.9f, 0.9f, 0.9f, 0.5f};
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& start = std::get<zsound::Start>(std::get<zsound::ChannelOp>(events[i]).op);
        EXPECT_FLOAT_EQ(start.volume, want[i]) << start.sound->name;
        EXPECT_FLOAT_EQ(start.attenuation, 0.8f) << start.sound->name;
    }
}

} // namespace
