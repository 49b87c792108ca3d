/*
 * Checks the entity store: how slots are allocated, freed, held back, reused and turned into text.
 * Each test builds its own VM from the same small program, so slot numbers and queue contents
 * start from a known state. Where reuse matters, the test sets vm_time by hand before calling
 * ed_free or ED_Alloc, because the gap between those two times decides whether a freed slot comes
 * back or a new one is appended.
 */
#include "zvm/edict.h"

#include "tests/support/program_builder.h"
#include "tests/support/zvm/recording_host.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace zvm;
using zsupport::ProgramBuilder;

namespace {
// health is declared on top of the system fields because ed_free leaves it alone, which lets a
// test tell the fields cleared on free from those cleared on allocation.
ProgramBuilder entity_program() {
    ProgramBuilder b;
    b.add_system_defs();
    b.field("health", zsupport::kFloat);
    return b;
}
} // namespace

TEST(EdictStore, AllocAfterResetSkipsReserved) {
    auto vm = zsupport::make_vm(entity_program(), 64, 4);
    // Slot 0 is the world and the 4 reserved slots follow it, so the first allocation is 5.
    // Reserved slots are not queued as free.
    EXPECT_EQ(vm->edicts.slot_count(), 5u);
    EXPECT_TRUE(vm->edicts.free_queue.empty());
    EXPECT_EQ(*ED_Alloc(*vm), 5u);
    EXPECT_EQ(*ED_Alloc(*vm), 6u);
    EXPECT_EQ(vm->edicts.field_words.size(), 7u * vm->edicts.entity_fields);
}

TEST(EdictStore, ReuseWaitsHalfASecondAfterTheFirstTwo) {
    struct Step {
        double time;
        int free_entity; // -1: allocate instead
        uint32_t want;
    };
    struct Case {
        std::vector<Step> steps;
    };
    // Entities 1..9 exist first (reserved 1 plus 8 allocations at time 0).
    const std::vector<Case> cases = {
        {{{10.0, 7, 0}, {10.4, -1, 10}, {10.6, -1, 7}}},
        {{{1.0, 7, 0}, {1.0, -1, 7}}},
        {{{10.0, 7, 0}, {10.5, 8, 0}, {10.8, -1, 7}, {10.9, -1, 10}}},
    };
    // In the first case slot 7 is only 0.4 s old at 10.4, so slot 10 is appended; at 10.6 it may
    // return. The second frees at 1.0, early enough to skip the wait. In the third, 8 is 0.4 s old
    // at 10.9 and is passed over for a new slot.
    for (const Case& cs : cases) {
        auto vm = zsupport::make_vm(entity_program(), 64, 0);
        for (int i = 0; i < 9; ++i) ASSERT_TRUE(ED_Alloc(*vm));
        for (const Step& s : cs.steps) {
            vm->vm_time = s.time;
            if (s.free_entity >= 0)
                ed_free(*vm, static_cast<uint32_t>(s.free_entity));
            else {
                EXPECT_EQ(*ED_Alloc(*vm), s.want) << s.time;
            }
        }
    }
}

TEST(EdictStore, FreeClearsFieldsAndWorldIsNeverHandedOut) {
    auto vm = zsupport::make_vm(entity_program(), 64, 0);
    auto e = *ED_Alloc(*vm);
    uint16_t origin = progs_find_field(vm->progs, "origin")->offset;
    uint16_t health = progs_find_field(vm->progs, "health")->offset;
    vm->edicts.set_word_float(e, origin + 1, 5);
    vm->edicts.set_word_float(e, health, 50);
    vm->vm_time = 3.0;
    ed_free(*vm, e);
    EXPECT_EQ(vm->edicts.word_float(e, origin + 1), 0.0f);
    EXPECT_EQ(vm->edicts.word_float(e, health), 50.0f); // not one of the cleared fields
    EXPECT_EQ(vm->edicts.word_float(e, vm->field_nextthink), -1.0f);
    EXPECT_EQ(vm->edicts.slots[e].generation, 1u);
    EXPECT_EQ(vm->edicts.slots[e].free_time, 3.0f);
    ed_free(*vm, e); // already free: nothing
    EXPECT_EQ(vm->edicts.slots[e].generation, 1u);
    // Freeing the world or a number past the last slot is ignored, so the queue still holds just
    // the one entry for e.
    ed_free(*vm, 0);
    ed_free(*vm, 12345);
    EXPECT_FALSE(vm->edicts.in_use(0));
    EXPECT_EQ(vm->edicts.free_queue.size(), 1u);
    vm->vm_time = 100;
    EXPECT_EQ(*ED_Alloc(*vm), e);
    EXPECT_EQ(*ED_Alloc(*vm), 2u);
    EXPECT_EQ(vm->edicts.word_float(e, health), 0.0f); // handed out cleared
}

