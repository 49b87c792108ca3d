// The caps of spawned shards and gibs: the least life goes, ties at the threshold stay, the other kinds
// keep their places.
#include "src/debris/caps.h"

#include <gtest/gtest.h>

#include <limits>

namespace zorva::debris {
namespace {

DebrisPiece piece(uint64_t kind, float life, int bleeds) {
    DebrisPiece p;
    p.origin_kind = kind;
    p.life = life;
    p.bleeds = static_cast<uint8_t>(bleeds);
    return p;
}

TEST(DebrisCaps, TheLeastLifeGoesAndTiesAtTheThresholdStay) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> lives;
        uint64_t cap;
        std::vector<float> kept;
    } cases[] = {
        {{5, 1, 3, 2}, 2, {5, 3}},         {{1, 1, 1}, 1, {1, 1, 1}},      {{4, 2}, 2, {4, 2}},
        {{inf, 1, inf, 2}, 2, {inf, inf}}, {{inf, inf, 3}, 1, {inf, inf}},
    };
    for (const auto& k : cases) {
        for (const uint8_t bleeds : {0, 1}) {
            SCOPED_TRACE(::testing::PrintToString(k.lives) + (bleeds ? " gibs" : " shards"));
            DebrisSystem s;
            // An adopted piece and one of the other spawned kind first, with the least life of all.
            s.pieces.push_back(piece(1, -5, 1));
            s.pieces.push_back(piece(0, -5, 1 - bleeds));
            for (const float l : k.lives) s.pieces.push_back(piece(0, l, bleeds));
            bleeds ? debris_trim_gibs(s, k.cap) : debris_trim_shrapnel(s, k.cap);
            ASSERT_EQ(s.pieces.size(), k.kept.size() + 2);
            EXPECT_EQ(s.pieces[0].origin_kind, 1u);
            EXPECT_EQ(s.pieces[1].bleeds, 1 - bleeds);
            for (std::size_t i = 0; i < k.kept.size(); ++i) EXPECT_EQ(s.pieces[i + 2].life, k.kept[i]);
        }
    }
}

} // namespace
} // namespace zorva::debris
