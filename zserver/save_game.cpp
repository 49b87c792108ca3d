#include "zserver/save_game.h"

#include "zcore/ascii.h"
#include "zcore/cmd.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zcore/mathlib.h"
#include "zserver/addon_block.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zserver/spawn.h"
#include "zvm/edict.h"
#include "zvm/strings.h"
#include "zworld/world.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

namespace zserver {

namespace {

constexpr size_t kSpawnParms = 16;
constexpr size_t kHeaderLinesAfterVersion = 1 + kSpawnParms + 1 + 1 + 1 + kLightStyles; // comment .. styles

std::string_view trimmed(std::string_view s) {
    return zcore::trim_unicode_white_space(s);
}

float cvar_or_zero(const Server& sv, std::string_view name) {
    return zcore::cvar_value(sv.cvars, name).value_or(0.0f);
}

// The first n characters of a UTF-8 text.
std::string_view first_chars(std::string_view text, size_t n) {
    size_t pos = 0;
    for (size_t i = 0; i < n && pos < text.size(); ++i) zcore::utf8_next(text, pos);
    return text.substr(0, pos);
}

size_t char_count(std::string_view text) {
    size_t n = 0;
    for (size_t pos = 0; pos < text.size(); ++n) zcore::utf8_next(text, pos);
    return n;
}

// Whether a float text reads back as the same value through both readers a save meets: the entity
// text's number reader (globals and fields), which reads a plain decimal text as a double and narrows
// it, and the whole-word float reader of the header lines.
bool reads_back(std::string_view text, float v) {
    const char* end = text.data() + text.size();
    double wide = 0;
    float narrow = 0;
    auto [wide_end, wide_ec] = std::from_chars(text.data(), end, wide);
    auto [narrow_end, narrow_ec] = std::from_chars(text.data(), end, narrow);
    uint32_t want = std::bit_cast<uint32_t>(v);
    return wide_ec == std::errc{} && narrow_ec == std::errc{} && wide_end == end && narrow_end == end &&
           std::bit_cast<uint32_t>(static_cast<float>(wide)) == want &&
           std::bit_cast<uint32_t>(narrow) == want;
}

// "{:.6f}" of a float without the general formatter: v x 10^6 is exact in a double (24 + 20 bits), so its
// nearest integer (ties to even, as printf rounds) is the six-decimal text. The text is taken only when
// it lies well inside the float's rounding interval (within a quarter of the smaller neighbour gap), where
// every correctly rounding reader, directly or through a double, gives v back; otherwise the caller
// checks the text with the readers themselves.
bool append_fixed6_fast(std::string& out, float v) {
    double scaled = static_cast<double>(v) * 1e6;
    if (!(std::fabs(scaled) < 9e15)) return false;
    double n = std::nearbyint(scaled);
    double gap = std::min(static_cast<double>(std::nextafter(v, INFINITY)) - v,
                          v - static_cast<double>(std::nextafter(v, -INFINITY)));
    if (!(4.0 * std::fabs(n - scaled) < gap * 1e6)) return false;
    auto units = static_cast<uint64_t>(std::fabs(n));
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, units / 1000000);
    (void)ec;
    if (std::signbit(v)) out += '-';
    out.append(digits, end);
    char frac[7] = {'.', '0', '0', '0', '0', '0', '0'};
    uint64_t f = units % 1000000;
    for (int i = 6; i >= 1; --i, f /= 10) frac[i] = static_cast<char>('0' + f % 10);
    out.append(frac, 7);
    return true;
}

void append_float(std::string& out, float v) {
    if (std::isfinite(v) && append_fixed6_fast(out, v)) return;
    if (std::isinf(v)) {
        // No fixed text reads back as an infinity; an exponent past the float range does in both readers.
        out += v > 0 ? "1e400" : "-1e400";
        return;
    }
    char buf[128];
    auto r = fmt::format_to_n(buf, sizeof buf, "{:.6f}", v);
    std::string_view text(buf, std::min(r.size, sizeof buf));
    if (std::isnan(v) || reads_back(text, v)) {
        out += text;
        return;
    }
    // The smallest subnormal float needs 45 decimals; a few more cover every rounding.
    for (int precision = 7; precision <= 60; ++precision) {
        r = fmt::format_to_n(buf, sizeof buf, "{:.{}f}", v, precision);
        std::string_view longer(buf, std::min(r.size, sizeof buf));
        if (reads_back(longer, v)) {
            out += longer;
            return;
        }
    }
    out += text;
}

void append_string_value(std::string& out, std::string_view bytes) {
    zcore::ConvertedText text = zcore::latin1_to_utf8(bytes);
    // The entity reader turns a backslash and the byte after it into one byte, so a backslash is
    // doubled here: unescaped, it would eat the next character on every load.
    for (char c : text.view()) {
        if (c == '"') {
            out += '\'';
        } else {
            out += c;
            if (c == '\\') out += '\\';
        }
    }
}

void append_value(std::string& out, const zvm::Vm& vm, uint16_t type, std::span<const uint32_t> words) {
    uint32_t w = words.empty() ? 0 : words[0];
    switch (type) {
    case 1:
        if (auto bytes = zvm::PR_GetString(vm.strings, static_cast<int32_t>(w)))
            append_string_value(out, *bytes);
        return;
    case 2:
        append_float(out, std::bit_cast<float>(w));
        return;
    case 3:
        for (size_t k = 0; k < 3; ++k) {
            if (k > 0) out += ' ';
            append_float(out, std::bit_cast<float>(k < words.size() ? words[k] : 0u));
        }
        return;
    case 4:
        fmt::format_to(std::back_inserter(out), "{}", static_cast<int32_t>(w));
        return;
    case 5:
        for (const zvm::ProgsDef& def : vm.progs.field_defs)
            if (def.offset == w) {
                out += zvm::progs_string_bytes(vm.progs, def.name);
                return;
            }
        out += zvm::progs_string_bytes(vm.progs, 0);
        return;
    case 6:
        out += zvm::vm_function_name(vm.progs, w);
        return;
    default:
        out += "void";
        return;
    }
}

// Fields written into entity blocks, found once per save: not a vector's component field, wholly
// inside the entity's words.
struct SavedField {
    std::string_view name;
    uint16_t type = 0;
    uint16_t offset = 0;
    uint32_t width = 1;
};

std::vector<SavedField> saved_fields(const zvm::Progs& progs) {
    std::vector<SavedField> out;
    for (const zvm::ProgsDef& def : progs.field_defs) {
        std::string_view name = zvm::progs_string_bytes(progs, def.name);
        if (name.size() >= 2 && name[name.size() - 2] == '_') continue;
        uint32_t width = def.type_bits() == static_cast<uint16_t>(zvm::ProgsDefType::Vector) ? 3 : 1;
        if (static_cast<uint64_t>(def.offset) + width > progs.entity_fields) continue;
        out.push_back({name, def.type_bits(), def.offset, width});
    }
    return out;
}

void write_pair(std::string& out, std::string_view key, const zvm::Vm& vm, uint16_t type,
                std::span<const uint32_t> words) {
    out += '"';
    out += key;
    out += "\" \"";
    append_value(out, vm, type, words);
    out += "\"\n";
}

std::string classic_part(const Server& sv) {
    const zvm::Vm& vm = *sv.loaded_map->vm;
    std::string out;
    out += fmt::format("{}\n", kSaveVersion);
    out += save_comment(sv);
    out += '\n';
    for (size_t i = 0; i < kSpawnParms; ++i) {
        float parm = sv.clients.empty() ? 0.0f : sv.clients[0].spawn_parms[i];
        append_float(out, parm);
        out += '\n';
    }
    out += fmt::format("{}\n", zcore::float_to_int(cvar_or_zero(sv, "skill")));
    out += sv.level.map_name;
    out += '\n';
    out += save_double_text(vm.vm_time);
    out += '\n';
    for (uint32_t j = 0; j < kLightStyles; ++j) {
        const std::string* style = j < sv.level.light_styles.size() ? &sv.level.light_styles[j] : nullptr;
        out += style && !style->empty() ? std::string_view(*style) : std::string_view("m");
        out += '\n';
    }

    out += "{\n";
    for (const zvm::ProgsDef& def : vm.progs.global_defs) {
        uint16_t type = def.type_bits();
        if (!(def.type & zvm::kDefSaveGlobal) || (type != 1 && type != 2 && type != 4)) continue;
        uint32_t word = zvm::vm_gint(vm, def.offset);
        write_pair(out, zvm::progs_string_bytes(vm.progs, def.name), vm, type,
                   std::span<const uint32_t>(&word, 1));
    }
    out += "}\n";

    const std::vector<SavedField> fields = saved_fields(vm.progs);
    for (uint32_t e = 0; e < vm.edicts.slot_count(); ++e) {
        out += "{\n";
        if (vm.edicts.in_use(e)) {
            std::span<const uint32_t> row = vm.edicts.fields(e);
            for (const SavedField& f : fields) {
                std::span<const uint32_t> words = row.subspan(f.offset, f.width);
                if (std::all_of(words.begin(), words.end(), [](uint32_t w) { return w == 0; })) continue;
                write_pair(out, f.name, vm, f.type, words);
            }
        }
        out += "}\n";
    }
    return out;
}

struct SaveHeader {
    std::array<float, kSpawnParms> parms{};
    float skill = 1;
    std::string map_name;
    double time = 0;
    std::vector<std::string> light_styles;
};

zcore::Result<std::optional<int32_t>> parse_version(std::string_view line) {
    std::string_view s = trimmed(line);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    int32_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || ptr != s.data() + s.size()) return std::optional<int32_t>{};
    return std::optional<int32_t>{v};
}

