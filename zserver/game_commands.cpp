/*
 * Carries out the text commands of players and of the server console: status, chat, kicks, names,
 * colours, pausing and changes of level. The handlers learn who is asking from sv.command_source,
 * which has to be set before they are called. Replies go through sv_sender_print or straight into
 * a client's message, chat passes the size limit of write_chat, and changes of name, colour or
 * pause are also queued in the level's reliable datagram. Running game code or starting a level
 * can replace or remove sv.loaded_map, so references into it are taken again afterwards.
 */
#include "zserver/game_commands.h"

#include "zcore/ascii.h"
#include "zcore/cvar.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zcore/mathlib.h"
#include "zserver/binding.h"
#include "zserver/client_commands.h"
#include "zserver/commands.h"
#include "zserver/connect.h"
#include "zserver/messages.h"
#include "zserver/server.h"
#include "zserver/spawn.h"
#include "zvm/strings.h"
#include "zvm/vm.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace zserver {

namespace {

// Name and colour changes a client may make in one second of level time.
constexpr uint32_t kInfoChangesPerSecond = 4;

// A loaded map whose level is not active counts as not running. When this is true, loaded_map may
// be dereferenced.
bool map_running(const Server& sv) {
    return sv.loaded_map.has_value() && sv.level.active;
}

bool from_client(const Server& sv) {
    return sv.command_source.from_client != 0;
}

// The raw argument text of this command: a line feed ends the command, as it ends its words.
std::string_view arg_text(const zcore::CmdArgs& args) {
    std::string_view text = args.args;
    return text.substr(0, text.find('\n'));
}

std::string join_words(const std::vector<std::string>& argv, size_t first) {
    std::string out;
    for (size_t i = first; i < argv.size(); ++i) {
        if (i > first) out.push_back(' ');
        out += argv[i];
    }
    return out;
}

// The size test keeps a lone quote from counting as both ends. "hi" loses its quotes, while "a" b
// is left as it is because it does not end in one.
std::string_view strip_quotes(std::string_view text) {
    if (text.size() > 1 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// Compared character by character because std::isspace is undefined for a negative char, which
// bytes above 127 can be.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string cvar_text(const Server& sv, std::string_view name) {
    const zcore::Cvar* c = zcore::cvar_get(sv.cvars, name);
    return c ? c->text : std::string();
}

// A cvar that does not exist counts as off; a negative value counts as on.
bool cvar_on(const Server& sv, std::string_view name) {
    auto v = zcore::cvar_value(sv.cvars, name);
    return v && *v != 0.0f;
}

// Player entities start at 1, so slot 0 is entity 1.
uint32_t player_of(uint64_t slot) {
    return static_cast<uint32_t>(slot + 1);
}

void set_global_word(zvm::Vm& vm, uint64_t ofs, uint32_t word) {
    zvm::vm_set_gint(vm, static_cast<uint32_t>(ofs), word);
}

// An invalid handle gives an empty string. The text is copied, so it does not depend on the string
// table afterwards.
std::string game_text(const zvm::Vm& vm, uint32_t handle_word) {
    auto s = zvm::PR_GetString(vm.strings, static_cast<int32_t>(handle_word));
    return s ? std::string(*s) : std::string();
}

// The slot a "name"-style command acts on, when it exists.
std::optional<uint64_t> sender_slot(const Server& sv) {
    uint64_t slot = sv_acting_slot(sv);
    if (slot >= sv.clients.size()) return std::nullopt;
    return slot;
}

// Both the slot's own message and the server console.
void reply_and_print(Server& sv, uint64_t slot, std::string_view text) {
    sv_write_print(sv.clients[slot].message, text);
    sv_print(sv, text);
}

// The chat line of a prefix and a text: the text is cut so that the line, with its line feed, is a print
// every client reads whole (and never in the middle of a UTF-8 sequence).
std::string chat_line(std::string_view prefix, std::string_view text) {
    // With a limit of 100 and a prefix of 8 the room is 91, and 8 + 91 + 1 for the line feed is
    // 100. The inner min stops the unsigned subtraction from wrapping when the prefix alone
    // reaches the limit; the room is then 0.
    const size_t room = kMaxPrintText - std::min(kMaxPrintText - 1, prefix.size()) - 1;
    if (text.size() > room) {
        // text[cut] is the first byte dropped. If it is a continuation byte the cut would split a
        // character, so it moves back, at most three bytes because a sequence has at most four.
        // With a room of 91 and a two-byte character at 90 and 91, the cut becomes 90 and the
        // whole character goes.
        size_t cut = room;
        for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
             ++back)
            --cut;
        text = text.substr(0, cut);
    }
    std::string line(prefix);
    line += text;
    line.push_back('\n');
    // Reached when the prefix is too long by itself. The erased bytes end just before the last
    // one, so the line feed survives and the length is exactly kMaxPrintText.
    if (line.size() > kMaxPrintText) line.erase(kMaxPrintText - 1, line.size() - kMaxPrintText);
    return line;
}

// Chat goes into a player's reliable message only while that stays within half of it: the other half is
// kept for the game's own messages, so no amount of chat from others can overflow it and drop the player.
bool chat_fits(const znet::MsgWriter& m, size_t line_size) {
    const size_t limit = m.max_size / 2;
    const size_t need = line_size + 2; // svc_print and the string's 0
    // The size is compared with the limit before it is subtracted, since the unsigned difference
    // would otherwise wrap to a huge room. With a max_size of 1000 the limit is 500, and a line of
    // 98 needs 100, so it fits while the message holds 400 bytes or fewer.
    return !m.overflowed && m.data.size() <= limit && need <= limit - m.data.size();
}

// A chat line into one recipient's message when it fits; false when it was left out.
bool write_chat(Client& c, std::string_view line) {
    if (!chat_fits(c.message, line.size())) return false;
    sv_write_print(c.message, line);
    return true;
}

void report_left_out(Server& sv, std::string_view sender, uint64_t left_out) {
    if (left_out == 0) return;
    sv_print(sv, fmt::format("Chat from {} left out for {} player(s) whose reliable message is full\n",
                             sv_client_text(sender), left_out));
}

// Whether the client running this command may change its name or colour now. The console always may.
bool info_change_allowed(Server& sv, uint64_t slot) {
    if (!from_client(sv)) return true;
    Client& c = sv.clients[slot];
    const double now = sv.loaded_map ? sv.loaded_map->vm->vm_time : 0.0;
    // A new window after a second, and whenever the clock went back (a new map restarts it).
    if (!(now >= c.info_window_start && now < c.info_window_start + 1.0)) {
        c.info_window_start = now;
        c.info_changes = 0;
    }
    // Changes one to four raise the count to 4. The fifth finds 4, gets the notice and makes it 5,
    // and later ones match neither test, so they are refused silently.
    if (c.info_changes < kInfoChangesPerSecond) {
        ++c.info_changes;
        return true;
    }
    // Told once a window; the rest of the flood is dropped without a word.
    if (c.info_changes == kInfoChangesPerSecond) {
        ++c.info_changes;
        sv_write_print(c.message, fmt::format("Name and colour changes are limited to {} a second\n",
                                              kInfoChangesPerSecond));
    }
    return false;
}

} // namespace