TEST(EdictStore, FullStoreFails) {
    auto vm = zsupport::make_vm(entity_program(), 3, 0);
    ASSERT_TRUE(ED_Alloc(*vm));
    ASSERT_TRUE(ED_Alloc(*vm));
    vm->vm_time = 10.0;
    ed_free(*vm, 2);
    // Slots 0 to 2 fill the store. After 0.3 s slot 2 is still held back and nothing can be
    // appended, so allocation fails, yet the slot stays queued for the retry at 10.6.
    vm->vm_time = 10.3;
    auto r = ED_Alloc(*vm);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "ED_Alloc: no free edicts (max_edicts is 3)");
    EXPECT_TRUE(r.error().trace.empty());
    vm->vm_time = 10.6;
    EXPECT_EQ(*ED_Alloc(*vm), 2u);
}

TEST(EdictStore, AllocAtClaimsAndQueuesTheGap) {
    auto vm = zsupport::make_vm(entity_program(), 64, 4);
    ASSERT_TRUE(ed_alloc_at(*vm, 10));
    EXPECT_EQ(vm->edicts.slot_count(), 11u);
    EXPECT_TRUE(vm->edicts.in_use(10));
    EXPECT_EQ(vm->edicts.free_queue, (std::deque<uint32_t>{5, 6, 7, 8, 9}));
    // Gap slots were never used, so a free time of minus infinity makes them reusable at any
    // vm_time.
    EXPECT_EQ(vm->edicts.slots[7].free_time, -std::numeric_limits<float>::infinity());
    // Claiming a queued slot must take it out of the middle of the queue, or ED_Alloc would later
    // hand out 7 a second time.
    ASSERT_TRUE(ed_alloc_at(*vm, 7));
    EXPECT_EQ(vm->edicts.free_queue, (std::deque<uint32_t>{5, 6, 8, 9}));
    vm->vm_time = 50;
    EXPECT_EQ(*ED_Alloc(*vm), 5u);
    auto r = ed_alloc_at(*vm, 64);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "ED_Alloc: edict 64 beyond max_edicts");
}

TEST(EdictStore, PrintDump) {
    auto vm = zsupport::make_vm(entity_program(), 64, 0);
    auto e = *ED_Alloc(*vm);
    EXPECT_EQ(ed_print(*vm, 40), "FREE\n");
    uint16_t origin = progs_find_field(vm->progs, "origin")->offset;
    vm->edicts.set_word_float(e, origin, 1);
    vm->edicts.set_word_float(e, origin + 2, 64);
    // Zero fields are left out, but a vector with one nonzero component is printed whole, hence
    // the 0.0 in the middle.
    EXPECT_EQ(ed_print(*vm, e), "\nEDICT 1:\norigin          '  1.0   0.0  64.0'\n");
    vm->edicts.word(e, vm->field_classname) = static_cast<uint32_t>(strings_temp(vm->strings, "light"));
    EXPECT_EQ(ed_print(*vm, e), "\nEDICT 1:\nclassname       light\norigin          '  1.0   0.0  64.0'\n");
    EXPECT_EQ(ed_classname(*vm, e), "light");
    ed_free(*vm, e);
    EXPECT_EQ(ed_print(*vm, e), "FREE\n");
}

TEST(EdictStore, ValueText) {
    auto vm = zsupport::make_vm(entity_program(), 64, 0);
    auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
    uint32_t think = progs_find_field(vm->progs, "think")->offset;
    struct Case {
        uint16_t type;
        std::vector<uint32_t> words;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, {0}, "void"},
        {2, {f(3.0f)}, "3"},
        {2, {f(0.1f)}, "0.1"},
        {2, {f(-0.0f)}, "0"},
        {2, {f(2147483648.0f)}, "2147483647"},
        {2, {f(1e-5f)}, "0.00001"},
        {2, {f(std::numeric_limits<float>::quiet_NaN())}, "NaN"},
        {2, {f(-std::numeric_limits<float>::infinity())}, "-inf"},
        {3, {f(1), f(-2.3f), f(100)}, "'  1.0  -2.3 100.0'"},
        {3,
         {f(std::numeric_limits<float>::quiet_NaN()), f(std::numeric_limits<float>::infinity()), f(0.25f)},
         "'  NaN   inf   0.2'"},
        {4, {7}, "entity 7"},
        {5, {think}, ".think"},
        {5, {9999}, "."},
        {6, {1}, "()"},
        {6, {9999}, "()"},
        {7, {static_cast<uint32_t>(-4)}, "pointer -4"},
        {9, {0}, "bad type 9"},
        {1, {static_cast<uint32_t>(-99999)}, ""},
        {0x8000 | 4, {3}, "entity 3"},
    };
    // Values arrive as raw 32-bit words. A float too large for an int prints as 2147483647, vector
    // components are padded to five characters with one decimal, the 0x8000 bit is ignored, and
    // numbers that match no field, function or string still give text instead of an error.
    for (const Case& c : cases) EXPECT_EQ(ed_value_text(*vm, c.type, c.words), c.text) << c.type;
}
