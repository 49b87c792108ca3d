// The ZorvaWorld message loop and every message that is not an entity, player or nail message.
#include "zclient/zw_parse.h"

#include "zclient/parse_detail.h"
#include "zclient/zw_emit.h"
#include "zclient/zw_parse_detail.h"
#include "zcore/game_text.h"
#include "znet/info_string.h"
#include "znet/protocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace zclient {

using namespace znet::proto;

using detail::read_raw_string;
using zcore::Error;
using zcore::Result;
using zwdetail::kStdFlags;
using zwdetail::ParseContext;
using zwdetail::read_angle;
using zwdetail::read_coord;
using zwdetail::relevant;

namespace {

// Packs four characters with the first in the lowest byte, to compare with a long read from the
// message: "MVD1" gives 0x3144564D.
constexpr uint32_t word_of(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | (uint32_t(uint8_t(t[1])) << 8) | (uint32_t(uint8_t(t[2])) << 16) |
           (uint32_t(uint8_t(t[3])) << 24);
}

// Keeps only the low eight bits, so -1 is written as 255.
void put_byte(znet::MsgWriter& w, int32_t v) {
    znet::msg_write_byte(w, static_cast<uint8_t>(v));
}
void put_short(znet::MsgWriter& w, int32_t v) {
    znet::msg_write_short(w, static_cast<uint16_t>(v));
}
// Coordinates and angles are written with `kStdFlags`, not in the form they were read in, which is
// why they are decoded to floats first and not copied as bytes.
void put_coord(znet::MsgWriter& w, float v) {
    znet::msg_write_coord(w, v, kStdFlags);
}
void put_angle(znet::MsgWriter& w, float v) {
    znet::msg_write_angle(w, v, kStdFlags);
}

// The result is used directly as an array index by the callers, so both a missing byte and a
// number past the last client end the parse with an error.
Result<uint64_t> read_slot(znet::MsgReader& r) {
    int32_t slot = znet::msg_read_byte(r);
    if (slot < 0 || slot >= static_cast<int32_t>(kZwMaxClients))
        return Error{fmt::format("CL_ParseServerMessage: bad player slot {}", slot)};
    return static_cast<uint64_t>(slot);
}

// Starts a new level: clears the old one, reads the server's description and asks for the first
// part of the sound list. That request begins a chain carried on by parse_precache, from sounds to
// models to the server-info block.
Result<void> parse_serverdata(ParseContext& c) {
    ZwClientState& s = c.s;
    // Must come before the reads, because they fill the same state that this clears.
    zw_client_state_reset_for_level(s);
    // Extension tags, each followed by a long, may precede the protocol number in no fixed order.
    // An unknown word ends the parse, since it can't be told whether a value follows it.
    for (;;) {
        int32_t word = znet::msg_read_long(c.r);
        uint32_t u = static_cast<uint32_t>(word);
        if (word == kZwProtocol) break;
        if (u == word_of("MVD1")) {
            s.ext_mvd1 = znet::msg_read_long(c.r);
        } else if (u == word_of("PXF2")) {
            s.ext_pxf2 = znet::msg_read_long(c.r);
        } else if (u == word_of("PXFX")) {
            s.ext_pxfx = znet::msg_read_long(c.r);
        } else {
            return Error{fmt::format("Server returned version {}, not {}", word, kZwProtocol)};
        }
    }
    s.server_count = znet::msg_read_long(c.r);
    s.game_dir = std::string(read_raw_string(c.r));
    // Multi-view data has a float time where a live server sends the player byte. Reading the
    // wrong one would shift the level name and the move variables.
    if (s.mvd) {
        s.demo_time = znet::msg_read_float(c.r);
        s.spectator = false;
    } else {
        // The top bit is the spectator flag and the rest is the player number: 0x83 means
        // spectator, player 3.
        int32_t b = znet::msg_read_byte(c.r);
        s.spectator = (b & 0x80) != 0;
        int32_t num = b & 0x7F;
        if (num > 31) return Error{fmt::format("bad playernum {}", num)};
        s.player_num = static_cast<uint64_t>(num);
    }
    s.level_name = std::string(read_raw_string(c.r));
    ZwMoveVars& m = s.move_vars;
    // The order of this list is the wire order of the ten floats.
    for (float* f :
         {&m.gravity, &m.stop_speed, &m.max_speed, &m.spectator_max_speed, &m.accelerate, &m.air_accelerate,
          &m.water_accelerate, &m.friction, &m.water_friction, &m.entity_gravity})
        *f = znet::msg_read_float(c.r);
    s.state = 1;
    c.out.events.push_back(zwev::SendCommand{fmt::format("soundlist {} 0", s.server_count)});
    return zcore::ok();
}

// Returns 0 for a name that is not found. That can't be confused with a real entry, because
// parse_precache stores names from index 1 up.
uint64_t index_of(const std::vector<std::string>& names, std::string_view name) {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? 0 : static_cast<uint64_t>(it - names.begin());
}

// Handles one part of a sound or model list. The first byte tells how many names came before, and
// the byte after the empty name is the number to ask for next, or 0 when the list is complete.
Result<void> parse_precache(ParseContext& c, bool models) {
    ZwClientState& s = c.s;
    std::vector<std::string>& list = models ? s.model_names : s.sound_names;
    int32_t n = std::max(znet::msg_read_byte(c.r), 0);
    for (;;) {
        std::string_view name = read_raw_string(c.r);
        if (name.empty() || c.r.bad_read) break;
        // Names go to index n + 1, so this caps the highest index at 255, which still fits the
        // byte used for models and sounds in messages.
        if (n >= 255) return Error{"Server sent too many precaches"};
        // The list only grows, so a part that arrives twice overwrites its own entries instead of
        // adding copies. Indices skipped by a gap hold empty names.
        if (list.size() < static_cast<size_t>(n) + 2) list.resize(static_cast<size_t>(n) + 2);
        list[static_cast<size_t>(n) + 1] = std::string(name);
        ++n;
    }
    int32_t next = znet::msg_read_byte(c.r);
    if (next != 0) {
        c.out.events.push_back(zwev::SendCommand{
            fmt::format("{} {} {}", models ? "modellist" : "soundlist", s.server_count, next)});
        return zcore::ok();
    }
    // The end of the sound list leads to the first request for the model list.
    if (!models) {
        c.out.events.push_back(zwev::SendCommand{fmt::format("modellist {} 0", s.server_count)});
        return zcore::ok();
    }
    // Looked up only when the whole model list is known. parse_player_info falls back on
    // `player_model` when a message names no model.
    s.player_model = index_of(s.model_names, "progs/player.mdl");
    s.spike_model = index_of(s.model_names, "progs/spike.mdl");
    // Playback makes the server-info block at once, with a checksum of 0. Live play only raises an
    // event here and leaves the block to whoever handles it.
    if (s.demo_playback) {
        auto block = zw_emit_serverinfo(s, 0);
        if (!block) return Error{block.error()};
        c.out.messages.push_back(std::move(block->message));
    } else {
        c.out.events.push_back(zwev::ModelListComplete{});
    }
    return zcore::ok();
}

// The first whitespace character of `text` (Unicode white space), as the split point and its length.
std::pair<size_t, size_t> first_space(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t at = pos;
        char32_t ch = zcore::utf8_next(text, pos);
        if (zcore::is_unicode_white_space(ch)) return {at, pos - at};
    }
    // With no white space, the split point is the end and the length is 0, so the callers get the
    // whole text as the word and an empty remainder.
    return {text.size(), 0};
}