std::string current_game_dir(const Server& sv) {
    return sv.fs.game_dirs.empty() ? std::string("kx1") : sv.fs.game_dirs.back();
}

uint64_t line_feeds(std::string_view text) {
    return static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// A piece of outside text for an error message: valid UTF-8 and short, whatever the save holds.
std::string excerpt(std::string_view text) {
    std::string lossy = zcore::utf8_lossy(text);
    std::string_view cut = first_chars(lossy, 32);
    return cut.size() < lossy.size() ? std::string(cut) + "..." : std::string(cut);
}

// The header lines of the classic part, one at a time, with the file line number each stands on (the
// add-on block's lines counted), for the messages that point into the file.
struct SaveFront {
    std::optional<AddonBlockData> block;
    SaveLineReader lines;
    uint64_t line = 1; // the line number of the next line

    zcore::Result<std::string_view> next() {
        auto l = lines.save_next_line();
        if (l) ++line;
        return l;
    }
};

// What the loader reads first and the host's file check asks: the add-on block splits off, the version is
// one this server loads and a version 6 save names the current game.
zcore::Result<SaveFront> read_front(std::string_view text, std::string_view current_game) {
    auto split = addon_block_read(text);
    if (!split) return zcore::Error{split.error()};
    const uint64_t block_lines = line_feeds(text.substr(0, text.size() - split->classic.size()));
    SaveFront front{std::move(split->block), SaveLineReader(split->classic), 1 + block_lines};
    auto version_line = front.next();
    if (!version_line) return zcore::Error{version_line.error()};
    auto version = parse_version(*version_line);
    if (!*version) return zcore::Error{"bad version"};
    if (**version != kSaveVersion && **version != kSaveVersionWithGame)
        return zcore::Error{fmt::format("savegame is version {}, not {}", **version, kSaveVersion)};
    if (**version == kSaveVersionWithGame) {
        auto game_line = front.next();
        if (!game_line) return zcore::Error{game_line.error()};
        std::string_view game = trimmed(*game_line);
        if (!bytes_eq_ignore_case(game, current_game))
            return zcore::Error{
                fmt::format("savegame is for \"{}\"; switch with `game {}` first", game, game)};
    }
    return front;
}

bool save_time_ok(double t) {
    return t >= 0.0 && t < kSaveTimeLimit; // false for NaN
}

struct ParsedSave {
    std::optional<AddonBlockData> block;
    SaveHeader header;
    std::vector<SaveBlock> blocks;
};

// Everything a load can refuse, found before anything changes: the text itself, and what the spawn needs
// of it that can be told without spawning (the map file, room for the entities).
zcore::Result<ParsedSave> parse_save(const Server& sv, std::string_view text) {
    auto front = read_front(text, current_game_dir(sv));
    if (!front) return zcore::Error{front.error()};
    ParsedSave out;
    out.block = std::move(front->block);
    SaveHeader& header = out.header;
    for (size_t i = 0; i < kHeaderLinesAfterVersion; ++i) {
        const uint64_t line_number = front->line;
        auto line = front->next();
        if (!line) return zcore::Error{line.error()};
        std::string_view value = trimmed(*line);
        if (i == 0) continue; // the comment
        if (i <= kSpawnParms) {
            header.parms[i - 1] = save_parse_f32(value).value_or(0.0f);
        } else if (i == kSpawnParms + 1) {
            header.skill = std::floor(save_parse_f32(value).value_or(1.0f));
        } else if (i == kSpawnParms + 2) {
            header.map_name = std::string(value);
        } else if (i == kSpawnParms + 3) {
            auto time = save_parse_f64(value);
            if (time && !save_time_ok(*time))
                return zcore::Error{
                    fmt::format("bad server time {} on line {}", excerpt(value), line_number)};
            header.time = time.value_or(0.0);
        } else {
            header.light_styles.emplace_back(value);
        }
    }
    auto blocks = save_parse_blocks(front->lines.rest(), front->line);
    if (!blocks) return zcore::Error{blocks.error()};
    out.blocks = std::move(*blocks);

    if (header.map_name.empty()) return zcore::Error{"savegame names no map"};
    // The same lookup the spawn makes; it also refuses names that would leave the maps folder.
    std::string map_path = fmt::format("maps/{}.bsp", header.map_name);
    if (!zcore::fs_find(sv.fs.entries, map_path)) return zcore::Error{fmt::format("{} not found", map_path)};
    const uint64_t entities = out.blocks.empty() ? 0 : out.blocks.size() - 1;
    const uint32_t limit = sv_spawn_edict_limit(zcore::cvar_value(sv.cvars, "max_edicts"));
    if (entities > limit)
        return zcore::Error{
            fmt::format("savegame holds {} entities, more than the {} max_edicts allows", entities, limit)};
    return out;
}

// What a load replaces, kept aside while it runs: a load that fails once the spawn has begun (a program
// error, a map that does not read, an entity block the program refuses) puts it back, so the running game
// goes on as it was instead of a server with no level and no players.
struct RunningGame {
    ServerLevel level;
    std::optional<LoadedMap> loaded_map;
    std::vector<Client> clients;
    std::vector<std::string> cvar_texts;
    zcore::CommandBuffer command_buffer;
    std::vector<Server::QueuedClientCommand> queued_client_commands;
    uint64_t spawn_count = 0;
    MapWatch map_watch;
    bool changelevel_issued = false;
    bool custom_game = false;
    std::vector<DodgeRecord> dodges;
    std::vector<Server::ModifierState> modifier_states;
    std::vector<PortalLink> active_portals;
    std::vector<uint32_t> portal_moved_this_frame;
};

RunningGame take_running_game(Server& sv) {
    RunningGame g;
    g.level = std::exchange(sv.level, sv_level_new());
    g.loaded_map = std::move(sv.loaded_map);
    sv.loaded_map.reset();
    g.clients = std::exchange(sv.clients, {});
    g.cvar_texts.reserve(sv.cvars.cvars.size());
    for (const zcore::Cvar& c : sv.cvars.cvars) g.cvar_texts.push_back(c.text);
    g.command_buffer = sv.command_buffer;
    g.queued_client_commands = sv.queued_client_commands;
    g.spawn_count = sv.spawn_count;
    g.map_watch = sv.map_watch;
    g.changelevel_issued = sv.changelevel_issued;
    g.custom_game = sv.custom_game;
    g.dodges = sv.dodges;
    g.modifier_states = sv.modifier_states;
    g.active_portals = sv.active_portals;
    g.portal_moved_this_frame = sv.portal_moved_this_frame;
    return g;
}

void restore_running_game(Server& sv, RunningGame&& g) {
    sv.level = std::move(g.level);
    sv.loaded_map = std::move(g.loaded_map);
    sv.clients = std::move(g.clients);
    // Cvars the attempt set (the game mode, skill, whatever the new map's program set) get their texts
    // back; one the program registered stays, as a registered index never goes away.
    for (size_t i = 0; i < g.cvar_texts.size() && i < sv.cvars.cvars.size(); ++i)
        if (sv.cvars.cvars[i].text != g.cvar_texts[i])
            zcore::cvar_set_index(sv.cvars, static_cast<uint32_t>(i), g.cvar_texts[i]);
    sv.command_buffer = std::move(g.command_buffer);
    sv.queued_client_commands = std::move(g.queued_client_commands);
    sv.spawn_count = g.spawn_count;
    sv.map_watch = std::move(g.map_watch);
    sv.changelevel_issued = g.changelevel_issued;
    sv.custom_game = g.custom_game;
    sv.dodges = std::move(g.dodges);
    sv.modifier_states = std::move(g.modifier_states);
    sv.active_portals = std::move(g.active_portals);
    sv.portal_moved_this_frame = std::move(g.portal_moved_this_frame);
}

// The load from the slots on. The slots the attempt runs with are fresh ones; when the slot count stays,
// the kept slots come back once nothing can fail any more, made inactive as a load leaves them.
zcore::Result<void> load_parsed(Server& sv, ParsedSave& save, RunningGame& kept) {
    const std::optional<AddonBlockData>& block = save.block;
    const SaveHeader& header = save.header;
    const std::optional<PlayersInfo> players = block ? block->players : std::nullopt;
    const uint64_t slots = std::clamp<uint64_t>(players ? players->slots : 1, 1, kMaxClients);
    const bool same_slots = slots == kept.clients.size();
    if (same_slots)
        sv.clients = std::vector<Client>(slots);
    else
        sv_set_max_clients(sv, slots);
    if (players) {
        zcore::cvar_set_float(sv.cvars, "coop", players->coop);
        zcore::cvar_set_float(sv.cvars, "deathmatch", players->deathmatch);
        zcore::cvar_set_float(sv.cvars, "teamplay", players->teamplay);
        zcore::cvar_set_float(sv.cvars, "cl_splitscreen",
                              static_cast<float>(split_count_clamp(players->split_count, slots)));
    } else {
        zcore::cvar_set_float(sv.cvars, "coop", 0.0f);
        zcore::cvar_set_float(sv.cvars, "deathmatch", 0.0f);
    }
    float skill = header.skill >= 0.0f ? std::min(header.skill, 3.0f) : 0.0f; // NaN gives 0
    zcore::cvar_set_float(sv.cvars, "skill", skill);

    if (auto spawned = sv_spawn_server_report(sv, header.map_name); !spawned)
        return zcore::Error{spawned.error()};
    if (!sv.loaded_map || !sv.loaded_map->vm) return zcore::Error{"no level"};

    ServerLevel& level = sv.level;
    level.paused = true;
    level.loadgame = true;
    std::copy(header.parms.begin(), header.parms.end(), level.saved_spawn_parms.begin());
    for (size_t j = 0; j < header.light_styles.size() && j < level.light_styles.size(); ++j)
        level.light_styles[j] = header.light_styles[j];

    zvm::Vm& vm = *sv.loaded_map->vm;
    zworld::World& world = sv.loaded_map->world;
    for (uint32_t e = 0; e < vm.edicts.slot_count(); ++e) zworld::world_unlink_edict(world, e);
    zvm::ed_reset(vm);

    ServerVmHost host(sv, world);
    std::vector<uint32_t> in_use;
    for (size_t k = 0; k < save.blocks.size(); ++k) {
        zvm::EntityPairs& pairs = save.blocks[k].pairs;
        // Saves of older engines hold strings as raw Latin-1 bytes; read as UTF-8 each such byte would
        // become '?'. A value that is no UTF-8 is taken as Latin-1, so the reader gets the bytes back.
        for (auto& [key, value] : pairs)
            if (!zcore::is_valid_utf8(value)) value = zcore::latin1_to_utf8_string(value);
        if (k == 0) {
            if (auto parsed = zvm::ED_ParseGlobals(vm, host, pairs); !parsed)
                return zcore::Error{vm_error_text(parsed.error())};
            continue;
        }
        uint32_t e = static_cast<uint32_t>(k - 1);
        if (auto made = zvm::ed_alloc_at(vm, e); !made) return zcore::Error{vm_error_text(made.error())};
        auto parsed = zvm::ED_ParseEdict(vm, host, e, pairs);
        if (!parsed) return zcore::Error{vm_error_text(parsed.error())};
        if (parsed->had_keys) in_use.push_back(e);
    }

    // Nothing fails from here on.
    vm.vm_time = header.time;
    for (uint32_t e : in_use)
        if (e != 0) sv_link_edict(host, vm, e);
    if (same_slots) {
        sv.clients = std::move(kept.clients);
        sv.queued_client_commands = std::move(kept.queued_client_commands);
    }
    for (Client& c : sv.clients) {
        if (c.active) {
            c.active = false;
            c.name.clear();
            c.old_frags = kOldFragsResend;
        }
        c.spawned = false;
    }
    if (!sv.clients.empty())
        std::copy(header.parms.begin(), header.parms.end(), sv.clients[0].spawn_parms.begin());

    bool custom = block && !block->vanilla;
    sv.custom_game = custom;
    zcore::cvar_set(sv.cvars, "custom_active", custom ? "1" : "0");
    if (custom) {
        for (size_t i = 0; i < kAddonToggleCvars.size(); ++i) {
            bool on = std::find(block->toys.begin(), block->toys.end(), i) != block->toys.end();
            zcore::cvar_set(sv.cvars, kAddonToggleCvars[i], on ? "1" : "0");
        }
        addon_settings_restore(sv.cvars, block->other_text);
        modifiers_load(sv.cvars, block->other_text);
        AddonStates& addons = sv.loaded_map->addons;
        portal_load_state(addons.portals, block->portal_text);
        portal_collect_active(addons.portals, sv);
        sticky_load_state(addons.sticky, block->other_text);
        gel_load_state(addons.gel, block->other_text);
    }
    return zcore::ok();
}

} // namespace

