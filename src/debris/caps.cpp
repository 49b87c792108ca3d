#include "src/debris/caps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorva::debris {

namespace {

// The threshold rule: sorted lives, the one at c - N; everything strictly below it goes, so pieces
// sharing the threshold all stay (the kind may stay above its cap until the next trim).
void trim(DebrisSystem& s, uint64_t cap, uint8_t bleeds) {
    auto of_kind = [bleeds](const DebrisPiece& p) { return p.origin_kind == 0 && p.bleeds == bleeds; };
    std::vector<float> lives;
    for (const DebrisPiece& p : s.pieces)
        if (of_kind(p)) lives.push_back(p.life);
    if (lives.size() <= cap) return;
    std::sort(lives.begin(), lives.end(), [](float a, float b) {
        // The total order of floats: a NaN life sorts to an end instead of breaking the sort.
        return std::isless(a, b) || (std::isnan(b) && !std::isnan(a));
    });
    const float threshold = lives[lives.size() - static_cast<std::size_t>(cap)];
    std::erase_if(s.pieces, [&](const DebrisPiece& p) { return of_kind(p) && p.life < threshold; });
}

} // namespace

void debris_trim_shrapnel(DebrisSystem& system, uint64_t cap) {
    trim(system, cap, 0);
}

void debris_trim_gibs(DebrisSystem& system, uint64_t cap) {
    trim(system, cap, 1);
}

} // namespace zorva::debris