// Removes all quotes at both ends, not just one pair, and leaves those inside the text alone.
std::string trim_quotes(std::string_view t) {
    while (!t.empty() && t.front() == '"') t.remove_prefix(1);
    while (!t.empty() && t.back() == '"') t.remove_suffix(1);
    return std::string(t);
}

// Splits the line into an address and a text, then turns each backslash followed by n into a line
// break. Other backslashes stay as they are.
void handle_packet_line(ParseContext& c, std::string_view rest) {
    auto [at, len] = first_space(rest);
    std::string address(rest.substr(0, at));
    std::string_view data = zcore::trim_unicode_white_space(rest.substr(std::min(rest.size(), at + len)));
    std::string text = trim_quotes(data);
    std::string unescaped;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            unescaped += '\n';
            ++i;
        } else {
            unescaped += text[i];
        }
    }
    // A server may only have the client send packets back to itself: anything else would let it use the
    // client to reach third parties.
    auto want = zw_normalise_address(address);
    auto have = zw_normalise_address(c.s.server_address);
    if (!want || !have || *want != *have) {
        c.out.events.push_back(
            zwev::Print{fmt::format("Dropped a packet request for {}: not the connected server\n",
                                    zcore::utf8_lossy(address)),
                        true});
        return;
    }
    // The event carries the address as the server wrote it, not its normalised form.
    c.out.events.push_back(zwev::Packet{std::move(address), std::move(unescaped)});
}

