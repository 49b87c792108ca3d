/*
 * Checks the helper that grows two per-owner tables together and the builder of the stroke
 * texture. Owners are given as raw floats, odd values included, and the returned index is compared
 * with the table sizes. The texture is read through its alpha channel as four cells of 128 x 128
 * pixels.
 */
#include "src/addons/effect_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace zorva::addons;

// The client's two boomerang tables, as plain as the program keeps them.
struct Flight {
    uint8_t in_flight = 0;
};
// Both tables are indexed by the same owner, so their sizes must stay equal.
struct Tables {
    std::vector<std::vector<std::pair<uint64_t, float>>> marked;
    std::vector<Flight> flights;
};

// An accepted owner is truncated and leaves index + 1 entries: 7.99 gives index 7 and 8 entries.
// Negative values and not-a-number become 0, while a refused owner leaves both tables empty.
TEST(EffectState, OwnerValuesBecomeIndicesUpTo255) {
    struct Case {
        float owner;
        bool ok;
        uint64_t index;
    } cases[] = {
        {-3.7f, true, 0},
        {std::nanf(""), true, 0},
        {255.9f, true, 255},
        {256.0f, false, 256},
        {std::numeric_limits<float>::infinity(), false, UINT64_MAX},
        {1e30f, false, UINT64_MAX},
        {7.99f, true, 7},
    };
    for (const Case& c : cases) {
        Tables fx;
        const auto [ok, index] = fx_entity_slots_ensure(fx.marked, fx.flights, c.owner);
        EXPECT_EQ(ok, c.ok) << c.owner;
        EXPECT_EQ(index, c.index) << c.owner;
        EXPECT_EQ(fx.marked.size(), c.ok ? c.index + 1 : 0) << c.owner;
        EXPECT_EQ(fx.flights.size(), fx.marked.size());
        EXPECT_LE(fx.marked.size(), 256u);
    }
}

TEST(EffectState, TablesGrowTogetherAndNewOwnersAreNotInFlight) {
    Tables fx;
    EXPECT_TRUE(fx_entity_slots_ensure(fx.marked, fx.flights, 10).first);
    ASSERT_EQ(fx.marked.size(), 11u);
    ASSERT_EQ(fx.flights.size(), 11u);
    for (const auto& f : fx.flights) EXPECT_EQ(f.in_flight, 0);
    fx.flights[3].in_flight = 1;
    EXPECT_TRUE(fx_entity_slots_ensure(fx.marked, fx.flights, 2).first); // never shrinks, keeps what is there
    EXPECT_EQ(fx.flights.size(), 11u);
    EXPECT_EQ(fx.flights[3].in_flight, 1);
}

TEST(EffectState, StrokeTextureShapes) {
    const std::vector<uint8_t> t = stroke_texture_build();
    ASSERT_EQ(t.size(), 256u * 256 * 4);
    auto alpha = [&](uint32_t x, uint32_t y) { return t[(y * 256 + x) * 4 + 3]; };
    for (size_t i = 0; i < t.size(); ++i)
        if (i % 4 != 3) {
            ASSERT_EQ(t[i], 255);
        }
    // Cell 3 (bottom right): a round blob nearly opaque at its centre.
    EXPECT_GE(alpha(128 + 64, 128 + 64), 243);
    EXPECT_LE(alpha(128 + 64, 128 + 64), 245);
    for (uint32_t cell = 0; cell < 4; ++cell) {
        const uint32_t x0 = 128 * (cell % 2), y0 = 128 * (cell / 2);
        // The corners and two edge middles must be fully transparent; the centre check below rules
        // out a blank cell.
        for (auto [x, y] : {std::pair{0u, 0u}, {127u, 0u}, {0u, 127u}, {127u, 127u}, {64u, 0u}, {0u, 64u}})
            EXPECT_EQ(alpha(x0 + x, y0 + y), 0) << cell;
        EXPECT_GT(alpha(x0 + 64, y0 + 64), 100) << cell;
    }
    // A second build must give the same bytes.
    EXPECT_EQ(stroke_texture_build(), t);
}

} // namespace
