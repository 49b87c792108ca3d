// The command loop and every message that is not an entity, temporary entity or particle message.
#include "zclient/parse.h"

#include "zclient/effects.h"
#include "zclient/parse_detail.h"
#include "zclient/stufftext.h"
#include "zcore/game_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zclient {

using detail::read_raw_string;
using detail::read_u16;
using detail::read_u8;
using zcore::Error;
using zcore::Result;

namespace {

constexpr uint32_t kWordPxf2 = 'P' | ('X' << 8) | ('F' << 16) | ('2' << 24);
constexpr uint32_t kWordPxfx = 'P' | ('X' << 8) | ('F' << 16) | ('X' << 24);
constexpr uint32_t kPext1Supported = 0x40000000;
constexpr uint32_t kPext2Supported = znet::PXF2_REPLACEMENT_DELTAS | znet::PXF2_PREDICTION_INFO;

bool known_protocol(int32_t p) {
    return p == 15 || p == 666 || p == 999;
}

std::string game_text(std::string_view bytes) {
    return zcore::latin1_to_utf8_string(bytes);
}

// The file stem of a model name: after the last '/', cut at the last '.'.
std::string file_stem(std::string_view name) {
    size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

void set_view_model(ClientState& s, int32_t weapon) {
    uint64_t model = weapon < 0 ? 0 : static_cast<uint64_t>(weapon);
    if (model != s.view_model.model) s.view_model.flags |= kEntLerpReset;
    s.view_model.model = model;
}

void stamp_items(ClientState& s, uint32_t items) {
    uint32_t fresh = items & ~s.items;
    for (int b = 0; b < 32; ++b)
        if (fresh & (1u << b)) s.item_times[b] = s.time;
    s.items = items;
}

Result<void> parse_serverinfo(ClientState& s, znet::MsgReader& r) {
    client_state_reset(s);
    int32_t protocol;
    for (;;) {
        uint32_t word = static_cast<uint32_t>(znet::msg_read_long(r));
        if (r.bad_read) {
            protocol = -1;
            break;
        }
        if (word == kWordPxf2) {
            s.pext2 = static_cast<uint32_t>(znet::msg_read_long(r));
            if (s.pext2 & ~kPext2Supported)
                return Error{fmt::format(
                    "Server returned PXF2 protocol extensions that are not supported ({:#x})", s.pext2)};
        } else if (word == kWordPxfx) {
            s.pext1 = static_cast<uint32_t>(znet::msg_read_long(r));
            if (s.pext1 & ~kPext1Supported)
                return Error{fmt::format(
                    "Server returned PXF1 protocol extensions that are not supported ({:#x})", s.pext1)};
        } else {
            protocol = static_cast<int32_t>(word);
            break;
        }
    }
    if (s.pext2 & znet::PXF2_REPLACEMENT_DELTAS) s.frame_acks.push_back(UINT32_MAX);
    if (!known_protocol(protocol))
        return Error{fmt::format("Server returned version {}, not 15 or 666 or 999", protocol)};
    s.protocol = protocol;
    s.protocol_flags = protocol == 999 ? static_cast<uint32_t>(znet::msg_read_long(r)) : 0;
    if (s.pext2 & znet::PXF2_PREDICTION_INFO) s.server_game_dir = zcore::utf8_lossy(read_raw_string(r));

    int32_t maxclients = znet::msg_read_byte(r);
    if (maxclients < 1 || maxclients > static_cast<int32_t>(kMaxClients))
        return Error{fmt::format("Bad maxclients ({}) from server", maxclients)};
    s.max_clients = static_cast<uint64_t>(maxclients);
    s.scoreboard.assign(s.max_clients, ScoreEntry{});
    s.game_type = static_cast<uint8_t>(znet::msg_read_byte(r));
    s.level_name = game_text(read_raw_string(r));

    auto read_list = [&](std::vector<std::string>& list, size_t limit, const char* what) -> Result<void> {
        list.resize(1);
        for (;;) {
            std::string_view name = read_raw_string(r);
            if (r.bad_read) return Error{"bad serverinfo"};
            if (name.empty()) return zcore::ok();
            if (list.size() >= limit) return Error{fmt::format("Server sent too many {} precaches", what)};
            list.push_back(zcore::utf8_lossy(name));
        }
    };
    if (auto res = read_list(s.model_precache, kMaxModels, "model"); !res) return res;
    if (auto res = read_list(s.sound_precache, kMaxSounds, "sound"); !res) return res;

    s.model_flags.assign(s.model_precache.size(), 0);
    s.map_name = s.model_precache.size() > 1 ? file_stem(s.model_precache[1]) : std::string();
    s.entities[0].model = 1;
    s.signon = 0;
    s.events.push_back(ev::NewLevel{});
    return zcore::ok();
}

void parse_clientdata(ClientState& s, znet::MsgReader& r) {
    uint32_t bits = read_u16(r);
    if (bits & 0x8000) bits |= read_u8(r) << 16;
    if (bits & 0x800000) bits |= read_u8(r) << 24;

    s.view_height = (bits & 0x1) ? static_cast<float>(znet::msg_read_char(r)) : 22.0f;
    s.ideal_pitch = (bits & 0x2) ? static_cast<float>(znet::msg_read_char(r)) : 0.0f;
    s.mvelocity[1] = s.mvelocity[0];
    Vec3 punch;
    for (int i = 0; i < 3; ++i) {
        punch[i] = (bits & (0x4u << i)) ? static_cast<float>(znet::msg_read_char(r)) : 0.0f;
        s.mvelocity[0][i] = (bits & (0x20u << i)) ? static_cast<float>(znet::msg_read_char(r) * 16) : 0.0f;
    }
    s.punch_received = punch;
    if (punch != s.punch[0]) {
        s.punch[1] = s.punch[0];
        s.punch[0] = punch;
        s.punch_time = s.time;
    }

    uint32_t items = static_cast<uint32_t>(znet::msg_read_long(r));
    if (items != s.items) {
        stamp_items(s, items);
        s.stats[15] = static_cast<int32_t>(items);
    }
    s.on_ground = bits & 0x400;
    s.in_water = bits & 0x800;

    int32_t weaponframe = (bits & 0x1000) ? znet::msg_read_byte(r) : 0;
    int32_t armor = (bits & 0x2000) ? znet::msg_read_byte(r) : 0;
    int32_t weapon = (bits & 0x4000) ? znet::msg_read_byte(r) : 0;
    int32_t health = znet::msg_read_short(r);
    int32_t ammo = znet::msg_read_byte(r);
    int32_t shells = znet::msg_read_byte(r);
    int32_t nails = znet::msg_read_byte(r);
    int32_t rockets = znet::msg_read_byte(r);
    int32_t cells = znet::msg_read_byte(r);
    int32_t active = znet::msg_read_byte(r);
    auto high = [&](uint32_t bit, int32_t& v) {
        if (bits & bit) v += znet::msg_read_byte(r) << 8;
    };
    high(0x10000, weapon);
    high(0x20000, armor);
    high(0x40000, ammo);
    high(0x80000, shells);
    high(0x100000, nails);
    high(0x200000, rockets);
    high(0x400000, cells);
    high(0x1000000, weaponframe);
    int32_t weapon_alpha = (bits & 0x2000000) ? znet::msg_read_byte(r) : 0;

    s.stats[5] = weaponframe;
    s.stats[4] = armor;
    s.stats[2] = weapon;
    s.stats[0] = health;
    s.stats[3] = ammo;
    s.stats[6] = shells;
    s.stats[7] = nails;
    s.stats[8] = rockets;
    s.stats[9] = cells;
    s.stats[10] =
        s.standard_weapon_numbers ? active : static_cast<int32_t>(1u << (static_cast<uint32_t>(active) & 31));

    s.view_model.alpha = static_cast<uint8_t>(weapon_alpha);
    set_view_model(s, weapon);
    s.view_model.frame = weaponframe;

    for (int i = 0; i < 16; ++i) s.stat_floats[i] = static_cast<float>(s.stats[i]);
    s.stat_floats[16] = s.view_height;
    s.stat_floats[25] = s.ideal_pitch;
    s.stat_floats[26] = punch.x;
    s.stat_floats[27] = punch.y;
    s.stat_floats[28] = punch.z;
}

Result<void> parse_sound(ClientState& s, znet::MsgReader& r) {
    bool ext = s.pext2 & znet::PXF2_REPLACEMENT_DELTAS;
    uint32_t mask = read_u8(r);
    if ((mask & 0x04) && ext) mask |= read_u8(r) << 8;
    float volume = (mask & 0x01) ? static_cast<float>(read_u8(r)) : 255.0f;
    float attenuation = (mask & 0x02) ? static_cast<float>(read_u8(r)) / 64.0f : 1.0f;
    if (ext) {
        if (mask & 0x80) znet::msg_read_byte(r);
        if (mask & 0x40) znet::msg_read_short(r);
        if (mask & 0x100)
            for (int i = 0; i < 3; ++i) znet::msg_read_short(r);
        if (mask & 0x20) znet::msg_read_short(r);
    }
    uint32_t entity, channel;
    if (mask & 0x08) {
        entity = read_u16(r);
        channel = read_u8(r);
    } else {
        uint32_t v = read_u16(r);
        entity = v >> 3;
        channel = v & 7;
    }
    uint32_t sound;
    if (mask & 0x10) {
        sound = read_u16(r);
        if (sound > 2047) return Error{fmt::format("CL_ParseStartSoundPacket: {} > MAX_SOUNDS", sound)};
    } else {
        sound = read_u8(r);
    }
    if (entity > 32000) return Error{fmt::format("CL_ParseStartSoundPacket: ent = {}", entity)};
    Vec3 origin = detail::read_vec3(r, s.protocol_flags);
    s.events.push_back(ev::StartSound{sound, entity, channel, origin, volume / 255.0f, attenuation});
    return zcore::ok();
}

Result<uint32_t> read_scoreboard_slot(ClientState& s, znet::MsgReader& r) {
    int32_t slot = znet::msg_read_byte(r);
    if (slot < 0 || static_cast<uint64_t>(slot) >= s.max_clients ||
        static_cast<size_t>(slot) >= s.scoreboard.size())
        return Error{"CL_ParseServerMessage: svc_update* > MAX_SCOREBOARD"};
    return static_cast<uint32_t>(slot);
}

void set_stat(ClientState& s, uint32_t n, int32_t value) {
    s.stats[n] = value;
    s.stat_floats[n] = static_cast<float>(value);
    cl_stat_changed(s, n);
}

void centerprint(ClientState& s, std::string_view bytes) {
    std::string text = game_text(bytes);
    s.centerprint = text;
    s.centerprint_time = s.time;
    s.events.push_back(ev::CenterPrint{std::move(text)});
}

void parse_static_sound(ClientState& s, znet::MsgReader& r, bool wide) {
    Vec3 origin = detail::read_vec3(r, s.protocol_flags);
    uint64_t sound = wide ? read_u16(r) : read_u8(r);
    uint32_t volume = read_u8(r);
    uint32_t attenuation = read_u8(r);
    s.static_sounds.push_back(StaticSound{sound, origin, volume, attenuation});
    s.events.push_back(ev::SpawnStaticSound{sound, origin, volume, attenuation});
}

Result<void> illegible(uint32_t cmd, uint32_t previous) {
    return Error{fmt::format("Illegible server message {} (previous was {})", cmd, previous)};
}

Result<void> parse_command(ClientState& s, znet::MsgReader& r, uint32_t cmd, uint32_t previous, bool& stop) {
    const bool pxf = s.pext2 & znet::PXF2_REPLACEMENT_DELTAS;
    const uint32_t pf = s.protocol_flags;
    switch (cmd) {
    case 1:
        return zcore::ok();
    case 2:
        s.events.push_back(ev::Disconnect{});
        s.signon = 0;
        stop = true;
        return zcore::ok();
    case 3: {
        int32_t n = znet::msg_read_byte(r);
        if (n < 0) return Error{fmt::format("svc_updatestat: {} is invalid", static_cast<uint32_t>(n))};
        set_stat(s, static_cast<uint32_t>(n), znet::msg_read_long(r));
        return zcore::ok();
    }
    case 4: {
        int32_t p = znet::msg_read_long(r);
        if (!known_protocol(p))
            return Error{fmt::format("Server returned version {}, not 15 or 666 or 999", p)};
        s.protocol = p;
        return zcore::ok();
    }
    case 5:
        s.view_entity = static_cast<uint64_t>(std::max(znet::msg_read_short(r), 0));
        return zcore::ok();
    case 6:
        return parse_sound(s, r);
    case 7:
        s.mtime[1] = s.mtime[0];
        s.mtime[0] = znet::msg_read_float(r);
        s.fix_angle = false;
        return zcore::ok();
    case 8:
        s.events.push_back(ev::Print{game_text(read_raw_string(r))});
        return zcore::ok();
    case 9:
        cl_filter_stufftext(s, read_raw_string(r));
        return zcore::ok();
    case 10:
        for (int i = 0; i < 3; ++i) s.view_angles[i] = znet::msg_read_angle(r, pf);
        s.fix_angle = true;
        return zcore::ok();
    case 11:
        return parse_serverinfo(s, r);
    case 12: {
        uint32_t style = static_cast<uint32_t>(znet::msg_read_byte(r));
        if (style >= kMaxLightStyles) return Error{"svc_lightstyle > MAX_LIGHTSTYLES"};
        s.light_styles[style] = zcore::utf8_lossy(read_raw_string(r));
        s.events.push_back(ev::LightStyle{style});
        return zcore::ok();
    }
    case 13: {
        auto slot = read_scoreboard_slot(s, r);
        if (!slot) return Error{slot.error()};
        s.scoreboard[*slot].name = game_text(read_raw_string(r));
        return zcore::ok();
    }
    case 14: {
        auto slot = read_scoreboard_slot(s, r);
        if (!slot) return Error{slot.error()};
        s.scoreboard[*slot].frags = znet::msg_read_short(r);
        return zcore::ok();
    }
    case 15:
        parse_clientdata(s, r);
        return zcore::ok();
    case 16: {
        int32_t v = znet::msg_read_short(r);
        s.events.push_back(ev::StopSound{v >> 3, v & 7});
        return zcore::ok();
    }
    case 17: {
        auto slot = read_scoreboard_slot(s, r);
        if (!slot) return Error{slot.error()};
        s.scoreboard[*slot].colors = znet::msg_read_byte(r);
        return zcore::ok();
    }
    case 18:
        detail::parse_particle(s, r);
        return zcore::ok();
    case 19: {
        int32_t armour = znet::msg_read_byte(r);
        int32_t blood = znet::msg_read_byte(r);
        Vec3 source = detail::read_vec3(r, pf);
        if (!r.bad_read && (armour >= 1 || blood >= 1)) s.damage_taken = true;
        s.events.push_back(ev::Damage{armour, blood, source});
        return zcore::ok();
    }
    case 20:
    case 43:
        return detail::parse_static_entity(s, r, cmd);
    case 21:
        if (!pxf) return illegible(cmd, previous);
        return detail::parse_static_entity(s, r, cmd);
    case 22:
    case 42:
        return detail::parse_baseline(s, r, cmd);
    case 23:
        return detail::parse_temp_entity(s, r);
    case 24:
        s.paused = znet::msg_read_byte(r) != 0;
        s.events.push_back(ev::Pause{s.paused});
        return zcore::ok();
    case 25: {
        int32_t stage = znet::msg_read_byte(r);
        // Stages past the last one are refused too: the stage drives the sign-on replies and nothing
        // above 4 means anything.
        if (stage <= s.signon || stage > 4)
            return Error{fmt::format("Received signon {} when at {}", stage, s.signon)};
        s.signon = stage;
        return detail::signon_reply_checked(s);
    }
    case 26:
        centerprint(s, read_raw_string(r));
        return zcore::ok();
    case 27:
        s.stats[14] = static_cast<int32_t>(static_cast<uint32_t>(s.stats[14]) + 1);
        return zcore::ok();
    case 28:
        s.stats[13] = static_cast<int32_t>(static_cast<uint32_t>(s.stats[13]) + 1);
        return zcore::ok();
    case 29:
        parse_static_sound(s, r, false);
        return zcore::ok();
    case 30:
        s.intermission = 1;
        s.intermission_time = s.time;
        return zcore::ok();
    case 31:
        s.intermission = 2;
        s.intermission_time = s.time;
        centerprint(s, read_raw_string(r));
        return zcore::ok();
    case 32:
        s.cd_track = static_cast<uint8_t>(znet::msg_read_byte(r));
        s.cd_loop = static_cast<uint8_t>(znet::msg_read_byte(r));
        s.events.push_back(ev::CdTrack{s.cd_track, s.cd_loop});
        return zcore::ok();
    case 33:
        s.events.push_back(ev::SellScreen{});
        return zcore::ok();
    case 34:
        s.intermission = 3;
        s.intermission_time = s.time;
        centerprint(s, read_raw_string(r));
        return zcore::ok();
    case 37:
        s.skybox = zcore::utf8_lossy(read_raw_string(r));
        s.events.push_back(ev::SkyBox{s.skybox});
        return zcore::ok();
    case 40:
        s.events.push_back(ev::BonusFlash{});
        return zcore::ok();
    case 41: {
        for (int i = 0; i < 4; ++i) s.fog[i] = static_cast<float>(read_u8(r)) / 255.0f;
        s.fog_time = std::max(static_cast<float>(znet::msg_read_short(r)) / 100.0f, 0.0f);
        s.events.push_back(ev::Fog{s.fog[0], s.fog[1], s.fog[2], s.fog[3], s.fog_time});
        return zcore::ok();
    }
    case 44:
        parse_static_sound(s, r, true);
        return zcore::ok();
    case 51: {
        if (!pxf) return illegible(cmd, previous);
        int32_t n = znet::msg_read_byte(r);
        if (n < 0) return zcore::ok();
        set_stat(s, static_cast<uint32_t>(n), znet::msg_read_byte(r));
        return zcore::ok();
    }
    case 52:
        s.events.push_back(ev::ServerText{zcore::utf8_lossy(read_raw_string(r))});
        return zcore::ok();
    case 54: {
        uint32_t index = read_u16(r);
        std::string_view name = read_raw_string(r);
        if (((index - 0x4000u) & 0xFFFF) < kMaxParticleEffects) {
            uint32_t n = index & 0x3FFF;
            if (s.particle_precache.size() <= n) text_list_resize(s.particle_precache, n + 1, "");
            s.particle_precache[n] = zcore::utf8_lossy(name);
        }
        return zcore::ok();
    }
    case 56: {
        uint32_t mask = read_u8(r);
        uint32_t sound;
        if (mask & 0x10) {
            sound = read_u16(r);
            if (sound > 2047) return Error{fmt::format("CL_ParseLocalSound: {} > MAX_SOUNDS", sound)};
        } else {
            sound = read_u8(r);
        }
        s.events.push_back(ev::LocalSound{sound});
        return zcore::ok();
    }
    case 60:
        detail::parse_trail_particles(s, r);
        return zcore::ok();
    case 61:
        detail::parse_point_particles(s, r, true);
        return zcore::ok();
    case 62:
        detail::parse_point_particles(s, r, false);
        return zcore::ok();
    case 66:
        if (!pxf) return illegible(cmd, previous);
        return detail::parse_baseline(s, r, cmd);
    case 78: {
        if (!pxf) return illegible(cmd, previous);
        int32_t n = znet::msg_read_byte(r);
        if (n < 0) return zcore::ok();
        s.string_stats[static_cast<size_t>(n)] = zcore::utf8_lossy(read_raw_string(r));
        return zcore::ok();
    }
    case 79: {
        if (!pxf) return illegible(cmd, previous);
        int32_t n = znet::msg_read_byte(r);
        if (n < 0) return zcore::ok();
        float v = znet::msg_read_float(r);
        s.stat_floats[static_cast<size_t>(n)] = v;
        s.stats[static_cast<size_t>(n)] = zcore::float_to_int(v);
        cl_stat_changed(s, static_cast<uint32_t>(n));
        return zcore::ok();
    }
    case 83: {
        if (!(s.pext1 & kPext1Supported)) return illegible(cmd, previous);
        auto rest = r.data.subspan(r.read_pos);
        s.events.push_back(ev::ProgramMessage{std::vector<uint8_t>(rest.begin(), rest.end())});
        r.read_pos = r.data.size();
        return zcore::ok();
    }
    case 86:
        if (!pxf) return illegible(cmd, previous);
        return detail::parse_entity_frame(s, r);
    default:
        return illegible(cmd, previous);
    }
}

} // namespace

void cl_stat_changed(ClientState& s, uint32_t stat) {
    switch (stat) {
    case 2:
        set_view_model(s, s.stats[2]);
        break;
    case 5:
        s.view_model.frame = s.stats[5];
        break;
    case 15:
        stamp_items(s, static_cast<uint32_t>(s.stats[15]));
        break;
    case 16:
        s.view_height = s.stat_floats[16];
        break;
    case 25:
        s.ideal_pitch = s.stat_floats[25];
        break;
    default:
        break;
    }
}

Result<void> CL_ParseServerMessage(ClientState& state, std::span<const uint8_t> bytes,
                                   std::vector<CommandRecord>* index) {
    znet::MsgReader r(bytes);
    uint32_t previous = 0;
    for (;;) {
        if (r.bad_read)
            return Error{fmt::format("CL_ParseServerMessage: Bad server message (after svc {})", previous)};
        if (r.read_pos >= r.data.size()) {
            if (bytes.size() < 512 && !state.stufftext_pending.empty()) cl_filter_stufftext(state, "\n");
            return zcore::ok();
        }
        size_t start = r.read_pos;
        uint32_t cmd = static_cast<uint32_t>(znet::msg_read_byte(r));
        bool stop = false;
        Result<void> res = (cmd & 0x80) ? detail::parse_entity_update(state, r, cmd)
                                        : parse_command(state, r, cmd, previous, stop);
        if (index) index->push_back(CommandRecord{start, static_cast<uint8_t>(cmd), r.read_pos});
        if (!res) return res;
        if (stop) return zcore::ok();
        previous = cmd;
    }
}

} // namespace zclient