// Acts on one line of server command text. The trimmed copy serves to recognise the command, while
// `whole` keeps the original spacing and line break for commands that are passed on unchanged as
// message 9.
void handle_stuff_line(ParseContext& c, std::string_view whole) {
    ZwClientState& s = c.s;
    std::string_view line = zcore::trim_unicode_white_space(whole);
    auto [at, len] = first_space(line);
    std::string_view word = line.substr(0, at);
    std::string_view rest = zcore::trim_unicode_white_space(line.substr(std::min(line.size(), at + len)));
    if (word == "cmd") {
        c.out.events.push_back(zwev::SendCommand{std::string(rest)});
        // The sign-on number moves from 1 to 2 just once, so a repeated "cmd spawn" is still sent
        // to the server but adds no second sign-on message to the converted stream.
        if (rest.starts_with("spawn") && s.signon == 1) {
            s.signon = 2;
            put_byte(c.conv, 25);
            put_byte(c.conv, 2);
        }
    } else if (word == "skins") {
        // Works like the step above, from 2 to 3. The "begin" reply is sent whether or not the
        // number moved.
        if (s.signon == 2) {
            s.signon = 3;
            put_byte(c.conv, 25);
            put_byte(c.conv, 3);
        }
        c.out.events.push_back(zwev::SendCommand{fmt::format("begin {}", s.server_count)});
    } else if (word == "nextul" || word == "stopul" || word == "changing") {
    } else if (word == "packet") {
        handle_packet_line(c, rest);
    } else if (word == "reconnect") {
        c.out.events.push_back(zwev::Reconnect{});
    } else if (word == "fullserverinfo") {
        // Replaces the whole info string, whereas the serverinfo message changes a single key in
        // it.
        s.server_info = trim_quotes(rest);
    } else {
        put_byte(c.conv, 9);
        znet::msg_write_string(c.conv, whole);
    }
}

// Command text may be split over several messages, so it gathers in `stuff_buffer` and only
// complete lines are handled: "cmd sp" waits until "awn" and a line break arrive.
void parse_stufftext(ParseContext& c) {
    ZwClientState& s = c.s;
    int32_t signon_before = s.signon;
    s.stuff_buffer += read_raw_string(c.r);
    size_t start = 0;
    for (;;) {
        size_t nl = s.stuff_buffer.find('\n', start);
        if (nl == std::string::npos) break;
        // The line break is included, because handle_stuff_line passes unknown commands on with
        // it.
        std::string line = s.stuff_buffer.substr(start, nl + 1 - start);
        start = nl + 1;
        handle_stuff_line(c, line);
    }
    // Removes the handled lines in one go and keeps the unfinished rest for the next message.
    s.stuff_buffer.erase(0, start);
    // Bounds what a server can pile up by never sending a line break.
    if (s.stuff_buffer.size() > kZwStuffPendingMax) {
        c.out.events.push_back(
            zwev::Print{fmt::format("Dropped {} bytes of server command text without a line break\n",
                                    s.stuff_buffer.size()),
                        false});
        s.stuff_buffer.clear();
    }
    // When sign-on completes within this message and player states are already known, the packet
    // counts as holding a frame, even if no player message follows in it. The number had to be
    // saved at the top, since the lines just handled may have raised it.
    if (s.mvd && signon_before <= 2 && s.signon > 2 &&
        std::any_of(s.player_states.begin(), s.player_states.end(),
                    [](const ZwPlayerState& p) { return p.valid; }))
        c.carried_frame = true;
}

// In multi-view playback the value goes to each player whose bit is set in `mvd_targets`: 0x5
// updates players 0 and 2, and -1 updates them all. The current view's own stats change only when
// the message is relevant to it.
void parse_stat(ParseContext& c, int32_t index, int32_t value) {
    ZwClientState& s = c.s;
    if (s.mvd)
        for (size_t p = 0; p < kZwMaxClients; ++p)
            if ((static_cast<uint32_t>(s.mvd_targets) >> p) & 1u)
                s.player_stats[p][static_cast<size_t>(index)] = value;
    if (!relevant(s)) return;
    s.stats[static_cast<size_t>(index)] = value;
    // Stats below 11, and 15, are only stored; the others are also passed on at once as a long.
    // Stat 0 is read from there by zw_predict_move to tell whether the player is dead.
    if (index >= 11 && index != 15) {
        put_byte(c.conv, 3);
        put_byte(c.conv, index);
        znet::msg_write_long(c.conv, static_cast<uint32_t>(value));
    }
}

