/*
 * Passes each player's movement and typed commands to that player's server, once per network tick.
 * Moves of local players are stored straight in their server slots, while those for a remote
 * server are built into messages and transmitted. The local and standard remote paths clear
 * pending presses only after a command has been built, so a press made too early waits for a later
 * tick. Typed text is drained from a reliable queue, split into commands and filtered by rules
 * that differ for the main local player, split players and ZorvaWorld. A link that fails is closed
 * through end_link, after which its state must not be used.
 */
#include "src/program/net_dispatch.h"

#include "src/program/connect.h"
#include "src/program/host.h"
#include "src/program/paths.h"

#include "zclient/move.h"
#include "zclient/zw_move.h"
#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zserver/client_commands.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>

namespace zorva::program {

namespace {

// Every local player's command tells the server one 72nd of a second, whatever the tick.
constexpr float kLocalMoveTime = static_cast<float>(1.0 / 72.0);

// Writes the low byte first whatever the machine's own order and advances the caller's pointer:
// 1.0f, which is 0x3F800000, becomes 00 00 80 3F.
void put_f32(uint8_t*& at, float v) {
    uint32_t u = 0;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i) *at++ = static_cast<uint8_t>(u >> (8 * i));
}

void put_i16(uint8_t*& at, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    *at++ = static_cast<uint8_t>(u);
    *at++ = static_cast<uint8_t>(u >> 8);
}

// Casting NaN or an out-of-range float is undefined, so NaN becomes 0 and 40000 becomes 32767.
// Fractions are cut off.
int16_t to_i16(float v) {
    if (!(v == v)) return 0;
    return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

bool is_space(char ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// The first argument must already be in lower case. The word has to end the text or be followed by
// white space: "name bob" matches "name", "names" does not.
bool starts_with_word(std::string_view lower, std::string_view word) {
    if (!lower.starts_with(word)) return false;
    std::string_view rest = lower.substr(word.size());
    return rest.empty() || zcore::skip_unicode_white_space(rest).size() != rest.size();
}

std::string_view trim_right(std::string_view t) {
    while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
    return t;
}

void print_translated(Host& host, std::string_view text, std::initializer_list<std::string_view> args) {
    zui::console_print(host.console, zcore::lang_format(zcore::lang_translate(zcore::lang_current(), text),
                                                        std::span(args.begin(), args.size())));
}

// The link ends as every failed link does: one line with the reason, and the client's side goes.
void end_link(Host& host, std::string_view reason) {
    print_translated(host, "Disconnected: {}", {reason});
    cl_disconnect(host);
}

std::vector<uint8_t> take_reliable(zclient::ClientState& state, bool& overflowed) {
    // The flag is saved before the queue is cleared. The caller gets the bytes and the queue
    // starts empty, so no command is handed on twice.
    overflowed = state.reliable.overflowed;
    std::vector<uint8_t> bytes = std::move(state.reliable.data);
    state.reliable.clear();
    return bytes;
}

void full_resends(zserver::Server& sv, uint64_t slot, zclient::ClientState& state) {
    // The exchange empties the list, so each request is passed on once. Only UINT32_MAX entries
    // reach the server, as -1; the others are dropped here.
    for (uint32_t ack : std::exchange(state.frame_acks, {}))
        if (ack == UINT32_MAX) zserver::sv_client_delta_ack(sv, slot, -1);
}

void main_local_player(Host& host) {
    ClientSession& c = host.client;
    if (!c.local_slot || host.new_map_frame) return;
    zserver::Server& sv = *host.server;
    zclient::MoveCommand cmd = host.pending_move;
    cmd.buttons = local_button_word(host.pending_buttons, host.wheel_selection);
    cmd.impulse = host.pending_impulse;
    full_resends(sv, *c.local_slot, c.state);
    // Nothing goes before the sign-on ends and for the first commands; what was pressed waits.
    if (!zclient::cl_build_move(c.state, cmd, kLocalMoveTime)) return;
    (void)zserver::sv_client_store_move(sv, *c.local_slot, to_server_move(cmd));
    // Reached only when a command was built, so an impulse goes out with one command and is not
    // repeated on the next tick.
    host.pending_impulse = 0;
    host.pending_buttons = {};
}

void split_players(Host& host) {
    zserver::Server& sv = *host.server;
    for (SplitPlayer& p : host.split_players) {
        bool overflowed = false;
        const auto bytes = take_reliable(p.client, overflowed);
        // A split player's text goes ahead of that player's move; for the main local player the
        // move goes first.
        for (const std::string& text : stringcmd_split(bytes)) {
            if (split_text_dropped(text)) continue;
            zserver::sv_client_command(sv, p.slot, trim_right(text));
        }
        full_resends(sv, p.slot, p.client);
        zclient::MoveCommand cmd = p.pending_move;
        cmd.buttons = static_cast<uint16_t>(p.pending_buttons);
        cmd.impulse = p.pending_impulse;
        // One player who is not ready must not hold up the others, so the loop goes on and this
        // player's presses stay pending.
        if (!zclient::cl_build_move(p.client, cmd, kLocalMoveTime)) continue;
        (void)zserver::sv_client_store_move(sv, p.slot, to_server_move(cmd));
        p.pending_buttons = 0;
        p.pending_impulse = 0;
    }
}

// False when the connection ended.
bool zw_move(Host& host) {
    ClientSession& c = host.client;
    zclient::ZwConnection& zw = *c.zw;
    zw.demo_flag = host.zw_demo.has_value();
    auto* connected = std::get_if<zclient::ZwConnected>(&zw.link);
    if (connected) {
        double ms = std::round((host.realtime - zw.last_move_time) * 1000.0);
        // The negated test catches NaN as well as a negative time. A 72nd of a second is 13.9 ms
        // and goes out as 14; the cap of 250 below keeps a long stall within one byte.
        if (!(ms >= 0)) ms = 0;
        zw.last_move_time = host.realtime;
        zclient::ZwUserCmd cmd;
        cmd.angles = {host.pending_move.angles.x, host.pending_move.angles.y, host.pending_move.angles.z};
        cmd.msec = static_cast<uint8_t>(std::min(ms, 250.0));
        // In any other state the command is given only the view angles and the time.
        if (zw.state.state == 3) {
            cmd.forwardmove = to_i16(host.pending_move.forward_move);
            cmd.sidemove = to_i16(host.pending_move.side_move);
            cmd.upmove = to_i16(host.pending_move.up_move);
            cmd.buttons =
                static_cast<uint8_t>((host.pending_buttons[0] ? 1 : 0) | (host.pending_buttons[2] ? 2 : 0));
            cmd.impulse = host.pending_impulse;
        }
        // zw_send_move is given zw.state and not the channel, so the channel's sequence number has
        // to be copied across before the message is built.
        zw.state.outgoing_sequence = static_cast<int32_t>(connected->chan.outgoing_sequence);
        const auto loss = static_cast<uint8_t>(std::min<uint32_t>(connected->chan.dropped, 100));
        const auto message = zclient::zw_send_move(zw.state, cmd, loss, host.realtime);
        if (zw.demo_flag && zw.state.state == 3) {
            const auto record = zw_demo_move_record(static_cast<float>(host.realtime), cmd);
            zw.demo_buffer.insert(zw.demo_buffer.end(), record.begin(), record.end());
        }
        // A half-written command list is never sent: the server would run only part of it.
        if (connected->chan.message.overflowed) {
            end_link(host, "Outgoing message overflowed\n");
            return false;
        }
        (void)znet::udp_send_to(zw.socket, znet::zw_netchan_transmit(connected->chan, message),
                                zw.server_address);
    }
    zw_demo_flush(host);
    // Until the sign-on reaches 4 the presses are kept for a later tick.
    if (c.state.signon == 4) {
        host.pending_buttons[0] = host.pending_buttons[2] = host.pending_buttons[3] = 0;
        host.pending_impulse = 0;
    }
    return true;
}

void remote_move(Host& host, double tick_time) {
    ClientSession& c = host.client;
    zclient::MoveCommand cmd = host.pending_move;
    cmd.buttons =
        static_cast<uint16_t>((host.pending_buttons[0] ? 1 : 0) | (host.pending_buttons[2] ? 2 : 0));
    cmd.impulse = host.pending_impulse;
    auto message = zclient::cl_build_move(c.state, cmd, static_cast<float>(tick_time));
    if (!message) return;
    if (c.connection->link) znet::dgram_send_unreliable(*c.connection->link, *message);
    zclient::cl_send_datagram(*c.connection, host.realtime);
    host.pending_buttons[0] = host.pending_buttons[2] = host.pending_buttons[3] = 0;
    host.pending_impulse = 0;
}

void main_string_commands(Host& host) {
    ClientSession& c = host.client;
    bool overflowed = false;
    // This empties the queue whichever branch follows. For ZorvaWorld, text taken while the link
    // is not connected is therefore dropped, not kept.
    const auto bytes = take_reliable(c.state, overflowed);
    if (c.zw) {
        for (const std::string& text : stringcmd_split(bytes)) {
            if (zw_text_dropped(text) || !zclient::zw_connected(*c.zw)) continue;
            zclient::zw_string_command(*c.zw, text);
        }
        if (auto* connected = std::get_if<zclient::ZwConnected>(&c.zw->link);
            connected && connected->chan.message.overflowed)
            end_link(host, "Outgoing message overflowed\n");
    } else if (!c.connection && c.local_slot) {
        for (const std::string& text : stringcmd_split(bytes)) {
            if (local_text_dropped(text)) continue;
            zserver::sv_client_command(*host.server, *c.local_slot, trim_right(text));
        }
    } else if (c.connection) {
        if (overflowed) {
            // What was queued before the overflow is lost; the server must not get the rest alone.
            end_link(host, "too many commands for the server\n");
            return;
        }
        if (bytes.empty()) return;
        if (c.connection->link)
            if (auto sent = znet::dgram_send_reliable(*c.connection->link, bytes, host.realtime); !sent) {
                end_link(host, sent.error() + "\n");
                return;
            }
        zclient::cl_send_datagram(*c.connection, host.realtime);
    }
}

} // namespace

// Without a wheel choice attack is 1, jump is 2 and the second attack is left out. With one, the
// word starts at 16 plus 16 times the low four bits of the wheel value, and attack becomes 4 and
// the second attack 8. Wheel 3 with attack and jump gives 16 + 48 + 4 + 2 = 70. A dodge press sets
// 0x100 in either form.
uint16_t local_button_word(const std::array<uint8_t, 4>& pending, uint8_t wheel) {
    const uint16_t attack = pending[0] ? 1 : 0, attack2 = pending[1] ? 1 : 0, jump = pending[2] ? 1 : 0;
    uint16_t word = 0;
    if (wheel == kNoWheelSelection)
        word = static_cast<uint16_t>(attack | jump << 1);
    else
        word = static_cast<uint16_t>(16 + 16 * (wheel & 0x0F) + 4 * attack + 8 * attack2 + 2 * jump);
    if (pending[3]) word |= 0x100;
    return word;
}

zserver::ClientMove to_server_move(const zclient::MoveCommand& cmd) {
    zserver::ClientMove m;
    m.angles = {cmd.angles.x, cmd.angles.y, cmd.angles.z};
    m.forward = cmd.forward_move;
    m.side = cmd.side_move;
    m.up = cmd.up_move;
    m.buttons = cmd.buttons;
    m.impulse = cmd.impulse;
    return m;
}

// The fields add up to the record size: 4 bytes of time, 1 of type, 1 of msec, 3 skipped, 12 of
// angles, 6 of movement, 2 for buttons and impulse, and 12 of angles again make 41. The writes
// have no bounds check, so a new field needs a larger kZwDemoMoveRecord.
std::array<uint8_t, kZwDemoMoveRecord> zw_demo_move_record(float time, const zclient::ZwUserCmd& cmd) {
    std::array<uint8_t, kZwDemoMoveRecord> out{};
    uint8_t* at = out.data();
    put_f32(at, time);
    *at++ = 0; // a move record
    *at++ = cmd.msec;
    // The skipped bytes are zero because the array is value-initialised.
    at += 3;
    for (float a : cmd.angles) put_f32(at, a);
    put_i16(at, cmd.forwardmove);
    put_i16(at, cmd.sidemove);
    put_i16(at, cmd.upmove);
    *at++ = cmd.buttons;
    *at++ = cmd.impulse;
    for (float a : cmd.angles) put_f32(at, a);
    return out;
}

void zw_demo_flush(Host& host) {
    if (!host.client.zw) return;
    // The bytes are taken even when nothing is being recorded, so they are discarded instead of
    // piling up and landing in a later recording.
    std::vector<uint8_t> bytes = std::exchange(host.client.zw->demo_buffer, {});
    if (!host.zw_demo) return;
    ZwDemoRecording& rec = *host.zw_demo;
    rec.buffer.insert(rec.buffer.end(), bytes.begin(), bytes.end());
    // A smaller amount stays in the buffer for a later call. Append mode puts each block after the
    // ones already written.
    if (rec.buffer.size() < kZwDemoWriteBlock) return;
    std::error_code ec;
    std::filesystem::create_directories(rec.path.parent_path(), ec);
    std::ofstream out(rec.path, std::ios::binary | std::ios::app);
    if (out)
        out.write(reinterpret_cast<const char*>(rec.buffer.data()),
                  static_cast<std::streamsize>(rec.buffer.size()));
    if (!out) {
        print_translated(host, "demo write failed: {}\n",
                         {ec ? ec.message() : std::string("cannot write ") + rec.path.string()});
        // rec refers into the recording destroyed here, so the function has to return without
        // touching it again.
        host.zw_demo.reset();
        return;
    }
    rec.buffer.clear();
}

// Case is folded first, then plain prefixes are tested, not whole words as in zw_text_dropped.
bool local_text_dropped(std::string_view text) {
    const std::string lower = zcore::ascii_lower(text);
    for (std::string_view w : {"prespawn", "spawn", "begin", "name", "color"})
        if (std::string_view(lower).starts_with(w)) return true;
    return false;
}

bool zw_text_dropped(std::string_view text) {
    const std::string lower = zcore::ascii_lower(text);
    for (std::string_view w : {"name", "spawn", "begin", "color", "prespawn"})
        if (starts_with_word(lower, w)) return true;
    return false;
}

// Leading white space is skipped first, so "  Spawn 1" is caught. Name and color commands pass
// through to the server.
bool split_text_dropped(std::string_view text) {
    std::string_view t = text;
    while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
    const std::string lower = zcore::ascii_lower(t);
    for (std::string_view w : {"prespawn", "spawn", "begin"})
        if (std::string_view(lower).starts_with(w)) return true;
    return false;
}

// The main player's text goes last, after the moves. When zw_move reports that the link ended, the
// tick stops there, since the text step would work on a connection already taken down. A client
// with a local slot skips the remote move because its command was handled in the first step.
void network_tick_dispatch(Host& host, double tick_time) {
    main_local_player(host);
    split_players(host);
    if (host.client.zw && !zw_move(host)) return;
    if (host.client.connection && !host.client.local_slot) remote_move(host, tick_time);
    main_string_commands(host);
}

void Subsystems::network_tick(Host& host, double tick_time) {
    network_tick_dispatch(host, tick_time);
}

} // namespace zorva::program