std::string save_float_text(float v) {
    std::string out;
    append_float(out, v);
    return out;
}

std::string save_double_text(double v) {
    if (std::isinf(v)) return v > 0 ? "1e400" : "-1e400";
    std::string text = fmt::format("{:.6f}", v);
    auto back = [&](const std::string& t) {
        auto read = save_parse_f64(t);
        return read && std::bit_cast<uint64_t>(*read) == std::bit_cast<uint64_t>(v);
    };
    if (std::isnan(v) || back(text)) return text;
    for (int precision = 7; precision <= 1100; ++precision) {
        std::string longer = fmt::format("{:.{}f}", v, precision);
        if (back(longer)) return longer;
    }
    return text;
}

std::string save_value_text(const zvm::Vm& vm, uint16_t type, std::span<const uint32_t> words) {
    std::string out;
    append_value(out, vm, type, words);
    return out;
}

std::string save_comment(const Server& sv) {
    const zvm::Vm& vm = *sv.loaded_map->vm;
    std::string title;
    if (const zvm::ProgsDef* message = zvm::progs_find_field(vm.progs, "message");
        message && message->offset < vm.progs.entity_fields && vm.edicts.slot_count() > 0) {
        auto bytes = zvm::PR_GetString(vm.strings, static_cast<int32_t>(vm.edicts.word(0, message->offset)));
        if (bytes) title = zcore::latin1_to_utf8_string(*bytes);
    }
    std::string out(first_chars(title, kSaveCommentTitle));
    for (size_t n = char_count(out); n < kSaveCommentTitle; ++n) out += ' ';
    int32_t killed =
        zcore::float_to_int(zvm::vm_gfloat(vm, static_cast<uint32_t>(sv.level.globals.killed_monsters)));
    int32_t total =
        zcore::float_to_int(zvm::vm_gfloat(vm, static_cast<uint32_t>(sv.level.globals.total_monsters)));
    out += fmt::format("kills:{:3}/{:3}", killed, total);
    // A '"' goes the way the title's own value goes ('\''): a loaded level then writes the comment again
    // as it was, and a save written from a loaded save is the same text.
    for (char& c : out) {
        if (c == ' ' || c == '\n') c = '_';
        if (c == '"') c = '\'';
    }
    return std::string(first_chars(out, kSaveCommentMax));
}