// A multi-view message meant for all players starts with a slot byte, which other forms lack. Its
// angles are stored for that player and passed on only if that player is the one being viewed.
Result<void> parse_set_angle(ParseContext& c) {
    ZwClientState& s = c.s;
    std::array<float, 3> a{};
    bool emit;
    if (s.mvd && s.mvd_targets == -1) {
        auto slot = read_slot(c.r);
        if (!slot) return Error{slot.error()};
        for (float& v : a) v = read_angle(c.r);
        s.player_states[*slot].view_angles = a;
        emit = *slot == s.player_num;
    } else {
        for (float& v : a) v = read_angle(c.r);
        emit = relevant(s);
    }
    if (emit) {
        put_byte(c.conv, 10);
        for (float v : a) put_angle(c.conv, v);
    }
    return zcore::ok();
}

// Converts one temporary effect. Gunshots and both kinds of blood become particle messages,
// lightning beams keep an entity and two end points, and the remaining types keep a single point.
Result<void> parse_temp_entity(ParseContext& c) {
    int32_t type = znet::msg_read_byte(c.r);
    if (type > zwte_lightningblood) return Error{fmt::format("CL_ParseTEnt: bad type {}", type)};
    znet::MsgWriter& w = c.conv;
    auto particles = [&](int32_t count, std::array<float, 3> o, int32_t colour) {
        put_byte(w, svc_particle);
        for (float v : o) put_coord(w, v);
        // The three zero bytes are the particle direction, which the source messages don't carry.
        for (int i = 0; i < 3; ++i) put_byte(w, 0);
        put_byte(w, count);
        put_byte(w, colour);
    };
    auto read3 = [&] {
        std::array<float, 3> o{};
        for (float& v : o) v = read_coord(c.r);
        return o;
    };
    if (type == te_gunshot || type == zwte_blood) {
        int32_t count = znet::msg_read_byte(c.r);
        auto o = read3();
        // Each counted hit gives 20 particles, held to what one byte can carry: 3 gives 60, while
        // 13 would give 260 and is cut to 254. The lower bound covers a count of 0 or a failed
        // read.
        particles(std::clamp(count * 20, 1, 254), o, type == te_gunshot ? 0 : 73);
    } else if (type == zwte_lightningblood) {
        particles(50, read3(), 225);
    } else if (type == te_lightning1 || type == te_lightning2 || type == te_lightning3) {
        int32_t entity = znet::msg_read_short(c.r);
        auto a = read3();
        auto b = read3();
        put_byte(w, svc_temp_entity);
        put_byte(w, type);
        put_short(w, entity);
        for (float v : a) put_coord(w, v);
        for (float v : b) put_coord(w, v);
    } else {
        auto o = read3();
        put_byte(w, svc_temp_entity);
        put_byte(w, type);
        for (float v : o) put_coord(w, v);
    }
    return zcore::ok();
}

// Fields shared by static entities and baselines: four bytes, then coordinate and angle interleaved.
ZwEntityState read_entity_body(znet::MsgReader& r) {
    ZwEntityState e;
    // A failed read counts as model 0, because a negative number would turn into a huge index.
    e.model_index = static_cast<uint64_t>(std::max(znet::msg_read_byte(r), 0));
    e.frame = znet::msg_read_byte(r);
    e.colormap = znet::msg_read_byte(r);
    e.skin = znet::msg_read_byte(r);
    for (int i = 0; i < 3; ++i) {
        e.origin[i] = read_coord(r);
        e.angles[i] = read_angle(r);
    }
    return e;
}

// Either changes one key of a player's info string or replaces the string together with the user
// id. Both ways end in the same two calls, since name, colours and spectator flag are derived from
// the string again each time.
Result<void> parse_user_info(ParseContext& c, bool set_info) {
    ZwClientState& s = c.s;
    auto slot = read_slot(c.r);
    if (!slot) return Error{slot.error()};
    ZwPlayerInfo& p = s.players[*slot];
    if (set_info) {
        std::string key(read_raw_string(c.r));
        std::string value(read_raw_string(c.r));
        znet::info_set_value(p.user_info, key, value);
    } else {
        p.userid = znet::msg_read_long(c.r);
        p.user_info = std::string(read_raw_string(c.r));
    }
    zw_emit_player_info(s, *slot, c.conv);
    // Comes after zw_emit_player_info, which takes the spectator flag from the new user info, so
    // the choice of view sees the current flag.
    zw_choose_view_player(s, c.conv);
    return zcore::ok();
}