// A client is named by its slot. The console speaks as the first active local player, and where
// there is none the result has no slot and the host name in angle brackets. Callers have to test
// slot before they index with it.
CommandSender sv_command_sender(const Server& sv) {
    if (from_client(sv)) {
        uint64_t slot = sv.command_source.slot;
        if (slot < sv.clients.size()) return {slot, sv.clients[slot].name};
    } else {
        for (uint64_t i = 0; i < sv.clients.size(); ++i)
            if (sv.clients[i].active && sv.clients[i].local) return {i, sv.clients[i].name};
    }
    return {std::nullopt, "<" + cvar_text(sv, "hostname") + ">"};
}

// A console command is answered in the local player's message when there is such a player, and on
// the server console otherwise.
void sv_sender_print(Server& sv, std::string_view text) {
    CommandSender sender = sv_command_sender(sv);
    if (sender.slot)
        sv_write_print(sv.clients[*sender.slot].message, text);
    else
        sv_print(sv, text);
}

// The console acts on slot 0 without checking that anyone is there. The slot is not checked
// against the client list either; sender_slot does that.
uint64_t sv_acting_slot(const Server& sv) {
    return from_client(sv) ? sv.command_source.slot : 0;
}

// The type byte and the closing 0 are the two bytes chat_fits adds to a line's length, so the two
// functions have to agree.
void sv_write_print(znet::MsgWriter& w, std::string_view text) {
    znet::msg_write_byte(w, svc_print);
    znet::msg_write_string(w, text);
}