std::string save_game_write(const Server& sv) {
    if (!sv.loaded_map || !sv.loaded_map->vm) return {};
    std::string classic = classic_part(sv);
    if (!sv.custom_game && sv.clients.size() <= 1) return classic;

    std::vector<uint8_t> toys;
    std::optional<std::string> portal_text;
    std::string other;
    const AddonStates& addons = sv.loaded_map->addons;
    if (sv.custom_game) {
        for (size_t i = 0; i < kAddonToggleCvars.size(); ++i)
            if (cvar_or_zero(sv, kAddonToggleCvars[i]) != 0.0f) toys.push_back(static_cast<uint8_t>(i));
        portal_text = portal_save_state(addons.portals);
        if (auto sticky = sticky_save_state(addons.sticky)) other += *sticky;
        if (auto gel = gel_save_state(addons.gel)) other += *gel;
        for (const AddonSetting& s : kAddonSettings)
            other +=
                fmt::format("setting {} {}\n", s.name, zcore::cvar_format_value(cvar_or_zero(sv, s.name)));
        other += modifiers_save_lines(sv.cvars);
    } else {
        other += "vanilla\n";
    }
    if (sv.clients.size() >= 2) {
        uint32_t split = std::max<uint32_t>(1, sv_float_to_u32(cvar_or_zero(sv, "cl_splitscreen")));
        other += fmt::format("players {} {} {} {} {}\n", sv.clients.size(), split,
                             zcore::cvar_format_value(cvar_or_zero(sv, "coop")),
                             zcore::cvar_format_value(cvar_or_zero(sv, "deathmatch")),
                             zcore::cvar_format_value(cvar_or_zero(sv, "teamplay")));
    }
    std::optional<std::string_view> portal_view;
    if (portal_text) portal_view = *portal_text;
    return addon_block_write(toys, portal_view, other, classic);
}

