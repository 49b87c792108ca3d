// The typed filters of the lists (the mods pages, the demos page, the settings search): whether a filter's
// characters appear in a text in order, and how well (runs, word starts and a contiguous match score more;
// longer texts a little less).
//
//   FuzzyMatch, fuzzy_match(filter, text)
#pragma once

#include <cstdint>
#include <string_view>

namespace zcore {

struct FuzzyMatch {
    bool matched = false;
    int32_t score = 0;
};

FuzzyMatch fuzzy_match(std::string_view filter, std::string_view text);

} // namespace zcore