// The catalogs already hold UTF-8: converting their text as Latin-1 again would garble every accent.
std::string sv_translated(std::string_view text) {
    uint8_t lang = zcore::lang_current();
    if (lang == 0) return std::string(text);
    return zcore::lang_translate(lang, text);
}

int32_t average_ping_ms(const Client& c) {
    // The smaller of the two keeps the loop inside the array when more pings were counted than it
    // holds.
    uint64_t n = std::min<uint64_t>(c.ping_count, c.ping_times.size());
    if (n == 0) return 0;
    double sum = 0;
    for (uint64_t i = 0; i < n; ++i) sum += c.ping_times[i];
    // Times are in seconds: 0.05 and 0.07 average to 60 ms.
    double ms = std::round(sum / static_cast<double>(n) * 1000.0);
    // NaN passes through clamp unchanged, and converting it or an out-of-range double to an
    // integer is undefined, so both are dealt with before the cast.
    if (std::isnan(ms)) return 0;
    return static_cast<int32_t>(
        std::clamp<double>(ms, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void cmd_status(Server& sv, const zcore::CmdArgs&) {
    if (!map_running(sv)) return;
    uint64_t active = 0;
    for (const Client& c : sv.clients) active += c.active ? 1 : 0;
    std::string text = fmt::format("host:    {}\nmap:     {}\nplayers: {} active ({} max)\n\n",
                                   cvar_text(sv, "hostname"), sv.level.map_name, active, sv.clients.size());
    const zvm::Vm& vm = *sv.loaded_map->vm;
    for (uint64_t i = 0; i < sv.clients.size(); ++i) {
        const Client& c = sv.clients[i];
        if (!c.active) continue;
        int32_t frags = edict_int(vm.edicts, player_of(i), sv.level.fields.frags);
        // Names are game text, one byte a character: cut and padded by bytes.
        std::string name = c.name.substr(0, 16);
        name.resize(16, ' ');
        // The number shown is the slot plus one, the same number "kick #" takes.
        text += fmt::format("#{:<2} {}  {:3}  {:4} ms\n", i + 1, name, frags, average_ping_ms(c));
    }
    sv_sender_print(sv, text);
}

void cmd_restart(Server& sv, const zcore::CmdArgs&) {
    if (from_client(sv) || !map_running(sv)) return;
    // Copied because the spawn works on the same sv and may rewrite level.map_name while the name
    // is still needed.
    std::string map = sv.level.map_name;
    (void)sv_spawn_server_report(sv, map);
}

void cmd_maxplayers(Server& sv, const zcore::CmdArgs& args) {
    const std::vector<std::string>& argv = args.argv;
    if (from_client(sv)) return;
    if (argv.size() != 2) {
        sv_print(sv, fmt::format("\"maxplayers\" is \"{}\"\n", sv.clients.size()));
        return;
    }
    uint64_t n = sv_float_to_u32(zcore::cvar_parse_value(argv[1]));
    // A request for 0 becomes 1 and one above kMaxClients becomes kMaxClients. Asking for the
    // present count then ends quietly, even while a map runs.
    n = std::clamp<uint64_t>(n, 1, kMaxClients);
    if (n == sv.clients.size()) return;
    if (map_running(sv)) {
        sv_print(sv, sv_translated("maxplayers can not be changed while a server is running.\n"));
        return;
    }
    sv_set_max_clients(sv, n);
    // The deathmatch cvar follows the slot count: off for one slot, on for more.
    zcore::cvar_set(sv.cvars, "deathmatch", n == 1 ? "0" : "1");
}

void cmd_changelevel(Server& sv, const zcore::CmdArgs& args) {
    const std::vector<std::string>& argv = args.argv;
    if (argv.size() != 2) {
        sv_print(sv, "changelevel <levelname> : continue game on a new level\n");
        return;
    }
    if (!map_running(sv)) {
        sv_print(sv, sv_translated("Only the server may changelevel\n"));
        return;
    }
    std::string path = fmt::format("maps/{}.bsp", argv[1]);
    // Tested before the flags and spawn parameters are saved, so a mistyped name does not
    // overwrite them here.
    if (!zcore::fs_exists(sv.fs, path)) {
        Host_Error(sv, zvm::vm_error(fmt::format("cannot find map {}", path)));
        return;
    }
    const GlobalOffsets& g = sv.level.globals;
    // The flags live in the running program's globals, so they are read out before the spawn
    // replaces that level.
    sv.saved_serverflags = zvm::vm_gfloat(*sv.loaded_map->vm, static_cast<uint32_t>(g.serverflags));
    // With modifier_pistolstart set, players get the parameters of a new game in place of those
    // carried over from this level.
    uint64_t fn = modifier_get(sv, "modifier_pistolstart") != 0.0f ? g.SetNewParms : g.SetChangeParms;
    // The game function works on the player in self and leaves its result in the 16 globals from
    // parm1 on. All players share those globals, so each result is copied to its slot before the
    // next call.
    for (uint64_t i = 0; i < sv.clients.size(); ++i) {
        if (!sv.clients[i].active || !sv.loaded_map) continue;
        set_global_word(*sv.loaded_map->vm, g.self, player_of(i));
        sv_run_global_function(sv, fn);
        // The game code just run can end with the map unloaded, so loaded_map is tested again
        // before vm is taken from it.
        if (!sv.loaded_map) break;
        const zvm::Vm& vm = *sv.loaded_map->vm;
        for (uint32_t k = 0; k < 16; ++k)
            sv.clients[i].spawn_parms[k] = zvm::vm_gfloat(vm, static_cast<uint32_t>(g.parm1 + k));
    }
    std::string map = argv[1];
    (void)sv_spawn_server_report(sv, map);
}

void cmd_map(Server& sv, const zcore::CmdArgs& args) {
    const std::vector<std::string>& argv = args.argv;
    if (argv.size() < 2) {
        if (!map_running(sv))
            sv_print(sv, "map <levelname>: start a new server\n");
        else
            sv_print(sv, fmt::format("Current map: {}\n", sv.level.map_name));
        return;
    }
    // Placed after the query above, so a client may ask for the current map's name but cannot
    // start one.
    if (from_client(sv)) return;
    // The local player comes back into the new level with the name and colours it had.
    auto local = std::find_if(sv.clients.begin(), sv.clients.end(),
                              [](const Client& c) { return c.active && c.local; });
    // Held by value and filled before the loop below, because dropping the clients gives up the
    // slot this data comes from.
    std::optional<std::pair<std::string, uint32_t>> local_player;
    if (local != sv.clients.end()) local_player.emplace(local->name, local->color);
    for (uint64_t i = 0; i < sv.clients.size(); ++i) sv_drop_client(sv, i, false);
    // A new game starts with no server flags, whereas changelevel carries them over.
    sv.saved_serverflags = 0;
    sv.custom_game = cvar_on(sv, "custom_enable");
    zcore::cvar_set(sv.cvars, "custom_active", sv.custom_game ? "1" : "0");
    std::string map = argv[1];
    // "start.bsp" and "start" name the same map; the extension is cut here.
    if (map.size() > 3 && map.ends_with(".bsp")) map.resize(map.size() - 4);
    // The local player is connected again only if the new level started.
    if (sv_spawn_server_report(sv, map) && local_player)
        (void)sv_connect_client(sv, local_player->first, local_player->second);
}

void cmd_say_common(Server& sv, const zcore::CmdArgs& args, bool team_only) {
    if (args.argv.size() < 2 || !map_running(sv)) return;
    CommandSender sender = sv_command_sender(sv);
    // The raw text is used, not the split words, so repeated spaces inside the message survive.
    const std::string text = sv_client_text(strip_quotes(arg_text(args)));
    const std::string name = sv_client_text(sender.name);
    std::string line =
        chat_line(sender.slot ? fmt::format("\x01{}: ", name) : fmt::format("\x01{} ", name), text);
    // With teamplay off, say_team reaches everyone, as say does. So does a console line with no
    // player behind it, since it has no team to compare.
    bool team = team_only && cvar_on(sv, "teamplay");
    const zvm::Vm& vm = *sv.loaded_map->vm;
    uint64_t team_ofs = sv.level.fields.team;
    float sender_team = sender.slot ? edict_float(vm.edicts, player_of(*sender.slot), team_ofs) : 0.0f;
    uint64_t left_out = 0;
    for (uint64_t i = 0; i < sv.clients.size(); ++i) {
        Client& c = sv.clients[i];
        if (!c.active || !c.spawned) continue;
        if (team && sender.slot && edict_float(vm.edicts, player_of(i), team_ofs) != sender_team) continue;
        if (!write_chat(c, line)) ++left_out;
    }
    report_left_out(sv, name, left_out);
    // A local player has the line in their own message already. Without one it goes to the server
    // console, with the \x01 mark removed.
    bool local = std::any_of(sv.clients.begin(), sv.clients.end(),
                             [](const Client& c) { return c.active && c.local; });
    if (!local) {
        std::erase(line, '\x01');
        sv_print(sv, line);
    }
}

void cmd_say(Server& sv, const zcore::CmdArgs& args) {
    cmd_say_common(sv, args, false);
}

void cmd_say_team(Server& sv, const zcore::CmdArgs& args) {
    cmd_say_common(sv, args, true);
}

void cmd_kick(Server& sv, const zcore::CmdArgs& args) {
    const std::vector<std::string>& argv = args.argv;
    // Among clients, only a local one may kick; the console may as well.
    if (from_client(sv)) {
        uint64_t slot = sv.command_source.slot;
        if (slot >= sv.clients.size() || !sv.clients[slot].local) return;
    }
    if (!map_running(sv) || argv.size() < 2) return;
    std::optional<uint64_t> target;
    size_t extra_from = 2;
    if (argv[1] == "#") {
        uint32_t n = sv_float_to_u32(zcore::cvar_parse_value(argv.size() > 2 ? argv[2] : ""));
        // Zero is ruled out first because n - 1 would wrap. In "kick # 2 bye" the target is slot 1
        // and the reason starts at the fourth word.
        if (n != 0 && n - 1 < sv.clients.size() && sv.clients[n - 1].active) target = n - 1;
        extra_from = 3;
    } else {
        // The first active player whose name matches, ignoring case, is taken; a later one with
        // the same name can be reached by number.
        for (uint64_t i = 0; i < sv.clients.size() && !target; ++i)
            if (sv.clients[i].active && zcore::ascii_iequals(sv.clients[i].name, argv[1])) target = i;
    }
    if (!target) return;
    if (sv.clients[*target].local) {
        sv_print(sv, sv_translated("You can't kick yourself!\n"));
        return;
    }
    std::string text = "\nKicked by " + sv_command_sender(sv).name;
    if (argv.size() > extra_from) text += ": " + join_words(argv, extra_from);
    text += "\n";
    // The reason has to be written before the drop, while the slot still belongs to the player who
    // should read it.
    sv_write_print(sv.clients[*target].message, text);
    sv_drop_client(sv, *target, false);
}

void cmd_kill(Server& sv, const zcore::CmdArgs&) {
    auto slot = sender_slot(sv);
    if (!slot || !sv.loaded_map) return;
    const Client& c = sv.clients[*slot];
    if (!c.active || !c.spawned) return;
    zvm::Vm& vm = *sv.loaded_map->vm;
    uint32_t e = player_of(*slot);
    if (edict_float(vm.edicts, e, sv.level.fields.health) <= 0.0f) {
        reply_and_print(sv, *slot, "Can't suicide -- already dead!\n");
        return;
    }
    const GlobalOffsets& g = sv.level.globals;
    // The game function takes its time and player from these globals, so both are set before the
    // call.
    zvm::vm_set_gfloat(vm, static_cast<uint32_t>(g.time), static_cast<float>(vm.vm_time));
    set_global_word(vm, g.self, e);
    sv_run_global_function(sv, g.ClientKill);
}

void cmd_name(Server& sv, const zcore::CmdArgs& args) {
    auto slot = sender_slot(sv);
    if (args.argv.size() < 2 || !slot) return;
    // Asked after the word count and slot are checked, so a bare "name" does not use up one of the
    // changes allowed per second.
    if (!info_change_allowed(sv, *slot)) return;
    std::string name =
        sv_player_name(args.argv.size() == 2 ? std::string_view(args.argv[1]) : arg_text(args));
    Client& c = sv.clients[*slot];
    std::string old = std::exchange(c.name, name);
    // A first name, where the old one is empty, and an unchanged name are not announced.
    if (!old.empty() && old != name)
        sv_print(sv, zcore::lang_format(sv_translated("{} renamed to {}\n"), {old, name}));
    if (sv.loaded_map && c.spawned) {
        zvm::Vm& vm = *sv.loaded_map->vm;
        // The entity field holds a string handle, not text, so the name goes into the program's
        // string table first.
        int32_t handle = zvm::vm_intern_string(vm.strings, name);
        edict_set_word(vm.edicts, player_of(*slot), sv.level.fields.netname, static_cast<uint32_t>(handle));
    }
    znet::msg_write_byte(sv.level.reliable_datagram, svc_updatename);
    znet::msg_write_byte(sv.level.reliable_datagram, static_cast<uint8_t>(*slot));
    znet::msg_write_string(sv.level.reliable_datagram, name);
}

void cmd_ping(Server& sv, const zcore::CmdArgs&) {
    std::string text = "Client ping times:\n";
    for (const Client& c : sv.clients)
        if (c.active) text += fmt::format("{:4} {}\n", average_ping_ms(c), c.name);
    sv_sender_print(sv, text);
}

void cmd_tell(Server& sv, const zcore::CmdArgs& args) {
    if (args.argv.size() < 3 || !map_running(sv)) return;
    std::string_view rest = arg_text(args);
    // Skips the recipient in the raw text. From bob "hi  there" the index stops at 3, and the
    // message left after trimming and removing the quotes is hi  there, with both spaces.
    size_t space = 0;
    while (space < rest.size() && !blank(rest[space])) ++space;
    std::string_view text = space < rest.size() ? rest.substr(space + 1) : std::string_view();
    text = strip_quotes(trim(text));
    const std::string name = sv_client_text(sv_command_sender(sv).name);
    const std::string line = chat_line(fmt::format("{}: ", name), sv_client_text(text));
    // Only the first match receives the line, and the sender hears nothing when no name matches.
    for (Client& c : sv.clients) {
        if (c.active && c.spawned && zcore::ascii_iequals(c.name, args.argv[1])) {
            if (!write_chat(c, line)) report_left_out(sv, name, 1);
            return;
        }
    }
}

void cmd_color(Server& sv, const zcore::CmdArgs& args) {
    const std::vector<std::string>& argv = args.argv;
    auto slot = sender_slot(sv);
    if (argv.size() < 2 || !slot) return;
    if (!info_change_allowed(sv, *slot)) return;
    auto colour = [](std::string_view text) {
        return sv_player_color_part(zcore::float_to_int(zcore::cvar_parse_value(text)));
    };
    uint32_t top = colour(argv[1]);
    // One argument colours both parts.
    uint32_t bottom = argv.size() > 2 ? colour(argv[2]) : top;
    Client& c = sv.clients[*slot];
    // Parts 4 and 5 pack into 4 * 16 + 5 = 69, and the team set below is 6. Packing relies on a
    // bottom part below 16, or it would spill into the top one.
    c.color = top * 16 + bottom;
    if (sv.loaded_map && c.spawned)
        edict_field_set(sv.loaded_map->vm->edicts, sv.level.fields.team, player_of(*slot),
                        static_cast<float>(bottom + 1));
    znet::msg_write_byte(sv.level.reliable_datagram, svc_updatecolors);
    znet::msg_write_byte(sv.level.reliable_datagram, static_cast<uint8_t>(*slot));
    znet::msg_write_byte(sv.level.reliable_datagram, static_cast<uint8_t>(c.color));
}

void cmd_pause(Server& sv, const zcore::CmdArgs&) {
    auto slot = sender_slot(sv);
    if (!slot || !sv.loaded_map) return;
    if (!sv.clients[*slot].active || !sv.clients[*slot].spawned) return;
    if (!cvar_on(sv, "pausable")) {
        reply_and_print(sv, *slot, "Pause not allowed.\n");
        return;
    }
    sv.level.paused = !sv.level.paused;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    std::string text = game_text(vm, edict_word(vm.edicts, player_of(*slot), sv.level.fields.netname));
    text += sv.level.paused ? " paused the game\n" : " unpaused the game\n";
    // The name is one byte a character, so the console copy is converted to UTF-8 while clients
    // are sent the bytes as they are.
    sv_print(sv, zcore::latin1_to_utf8_string(text));
    for (Client& c : sv.clients)
        if (c.active && c.spawned) sv_write_print(c.message, text);
    // The printed line only tells the players; this message carries the new pause state to their
    // clients.
    znet::msg_write_byte(sv.level.reliable_datagram, svc_setpause);
    znet::msg_write_byte(sv.level.reliable_datagram, sv.level.paused ? 1 : 0);
}

} // namespace zserver