zcore::Result<void> save_game_load(Server& sv, std::string_view text) {
    auto parsed = parse_save(sv, text);
    if (!parsed) return zcore::Error{parsed.error()};
    RunningGame kept = take_running_game(sv);
    if (auto loaded = load_parsed(sv, *parsed, kept); !loaded) {
        restore_running_game(sv, std::move(kept));
        return loaded;
    }
    return zcore::ok();
}

zcore::Result<void> save_text_check(std::string_view text, std::string_view current_game) {
    auto front = read_front(text, current_game);
    if (!front) return zcore::Error{front.error()};
    return zcore::ok();
}

std::string save_replace_comment(std::string_view text, std::string_view comment) {
    auto split = addon_block_read(text);
    std::string_view classic = split && split->block ? split->classic : text;
    std::string_view block = text.substr(0, text.size() - classic.size());
    size_t first = classic.find('\n');
    std::string_view version = classic.substr(0, first);
    std::string_view after;
    if (first != std::string_view::npos) {
        size_t second = classic.find('\n', first + 1);
        if (second != std::string_view::npos) after = classic.substr(second + 1);
    }
    // A line break in the new comment would shift every header line behind it.
    std::string line(comment);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = '_';
    std::string out;
    out.reserve(text.size() + line.size());
    out += block;
    out += version;
    out += '\n';
    out += line;
    out += '\n';
    out += after;
    return out;
}