// Passes a piece of a downloaded file on as an event. A size of zero or less has no data after it,
// but the event is still raised with the size and percentage.
void parse_download(ParseContext& c) {
    zwev::Download d;
    d.size = znet::msg_read_short(c.r);
    d.percent = static_cast<uint8_t>(znet::msg_read_byte(c.r));
    if (d.size > 0) {
        size_t n = static_cast<size_t>(d.size);
        // Checked before the subspan, which must not reach past the payload. Setting `bad_read`
        // makes the main loop report the error, and no event is raised.
        if (n > c.r.remaining()) {
            c.r.bad_read = true;
            c.r.read_pos = c.r.data.size();
            return;
        }
        auto bytes = c.r.data.subspan(c.r.read_pos, n);
        // The bytes are copied, so the event does not depend on the payload staying alive.
        d.data.assign(bytes.begin(), bytes.end());
        c.r.read_pos += n;
    }
    c.out.events.push_back(std::move(d));
}

// One message; `done` is set by a disconnect.
Result<void> parse_one(ParseContext& c, int32_t cmd, bool& done) {
    ZwClientState& s = c.s;
    znet::MsgReader& r = c.r;
    znet::MsgWriter& w = c.conv;
    // Messages carry no length, so a case must read all its fields even when the message is not
    // for the current view. That is why the `relevant` tests below come after the reads.
    switch (cmd) {
    case zwsvc_nop:
        return zcore::ok();
    case zwsvc_disconnect:
        // The caller then returns the events gathered so far, skips the rest of the packet and
        // produces no frame.
        done = true;
        c.out.events.push_back(zwev::Disconnect{"Server disconnected\n"});
        return zcore::ok();
    case zwsvc_updatestat:
    case zwsvc_updatestatlong: {
        int32_t index = znet::msg_read_byte(r);
        if (index < 0) return Error{fmt::format("CL_SetStat: {} is invalid", index)};
        // The two messages differ only in the width of the value: one byte or a long.
        int32_t value = cmd == zwsvc_updatestat ? znet::msg_read_byte(r) : znet::msg_read_long(r);
        parse_stat(c, index, value);
        return zcore::ok();
    }
    case zwsvc_sound: {
        // The top two bits tell whether a volume and an attenuation byte follow, and the low 13
        // bits are passed on. 0x8009 has a volume byte, takes the default attenuation of 64 and
        // passes on 0x0009.
        int32_t word = znet::msg_read_short(r);
        uint32_t u = static_cast<uint32_t>(word) & 0xFFFF;
        int32_t volume = (u & 0x8000) ? znet::msg_read_byte(r) : 255;
        int32_t attenuation = (u & 0x4000) ? znet::msg_read_byte(r) : 64;
        int32_t sound = znet::msg_read_byte(r);
        std::array<float, 3> o{};
        for (float& v : o) v = read_coord(r);
        put_byte(w, svc_sound);
        // Both flags are set even for default values, so volume and attenuation must both be
        // written every time.
        put_byte(w, SND_VOLUME | SND_ATTENUATION);
        put_byte(w, volume);
        put_byte(w, attenuation);
        put_short(w, static_cast<int32_t>(u & 0x1FFF));
        put_byte(w, sound);
        for (float v : o) put_coord(w, v);
        return zcore::ok();
    }
    case zwsvc_print: {
        int32_t level = znet::msg_read_byte(r);
        std::string_view text = read_raw_string(r);
        // Chat, level 3, is shown whoever it was addressed to, as is text sent to all players.
        // Other levels need to be relevant to the current view.
        if (relevant(s) || level == 3 || s.mvd_targets == -1) {
            put_byte(w, svc_print);
            // Chat is marked in the standard stream by a leading byte 1. It is added only when the
            // text does not already start with one.
            if (level == 3 && (text.empty() || text[0] != 1)) {
                std::string chat = "\x01";
                chat += text;
                znet::msg_write_string(w, chat);
            } else {
                znet::msg_write_string(w, text);
            }
        }
        return zcore::ok();
    }
    case zwsvc_stufftext:
        parse_stufftext(c);
        return zcore::ok();
    case zwsvc_setangle:
        return parse_set_angle(c);
    case zwsvc_serverdata:
        return parse_serverdata(c);
    case zwsvc_lightstyle: {
        int32_t style = znet::msg_read_byte(r);
        std::string_view pattern = read_raw_string(r);
        // Styles past the table are not stored nor passed on: the standard parser ends the connection on
        // them.
        if (style < 0 || style >= static_cast<int32_t>(kZwMaxLightStyles)) return zcore::ok();
        s.light_styles[static_cast<size_t>(style)] = std::string(pattern);
        // Before the stream has started, the value is only kept in the state. Frags and the music
        // track below follow the same rule.
        if (s.stream_started) {
            put_byte(w, svc_lightstyle);
            put_byte(w, style);
            znet::msg_write_string(w, pattern);
        }
        return zcore::ok();
    }
    case zwsvc_updatefrags: {
        auto slot = read_slot(r);
        if (!slot) return Error{slot.error()};
        int32_t frags = znet::msg_read_short(r);
        s.players[*slot].frags = frags;
        if (s.stream_started) {
            put_byte(w, svc_updatefrags);
            put_byte(w, static_cast<int32_t>(*slot));
            put_short(w, frags);
        }
        return zcore::ok();
    }
    case zwsvc_stopsound: {
        int32_t v = znet::msg_read_short(r);
        put_byte(w, svc_stopsound);
        put_short(w, v);
        return zcore::ok();
    }
    case zwsvc_damage: {
        int32_t armour = znet::msg_read_byte(r);
        int32_t blood = znet::msg_read_byte(r);
        std::array<float, 3> o{};
        for (float& v : o) v = read_coord(r);
        if (relevant(s)) {
            put_byte(w, svc_damage);
            put_byte(w, armour);
            put_byte(w, blood);
            for (float v : o) put_coord(w, v);
        }
        return zcore::ok();
    }
    case zwsvc_spawnstatic: {
        ZwEntityState e = read_entity_body(r);
        s.static_entities.push_back(e);
        put_byte(w, svc_spawnstatic);
        put_byte(w, static_cast<int32_t>(e.model_index));
        put_byte(w, e.frame);
        put_byte(w, e.colormap);
        put_byte(w, e.skin);
        for (int i = 0; i < 3; ++i) {
            put_coord(w, e.origin[i]);
            put_angle(w, e.angles[i]);
        }
        return zcore::ok();
    }
    case zwsvc_spawnbaseline: {
        // The body is read before the number is checked, so an entity out of range is dropped
        // without losing the place in the message. Nothing is written to the converted stream:
        // baselines serve parse_packet_entities as the start for entities missing from the base.
        int32_t entity = std::max(znet::msg_read_short(r), 0);
        ZwEntityState e = read_entity_body(r);
        if (entity < static_cast<int32_t>(kZwMaxEntities)) {
            e.number = static_cast<uint64_t>(entity);
            s.baselines[static_cast<size_t>(entity)] = e;
        }
        return zcore::ok();
    }
    case zwsvc_temp_entity:
        return parse_temp_entity(c);
    case zwsvc_setpause: {
        int32_t v = znet::msg_read_byte(r);
        // A failed read counts as paused.
        if (v < 0) v = 1;
        s.paused = v != 0;
        put_byte(w, svc_setpause);
        put_byte(w, v);
        return zcore::ok();
    }
    case zwsvc_centerprint: {
        std::string_view text = read_raw_string(r);
        if (relevant(s)) {
            put_byte(w, svc_centerprint);
            znet::msg_write_string(w, text);
        }
        return zcore::ok();
    }
    // The same numbers and no fields in both protocols.
    case zwsvc_killedmonster:
    case zwsvc_foundsecret:
    case zwsvc_sellscreen:
        put_byte(w, cmd);
        return zcore::ok();
    case zwsvc_spawnstaticsound: {
        std::array<float, 3> o{};
        for (float& v : o) v = read_coord(r);
        put_byte(w, svc_spawnstaticsound);
        for (float v : o) put_coord(w, v);
        for (int i = 0; i < 3; ++i) {
            int32_t b = znet::msg_read_byte(r);
            // A missing byte is written as 255.
            put_byte(w, b < 0 ? 255 : b);
        }
        return zcore::ok();
    }
    case zwsvc_intermission: {
        // The view is kept in the state, but only the angles are sent on, as a separate message
        // ahead of the intermission message, which has no fields of its own. Setting
        // `intermission` also stops prediction in zw_predict_move.
        for (float& v : s.intermission_origin) v = read_coord(r);
        for (float& v : s.intermission_angles) v = read_angle(r);
        s.intermission = 1;
        put_byte(w, svc_setangle);
        for (float v : s.intermission_angles) put_angle(w, v);
        put_byte(w, svc_intermission);
        return zcore::ok();
    }
    case zwsvc_finale: {
        std::string_view text = read_raw_string(r);
        put_byte(w, svc_finale);
        znet::msg_write_string(w, text);
        return zcore::ok();
    }
    case zwsvc_cdtrack: {
        int32_t track = znet::msg_read_byte(r);
        if (track < 0) track = 255;
        s.cd_track = static_cast<uint8_t>(track);
        if (s.stream_started) {
            put_byte(w, svc_cdtrack);
            // The standard message has two track numbers, the second for looping, so the same one
            // is written twice.
            put_byte(w, track);
            put_byte(w, track);
        }
        return zcore::ok();
    }
    case zwsvc_smallkick:
    case zwsvc_bigkick:
        // Only the state changes here: a small kick tilts the view by 2 degrees, a big one by 4,
        // and nothing is written to the converted stream.
        if (relevant(s)) s.punch_pitch = cmd == zwsvc_smallkick ? -2.0f : -4.0f;
        return zcore::ok();
    case zwsvc_updateping: {
        auto slot = read_slot(r);
        if (!slot) return Error{slot.error()};
        s.players[*slot].ping = znet::msg_read_short(r);
        return zcore::ok();
    }
    // The slot is still checked and the time read, although the value is not kept.
    case zwsvc_updateentertime: {
        auto slot = read_slot(r);
        if (!slot) return Error{slot.error()};
        (void)znet::msg_read_float(r);
        return zcore::ok();
    }
    case zwsvc_muzzleflash:
        zwdetail::parse_muzzle_flash(c);
        return zcore::ok();
    case zwsvc_updateuserinfo:
        return parse_user_info(c, false);
    case zwsvc_download:
        parse_download(c);
        return zcore::ok();
    case zwsvc_playerinfo:
        return zwdetail::parse_player_info(c);
    case zwsvc_nails:
    case zwsvc_nails2:
        // The second form has an extra byte before each nail, which parse_nails reads and drops.
        zwdetail::parse_nails(c, cmd == zwsvc_nails2);
        return zcore::ok();
    case zwsvc_chokecount:
        (void)znet::msg_read_byte(r);
        return zcore::ok();
    case zwsvc_modellist:
    case zwsvc_soundlist:
        return parse_precache(c, cmd == zwsvc_modellist);
    case zwsvc_packetentities:
    case zwsvc_deltapacketentities:
        return zwdetail::parse_packet_entities(c, cmd == zwsvc_deltapacketentities);
    case zwsvc_maxspeed:
    case zwsvc_entgravity: {
        float v = znet::msg_read_float(r);
        // The conditional selects the field itself, so the assignment changes either the maximum
        // speed or the entity gravity. Both feed the settings used for prediction.
        if (relevant(s)) (cmd == zwsvc_maxspeed ? s.move_vars.max_speed : s.move_vars.entity_gravity) = v;
        return zcore::ok();
    }
    case zwsvc_setinfo:
        return parse_user_info(c, true);
    case zwsvc_serverinfo: {
        std::string key(read_raw_string(r));
        std::string value(read_raw_string(r));
        znet::info_set_value(s.server_info, key, value);
        return zcore::ok();
    }
    case zwsvc_updatepl: {
        auto slot = read_slot(r);
        if (!slot) return Error{slot.error()};
        s.players[*slot].packet_loss = znet::msg_read_byte(r);
        return zcore::ok();
    }
    default:
        // The length of an unknown message can't be told, so nothing after it could be read
        // correctly.
        return Error{fmt::format("CL_ParseServerMessage: Illegible server message {}", cmd)};
    }
}

} // namespace

