// The entity store: one flat array of 32-bit field words, a header per entity slot and a first-in
// first-out queue of freed entity numbers.
//
//   EdictSlot                       generation, free time and in-use flag of one entity number
//   EdictStore                      field words (E per slot), slots, free queue, max_edicts, reserved
//     .slot_count() .fields_per_edict() .word(e, ofs) .fields(e)
//   edict_pool_claim(store, n)      make slot n exist and be in use (saved-game loading, reset)
//   edict_pool_take(store, t)       the next entity number for an allocation at time t, or none
//   edict_pool_release(store, e, t) mark e free at time t and queue it unless reserved
//   edict_pool_size_words(store)    grow the field words with zeros to slot count x E
//
// The VM layer (zvm/edict.h) adds what needs the program: field clearing and dumps.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace zpool {

struct EdictSlot {
    uint32_t generation = 0;
    float free_time = 0.0f;
    uint8_t in_use = 0;
};

struct EdictStore {
    std::vector<uint32_t> field_words;
    std::vector<EdictSlot> slots;
    std::deque<uint32_t> free_queue;
    uint32_t max_edicts = 0;
    uint32_t reserved = 0;
    uint32_t entity_fields = 0; // E, words per entity

    uint32_t slot_count() const { return static_cast<uint32_t>(slots.size()); }
    uint32_t fields_per_edict() const { return entity_fields; }
    uint64_t total_words() const { return field_words.size(); }
    bool in_use(uint32_t e) const { return e < slots.size() && slots[e].in_use != 0; }

    // The E words of entity e; e must be below the slot count.
    std::span<uint32_t> fields(uint32_t e) {
        return {field_words.data() + static_cast<size_t>(e) * entity_fields, entity_fields};
    }
    std::span<const uint32_t> fields(uint32_t e) const {
        return {field_words.data() + static_cast<size_t>(e) * entity_fields, entity_fields};
    }
    // One word of entity e at field offset ofs; both must be in range.
    uint32_t& word(uint32_t e, uint32_t ofs) {
        return field_words[static_cast<size_t>(e) * entity_fields + ofs];
    }
    uint32_t word(uint32_t e, uint32_t ofs) const {
        return field_words[static_cast<size_t>(e) * entity_fields + ofs];
    }
    float word_float(uint32_t e, uint32_t ofs) const;
    void set_word_float(uint32_t e, uint32_t ofs, float v);
};

// A queued entity freed at free_time may be handed out again at time t.
bool edict_pool_reusable(float free_time, double t);

void edict_pool_claim(EdictStore& store, uint32_t n);
std::optional<uint32_t> edict_pool_take(EdictStore& store, double t);
void edict_pool_release(EdictStore& store, uint32_t e, double t);
void edict_pool_size_words(EdictStore& store);

} // namespace zpool
