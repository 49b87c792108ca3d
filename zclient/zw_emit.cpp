/*
 * Writes the parsed ZorvaWorld client state as standard-protocol messages. The server info block
 * comes first: it opens the stream and sets the sign-on stage, and name and colour updates asked
 * for earlier only change the stored state. Once the sign-on stage is above 2, a frame that
 * carried player data is wrapped with the time, client data and entity updates for players, packet
 * entities and nails; until then converted bytes pass through alone. Players take entity numbers
 * from 1 (slot plus one) and nails from 512. View punch and muzzle flashes are used up by the
 * frame that writes them.
 */
#include "zclient/zw_emit.h"

#include "zclient/entities.h"
#include "zclient/zw_parse.h"
#include "zclient/zw_parse_detail.h"
#include "zcore/game_text.h"
#include "znet/info_string.h"
#include "znet/protocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zclient {

using zcore::Error;
using zcore::Result;
using zwdetail::kStdFlags;
using namespace znet::proto;

namespace {

void put_byte(znet::MsgWriter& w, int64_t v) {
    znet::msg_write_byte(w, static_cast<uint8_t>(v));
}
void put_short(znet::MsgWriter& w, int64_t v) {
    znet::msg_write_short(w, static_cast<uint16_t>(v));
}

// A 32-bit decimal number with an optional sign and nothing else.
std::optional<int32_t> parse_i32(std::string_view t) {
    if (t.empty()) return std::nullopt;
    bool neg = false;
    if (t[0] == '+' || t[0] == '-') {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    int64_t v = 0;
    for (char ch : t) {
        if (ch < '0' || ch > '9') return std::nullopt;
        v = v * 10 + (ch - '0');
        // Stopping just past 2^31 keeps v from overflowing on long digit strings. Exactly 2^31
        // gets through, because "-2147483648" is valid; without the minus sign the range test
        // below rejects it.
        if (v > int64_t{1} << 31) return std::nullopt;
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(v);
}

zcore::Vec3 vec(const std::array<float, 3>& a) {
    return zcore::Vec3{a[0], a[1], a[2]};
}

// Velocity travels in steps of 16 units: 320 becomes 20, and anything under 16 either way becomes
// 0 and is left out of the message. The clamp keeps the result inside a signed byte.
int32_t vel_char(float v) {
    return static_cast<int32_t>(std::clamp(v / 16.0f, -127.0f, 127.0f));
}

// Chooses all flag bits first, since they go out ahead of the fields they announce, then writes
// the fields in the fixed order the reader expects. Moving a field or adding one without its bit
// shifts everything after it.
void write_client_data(ZwClientState& s, const ZwPlayerState& p, znet::MsgWriter& w) {
    const auto& st = s.stats;
    uint32_t bits = SU_ITEMS | SU_WEAPONFRAME | SU_ARMOR | SU_WEAPON;
    if (p.flags & (kZwPlayerDead | kZwPlayerGibbed)) bits |= SU_VIEWHEIGHT;
    if (s.punch_pitch != 0) bits |= SU_PUNCH1;
    int32_t vel[3];
    for (int i = 0; i < 3; ++i) {
        vel[i] = vel_char(p.velocity[i]);
        if (vel[i] != 0) bits |= SU_VELOCITY1 << i;
    }
    // Tells whether a value needs a second byte. 300 is 0x012C: 0x2C goes in the normal field and
    // 1 in the extra one.
    auto high = [](int32_t v) { return (static_cast<uint32_t>(v) & 0xFF00) != 0; };
    // This table is walked twice, to set the bits and to write the high bytes, so its row order is
    // also the wire order.
    const std::pair<uint32_t, size_t> seconds[] = {{SU_WEAPON2, 2}, {SU_ARMOR2, 4}, {SU_AMMO2, 3},
                                                   {SU_SHELLS2, 6}, {SU_NAILS2, 7}, {SU_ROCKETS2, 8},
                                                   {SU_CELLS2, 9}};
    for (auto [bit, stat] : seconds)
        if (high(st[stat])) bits |= bit;
    if (high(p.weapon_frame)) bits |= SU_WEAPONFRAME2 | SU_EXTEND2;
    // Must follow the choices above: the short below carries only the low 16 bits, and bits 16 to
    // 23 are sent only if this flag is set.
    if (bits & 0xFF0000) bits |= SU_EXTEND1;
    put_byte(w, svc_clientdata);
    put_short(w, bits);
    if (bits & SU_EXTEND1) put_byte(w, bits >> 16);
    if (bits & SU_EXTEND2) put_byte(w, bits >> 24);
    // 240 is -16 as a signed byte, the eye height of a dead player; a gibbed one gets 8.
    if (bits & SU_VIEWHEIGHT) put_byte(w, (p.flags & kZwPlayerGibbed) ? 8 : 240);
    if (bits & SU_PUNCH1)
        znet::msg_write_byte(
            w, static_cast<uint8_t>(static_cast<int8_t>(std::clamp(s.punch_pitch, -128.0f, 127.0f))));
    for (int i = 0; i < 3; ++i)
        if (bits & (SU_VELOCITY1 << i))
            znet::msg_write_byte(w, static_cast<uint8_t>(static_cast<int8_t>(vel[i])));
    znet::msg_write_long(w, static_cast<uint32_t>(st[15]));
    put_byte(w, p.weapon_frame);
    put_byte(w, st[4]);
    put_byte(w, st[2]);
    put_short(w, st[0]);
    put_byte(w, st[3]);
    for (size_t i : {6, 7, 8, 9}) put_byte(w, st[i]);
    put_byte(w, st[10]);
    for (auto [bit, stat] : seconds)
        if (bits & bit) put_byte(w, static_cast<uint32_t>(st[stat]) >> 8);
    if (bits & SU_WEAPONFRAME2) put_byte(w, static_cast<uint32_t>(p.weapon_frame) >> 8);
    // Cleared once written, so a kick is sent in one frame and not repeated.
    s.punch_pitch = 0;
}

bool usable_view(const ZwClientState& s, uint64_t slot) {
    if (slot >= kZwMaxClients) return false;
    const ZwPlayerInfo& p = s.players[slot];
    return !p.is_spectator && (!p.name.empty() || s.player_states[slot].valid);
}

// Writes an update for each visible player and returns false as soon as one does not fit. Demo
// streams (mvd) read the running player states; a live game reads the ring entry of the current
// parse count.
bool write_players(ZwClientState& s, znet::MsgWriter& w) {
    const ZwFrame& frame = s.frames[static_cast<uint32_t>(s.parse_count) % kZwFrameRing];
    for (uint64_t slot = 0; slot < kZwMaxClients; ++slot) {
        const ZwPlayerState* p;
        if (s.mvd) {
            const ZwPlayerInfo& info = s.players[slot];
            p = &s.player_states[slot];
            if (info.is_spectator || (info.name.empty() && !p->valid)) continue;
            if (!p->valid) continue;
        } else {
            p = &frame.player_states[slot];
            // Ring entries are reused, so a state left from an older message is told apart by its
            // message number.
            if (!p->valid || p->message_num != s.parse_count) continue;
        }
        const bool own = slot == s.player_num;
        // The viewed player is kept even without a model, because the view is attached to that
        // entity.
        if (p->model_index == 0 && !own) continue;
        uint64_t model = p->model_index;
        std::array<float, 3> origin = p->origin;
        if (own && s.intermission) {
            origin = s.intermission_origin;
            model = 0;
        } else if (s.mvd && model == 0) {
            // Other players without a model were skipped above, so this only gives a body to the
            // viewed one.
            model = s.player_model;
        }
        // Pitch is reduced to a third and turned round for the model: looking at 30 gives -10.
        // Roll is dropped.
        std::array<float, 3> angles{p->view_angles[0] / -3.0f, p->view_angles[1], 0.0f};
        uint32_t effects = zwdetail::map_effects(p->effects);
        if (std::find(s.muzzle_flashes.begin(), s.muzzle_flashes.end(), slot) != s.muzzle_flashes.end())
            effects |= 0x02;
        // Only the standard player model gets a colour map. Slot 3 is entity 4 and uses map 4.
        uint32_t colormap = (model == s.player_model) ? static_cast<uint32_t>(slot + 1) : 0;
        if (!cl_write_entity_update(w, static_cast<uint32_t>(slot + 1), static_cast<uint32_t>(model),
                                    static_cast<uint32_t>(p->frame), colormap, static_cast<uint32_t>(p->skin),
                                    effects, vec(origin), vec(angles)))
            return false;
    }
    return true;
}

bool write_entities(const ZwClientState& s, znet::MsgWriter& w) {
    const ZwFrame* frame = nullptr;
    // With no sequence to rely on, the valid frame with the highest sequence is taken. If there is
    // none, nothing is written and that counts as success.
    if (s.mvd || s.valid_sequence == 0) {
        for (const ZwFrame& f : s.frames)
            if (f.valid && (!frame || f.sequence > frame->sequence)) frame = &f;
    } else {
        frame = &s.frames[static_cast<uint32_t>(s.parse_count) % kZwFrameRing];
    }
    if (!frame) return true;
    for (const ZwEntityState& e : frame->packet_entities) {
        // An entity without a model is still sent if it has an effect bit other than 0x10 and
        // 0x20, which the mask 0xCF leaves out.
        if (e.model_index == 0 && !(static_cast<uint32_t>(e.effects) & 0xCF)) continue;
        if (!cl_write_entity_update(w, static_cast<uint32_t>(e.number), static_cast<uint32_t>(e.model_index),
                                    static_cast<uint32_t>(e.frame), static_cast<uint32_t>(e.colormap),
                                    static_cast<uint32_t>(e.skin), zwdetail::map_effects(e.effects),
                                    vec(e.origin), vec(e.angles)))
            return false;
    }
    return true;
}

bool write_nails(const ZwClientState& s, znet::MsgWriter& w) {
    for (size_t i = 0; i < s.projectiles.size(); ++i) {
        const ZwProjectile& p = s.projectiles[i];
        // The number comes from the place in this frame's list, so the third nail is 514 and one
        // nail need not keep its number between frames.
        if (!cl_write_entity_update(w, static_cast<uint32_t>(512 + i), static_cast<uint32_t>(s.spike_model),
                                    0, 0, 0, 0, vec(p.origin), vec(p.angles)))
            return false;
    }
    return true;
}

} // namespace

uint8_t zw_gametype_from_serverinfo(const ZwClientState& s) {
    // A missing or non-numeric value counts as 0; "3" gives 1.
    auto v = parse_i32(znet::info_value_for_key(s.server_info, "deathmatch"));
    return v && *v != 0 ? 1 : 0;
}

// Silent until the server info block has opened the stream; that block then calls it for each
// slot. The name is read from the user info, but the colours come from the parsed fields, so those
// must be up to date.
void zw_emit_player_name_colors(const ZwClientState& s, uint64_t slot, znet::MsgWriter& w) {
    if (!s.stream_started || slot >= kZwMaxClients) return;
    const ZwPlayerInfo& p = s.players[slot];
    put_byte(w, svc_updatename);
    put_byte(w, slot);
    znet::msg_write_string(w, znet::info_value_for_key(p.user_info, "name"));
    put_byte(w, svc_updatecolors);
    put_byte(w, slot);
    // Both colours share a byte, four bits each: top 4 and bottom 13 give 77. Without the clamp a
    // large value would spill into the other half.
    put_byte(w, std::clamp(p.top_color, 0, 15) * 16 + std::clamp(p.bottom_color, 0, 15));
}

void zw_emit_player_info(ZwClientState& s, uint64_t slot, znet::MsgWriter& w) {
    if (slot >= kZwMaxClients) return;
    ZwPlayerInfo& p = s.players[slot];
    p.name = zcore::utf8_lossy(znet::info_value_for_key(p.user_info, "name"));
    p.top_color = parse_i32(znet::info_value_for_key(p.user_info, "topcolor")).value_or(0);
    p.bottom_color = parse_i32(znet::info_value_for_key(p.user_info, "bottomcolor")).value_or(0);
    // Any value marks a spectator, even "0"; only a missing or empty key means a player.
    p.is_spectator = !znet::info_value_for_key(p.user_info, "*spectator").empty();
    zw_emit_player_name_colors(s, slot, w);
}

// Moves the view of a demo stream to the first active player when the current one is no longer
// usable. A locked view stays where it is.
void zw_choose_view_player(ZwClientState& s, znet::MsgWriter& w) {
    if (!s.mvd || s.pov_locked) return;
    if (usable_view(s, s.player_num)) return;
    auto active = zw_active_players(s);
    if (active.empty() || active.front().first == s.player_num) return;
    uint64_t slot = active.front().first;
    s.player_num = slot;
    // The stats go along with the view, so the next client data shows the new player's numbers.
    // Before the stream opens no message is needed: the server info block sends the view itself.
    s.stats = s.player_stats[slot];
    if (s.stream_started) {
        put_byte(w, svc_setview);
        put_short(w, slot + 1);
    }
}

Result<ZwServerInfoBlock> zw_emit_serverinfo(ZwClientState& s, int32_t map_checksum) {
    znet::MsgWriter w(kZwConvertedMax);
    put_byte(w, svc_serverinfo);
    znet::msg_write_long(w, 999);
    znet::msg_write_long(w, kStdFlags);
    put_byte(w, 32);
    put_byte(w, zw_gametype_from_serverinfo(s));
    znet::msg_write_string(w, s.level_name);
    for (const auto* list : {&s.model_names, &s.sound_names}) {
        // An empty name ends a standard list, so a list with a hole (a precache message that started past
        // the end) is carried up to the hole; what follows it cannot be said in this message.
        for (size_t i = 1; i < list->size() && !(*list)[i].empty(); ++i)
            znet::msg_write_string(w, (*list)[i]);
        znet::msg_write_string(w, "");
    }
    // Must be set before the slot loop below, or the name and colour calls would write nothing.
    s.stream_started = true;
    put_byte(w, svc_cdtrack);
    put_byte(w, s.cd_track);
    put_byte(w, s.cd_track);
    put_byte(w, svc_setview);
    put_short(w, s.player_num + 1);
    for (uint64_t slot = 0; slot < kZwMaxClients; ++slot) {
        zw_emit_player_name_colors(s, slot, w);
        put_byte(w, svc_updatefrags);
        put_byte(w, slot);
        put_short(w, s.players[slot].frags);
    }
    for (size_t style = 0; style < kZwMaxLightStyles; ++style) {
        if (s.light_styles[style].empty()) continue;
        put_byte(w, svc_lightstyle);
        put_byte(w, style);
        znet::msg_write_string(w, s.light_styles[style]);
    }
    s.signon = 1;
    put_byte(w, svc_signonnum);
    put_byte(w, 1);
    s.state = 2;
    // One test at the end covers all the writes above.
    if (w.overflowed) return Error{"CL_ParseServerMessage: server info too large to convert"};
    // The command carries the server count and the map checksum: count 7 and checksum -5 give
    // "prespawn 7 0 -5".
    return ZwServerInfoBlock{std::move(w.data),
                             fmt::format("prespawn {} 0 {}", s.server_count, map_checksum)};
}

// Returns an empty optional when there is nothing to pass on, which is not an error. On the early
// path muzzle flashes and punch stay stored until a full frame is written.
Result<std::optional<std::vector<uint8_t>>> zw_frame_output(ZwClientState& s,
                                                            const znet::MsgWriter& converted,
                                                            bool carried_frame, double received_time) {
    if (!(s.signon > 2 && s.stream_started && carried_frame)) {
        if (converted.data.empty()) return std::optional<std::vector<uint8_t>>{};
        return std::optional<std::vector<uint8_t>>{converted.data};
    }
    // The first full frame moves the state from 2 to 3.
    if (s.state == 2) s.state = 3;
    znet::MsgWriter w(kZwConvertedMax);
    w.data.reserve(converted.data.size() + 4096); // client data and about a hundred entity updates
    put_byte(w, svc_time);
    znet::msg_write_float(w, static_cast<float>(received_time));
    znet::msg_write_bytes(w, converted.data);
    // The source matches the one write_players uses, so client data and the player's entity agree.
    // The remainder keeps the slot inside the array.
    const ZwPlayerState& view = s.mvd ? s.player_states[s.player_num % kZwMaxClients]
                                      : s.frames[static_cast<uint32_t>(s.parse_count) % kZwFrameRing]
                                            .player_states[s.player_num % kZwMaxClients];
    write_client_data(s, view, w);
    bool fits = write_players(s, w) && write_entities(s, w) && write_nails(s, w);
    // Cleared before the overflow test, so flashes do not carry over even when the frame fails.
    s.muzzle_flashes.clear();
    if (!fits || w.overflowed) return Error{"CL_ParseServerMessage: converted frame overflowed"};
    return std::optional<std::vector<uint8_t>>{std::move(w.data)};
}

} // namespace zclient