// Parses one packet from start to end. Events and ready messages gather in `c.out`, converted
// messages in `c.conv`, which zw_frame_output turns into the packet's final block. On an error the
// result is dropped, but changes already made to `s` stay.
Result<ZwParseResult> zw_parse_server_message(ZwClientState& s, std::span<const uint8_t> payload,
                                              int32_t acknowledged, double received_time) {
    ParseContext c(s, payload);
    // Set before the first message, because the player and entity parsers use it to choose their
    // ring slot.
    s.parse_count = acknowledged;
    ZwFrame& frame = s.frames[static_cast<uint32_t>(acknowledged) % kZwFrameRing];
    frame.received_time = received_time;
    // The slot still holds the time at which zw_send_move sent the acknowledged command, so the
    // difference is the round trip.
    double delay = received_time - frame.sent_time;
    // A shorter round trip is taken at once, a longer one only raises the estimate by a
    // millisecond per packet. From 0.050, a delay of 0.040 gives 0.040, while 0.200 gives 0.051.
    // Delays below zero or above one second are ignored.
    if (delay >= 0 && delay <= 1) s.latency = delay < s.latency ? delay : s.latency + 0.001;
    // Nails last for one packet only, so those of the previous one must not carry over.
    s.projectiles.clear();

    while (c.r.remaining() > 0) {
        int32_t cmd = znet::msg_read_byte(c.r);
        bool done = false;
        auto ok = parse_one(c, cmd, done);
        if (!ok) return Error{ok.error()};
        if (done) return std::move(c.out);
        // Tested after each message, so that a value made up from missing bytes does not lead on
        // to another message.
        if (c.r.bad_read) return Error{"CL_ParseServerMessage: Bad server message"};
    }
    // Must be tested before the final block is built, because an overflowed buffer may end in the
    // middle of a message.
    if (c.conv.overflowed) return Error{"CL_ParseServerMessage: converted message overflowed"};
    auto block = zw_frame_output(s, c.conv, c.carried_frame, received_time);
    if (!block) return Error{block.error()};
    // An empty optional is not an error: the packet simply gives no block.
    if (*block) c.out.messages.push_back(std::move(**block));
    return std::move(c.out);
}

