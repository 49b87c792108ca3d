// The filter of the debug boxes (`r_showbboxes`): which of the server's box records the frame draws, by
// mode, pending think, health and a text filter of words.
//
//   BboxRecord                         the fields of one box record the filter reads
//   BboxFilter, bbox_filter_read(cvars)   mode, think and health settings and the filter text
//   bbox_filter_word_match(record, word)  "#N" entity number, "=name" exact class, else a class substring
//   bbox_filter_words(text)            the words of a filter text, split at Unicode white space
//   bbox_filter_next(records, next, filter)   the next record from `next` on that passes, or none
#pragma once

#include "zcore/cvar.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::bboxes {

struct BboxRecord {
    std::string_view classname;
    uint32_t entity = 0;
    float health = 0;
    float next_think = 0;
    uint8_t marked = 0; // set by the box collector
};

struct BboxFilter {
    int32_t mode = 0;   // 0 draws nothing
    float think = 0;    // > 0: only with a pending think; < 0: only without
    float health = 0;   // > 0: only health above 0; < 0: only 0 or less
    std::string filter; // words separated by white space
};

BboxFilter bbox_filter_read(const zcore::CvarRegistry& cvars);

bool bbox_filter_word_match(const BboxRecord& record, std::string_view word);
std::vector<std::string_view> bbox_filter_words(std::string_view text);

// Advances `next` past the record it answers.
const BboxRecord* bbox_filter_next(std::span<const BboxRecord> records, std::size_t& next,
                                   const BboxFilter& filter);

} // namespace zorva::bboxes
