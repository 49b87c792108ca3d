/*
 * Hands out and recycles entity numbers. A number goes out through edict_pool_take or
 * edict_pool_claim and comes back through edict_pool_release, which queues it behind earlier
 * frees; a queued number must not be marked in use. Adding slots leaves the field words alone, so
 * edict_pool_size_words has to run before a new entity's words are touched.
 */
#include "zpool/edict_store.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zpool {

float EdictStore::word_float(uint32_t e, uint32_t ofs) const {
    float f;
    uint32_t bits = word(e, ofs);
    std::memcpy(&f, &bits, 4);
    return f;
}

void EdictStore::set_word_float(uint32_t e, uint32_t ofs, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    word(e, ofs) = bits;
}

bool edict_pool_reusable(float free_time, double t) {
    // Entities freed while a level starts are handed out again at once; later ones wait half a second
    // so that clients do not see a new entity take over an old one's interpolation.
    return free_time < 2.0f || t - static_cast<double>(free_time) > 0.5;
}

void edict_pool_claim(EdictStore& store, uint32_t n) {
    // Missing slots join the queue with a free time of minus infinity, so no wait applies to them.
    // With 5 slots, claiming 6 queues 5 and 6, and the search below takes 6 out again.
    while (store.slots.size() <= n) {
        EdictSlot slot;
        slot.free_time = -std::numeric_limits<float>::infinity();
        store.free_queue.push_back(static_cast<uint32_t>(store.slots.size()));
        store.slots.push_back(slot);
    }
    EdictSlot& slot = store.slots[n];
    if (slot.in_use) return;
    auto it = std::find(store.free_queue.begin(), store.free_queue.end(), n);
    if (it != store.free_queue.end()) store.free_queue.erase(it);
    slot.in_use = 1;
}

std::optional<uint32_t> edict_pool_take(EdictStore& store, double t) {
    // Only the front is tested: while it is too young, the store grows instead, up to max_edicts.
    if (!store.free_queue.empty() &&
        edict_pool_reusable(store.slots[store.free_queue.front()].free_time, t)) {
        uint32_t e = store.free_queue.front();
        store.free_queue.pop_front();
        store.slots[e].in_use = 1;
        return e;
    }
    if (store.slots.size() >= store.max_edicts) return std::nullopt;
    EdictSlot slot;
    slot.in_use = 1;
    store.slots.push_back(slot);
    return static_cast<uint32_t>(store.slots.size() - 1);
}

void edict_pool_release(EdictStore& store, uint32_t e, double t) {
    // A second release would queue the number twice and let two entities share it.
    if (e >= store.slots.size() || !store.slots[e].in_use) return;
    EdictSlot& slot = store.slots[e];
    slot.in_use = 0;
    slot.generation += 1;
    slot.free_time = static_cast<float>(t);
    if (e >= store.reserved) store.free_queue.push_back(e);
}

void edict_pool_size_words(EdictStore& store) {
    store.field_words.resize(static_cast<size_t>(store.slots.size()) * store.entity_fields, 0);
}

} // namespace zpool
