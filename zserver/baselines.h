// Entity baselines: the network state of every entity as the map spawned, kept per edict and sent to every
// client in the sign-on buffers.
//
//   EntityBaseline                 origin, angles, model, frame, colormap, skin, effects, alpha, scale
//   EdictLeafs                     the per-edict record: touched leafs, baseline, think state, alpha sent
//   baseline_bits(b)               the bits byte of a baseline message (0x01 model, 0x02 frame, 0x04, 0x08)
//   sv_create_baselines(sv)        records the baselines and writes messages 22 and 42 into the sign-on
//   alpha_byte(alpha)              0 for 0, else alpha x 254 + 1 rounded and clamped to 1..255
#pragma once

#include "zcore/mathlib.h"

#include <cstdint>
#include <vector>

namespace zserver {

struct Server;

struct EntityBaseline {
    zcore::Vec3 origin;
    zcore::Vec3 angles;
    int32_t modelindex = 0;
    int32_t frame = 0;
    int32_t colormap = 0;
    int32_t skin = 0;
    int32_t effects = 0;
    uint8_t alpha = 0;
    uint8_t scale = 0;
};

struct EdictLeafs {
    std::vector<uint32_t> leafs; // map leaf - 1, the bit numbering of the visibility rows
    EntityBaseline baseline;
    float think_frame = 0;
    float think_time = 0;
    bool send_interval = false;
    uint8_t alpha_sent = 0;
};

uint8_t alpha_byte(float alpha);
uint8_t baseline_bits(const EntityBaseline& b);
void sv_create_baselines(Server& sv);

} // namespace zserver
