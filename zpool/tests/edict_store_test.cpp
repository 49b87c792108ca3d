/*
 * Checks the entity number pool from three sides: the reuse rule alone, one long sequence of
 * takes, releases and claims, and a table of single operations on a common starting state. The
 * store helper builds the pools for the last two. Expected numbers depend on the order of calls,
 * because takes use the queue front first and otherwise append the next slot.
 */
#include "zpool/edict_store.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace zpool;

namespace {
// Claims the reserved slots in rising order, so no gap is ever queued and the free queue starts
// empty. The words are sized last, once the slots exist.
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
    // 1.9 passes because it lies below the 2 second limit, with no wait at all. For a free time of
    // 10, a wait of exactly 0.5 still fails since the comparison is strict. Minus infinity, the
    // time claim gives to gap slots, passes by the first test.
    const std::vector<Case> cases = {
        {1.9f, 1.9, true},
        {10.0f, 10.4, false},
        {10.0f, 10.6, true},
        {10.0f, 10.5, false},
        {-std::numeric_limits<float>::infinity(), 0.0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edict_pool_reusable(c.freed, c.now), c.reusable) << c.freed << " " << c.now;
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
    // The queue is empty again and 5 slots are below the limit of 6, so a sixth slot is appended.
    EXPECT_EQ(edict_pool_take(s, 5.6), 5u);
    EXPECT_FALSE(edict_pool_take(s, 5.6)); // full
    edict_pool_claim(s, 1);
    EXPECT_TRUE(s.in_use(1));
    // One release has happened to slot 2; taking it again leaves the generation as it is.
    EXPECT_EQ(s.slots[2].generation, 1u);
    edict_pool_size_words(s);
    // 6 slots of 2 fields each give 12 words.
    EXPECT_EQ(s.field_words.size(), 12u);
}

// Each case starts from a store of max 5 with slots 0..1 reserved, slots 2..4 taken and 3 released at
// time 10, then does one thing.
TEST(EdictPool, SlotCases) {
    enum class Op { Release, Claim, Take };
    struct Case {
        const char* what;
        Op op;
        uint32_t slot;
        double time;
        std::optional<uint32_t> taken; // for Take
        std::deque<uint32_t> queue;    // afterwards
        std::vector<uint8_t> in_use;   // afterwards, per slot
        uint32_t slots;
    };
    const std::vector<Case> cases = {
        {"release a free slot: nothing changes", Op::Release, 3, 20, {}, {3}, {1, 1, 1, 0, 1}, 5},
        {"release past the slot count: nothing", Op::Release, 9, 20, {}, {3}, {1, 1, 1, 0, 1}, 5},
        {"release a reserved slot: free, not queued", Op::Release, 0, 20, {}, {3}, {0, 1, 1, 0, 1}, 5},
        {"release an in-use slot: queued after the rest", Op::Release, 4, 20, {}, {3, 4}, {1, 1, 1, 0, 0}, 5},
        {"claim a queued slot: in use and out of the queue", Op::Claim, 3, 0, {}, {}, {1, 1, 1, 1, 1}, 5},
        {"claim an in-use slot: nothing changes", Op::Claim, 2, 0, {}, {3}, {1, 1, 1, 0, 1}, 5},
        {"claim past the end: the gap is queued", Op::Claim, 6, 0, {}, {3, 5}, {1, 1, 1, 0, 1, 0, 1}, 7},
        {"take at the limit with the freed slot too young",
         Op::Take,
         0,
         10.2,
         std::nullopt,
         {3},
         {1, 1, 1, 0, 1},
         5},
        {"take at the limit once the freed slot may return", Op::Take, 0, 10.6, 3u, {}, {1, 1, 1, 1, 1}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EdictStore s = store(5, 2);
        // With 0 and 1 reserved, these three takes return 2, 3 and 4 and fill the store to its
        // limit of 5.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(edict_pool_take(s, 0));
        edict_pool_release(s, 3, 10.0);
        // Read after the setup release, so the final check sees only what the case's own operation
        // does to slot 3.
        const uint32_t generation = s.slots[3].generation;
        switch (c.op) {
        case Op::Release:
            edict_pool_release(s, c.slot, c.time);
            break;
        case Op::Claim:
            edict_pool_claim(s, c.slot);
            break;
        case Op::Take:
            EXPECT_EQ(edict_pool_take(s, c.time), c.taken);
            break;
        }
        EXPECT_EQ(s.free_queue, c.queue);
        // Must stop the test on a mismatch, as the loop below indexes the slots up to the expected
        // count.
        ASSERT_EQ(s.slot_count(), c.slots);
        for (uint32_t e = 0; e < c.slots; ++e) EXPECT_EQ(s.slots[e].in_use, c.in_use[e]) << e;
        // Releasing a slot that is already free is no second release.
        EXPECT_EQ(s.slots[3].generation, generation);
    }
}