std::optional<std::string> zw_normalise_address(std::string_view text) {
    text = zcore::trim_unicode_white_space(text);
    std::string t;
    for (char ch : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string host = t;
    std::string port = "27500";
    // A bracketed host may contain colons itself, so the port is looked for only after the closing
    // bracket, and nothing but a colon may follow that bracket.
    if (!t.empty() && t[0] == '[') {
        size_t close = t.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = t.substr(0, close + 1);
        if (close + 1 < t.size()) {
            if (t[close + 1] != ':') return std::nullopt;
            port = t.substr(close + 2);
        }
    } else if (size_t colon = t.rfind(':'); colon != std::string::npos) {
        // Splits at the last colon. If more colons remain in the host, it fails the dotted-quad
        // test below.
        host = t.substr(0, colon);
        port = t.substr(colon + 1);
    }
    if (host == "localhost") host = "127.0.0.1";
    // At most five digits are accepted, so the sum below stays under 100000 and can't overflow
    // before the range test.
    if (host.empty() || port.empty() || port.size() > 5) return std::nullopt;
    uint32_t p = 0;
    for (char ch : port) {
        if (ch < '0' || ch > '9') return std::nullopt;
        p = p * 10 + static_cast<uint32_t>(ch - '0');
    }
    if (p > 65535) return std::nullopt;
    if (host[0] != '[') {
        // Dotted quad only, each part a number 0..255 written without a sign.
        std::vector<std::string> parts;
        size_t pos = 0;
        for (;;) {
            size_t end = host.find('.', pos);
            parts.push_back(host.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
            // Five parts are enough to know that the address is wrong, so a long text is not split
            // any further.
            if (end == std::string::npos || parts.size() > 4) break;
            pos = end + 1;
        }
        if (parts.size() != 4) return std::nullopt;
        uint32_t v[4];
        for (size_t i = 0; i < 4; ++i) {
            const std::string& part = parts[i];
            // With only one to three digits let through, std::stoul can neither throw nor
            // overflow.
            if (part.empty() || part.size() > 3 ||
                !std::all_of(part.begin(), part.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
                return std::nullopt;
            v[i] = static_cast<uint32_t>(std::stoul(part));
            if (v[i] > 255) return std::nullopt;
        }
        host = fmt::format("{}.{}.{}.{}", v[0], v[1], v[2], v[3]);
    }
    return fmt::format("{}:{}", host, p);
}

} // namespace zclient