zcore::Result<std::string_view> SaveLineReader::save_next_line() {
    if (rest_.empty()) return zcore::Error{"unexpected end of savegame"};
    size_t lf = rest_.find('\n');
    std::string_view line = rest_.substr(0, lf);
    rest_ = lf == std::string_view::npos ? std::string_view() : rest_.substr(lf + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

zcore::Result<std::vector<SaveBlock>> save_parse_blocks(std::string_view text, uint64_t first_line) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    auto line_at = [&](const char* p) { return first_line + line_feeds(std::string_view(begin, p - begin)); };
    struct Token {
        std::string_view text;
        const char* start; // the opening quote of a quoted token
        bool quoted = false;
        bool closed = true;
    };
    auto next = [&](std::string_view& rest) -> std::optional<Token> {
        auto t = zcore::cmd_parse_token(rest);
        if (!t) return std::nullopt;
        // A quoted token starts one byte after its quote; a word starts where the skipped blanks end,
        // after a byte that is never a quote.
        const char* at = t->token.data();
        bool quoted = at > rest.data() && at[-1] == '"';
        bool closed = !quoted || at + t->token.size() < end;
        rest = t->rest;
        return Token{t->token, quoted ? at - 1 : at, quoted, closed};
    };
    auto unterminated = [&](const Token& t) {
        return zcore::Error{fmt::format("unterminated quote on line {}", line_at(t.start))};
    };
    // Every key and value is written in quotes. A word in their place means the quotes went out of step:
    // most often a quote left open on an earlier line, which took the text up to the next quote (a whole
    // block, say) as its value.
    auto unquoted = [&](const Token& t, const std::optional<Token>& before) {
        if (before && before->text.find('\n') != std::string_view::npos) return unterminated(*before);
        return zcore::Error{fmt::format("expected a quoted key or value, found {} on line {}",
                                        excerpt(t.text), line_at(t.start))};
    };

    std::vector<SaveBlock> blocks;
    std::string_view rest = text;
    while (true) {
        auto open = next(rest);
        if (!open) return blocks;
        if (!open->closed) return unterminated(*open);
        if (open->text != "{") return zcore::Error{fmt::format("expected {{, found {}", open->text)};
        SaveBlock block;
        std::optional<Token> before; // the last value of the block
        while (true) {
            auto key = next(rest);
            if (!key) return zcore::Error{"EOF without closing brace"};
            if (!key->closed) return unterminated(*key);
            if (key->text == "}") break;
            if (!key->quoted) return unquoted(*key, before);
            auto value = next(rest);
            if (!value) return zcore::Error{"EOF without closing brace"};
            if (!value->closed) return unterminated(*value);
            if (!value->quoted) return unquoted(*value, key);
            block.pairs.emplace_back(std::string(key->text), std::string(value->text));
            before = value;
        }
        blocks.push_back(std::move(block));
    }
}

std::string vm_error_text(const zvm::VmError& err) {
    return zvm::vm_error_fmt(err);
}

uint64_t split_count_clamp(uint64_t split, uint64_t slots) {
    return split == 0 ? 1 : std::min(split, slots);
}

bool bytes_eq_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() < 16) return zcore::ascii_iequals(a, b);
    size_t i = 0;
    for (; i + 16 <= a.size(); i += 16) {
        uint64_t wa[2], wb[2];
        std::memcpy(wa, a.data() + i, 16);
        std::memcpy(wb, b.data() + i, 16);
        if (zcore::ascii_lower8(wa[0]) != zcore::ascii_lower8(wb[0]) ||
            zcore::ascii_lower8(wa[1]) != zcore::ascii_lower8(wb[1]))
            return false;
    }
    return zcore::ascii_iequals(a.substr(i), b.substr(i));
}

} // namespace zserver
