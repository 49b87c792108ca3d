/*
 * Takes the text commands that clients send and carries a client through sign-on until it is
 * spawned. sv_client_command sorts each text: a "pext" answer is handled at once, sign-on commands
 * go straight to the console path, and the rest goes to the game program's own parser if it has
 * one. The console path checks a list of prefixes and runs the command with sv.command_source
 * naming the client, which is how the stage commands know whom they serve. Sign-on runs in the
 * order prespawn, spawn, begin, with signon_stage showing how far the sending has come. A local
 * player is taken through the same commands in one call.
 */
#include "zserver/client_commands.h"

#include "zcore/ascii.h"
#include "zserver/client_data.h"
#include "zserver/commands.h"
#include "zserver/connect.h"
#include "zserver/messages.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zvm/progs.h"
#include "zvm/strings.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace zserver {

namespace {

// Matched as prefixes of the lowercased text, not as whole words, so "say_team hi" already passes
// on "say".
constexpr std::array<std::string_view, 21> kClientPrefixes = {
    "status",  "god",   "notarget", "fly",  "name",  "noclip", "setpos",
    "viewpos", "say",   "say_team", "tell", "color", "kill",   "pause",
    "spawn",   "begin", "prespawn", "kick", "ping",  "give",   "ban"};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Used for comparing only. Commands run from the text in its own case, so names and chat keep
// their capitals.
std::string folded(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    return zcore::ascii_lower(text.substr(i));
}

// The views point into s, so the text must outlive the returned list. Runs of blanks yield no
// empty tokens.
std::vector<std::string_view> split_space(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        size_t start = i;
        while (i < s.size() && !is_space(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Packs four characters with the first in the lowest byte: "PXF2" becomes 0x32465850. The argument
// must have at least four characters.
constexpr uint32_t key_of(std::string_view four) {
    return static_cast<uint32_t>(static_cast<uint8_t>(four[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(four[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(four[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(four[3])) << 24;
}

// Casting a float outside the int32 range is undefined in C++, so such values are held at the
// limits and NaN becomes 0. The upper test uses 2147483648 because a float cannot represent
// 2147483647 exactly.
int32_t trunc_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

void handle_pext(Server& sv, uint64_t slot, std::string_view lowered) {
    Client& c = sv.clients[slot];
    // The answer counts once, and only before the player has spawned; later ones are ignored.
    if (c.pext_done || c.spawned) return;
    std::vector<std::string_view> tokens = split_space(lowered);
    // Token 0 is the word "pext"; after it come pairs of key and value. A key without a value gets
    // 0, and unknown keys are skipped with their value.
    for (size_t i = 1; i < tokens.size(); i += 2) {
        uint32_t key = pext_parse_number(tokens[i]);
        uint32_t value = i + 1 < tokens.size() ? pext_parse_number(tokens[i + 1]) : 0;
        // The mask keeps only the bits that the server offers, whatever the client asks for.
        if (key == key_of("PXF2")) c.pext2 = value & kPxf2Offered;
        if (key == key_of("PXFX")) c.pext_x = value & kPxfxCsprogs;
    }
    // Set even when no known key was found, so a bare "pext" also completes the exchange and gets
    // the server info.
    c.pext_done = true;
    sv_send_serverinfo(sv, slot);
}

void clear_slot(Client& c) {
    c.active = false;
    c.spawned = false;
    c.name.clear();
    c.old_frags = -999999;
}

// sv_client_console_command marks its commands with 1 here, so 0 means that no client is behind
// the command.
bool from_console(const Server& sv) {
    return sv.command_source.from_client == 0;
}

// The slot of the client running a sign-on command, when it is still there: a queued or late command may
// name a slot that a new slot count removed or a drop freed.
Client* signon_client(Server& sv) {
    const uint64_t slot = sv.command_source.slot;
    if (slot >= sv.clients.size() || !sv.clients[slot].active) return nullptr;
    return &sv.clients[slot];
}

// These fields hold moments on the map clock rather than amounts, so they have to be shifted when
// the clock starts anew.
constexpr std::array<std::string_view, 8> kPowerupTimers = {
    "rad_time",         "super_time",         "invisible_time",      "invincible_time",
    "radsuit_finished", "invisible_finished", "invincible_finished", "super_damage_finished"};

// Puts a player kept over a map reload back into its new entity: inventory, timers moved to the new
// clock, position and view, unless the old position is now inside something.
void restore_reloaded_player(Server& sv, uint64_t slot, const ReloadPlayerState& st) {
    zvm::Vm& vm = *sv.loaded_map->vm;
    const EntityFieldOffsets& f = sv.level.fields;
    auto e = static_cast<uint32_t>(slot + 1);
    auto now = static_cast<float>(vm.vm_time);
    for (const auto& [name, value] : st.float_fields) {
        const zvm::ProgsDef* d = zvm::progs_find_field(vm.progs, name);
        // Fields are matched by name, and one that is absent or has another type in this program
        // is skipped. The mask removes the flag in the top bit of the type; 2 is a float and,
        // further down, 1 is a string.
        if (!d || (d->type & 0x7FFF) != 2) continue;
        float v = value;
        bool timer = std::find(kPowerupTimers.begin(), kPowerupTimers.end(), name) != kPowerupTimers.end();
        // Keeps the time left: a timer of 130 saved at time 100 becomes 32 when the new clock
        // shows 2. Values up to 1 are not taken for clock times and stay as they are. A timer that
        // had already run out is held just above zero instead of turning zero or negative.
        if (timer && v > 1) v = std::max(v + (now - st.time), 1.1920929e-7f);
        edict_set_word(vm.edicts, e, d->offset, std::bit_cast<uint32_t>(v));
    }
    for (const auto& [name, text] : st.string_fields) {
        const zvm::ProgsDef* d = zvm::progs_find_field(vm.progs, name);
        if (!d || (d->type & 0x7FFF) != 1) continue;
        // A string field holds a handle into the string table, so the saved text is interned in
        // this map's table first.
        edict_set_word(vm.edicts, e, d->offset,
                       static_cast<uint32_t>(zvm::vm_intern_string(vm.strings, text)));
    }
    // Read before the origin is overwritten, since it is the place to fall back to when the old
    // position is blocked.
    zcore::Vec3 spawn_origin = edict_vec3(vm.edicts, e, f.origin);
    auto set_num = [&](uint64_t ofs, float v) {
        edict_set_word(vm.edicts, e, ofs, std::bit_cast<uint32_t>(v));
    };
    set_num(f.flags, static_cast<float>((edict_int(vm.edicts, e, f.flags) | st.kept_flags) & ~512));
    edict_set_word(vm.edicts, e, f.groundentity, 0);
    edict_set_vec3_at(vm.edicts, e, f.origin, st.origin);
    edict_set_vec3_at(vm.edicts, e, f.velocity, {});
    edict_set_vec3_at(vm.edicts, e, f.v_angle, st.view_angles);
    edict_set_vec3_at(vm.edicts, e, f.angles, st.view_angles);
    set_num(f.fixangle, 1);
    if (st.fly_or_noclip) set_num(f.movetype, static_cast<float>(st.movetype));
    sv.clients[slot].cmd.angles = {st.view_angles.x, st.view_angles.y, st.view_angles.z};
    ServerVmHost host(sv, sv.loaded_map->world);
    // Movetype 8 passes through walls, so a player kept in it may rightly be inside one and the
    // test is skipped.
    if (!(st.fly_or_noclip && st.movetype == 8)) {
        zworld::EdictAccess ents{vm.edicts, host.world_fields};
        if (zworld::world_test_entity_position(sv.loaded_map->world, ents, e).stuck) {
            // Only the position goes back to the spawn point; inventory, timers and view stay
            // restored.
            edict_set_vec3_at(vm.edicts, e, f.origin, spawn_origin);
            sv_print(sv, "map_reload: previous position is blocked; using the player spawn\n");
        }
    }
    // Linked after the position is final, so that the world files the player where it really
    // stands.
    sv_link_edict(host, vm, e);
}

} // namespace

// Whatever is not a whole number yields 0. Hexadecimal above 32 bits also yields 0, but a decimal
// is read as 64 bits and cut to its low 32: "-1" gives 0xFFFFFFFF and "4294967297" gives 1.
uint32_t pext_parse_number(std::string_view token) {
    size_t b = 0, e = token.size();
    while (b < e && is_space(token[b])) ++b;
    while (e > b && is_space(token[e - 1])) --e;
    token = token.substr(b, e - b);
    if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        std::string_view rest = token.substr(2);
        if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
        if (rest.empty()) return 0;
        uint64_t v = 0;
        auto r = std::from_chars(rest.data(), rest.data() + rest.size(), v, 16);
        if (r.ec != std::errc{} || r.ptr != rest.data() + rest.size() || v > 0xFFFFFFFFull) return 0;
        return static_cast<uint32_t>(v);
    }
    if (!token.empty() && token[0] == '+') token.remove_prefix(1);
    if (token.empty() || token[0] == '+') return 0;
    int64_t v = 0;
    auto r = std::from_chars(token.data(), token.data() + token.size(), v, 10);
    if (r.ec != std::errc{} || r.ptr != token.data() + token.size()) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(v));
}

std::string sv_client_text(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    return out;
}

// The text is cleaned first and cut second; cleaning swaps byte for byte, so it does not change
// the length.
std::string sv_player_name(std::string_view name) {
    std::string out = sv_client_text(name);
    if (out.size() > kMaxNameLength) out.resize(kMaxNameLength);
    return out;
}

// The cast to unsigned makes the mask well defined for negative input: -1 gives 15, which is held
// at 13, while 16 wraps to 0.
uint32_t sv_player_color_part(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value) & 15u;
    return v > 13 ? 13u : v;
}

void sv_client_console_command(Server& sv, uint64_t slot, std::string_view text) {
    // Whatever the command prints or stores of its words comes from this text.
    const std::string clean = sv_client_text(text);
    std::string copy = folded(clean);
    bool allowed = false;
    for (std::string_view p : kClientPrefixes) allowed = allowed || copy.starts_with(p);
    if (!allowed) {
        sv_print(sv, fmt::format("client {} tried to {}\n", slot, clean));
        return;
    }
    // The source is saved and put back because this can run inside another command. Left in place,
    // it would make later console commands look as if this client had sent them.
    CommandSource saved = sv.command_source;
    sv.command_source = CommandSource{1, slot};
    sv_cmd_execute(sv, clean);
    sv.command_source = saved;
}

void sv_client_command(Server& sv, uint64_t slot, std::string_view text) {
    if (slot >= sv.clients.size() || !sv.clients[slot].active) return;
    std::string copy = folded(text);
    if (copy == "pext" || copy.starts_with("pext ")) {
        handle_pext(sv, slot, copy);
        return;
    }
    // Sign-on commands bypass the program's parser, so a program that swallows unknown commands
    // cannot keep a client from joining.
    if (copy.starts_with("spawn") || copy.starts_with("begin") || copy.starts_with("prespawn")) {
        sv_client_console_command(sv, slot, text);
        return;
    }
    if (sv.level.parse_client_command_fn && sv.loaded_map) {
        zvm::Vm& vm = *sv.loaded_map->vm;
        int32_t handle = zvm::strings_temp(vm.strings, text.substr(0, std::min<size_t>(text.size(), 1023)));
        // Global 4 is where a program function finds its first parameter, here the command text,
        // cut to 1023 bytes.
        zvm::vm_set_gint(vm, 4, static_cast<uint32_t>(handle));
        zvm::vm_set_gfloat(vm, static_cast<uint32_t>(sv.level.globals.time), static_cast<float>(vm.vm_time));
        zvm::vm_set_gint(vm, static_cast<uint32_t>(sv.level.globals.self), static_cast<uint32_t>(slot + 1));
        uint32_t fn = *sv.level.parse_client_command_fn & 0x7FFFFFFFu;
        if (fn > 0 && !sv.level.pending_error) {
            ServerVmHost host(sv, sv.loaded_map->world);
            auto r = zvm::PR_ExecuteProgram(vm, host, fn);
            if (!r) Host_Error(sv, r.error());
        }
        // The program decides what happens to the command. The server runs here only what the
        // program has queued for clients, so a text it ignores goes no further.
        sv_run_queued_client_commands(sv);
        return;
    }
    sv_client_console_command(sv, slot, text);
}

// Works in passes: each takes the whole list, and commands queued while it runs wait for the next
// pass. After 32 passes the rest is dropped with a message, so the loop ends even if every command
// queues another.
void sv_run_queued_client_commands(Server& sv) {
    for (int pass = 0; !sv.queued_client_commands.empty(); ++pass) {
        if (pass == kMaxQueuedCommandPasses) {
            sv_print(sv, fmt::format("queued client commands still queueing after {} passes; {} dropped\n",
                                     kMaxQueuedCommandPasses, sv.queued_client_commands.size()));
            sv.queued_client_commands.clear();
            return;
        }
        // The list is moved out before it is walked, because a running command may add to it and
        // would invalidate the loop. The clear gives the moved-from list a definite empty state.
        auto taken = std::move(sv.queued_client_commands);
        sv.queued_client_commands.clear();
        // A slot may be gone (a new slot count) or freed (a drop) since its command was queued.
        for (const auto& q : taken)
            if (q.slot < sv.clients.size() && sv.clients[q.slot].active)
                sv_client_console_command(sv, q.slot, q.text);
    }
}

void sv_cmd_prespawn(Server& sv, const zcore::CmdArgs&) {
    if (from_console(sv)) {
        sv_print(sv, "prespawn is not valid from the console\n");
        return;
    }
    Client* c = signon_client(sv);
    if (!c) return;
    if (c->spawned) {
        sv_print(sv, "prespawn not valid -- already spawned\n");
        return;
    }
    // Starts the sign-on data from its beginning. sv_signon_client keeps sending until this stage
    // is back at 0.
    c->signon_stage = 2;
    c->signon_next = 0;
}

void sv_cmd_begin(Server& sv, const zcore::CmdArgs&) {
    if (from_console(sv)) {
        sv_print(sv, "begin is not valid from the console\n");
        return;
    }
    if (Client* c = signon_client(sv)) c->spawned = true;
}

// Builds the player's entity, then fills the client's message with the full game state. The entity
// must be finished first, since the view angles and client data in the message are read from it.
void sv_cmd_spawn(Server& sv, const zcore::CmdArgs&) {
    if (from_console(sv)) {
        sv_print(sv, "spawn is not valid from the console\n");
        return;
    }
    if (!sv.loaded_map) return;
    uint64_t slot = sv.command_source.slot;
    Client* client = signon_client(sv);
    if (!client) return;
    Client& c = *client;
    if (c.spawned) {
        sv_print(sv, "Spawn not valid -- already spawned\n");
        return;
    }
    const EntityFieldOffsets& f = sv.level.fields;
    const GlobalOffsets& g = sv.level.globals;
    auto e = static_cast<uint32_t>(slot + 1);
    // In a loaded game the entity already has its contents, so it is neither cleared nor passed to
    // the connect functions; the game is only unpaused.
    if (sv.level.loadgame) {
        sv.level.paused = false;
    } else {
        zvm::Vm& vm = *sv.loaded_map->vm;
        if (e < vm.edicts.slot_count())
            for (uint32_t w = 0; w < vm.progs.entity_fields; ++w) vm.edicts.word(e, w) = 0;
        edict_set_word(vm.edicts, e, f.colormap, std::bit_cast<uint32_t>(static_cast<float>(e)));
        // The team is the low colour plus one: a colour byte of 0x4D has 13 in its low four bits
        // and gives team 14.
        edict_set_word(vm.edicts, e, f.team, std::bit_cast<uint32_t>(static_cast<float>((c.color & 15) + 1)));
        edict_set_word(vm.edicts, e, f.netname,
                       static_cast<uint32_t>(zvm::vm_intern_string(vm.strings, c.name)));
        // The parms, time and self have to be in the globals before the two functions run, as that
        // is where the program looks for them.
        for (uint32_t i = 0; i < 16; ++i)
            zvm::vm_set_gfloat(vm, static_cast<uint32_t>(g.parm1 + i), c.spawn_parms[i]);
        zvm::vm_set_gfloat(vm, static_cast<uint32_t>(g.time), static_cast<float>(vm.vm_time));
        zvm::vm_set_gint(vm, static_cast<uint32_t>(g.self), e);
        sv_run_global_function(sv, g.ClientConnect);
        sv_run_global_function(sv, g.PutClientInServer);
    }
    // Program code has just run, so the map is tested again and the vm is fetched anew below
    // instead of being kept from before.
    if (!sv.loaded_map) return;
    if (slot < sv.level.reload_slots.size() && sv.level.reload_slots[slot]) {
        // Taken out and reset before use, so the state is restored once and a later spawn in this
        // slot starts afresh.
        ReloadPlayerState st = std::move(*sv.level.reload_slots[slot]);
        sv.level.reload_slots[slot].reset();
        restore_reloaded_player(sv, slot, st);
    }
    zvm::Vm& vm = *sv.loaded_map->vm;
    znet::MsgWriter& m = c.message;
    // Whatever was still pending is dropped; the message starts over with a complete state.
    m.data.clear();
    znet::msg_write_byte(m, svc_time);
    znet::msg_write_float(m, static_cast<float>(vm.vm_time));
    // Every slot is sent, free ones included, so the client's score table matches the server's
    // from the start.
    for (size_t n = 0; n < sv.clients.size(); ++n) {
        const Client& o = sv.clients[n];
        znet::msg_write_byte(m, svc_updatename);
        znet::msg_write_byte(m, static_cast<uint8_t>(n));
        znet::msg_write_string(m, o.name);
        znet::msg_write_byte(m, svc_updatefrags);
        znet::msg_write_byte(m, static_cast<uint8_t>(n));
        znet::msg_write_short(m, static_cast<uint16_t>(o.old_frags));
        znet::msg_write_byte(m, svc_updatecolors);
        znet::msg_write_byte(m, static_cast<uint8_t>(n));
        znet::msg_write_byte(m, static_cast<uint8_t>(o.color));
    }
    for (size_t n = 0; n < sv.level.light_styles.size(); ++n) {
        znet::msg_write_byte(m, svc_lightstyle);
        znet::msg_write_byte(m, static_cast<uint8_t>(n));
        znet::msg_write_string(m, sv.level.light_styles[n]);
    }
    // The order matters: entry i goes out as stat 11 + i, so total_secrets is 11 and
    // killed_monsters is 14.
    const uint64_t totals[4] = {g.total_secrets, g.total_monsters, g.found_secrets, g.killed_monsters};
    for (uint8_t i = 0; i < 4; ++i) {
        znet::msg_write_byte(m, svc_updatestat);
        znet::msg_write_byte(m, static_cast<uint8_t>(11 + i));
        znet::msg_write_long(
            m, static_cast<uint32_t>(trunc_i32(zvm::vm_gfloat(vm, static_cast<uint32_t>(totals[i])))));
    }
    zcore::Vec3 angles = edict_vec3(vm.edicts, e, f.angles);
    znet::msg_write_byte(m, svc_setangle);
    znet::msg_write_angle(m, angles.x, sv.level.protocol_flags);
    znet::msg_write_angle(m, angles.y, sv.level.protocol_flags);
    // Roll is sent as 0 whatever the entity holds, so the player does not start with a tilted
    // view.
    znet::msg_write_angle(m, 0, sv.level.protocol_flags);
    if (!(c.pext2 & znet::PXF2_PREDICTION_INFO)) sv_write_client_data(sv, e, m);
    znet::msg_write_byte(m, svc_signonnum);
    znet::msg_write_byte(m, 3);
    c.signon_stage = 1;
}

// Plays both sides of the sign-on for a local slot, sending the commands that a remote client
// would send itself. A true result from sv_send_client_message frees a slot that is still active,
// which also ends the loop; spawn must wait until the stage has reached 0.
void sv_signon_client(Server& sv, uint64_t slot) {
    if (slot >= sv.clients.size()) return;
    auto send = [&] {
        if (sv_send_client_message(sv, slot) && sv.clients[slot].active) clear_slot(sv.clients[slot]);
    };
    send();
    sv_client_command(sv, slot, "prespawn");
    for (;;) {
        if (!sv.clients[slot].active) return;
        if (sv.clients[slot].signon_stage == 0) break;
        send();
    }
    sv_client_command(sv, slot, "spawn");
    send();
    sv_client_command(sv, slot, "begin");
}

std::pair<bool, uint64_t> sv_connect_client(Server& sv, std::string_view name, uint32_t color) {
    uint64_t slot = 0;
    while (slot < sv.clients.size() && sv.clients[slot].active) ++slot;
    // With no free slot, the number returned beside false is the slot count and not a usable
    // index.
    if (slot == sv.clients.size()) return {false, slot};
    sv_new_client(sv, slot, true);
    if (!sv.clients[slot].active) return {false, slot};
    // Name and colour are set after sv_new_client has set up the slot but before sign-on, because
    // spawn copies them into the entity's netname and team.
    sv.clients[slot].name = sv_player_name(name);
    sv.clients[slot].color = color;
    sv_signon_client(sv, slot);
    return {true, slot};
}

} // namespace zserver
