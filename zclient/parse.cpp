// The command loop and every message that is not an entity, temporary entity or particle message.
#include "zclient/parse.h"

#include "zclient/effects.h"
#include "zclient/parse_detail.h"
#include "zclient/stufftext.h"
#include "zcore/game_text.h"
#include "znet/protocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zclient {

using namespace znet::proto;

using detail::read_raw_string;
using detail::read_u16;
using detail::read_u8;
using zcore::Error;
using zcore::Result;

namespace {

// The first character sits in the low byte, so each constant equals the four bytes read as one
// little-endian long: 'P', 'X', 'F', '2' gives 0x32465850.
constexpr uint32_t kWordPxf2 = 'P' | ('X' << 8) | ('F' << 16) | ('2' << 24);
constexpr uint32_t kWordPxfx = 'P' | ('X' << 8) | ('F' << 16) | ('X' << 24);
// parse_serverinfo refuses a server that announces a bit outside these masks. A new bit belongs
// here only once the parser can read what it changes, since commands carry no length by which they
// could be skipped.
constexpr uint32_t kPext1Supported = 0x40000000;
constexpr uint32_t kPext2Supported = znet::PXF2_REPLACEMENT_DELTAS | znet::PXF2_PREDICTION_INFO;

// Both svc_serverinfo and svc_version check against this list, and both spell the numbers out in
// their error text, so the three places change together.
bool known_protocol(int32_t p) {
    return p == 15 || p == 666 || p == 999;
}

// Each byte counts as one Latin-1 character, so bytes from 0x80 up still become valid UTF-8. Shown
// text such as prints and player names goes through here; precache and sky names use utf8_lossy
// instead.
std::string game_text(std::string_view bytes) {
    return zcore::latin1_to_utf8_string(bytes);
}

// The file stem of a model name: after the last '/', cut at the last '.'.
std::string file_stem(std::string_view name) {
    // The directory goes first, so a dot in a folder name is not taken for the extension:
    // "maps/v1.2/start" gives "start", and "maps/e1m1.bsp" gives "e1m1".
    size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

// The lerp reset is flagged only when the model really changes, so that frames of two different
// models are not blended, while a repeat of the same weapon leaves a running animation alone. A
// negative number counts as 0, no model.
void set_view_model(ClientState& s, int32_t weapon) {
    uint64_t model = weapon < 0 ? 0 : static_cast<uint64_t>(weapon);
    if (model != s.view_model.model) s.view_model.flags |= kEntLerpReset;
    s.view_model.model = model;
}

// Stamps only the bits that turn on. Going from items 0b0101 to 0b0110 stamps bit 1; bit 2 was
// already held and bit 0, now lost, keeps its old time. s.items must be overwritten last because
// the comparison needs the old value.
void stamp_items(ClientState& s, uint32_t items) {
    uint32_t fresh = items & ~s.items;
    for (int b = 0; b < 32; ++b)
        if (fresh & (1u << b)) s.item_times[b] = s.time;
    s.items = items;
}

// Starts a level: the state is reset before anything is read, then the fields are taken in wire
// order. An error part way leaves the state reset and partly filled, not as it was before the
// message.
Result<void> parse_serverinfo(ClientState& s, znet::MsgReader& r) {
    client_state_reset(s);
    int32_t protocol;
    // Extension announcements, each a marker word followed by its bits, may precede the protocol
    // number in either order. The first word that is neither marker is the protocol itself.
    for (;;) {
        uint32_t word = static_cast<uint32_t>(znet::msg_read_long(r));
        if (r.bad_read) {
            // A truncated message ends up as protocol -1, which known_protocol refuses below, so
            // it fails with the version error.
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
    // Only protocol 999 sends flags on the wire. They are kept because every later coordinate and
    // angle read needs them to know the encoding.
    s.protocol_flags = protocol == 999 ? static_cast<uint32_t>(znet::msg_read_long(r)) : 0;
    if (s.pext2 & znet::PXF2_PREDICTION_INFO) s.server_game_dir = zcore::utf8_lossy(read_raw_string(r));

    // A read past the end gives -1, so the lower bound also catches a message that stops here.
    int32_t maxclients = znet::msg_read_byte(r);
    if (maxclients < 1 || maxclients > static_cast<int32_t>(kMaxClients))
        return Error{fmt::format("Bad maxclients ({}) from server", maxclients)};
    s.max_clients = static_cast<uint64_t>(maxclients);
    s.scoreboard.assign(s.max_clients, ScoreEntry{});
    s.game_type = static_cast<uint8_t>(znet::msg_read_byte(r));
    s.level_name = game_text(read_raw_string(r));

    // Reads names up to an empty one. Slot 0 stays blank so that list positions match the wire
    // numbers, which begin at 1; it counts towards the limit, so a limit of 2048 admits 2047
    // names. The bad_read test must come before the empty test, or a cut-off message would pass
    // for a finished list.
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
    // The first model sent is the map itself, so its stem names the level. The automatic demo file
    // takes its name from this.
    s.map_name = s.model_precache.size() > 1 ? file_stem(s.model_precache[1]) : std::string();
    // Entity 0 is the world and always draws model 1, the map. The reset must leave at least one
    // entity in the list for this to be valid.
    s.entities[0].model = 1;
    // svc_signonnum accepts only rising stages, so the count has to return to 0 for the new
    // level's stage 1 to be taken.
    s.signon = 0;
    s.events.push_back(ev::NewLevel{});
    return zcore::ok();
}

// Reads a full snapshot of the player's own values: a field whose bit is clear takes its default
// instead of keeping the previous value. The reads follow the wire order and cannot be rearranged.
void parse_clientdata(ClientState& s, znet::MsgReader& r) {
    uint32_t bits = read_u16(r);
    // The second test looks at bits already widened by the first byte, so these two lines must
    // stay in this order.
    if (bits & SU_EXTEND1) bits |= read_u8(r) << 16;
    if (bits & SU_EXTEND2) bits |= read_u8(r) << 24;

    s.view_height = (bits & SU_VIEWHEIGHT) ? static_cast<float>(znet::msg_read_char(r)) : 22.0f;
    s.ideal_pitch = (bits & SU_IDEALPITCH) ? static_cast<float>(znet::msg_read_char(r)) : 0.0f;
    // The previous velocity moves to slot 1 before the loop overwrites slot 0, leaving the last
    // two samples available together.
    s.mvelocity[1] = s.mvelocity[0];
    Vec3 punch;
    for (int i = 0; i < 3; ++i) {
        punch[i] = (bits & (SU_PUNCH1 << i)) ? static_cast<float>(znet::msg_read_char(r)) : 0.0f;
        // Velocity travels as a signed byte in units of 16: 20 on the wire means 320, and the
        // range is -2048 to 2032.
        s.mvelocity[0][i] =
            (bits & (SU_VELOCITY1 << i)) ? static_cast<float>(znet::msg_read_char(r) * 16) : 0.0f;
    }
    s.punch_received = punch;
    // Only a different punch shifts the pair and restarts its time. A server repeating the same
    // kick in each message would otherwise make both slots equal and restart the clock every time.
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
    s.on_ground = bits & SU_ONGROUND;
    s.in_water = bits & SU_INWATER;

    int32_t weaponframe = (bits & SU_WEAPONFRAME) ? znet::msg_read_byte(r) : 0;
    int32_t armor = (bits & SU_ARMOR) ? znet::msg_read_byte(r) : 0;
    int32_t weapon = (bits & SU_WEAPON) ? znet::msg_read_byte(r) : 0;
    int32_t health = znet::msg_read_short(r);
    int32_t ammo = znet::msg_read_byte(r);
    int32_t shells = znet::msg_read_byte(r);
    int32_t nails = znet::msg_read_byte(r);
    int32_t rockets = znet::msg_read_byte(r);
    int32_t cells = znet::msg_read_byte(r);
    int32_t active = znet::msg_read_byte(r);
    // High bytes come after all the low ones, which is why they are added in a second pass: shells
    // 44 with a high byte of 1 becomes 44 + 256 = 300. The calls below follow the wire order, with
    // the weapon frame last.
    auto high = [&](uint32_t bit, int32_t& v) {
        if (bits & bit) v += znet::msg_read_byte(r) << 8;
    };
    high(SU_WEAPON2, weapon);
    high(SU_ARMOR2, armor);
    high(SU_AMMO2, ammo);
    high(SU_SHELLS2, shells);
    high(SU_NAILS2, nails);
    high(SU_ROCKETS2, rockets);
    high(SU_CELLS2, cells);
    high(SU_WEAPONFRAME2, weaponframe);
    int32_t weapon_alpha = (bits & SU_WEAPONALPHA) ? znet::msg_read_byte(r) : 0;

    s.stats[5] = weaponframe;
    s.stats[4] = armor;
    s.stats[2] = weapon;
    s.stats[0] = health;
    s.stats[3] = ammo;
    s.stats[6] = shells;
    s.stats[7] = nails;
    s.stats[8] = rockets;
    s.stats[9] = cells;
    // Without standard numbering the byte is a bit position, so 5 becomes the item bit 32. The
    // mask keeps the shift within the 32 bits where it is defined.
    s.stats[10] =
        s.standard_weapon_numbers ? active : static_cast<int32_t>(1u << (static_cast<uint32_t>(active) & 31));

    s.view_model.alpha = static_cast<uint8_t>(weapon_alpha);
    // The stats above were written straight to the array, without set_stat, so the view model has
    // to be brought up to date by hand here.
    set_view_model(s, weapon);
    s.view_model.frame = weaponframe;

    // Mirrors the integer stats into their float twins, so it must run after all of the writes
    // above. Slots 16 and 25 to 28 are filled from the float values, which have no integer source
    // here.
    for (int i = 0; i < 16; ++i) s.stat_floats[i] = static_cast<float>(s.stats[i]);
    s.stat_floats[16] = s.view_height;
    s.stat_floats[25] = s.ideal_pitch;
    s.stat_floats[26] = punch.x;
    s.stat_floats[27] = punch.y;
    s.stat_floats[28] = punch.z;
}

// Reads the optional fields by mask and queues a StartSound event; no sound state is kept. Missing
// fields mean full volume (255) and attenuation 1. Attenuation is sent in 64ths, so 128 means 2.0.
Result<void> parse_sound(ClientState& s, znet::MsgReader& r) {
    bool ext = s.pext2 & znet::PXF2_REPLACEMENT_DELTAS;
    uint32_t mask = read_u8(r);
    if ((mask & SND_MOREFLAGS) && ext) mask |= read_u8(r) << 8;
    float volume = (mask & SND_VOLUME) ? static_cast<float>(read_u8(r)) : 255.0f;
    float attenuation = (mask & SND_ATTENUATION) ? static_cast<float>(read_u8(r)) / 64.0f : 1.0f;
    // These values are not used, but their bytes must still be consumed or the entity and sound
    // numbers after them would be read from the wrong place.
    if (ext) {
        if (mask & SND_PITCH) znet::msg_read_byte(r);
        if (mask & SND_TIMEOFFSET) znet::msg_read_short(r);
        if (mask & SND_VELOCITY)
            for (int i = 0; i < 3; ++i) znet::msg_read_short(r);
        if (mask & SND_SPEED) znet::msg_read_short(r);
    }
    uint32_t entity, channel;
    if (mask & SND_LARGEENTITY) {
        entity = read_u16(r);
        channel = read_u8(r);
    } else {
        // The short form packs the channel into the low three bits: 291 is entity 36, channel 3
        // (36 * 8 + 3).
        uint32_t v = read_u16(r);
        entity = v >> 3;
        channel = v & 7;
    }
    uint32_t sound;
    if (mask & SND_LARGESOUND) {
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

// Shared by the name, frags and colour updates. The negative test catches a read past the end, and
// the slot must lie within both the announced player count and the actual list before callers
// index with it.
Result<uint32_t> read_scoreboard_slot(ClientState& s, znet::MsgReader& r) {
    int32_t slot = znet::msg_read_byte(r);
    if (slot < 0 || static_cast<uint64_t>(slot) >= s.max_clients ||
        static_cast<size_t>(slot) >= s.scoreboard.size())
        return Error{"CL_ParseServerMessage: svc_update* > MAX_SCOREBOARD"};
    return static_cast<uint32_t>(slot);
}

// Keeps the integer and float copies in step, then applies side effects; cl_stat_changed reads the
// arrays, so it comes last. Callers pass a number read from one byte, and it is used as an index
// unchecked, so both arrays need 256 entries.
void set_stat(ClientState& s, uint32_t n, int32_t value) {
    s.stats[n] = value;
    s.stat_floats[n] = static_cast<float>(value);
    cl_stat_changed(s, n);
}

// Also used by the finale and cutscene commands for their text. The state gets a copy first
// because the string is then moved into the event.
void centerprint(ClientState& s, std::string_view bytes) {
    std::string text = game_text(bytes);
    s.centerprint = text;
    s.centerprint_time = s.time;
    s.events.push_back(ev::CenterPrint{std::move(text)});
}

// `wide` selects a two-byte sound number. Volume and attenuation stay as raw bytes here, unlike in
// parse_sound, which scales them.
void parse_static_sound(ClientState& s, znet::MsgReader& r, bool wide) {
    Vec3 origin = detail::read_vec3(r, s.protocol_flags);
    uint64_t sound = wide ? read_u16(r) : read_u8(r);
    uint32_t volume = read_u8(r);
    uint32_t attenuation = read_u8(r);
    s.static_sounds.push_back(StaticSound{sound, origin, volume, attenuation});
    s.events.push_back(ev::SpawnStaticSound{sound, origin, volume, attenuation});
}

// Also used for known commands whose extension was not negotiated. With no length on the wire
// there is no way to step over such a command, so the message ends here.
Result<void> illegible(uint32_t cmd, uint32_t previous) {
    return Error{fmt::format("Illegible server message {} (previous was {})", cmd, previous)};
}

// Reads the body of one command whose number has already been consumed. It must take exactly that
// command's bytes, because the next command begins wherever the read position ends up. `stop` ends
// the message early without an error.
Result<void> parse_command(ClientState& s, znet::MsgReader& r, uint32_t cmd, uint32_t previous, bool& stop) {
    const bool pxf = s.pext2 & znet::PXF2_REPLACEMENT_DELTAS;
    const uint32_t pf = s.protocol_flags;
    switch (cmd) {
    case svc_nop:
        return zcore::ok();
    case svc_disconnect:
        s.events.push_back(ev::Disconnect{});
        s.signon = 0;
        // Whatever follows the disconnect in this message is ignored.
        stop = true;
        return zcore::ok();
    case svc_updatestat: {
        int32_t n = znet::msg_read_byte(r);
        if (n < 0) return Error{fmt::format("svc_updatestat: {} is invalid", static_cast<uint32_t>(n))};
        set_stat(s, static_cast<uint32_t>(n), znet::msg_read_long(r));
        return zcore::ok();
    }
    case svc_version: {
        int32_t p = znet::msg_read_long(r);
        if (!known_protocol(p))
            return Error{fmt::format("Server returned version {}, not 15 or 666 or 999", p)};
        s.protocol = p;
        return zcore::ok();
    }
    case svc_setview:
        s.view_entity = static_cast<uint64_t>(std::max(znet::msg_read_short(r), 0));
        return zcore::ok();
    case svc_sound:
        return parse_sound(s, r);
    case svc_time:
        s.mtime[1] = s.mtime[0];
        s.mtime[0] = znet::msg_read_float(r);
        // Each new server time drops the forced-angle mark; a svc_setangle later in the same
        // message sets it again.
        s.fix_angle = false;
        return zcore::ok();
    case svc_print:
        s.events.push_back(ev::Print{game_text(read_raw_string(r))});
        return zcore::ok();
    case svc_stufftext:
        cl_filter_stufftext(s, read_raw_string(r));
        return zcore::ok();
    case svc_setangle:
        for (int i = 0; i < 3; ++i) s.view_angles[i] = znet::msg_read_angle(r, pf);
        s.fix_angle = true;
        return zcore::ok();
    case svc_serverinfo:
        return parse_serverinfo(s, r);
    case svc_lightstyle: {
        uint32_t style = static_cast<uint32_t>(znet::msg_read_byte(r));
        // A read past the end gives -1, which the unsigned cast turns into a huge number, so this
        // one comparison covers that case too.
        if (style >= kMaxLightStyles) return Error{"svc_lightstyle > MAX_LIGHTSTYLES"};
        s.light_styles[style] = zcore::utf8_lossy(read_raw_string(r));
        s.events.push_back(ev::LightStyle{style});
        return zcore::ok();
    }
    case svc_updatename: {
        auto slot = read_scoreboard_slot(s, r);
        if (!slot) return Error{slot.error()};
        s.scoreboard[*slot].name = game_text(read_raw_string(r));
        return zcore::ok();
    }
    case svc_updatefrags: {
        auto slot = read_scoreboard_slot(s, r);
        if (!slot) return Error{slot.error()};
        s.scoreboard[*slot].frags = znet::msg_read_short(r);
        return zcore::ok();
    }
    case svc_clientdata:
        parse_clientdata(s, r);
        return zcore::ok();
    case svc_stopsound: {
        int32_t v = znet::msg_read_short(r);
        s.events.push_back(ev::StopSound{v >> 3, v & 7});
        return zcore::ok();
    }
    case svc_updatecolors: {
        auto slot = read_scoreboard_slot(s, r);
        if (!slot) return Error{slot.error()};
        s.scoreboard[*slot].colors = znet::msg_read_byte(r);
        return zcore::ok();
    }
    case svc_particle:
        detail::parse_particle(s, r);
        return zcore::ok();
    case svc_damage: {
        int32_t armour = znet::msg_read_byte(r);
        int32_t blood = znet::msg_read_byte(r);
        Vec3 source = detail::read_vec3(r, pf);
        // A truncated command must not count as a hit, as its amounts may be incomplete.
        if (!r.bad_read && (armour >= 1 || blood >= 1)) s.damage_taken = true;
        s.events.push_back(ev::Damage{armour, blood, source});
        return zcore::ok();
    }
    case svc_spawnstatic:
    case svc_spawnstatic2:
        return detail::parse_static_entity(s, r, cmd);
    case svc_spawnstaticdelta:
        if (!pxf) return illegible(cmd, previous);
        return detail::parse_static_entity(s, r, cmd);
    case svc_spawnbaseline:
    case svc_spawnbaseline2:
        return detail::parse_baseline(s, r, cmd);
    case svc_temp_entity:
        return detail::parse_temp_entity(s, r);
    case svc_setpause:
        s.paused = znet::msg_read_byte(r) != 0;
        s.events.push_back(ev::Pause{s.paused});
        return zcore::ok();
    case svc_signonnum: {
        int32_t stage = znet::msg_read_byte(r);
        // Stages past the last one are refused too: the stage drives the sign-on replies and nothing
        // above 4 means anything.
        if (stage <= s.signon || stage > 4)
            return Error{fmt::format("Received signon {} when at {}", stage, s.signon)};
        // The reply function receives only the state, so the new stage must be stored before the
        // call.
        s.signon = stage;
        return detail::signon_reply_checked(s);
    }
    case svc_centerprint:
        centerprint(s, read_raw_string(r));
        return zcore::ok();
    case svc_killedmonster:
        // The sum is done unsigned so that a counter at its maximum wraps instead of overflowing a
        // signed integer.
        s.stats[14] = static_cast<int32_t>(static_cast<uint32_t>(s.stats[14]) + 1);
        return zcore::ok();
    case svc_foundsecret:
        s.stats[13] = static_cast<int32_t>(static_cast<uint32_t>(s.stats[13]) + 1);
        return zcore::ok();
    case svc_spawnstaticsound:
        parse_static_sound(s, r, false);
        return zcore::ok();
    case svc_intermission:
        s.intermission = 1;
        s.intermission_time = s.time;
        return zcore::ok();
    case svc_finale:
        // The value tells the kinds of ending apart: 1 has no text, while 2 (finale) and 3
        // (cutscene) are followed by a string shown as a centre print.
        s.intermission = 2;
        s.intermission_time = s.time;
        centerprint(s, read_raw_string(r));
        return zcore::ok();
    case svc_cdtrack:
        s.cd_track = static_cast<uint8_t>(znet::msg_read_byte(r));
        s.cd_loop = static_cast<uint8_t>(znet::msg_read_byte(r));
        s.events.push_back(ev::CdTrack{s.cd_track, s.cd_loop});
        return zcore::ok();
    case svc_sellscreen:
        s.events.push_back(ev::SellScreen{});
        return zcore::ok();
    case svc_cutscene:
        s.intermission = 3;
        s.intermission_time = s.time;
        centerprint(s, read_raw_string(r));
        return zcore::ok();
    case svc_skybox:
        s.skybox = zcore::utf8_lossy(read_raw_string(r));
        s.events.push_back(ev::SkyBox{s.skybox});
        return zcore::ok();
    case svc_bf:
        s.events.push_back(ev::BonusFlash{});
        return zcore::ok();
    case svc_fog: {
        for (int i = 0; i < 4; ++i) s.fog[i] = static_cast<float>(read_u8(r)) / 255.0f;
        // The fade time is sent in hundredths of a second, so 250 means 2.5; a negative time
        // becomes 0, an immediate change.
        s.fog_time = std::max(static_cast<float>(znet::msg_read_short(r)) / 100.0f, 0.0f);
        s.events.push_back(ev::Fog{s.fog[0], s.fog[1], s.fog[2], s.fog[3], s.fog_time});
        return zcore::ok();
    }
    case svc_spawnstaticsound2:
        parse_static_sound(s, r, true);
        return zcore::ok();
    case svc_updatestatbyte: {
        if (!pxf) return illegible(cmd, previous);
        int32_t n = znet::msg_read_byte(r);
        // A negative number only comes from running out of data. Returning ok is enough, as the
        // message loop sees bad_read next and reports it.
        if (n < 0) return zcore::ok();
        set_stat(s, static_cast<uint32_t>(n), znet::msg_read_byte(r));
        return zcore::ok();
    }
    case svc_stringevent:
        s.events.push_back(ev::ServerText{zcore::utf8_lossy(read_raw_string(r))});
        return zcore::ok();
    case svc_precache: {
        uint32_t index = read_u16(r);
        std::string_view name = read_raw_string(r);
        // Only numbers from 0x4000 up name particle effects. The masked subtraction wraps lower
        // ones to large values that fail the test: 0x4003 gives 3, but 1 gives 0xC001. The name
        // has been read by then, so other kinds are skipped cleanly.
        if (((index - 0x4000u) & 0xFFFF) < kMaxParticleEffects) {
            uint32_t n = index & 0x3FFF;
            // Effects may arrive in any order; gaps up to the new number are filled with empty
            // names.
            if (s.particle_precache.size() <= n) text_list_resize(s.particle_precache, n + 1, "");
            s.particle_precache[n] = zcore::utf8_lossy(name);
        }
        return zcore::ok();
    }
    case svc_localsound: {
        uint32_t mask = read_u8(r);
        uint32_t sound;
        if (mask & SND_LARGESOUND) {
            sound = read_u16(r);
            if (sound > 2047) return Error{fmt::format("CL_ParseLocalSound: {} > MAX_SOUNDS", sound)};
        } else {
            sound = read_u8(r);
        }
        s.events.push_back(ev::LocalSound{sound});
        return zcore::ok();
    }
    case svc_trailparticles:
        detail::parse_trail_particles(s, r);
        return zcore::ok();
    case svc_pointparticles:
        detail::parse_point_particles(s, r, true);
        return zcore::ok();
    case svc_pointparticles1:
        detail::parse_point_particles(s, r, false);
        return zcore::ok();
    case svc_spawnbaselinedelta:
        if (!pxf) return illegible(cmd, previous);
        return detail::parse_baseline(s, r, cmd);
    case svc_updatestringstat: {
        if (!pxf) return illegible(cmd, previous);
        int32_t n = znet::msg_read_byte(r);
        if (n < 0) return zcore::ok();
        s.string_stats[static_cast<size_t>(n)] = zcore::utf8_lossy(read_raw_string(r));
        return zcore::ok();
    }
    case svc_updatefloatstat: {
        if (!pxf) return illegible(cmd, previous);
        int32_t n = znet::msg_read_byte(r);
        if (n < 0) return zcore::ok();
        float v = znet::msg_read_float(r);
        // Not done through set_stat, which would derive the float from the integer and lose the
        // fraction.
        s.stat_floats[static_cast<size_t>(n)] = v;
        s.stats[static_cast<size_t>(n)] = zcore::float_to_int(v);
        cl_stat_changed(s, static_cast<uint32_t>(n));
        return zcore::ok();
    }
    case svc_cszcdata: {
        if (!(s.pext1 & kPext1Supported)) return illegible(cmd, previous);
        // This command has no length and owns the rest of the message. The bytes are copied
        // because the event can outlive the message buffer, and the read position moves to the end
        // so that the loop finishes normally.
        auto rest = r.data.subspan(r.read_pos);
        s.events.push_back(ev::ProgramMessage{std::vector<uint8_t>(rest.begin(), rest.end())});
        r.read_pos = r.data.size();
        return zcore::ok();
    }
    case svcpxf_updateentities:
        if (!pxf) return illegible(cmd, previous);
        return detail::parse_entity_frame(s, r);
    default:
        return illegible(cmd, previous);
    }
}

} // namespace

// Call this after the arrays have been written, since it copies from them. Stats 16 and 25 take
// the float copy to keep fractions; 2, 5 and 15 take the integer one.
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
        // This test comes before the end-of-data test, because a truncated last command also
        // leaves nothing to read and would otherwise count as success. `previous` then names the
        // command that ran short.
        if (r.bad_read)
            return Error{fmt::format("CL_ParseServerMessage: Bad server message (after svc {})", previous)};
        if (r.read_pos >= r.data.size()) {
            // Console text still lacking its newline is completed only after a message under 512
            // bytes. After a longer one it stays pending, so the next message can continue it.
            if (bytes.size() < 512 && !state.stufftext_pending.empty()) cl_filter_stufftext(state, "\n");
            return zcore::ok();
        }
        size_t start = r.read_pos;
        uint32_t cmd = static_cast<uint32_t>(znet::msg_read_byte(r));
        bool stop = false;
        // A set high bit marks an entity update whose remaining bits are flags, so the whole byte
        // is handed on.
        Result<void> res = (cmd & 0x80) ? detail::parse_entity_update(state, r, cmd)
                                        : parse_command(state, r, cmd, previous, stop);
        // Recorded before the result is checked, so a failing command is in the index too, ending
        // where its reading stopped.
        if (index) index->push_back(CommandRecord{start, static_cast<uint8_t>(cmd), r.read_pos});
        if (!res) return res;
        if (stop) return zcore::ok();
        previous = cmd;
    }
}

} // namespace zclient
