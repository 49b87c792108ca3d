/*
 * Walks the edicts once, turns the fields of each into an EntityBaseline, stores it in the edict's
 * record and writes it as a message into a sign-on buffer. Models become positions in the precache
 * list, while alpha and scale become single bytes. Under protocol 15, values its message cannot
 * carry are reset before the baseline is stored, so the stored copy agrees with the message.
 */
#include "zserver/baselines.h"

#include "zserver/messages.h"
#include "zserver/server.h"
#include "zvm/edict.h"

#include <cmath>

namespace zserver {

namespace {

int32_t precache_position(const std::vector<std::string>& list, std::string_view name) {
    // An empty name and an unknown one both give 0.
    if (name.empty()) return 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return static_cast<int32_t>(i);
    return 0;
}

} // namespace

uint8_t alpha_byte(float alpha) {
    if (alpha == 0.0f) return 0;
    // An alpha of 0.5 gives 128 and 1.0 gives 255; negative values end at 1, since 0 is kept for
    // an alpha of exactly 0.
    float v = alpha * 254.0f + 1.0f;
    if (!(v >= 1.0f)) return 1; // also NaN
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(std::lround(v));
}

uint8_t baseline_bits(const EntityBaseline& b) {
    uint8_t bits = 0;
    if (b.modelindex & 0xFF00) bits |= B_LARGEMODEL;
    if (b.frame & 0xFF00) bits |= B_LARGEFRAME;
    if (b.alpha != 0) bits |= B_ALPHA;
    // 16 stands for a scale of 1.0, so it needs no byte of its own.
    if (b.scale != 16) bits |= B_SCALE;
    return bits;
}

void sv_create_baselines(Server& sv) {
    if (!sv.loaded_map) return;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    ServerLevel& level = sv.level;
    const EntityFieldOffsets& f = level.fields;
    const zpool::EdictStore& store = vm.edicts;
    const uint64_t slots = sv.clients.size();
    const int32_t player_model = precache_position(level.model_precache, "progs/player.mdl");

    for (uint32_t e = 0; e < store.slot_count(); ++e) {
        if (!store.in_use(e)) continue;
        bool player = e >= 1 && e <= slots;
        // Client slots are kept even without a model, and so is edict 0, because e > slots is
        // false for it.
        if (e > slots && edict_float(store, e, f.modelindex) == 0.0f) continue;

        EntityBaseline b;
        b.origin = edict_vec3(store, e, f.origin);
        b.angles = edict_vec3(store, e, f.angles);
        b.frame = edict_int(store, e, f.frame);
        b.skin = edict_int(store, e, f.skin);
        if (player) {
            b.modelindex = player_model;
            b.colormap = static_cast<int32_t>(e);
            b.alpha = 0;
            b.scale = 16;
        } else {
            auto model = zvm::ed_get_string(vm, e, static_cast<uint32_t>(f.model));
            b.modelindex = model ? precache_position(level.model_precache, *model) : 0;
            b.colormap = 0;
            if (f.alpha.present)
                b.alpha = alpha_byte(edict_float(store, e, f.alpha.offset));
            else
                b.alpha = e < level.edict_leafs.size() ? level.edict_leafs[e].alpha_sent : 0;
            b.scale = 16;
            if (level.protocol == 999 && f.scale.present) {
                float s = edict_float(store, e, f.scale.offset);
                // A scale of 1.5 becomes 24; a field left at 0 keeps the default of 16.
                if (s != 0.0f) b.scale = static_cast<uint8_t>(zcore::float_to_int(s * 16.0f));
            }
        }
        uint8_t bits = 0;
        if (level.protocol == 15) {
            // An index of 300 (0x12C) does not fit in one byte, so it becomes 0 rather than being
            // cut to 44.
            if (b.modelindex & 0xFF00) b.modelindex = 0;
            if (b.frame & 0xFF00) b.frame = 0;
            b.alpha = 0;
            b.scale = 16;
        } else {
            bits = baseline_bits(b);
        }
        sv_edict_leafs_entry(sv, e).baseline = b;

        // 35 bytes hold the longest baseline message.
        znet::MsgWriter* w = signon_buffer_with_room(sv, 35);
        if (!w) continue;
        sv_write_baseline(*w, e, b, bits, level.protocol_flags);
    }
}

} // namespace zserver
