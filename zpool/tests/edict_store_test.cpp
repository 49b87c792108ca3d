#include "zpool/edict_store.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zpool;

namespace {
EdictStore store(uint32_t max, uint32_t reserved, uint32_t fields = 2) {
    EdictStore s;
    s.max_edicts = max;
    s.reserved = reserved;
    s.entity_fields = fields;
    for (uint32_t e = 0; e < reserved; ++e) edict_pool_claim(s, e);
    edict_pool_size_words(s);
    return s;
}
} // namespace

TEST(EdictPool, ReusableRule) {
    struct Case {
        float freed;
        double now;
        bool reusable;
    };
    const std::vector<Case> cases = {
        {1.9f, 1.9, true},   {10.0f, 10.4, false}, {10.0f, 10.6, true},
        {10.0f, 10.5, false}, {-std::numeric_limits<float>::infinity(), 0.0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(edict_pool_reusable(c.freed, c.now), c.reusable) << c.freed << " " << c.now;
}

TEST(EdictPool, TakeReleaseAndClaim) {
    EdictStore s = store(6, 2);
    EXPECT_EQ(s.slot_count(), 2u);
    EXPECT_TRUE(s.free_queue.empty());
    EXPECT_EQ(edict_pool_take(s, 0), 2u);
    EXPECT_EQ(edict_pool_take(s, 0), 3u);
    edict_pool_release(s, 2, 5.0);
    edict_pool_release(s, 1, 5.0); // reserved: marked free, never queued
    EXPECT_EQ(s.free_queue, (std::deque<uint32_t>{2}));
    EXPECT_FALSE(s.in_use(1));
    EXPECT_EQ(edict_pool_take(s, 5.1), 4u); // 2 is not reusable yet
    EXPECT_EQ(edict_pool_take(s, 5.6), 2u);
    EXPECT_EQ(edict_pool_take(s, 5.6), 5u);
    EXPECT_FALSE(edict_pool_take(s, 5.6)); // full
    edict_pool_claim(s, 1);
    EXPECT_TRUE(s.in_use(1));
    EXPECT_EQ(s.slots[2].generation, 1u);
    edict_pool_size_words(s);
    EXPECT_EQ(s.field_words.size(), 12u);
}
