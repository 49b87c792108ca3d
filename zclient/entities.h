// Entities: numbers, baselines, the classic update writer and the extended delta reader.
//
//   cl_entity_for_update(state, n)     the entity record, growing the list up to n (0..31999)
//   cl_read_baseline2(reader, pflags)  the flagged baseline form of commands 42 and 43
//   pxf_read_entity_delta(...)         one extended delta from the neutral state
//   cl_write_entity_update(...)        a classic update carrying every field (float coords and angles)
//
// The messages themselves are read by CL_ParseServerMessage (parse.h).
#pragma once

#include "zclient/client_state.h"
#include "zcore/result.h"
#include "znet/msg.h"

namespace zclient {

zcore::Result<ClientEntity*> cl_entity_for_update(ClientState& state, int64_t number);
znet::EntityState cl_read_baseline2(znet::MsgReader& r, uint32_t protocol_flags);
zcore::Result<znet::EntityState> pxf_read_entity_delta(znet::MsgReader& r, uint32_t protocol_flags,
                                                       uint32_t pext2);
// Returns false when the writer overflowed: its buffer then holds a cut message that must not be sent.
[[nodiscard]] bool cl_write_entity_update(znet::MsgWriter& w, uint32_t entity, uint32_t model, uint32_t frame,
                                          uint32_t colormap, uint32_t skin, uint32_t effects, Vec3 origin,
                                          Vec3 angles);

} // namespace zclient
