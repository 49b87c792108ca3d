// The builtins reached by name: one table of the served names, message reading, stats, client entities,
// sound, cvars and commands, server and player information, time and flags.
#include "src/cszc/host.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zvm/strings.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace zorva::cszc {

namespace {

using zvm::Vm;
using zvm::VmResult;

// The position of a name here is its NameId: cszc_name_id casts the array index and cszc_name_of
// indexes with the id, so this order must match the enumerators one for one. clearscene, at index
// 15, becomes the enumerator of value 15. The order also routes calls, since cszc_builtin_by_name
// sends everything up to freepic to the draw code and everything from there up to unproject to the
// scene code. A new name must therefore go into its own group, at the same place in both lists.
constexpr std::array<std::string_view, kNameCount> kNames{"drawpic",
                                                          "drawsubpic",
                                                          "drawcharacter",
                                                          "drawstring",
                                                          "drawcolorcodedstring",
                                                          "drawrawstring",
                                                          "stringwidth",
                                                          "drawfill",
                                                          "drawline",
                                                          "drawsetcliparea",
                                                          "drawresetcliparea",
                                                          "drawgetimagesize",
                                                          "precache_pic",
                                                          "iscachedpic",
                                                          "freepic",
                                                          "clearscene",
                                                          "addentities",
                                                          "addentity",
                                                          "setproperty",
                                                          "setviewprop",
                                                          "getproperty",
                                                          "getviewprop",
                                                          "renderscene",
                                                          "dynamiclight_add",
                                                          "project",
                                                          "unproject",
                                                          "readbyte",
                                                          "readchar",
                                                          "readshort",
                                                          "readlong",
                                                          "readcoord",
                                                          "readangle",
                                                          "readstring",
                                                          "readfloat",
                                                          "readentitynum",
                                                          "getstati",
                                                          "getstatbits",
                                                          "getstatf",
                                                          "getstats",
                                                          "getentity",
                                                          "modelnameforindex",
                                                          "setmodelindex",
                                                          "tracebox",
                                                          "pointsound",
                                                          "cl_localsound",
                                                          "print",
                                                          "cvar_string",
                                                          "cvar_defstring",
                                                          "registercvar",
                                                          "checkcommand",
                                                          "registercommand",
                                                          "serverkey",
                                                          "serverkeyfloat",
                                                          "getplayerkeyvalue",
                                                          "getplayerkeyfloat",
                                                          "gettime",
                                                          "isdemo",
                                                          "setcursormode",
                                                          "frametoname",
                                                          "frameforname",
                                                          "frameduration",
                                                          "getinputstate",
                                                          "pointparticles",
                                                          "trailparticles",
                                                          "particleeffectnum"};

// Message reading: little-endian at the reader's position; a read that does not fit returns its fallback
// and leaves the position where it was.
template <typename T> std::optional<T> take(CszcMessageReader& m) {
    // The first test must come first: the sizes are unsigned, so with a position past the end the
    // subtraction would wrap to a huge count and the read would pass. With 3 bytes and position 2,
    // one byte is left and an int16_t is refused.
    if (m.position > m.bytes.size() || m.bytes.size() - m.position < sizeof(T)) return std::nullopt;
    T v;
    // The position can be any byte offset, so the value is copied out instead of read through a
    // cast pointer, which could be misaligned for T.
    std::memcpy(&v, m.bytes.data() + m.position, sizeof(T));
    m.position += sizeof(T);
    return v;
}

// The flag bits are tested in a fixed order: 0x10 wins over 0x80, and 0x80 over 0x08. Each
// encoding takes a different number of bytes (4, 4, 3, or 2 with none of them set), so a wrong
// choice here would shift every later read of the same message.
float read_coord(CszcMessageReader& m) {
    const uint32_t flags = m.protocol_flags;
    if (flags & 0x10) return take<float>(m).value_or(0);
    if (flags & 0x80) {
        auto v = take<int32_t>(m);
        // The integer counts sixteenths, so 40 reads as 2.5. A missing value gives what a stored
        // -1 would give, -0.0625.
        return v ? static_cast<float>(*v) / 16.0f : -1.0f / 16.0f;
    }
    if (flags & 0x08) {
        // Each part is read when it is there; a missing one counts -1.
        const float whole = static_cast<float>(take<int16_t>(m).value_or(-1));
        // The whole part must be taken before this byte. With 10 and 51 the result is 10 + 51/255
        // = 10.2. When only one byte is left, the 16-bit read fails without moving and that byte
        // is still consumed here as the fraction, added to -1.
        auto frac = take<uint8_t>(m);
        return whole + (frac ? static_cast<float>(*frac) : -1.0f) / 255.0f;
    }
    // With none of the three flags the value is a signed 16-bit count of eighths: 100 reads as
    // 12.5, and the range is -4096 to 4095.875.
    auto v = take<int16_t>(m);
    return v ? static_cast<float>(*v) / 8.0f : -1.0f / 8.0f;
}

// A full turn is spread over the whole integer range, so 16384 in the 16-bit form and 64 in the
// 8-bit form both read as 90 degrees. The types are signed, so results lie from -180 up to just
// under 180. A missing angle counts as a raw -1, about -0.0055 degrees in the wide form and
// -1.40625 in the narrow one.
float read_angle(CszcMessageReader& m) {
    if (m.protocol_flags & 0x02) return static_cast<float>(take<int16_t>(m).value_or(-1)) * 360.0f / 65536.0f;
    return static_cast<float>(take<int8_t>(m).value_or(-1)) * 360.0f / 256.0f;
}

// The terminator is consumed but not returned, so the next read starts on the byte after it: from
// the bytes h, i, 0, 7 it returns "hi" and moves on by 3. Without a terminator the string is all
// that is left and the position stops exactly at the end.
std::string read_string(CszcMessageReader& m) {
    // This also covers a position past the end, for which the iterator below could not be formed
    // validly.
    if (m.position >= m.bytes.size()) return {};
    auto begin = m.bytes.begin() + static_cast<std::ptrdiff_t>(m.position);
    auto nul = std::find(begin, m.bytes.end(), uint8_t{0});
    std::string out(begin, nul);
    m.position = static_cast<std::size_t>(nul - m.bytes.begin()) + (nul != m.bytes.end() ? 1 : 0);
    return out;
}

// Parameter 0 picks the stat, an optional parameter 1 the first bit, and an optional parameter 2
// the number of bits. For a stat of 0x1234 with first bit 4 and 8 bits, the shift gives 0x123 and
// the mask 0xFF leaves 0x23, so the program gets 35. Without a client, or with an index out of
// range, the stat counts as 0.
float getstati(const CszcCallContext& ctx, const Vm& vm) {
    const uint32_t index = to_u32_sat(zvm::vm_parm_float(vm, 0));
    const int32_t stat = ctx.client && index < zclient::kMaxStats ? ctx.client->stats[index] : 0;
    // A float holds integers exactly only up to 2^24, so a larger packed stat can lose low bits in
    // this whole-value form. The bit form below cuts its part out while the value is still an
    // integer.
    if (vm.argc < 2) return static_cast<float>(stat);
    // Shifting a 32-bit value by 32 or more is undefined in C++, so a larger request is held at
    // the top bit.
    const uint32_t shift = std::min(to_u32_sat(zvm::vm_parm_float(vm, 1)), 31u);
    uint32_t mask = 1;
    if (vm.argc > 2) {
        const uint32_t n = to_u32_sat(zvm::vm_parm_float(vm, 2));
        // A count of 0 still means one bit, as when the parameter is left out. Counts of 32 and
        // more get the full mask directly, because 1u << 32 would be undefined.
        mask = n == 0 ? 1u : n < 32 ? (1u << n) - 1u : 0xFFFFFFFFu;
    }
    // The shift is done unsigned so that zeros come in from the top: a stat of -1 with shift 28
    // and 8 bits gives 15, not 255. The cast back to signed matters when all 32 bits are kept,
    // where a negative stat stays negative.
    return static_cast<float>(static_cast<int32_t>((static_cast<uint32_t>(stat) >> shift) & mask));
}

// Parameter 1 selects the field, and with it whether the program gets a float or a vector. A bad
// entity number, a bad field or no client answers a zero vector, whichever type the field would
// have had.
void getentity(const CszcCallContext& ctx, Vm& vm) {
    const uint32_t n = to_u32_sat(zvm::vm_parm_float(vm, 0));
    const int32_t field = to_i32_sat(zvm::vm_parm_float(vm, 1));
    if (!ctx.client || n >= ctx.client->entities.size() || field < 0 || field > 9) {
        zvm::vm_return_vector(vm, 0, 0, 0);
        return;
    }
    const zclient::ClientEntity& e = ctx.client->entities[n];
    switch (field) {
    // A model index of 0 counts as no entity, so this field works as a presence test before the
    // others are read.
    case 0:
        return zvm::vm_return_float(vm, e.model != 0 ? 1.0f : 0.0f);
    case 1:
        return zvm::vm_return_vector(vm, e.origin.x, e.origin.y, e.origin.z);
    case 4:
        return zvm::vm_return_float(vm, static_cast<float>(e.model));
    case 5:
        return zvm::vm_return_float(vm, static_cast<float>(e.skin));
    case 6:
        return zvm::vm_return_float(vm, static_cast<float>(e.frame));
    case 7:
        return zvm::vm_return_float(vm, static_cast<float>(e.effects));
    case 8:
        return zvm::vm_return_vector(vm, e.angles.x, e.angles.y, e.angles.z);
    case 9:
        return zvm::vm_return_float(vm, static_cast<float>(e.alpha) / 255.0f);
    // Fields 2 and 3 pass the range test above but have no case, so they end here.
    default:
        return zvm::vm_return_vector(vm, 0, 0, 0);
    }
}

// No registry, a hidden cvar and an unknown name all give the same empty text, so the program
// cannot tell that a hidden cvar exists from this answer. The hidden test must stay ahead of the
// lookup for that to hold.
std::string cvar_text(const CszcCallContext& ctx, std::string_view name, bool default_text) {
    if (!ctx.cvars || cszc_cvar_hidden(*ctx.cvars, name)) return {};
    const zcore::Cvar* cv = zcore::cvar_get(*ctx.cvars, name);
    return cv ? (default_text ? cv->default_text : cv->text) : std::string();
}

// The key is lowered first, so "MapName" finds mapname. The five built-in keys are settled here
// even without a client, when they give empty text; any other key is looked up as a cvar, in lower
// case and under the same hiding rule as cvar_string.
std::string serverkey(const CszcCallContext& ctx, std::string_view key_text) {
    const std::string key = zcore::ascii_lower(key_text);
    const zclient::ClientState* cl = ctx.client;
    if (key == "mapname") return cl ? cl->map_name : "";
    if (key == "gamedir") return cl ? cl->server_game_dir : "";
    if (key == "protocol") return cl ? std::to_string(cl->protocol) : "";
    if (key == "levelname") return cl ? cl->level_name : "";
    if (key == "maxclients") return cl ? std::to_string(cl->max_clients) : "";
    return cvar_text(ctx, key, false);
}

// A player number of 0 or more is a scoreboard slot; a negative one is a rank by frags, with -1
// the leader. Both forms end in a slot index, and an empty slot, a rank past the last named player
// and an unknown key all give empty text.
std::string player_key(const CszcCallContext& ctx, int32_t player, std::string_view key) {
    if (!ctx.client) return {};
    const auto& table = ctx.client->scoreboard;
    std::size_t index = 0;
    if (player < 0) {
        std::vector<std::size_t> order;
        // Only named slots take part in the ranking, so unused slots do not push players down.
        for (std::size_t i = 0; i < table.size(); ++i)
            if (!table[i].name.empty()) order.push_back(i);
        // The sort is stable so that players level on frags keep their slot order. With 5, 9 and 9
        // frags in slots 0, 1 and 2 the order is 1, 2, 0, so -1 means slot 1 and -3 means slot 0.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return table[a].frags > table[b].frags; });
        // Maps -1 to 0, -2 to 1 and so on, giving an index into the sorted order.
        const auto rank = static_cast<std::size_t>(-(static_cast<int64_t>(player) + 1));
        if (rank >= order.size()) return {};
        index = order[rank];
    } else {
        index = static_cast<std::size_t>(player);
    }
    if (index >= table.size() || table[index].name.empty()) return {};
    const zclient::ScoreEntry& p = table[index];
    const auto is = [&](std::string_view k) { return zcore::ascii_iequals(key, k); };
    if (is("name")) return p.name;
    if (is("ping")) return std::to_string(p.ping);
    if (is("frags")) return std::to_string(p.frags);
    // Both colours share one byte, the top one in the high four bits. For 0x4D, colors is 77,
    // topcolor 4, bottomcolor 13 and team 14, since team is always the bottom colour plus one.
    if (is("colors")) return std::to_string(p.colors & 0xFF);
    if (is("topcolor")) return std::to_string((p.colors >> 4) & 15);
    if (is("bottomcolor")) return std::to_string(p.colors & 15);
    if (is("team")) return std::to_string((p.colors & 15) + 1);
    // These numbers start at 1, so slot 0 answers 1. For a rank query this is how a program learns
    // which slot the rank stands for.
    if (is("userid") || is("entnum") || is("viewentity")) return std::to_string(index + 1);
    if (is("pl")) return "0";
    return {};
}

// Returns 1 only when this call made the cvar. A name that already exists keeps its value and
// flags and gives 0, the same answer as a refused name, so 0 does not mean the cvar is absent.
VmResult<void> registercvar(CszcHost& h, Vm& vm) {
    ZCORE_TRY(std::string name, cszc_text(vm, 0));
    ZCORE_TRY(std::string value, cszc_text(vm, 1));
    const uint32_t flags = vm.argc >= 3 ? to_u32_sat(zvm::vm_parm_float(vm, 2)) : 0;
    bool created = false;
    // A program may not make names the console refuses, nor give its cvars the engine's guard bits.
    if (h.context.cvars && !zcore::cvar_get(*h.context.cvars, name) && !zcore::cvar_name_refusal(name)) {
        zcore::cvar_register(*h.context.cvars, name, value,
                             flags & ~(zcore::CVAR_USER_ONLY | zcore::CVAR_READONLY | zcore::CVAR_USER));
        created = true;
    }
    zvm::vm_return_float(vm, created ? 1.0f : 0.0f);
    return zvm::vm_ok();
}

// The name is stored in lower case because checkcommand looks it up that way. Every refusal is
// silent: the program goes on and can use checkcommand to see whether the name was taken.
VmResult<void> registercommand(CszcHost& h, Vm& vm) {
    ZCORE_TRY(std::string name, cszc_text(vm, 0));
    std::string lower = zcore::ascii_lower(name);
    // The program may not take over the engine's or the server's own commands.
    if (lower.empty() || h.state.commands.size() >= kMaxCommands ||
        (h.context.ports && h.context.ports->engine_command(lower)))
        return zvm::vm_ok();
    h.state.commands.insert(std::move(lower));
    return zvm::vm_ok();
}

// The sound belongs to no entity: -1 and channel 0 stand where the numbered sound builtin passes
// its entity and channel.
VmResult<void> pointsound(CszcHost& h, Vm& vm) {
    const Vec3 origin = zvm::vm_parm_vector(vm, 0);
    ZCORE_TRY(std::string sample, cszc_text(vm, 1));
    float volume = std::clamp(zvm::vm_parm_float(vm, 2), 0.0f, 1.0f);
    // std::clamp lets a NaN through, because every comparison with it is false, so it is caught
    // separately and played at volume 0.
    if (std::isnan(volume)) volume = 0;
    const float attenuation = zvm::vm_parm_float(vm, 3);
    // The send dereferences the context's sound handle with no test of its own, so it relies on
    // cszc_sound finding nothing when there is no handle.
    if (auto sfx = cszc_sound(h.context, sample))
        zsound::mixer_send(
            *h.context.sound,
            zsound::ChannelOp{zsound::Start(-1, 0, {origin.x, origin.y, origin.z}, volume, attenuation, *sfx),
                              kCszcSoundCategory});
    return zvm::vm_ok();
}

// Keeps the entity's modelindex and model fields in step by deriving the name from the index.
// Either field may be missing from the loaded program, so each is written only if it was found.
VmResult<void> setmodelindex(CszcHost& h, Vm& vm) {
    const uint32_t e = cszc_parm_entity(vm, 0);
    const float value = zvm::vm_parm_float(vm, 1);
    if (!cszc_entity_valid(vm, e)) return zvm::vm_ok();
    const CszcFields& f = h.state.fields;
    if (f.modelindex) vm.edicts.set_word_float(e, *f.modelindex, value);
    if (f.model) {
        const std::string name = cszc_model_name(h.state, h.context, to_i32_sat(value));
        // The field outlives this call, so the name is interned; a temporary string sits in a ring
        // that later calls reuse.
        vm.edicts.word(e, *f.model) = static_cast<uint32_t>(zvm::vm_intern_string(vm.strings, name));
    }
    return zvm::vm_ok();
}

} // namespace

// The match is exact, including case. The map is built on the first call and then reused; its
// string_view keys stay valid because they point at the literals in kNames.
std::optional<NameId> cszc_name_id(std::string_view name) {
    static const std::unordered_map<std::string_view, NameId> table = [] {
        std::unordered_map<std::string_view, NameId> m;
        for (std::size_t i = 0; i < kNameCount; ++i) m.emplace(kNames[i], static_cast<NameId>(i));
        return m;
    }();
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// There is no range check: the id must be one that cszc_name_id can return.
std::string_view cszc_name_of(NameId id) {
    return kNames[static_cast<std::size_t>(id)];
}

// Serves a builtin the program asked for by name, with the parameters still in the VM. An unknown
// name is no error: it returns a zero vector and the program runs on.
VmResult<void> cszc_builtin_by_name(CszcHost& h, Vm& vm, std::string_view name) {
    const auto id = cszc_name_id(name);
    if (!id) {
        zvm::vm_return_vector(vm, 0, 0, 0);
        return zvm::vm_ok();
    }
    // These are range tests on the enumerator order, and the second depends on the first having
    // returned already.
    if (*id <= NameId::freepic) return cszc_draw_builtin(h, vm, *id);
    if (*id <= NameId::unproject) return cszc_scene_builtin(h, vm, *id);
    const CszcCallContext& ctx = h.context;
    // The reader lives in the state, not in the call, so each read builtin continues where the
    // previous one stopped.
    CszcMessageReader& m = h.state.message;
    auto ret = [&](float v) {
        zvm::vm_return_float(vm, v);
        return zvm::vm_ok();
    };
    auto ret_text = [&](std::string_view s) {
        zvm::vm_return_temp_string(vm, s);
        return zvm::vm_ok();
    };
    switch (*id) {
    case NameId::readbyte: {
        // The fallback is applied after the conversion to float: -1 put into a uint8_t would turn
        // into 255, a valid byte. As it stands, -1 can only mean that no byte was left.
        auto v = take<uint8_t>(m);
        return ret(v ? static_cast<float>(*v) : -1.0f);
    }
    case NameId::readchar:
        return ret(static_cast<float>(take<int8_t>(m).value_or(-1)));
    case NameId::readshort:
        return ret(static_cast<float>(take<int16_t>(m).value_or(-1)));
    case NameId::readlong:
        return ret(static_cast<float>(take<int32_t>(m).value_or(-1)));
    case NameId::readfloat:
        return ret(take<float>(m).value_or(0));
    // Here a missing value gives 0, not -1. The read is unsigned, so entity numbers up to 65535
    // come through, each exact as a float.
    case NameId::readentitynum:
        return ret(static_cast<float>(take<uint16_t>(m).value_or(0)));
    case NameId::readcoord:
        return ret(read_coord(m));
    case NameId::readangle:
        return ret(read_angle(m));
    case NameId::readstring:
        return ret_text(read_string(m));
    // Both names run the same code; the number of parameters decides between the whole stat and a
    // bit range.
    case NameId::getstati:
    case NameId::getstatbits:
        return ret(getstati(ctx, vm));
    case NameId::getstatf: {
        const uint32_t i = to_u32_sat(zvm::vm_parm_float(vm, 0));
        return ret(ctx.client && i < zclient::kMaxStats ? ctx.client->stat_floats[i] : 0.0f);
    }
    case NameId::getstats: {
        const uint32_t i = to_u32_sat(zvm::vm_parm_float(vm, 0));
        return ret_text(ctx.client && i < zclient::kMaxStats ? ctx.client->string_stats[i] : "");
    }
    case NameId::getentity:
        getentity(ctx, vm);
        return zvm::vm_ok();
    case NameId::modelnameforindex:
        return ret_text(cszc_model_name(h.state, ctx, to_i32_sat(zvm::vm_parm_float(vm, 0))));
    case NameId::setmodelindex:
        return setmodelindex(h, vm);
    case NameId::tracebox:
        // The end point is parameter 3 here, while builtin number 16 takes it from parameter 1.
        cszc_map_trace(h, vm, zvm::vm_parm_vector(vm, 0), zvm::vm_parm_vector(vm, 3));
        return zvm::vm_ok();
    case NameId::pointsound:
        return pointsound(h, vm);
    case NameId::cl_localsound:
        // The parameters stay where the program put them, so the numbered builtin reads them as if
        // it had been called directly.
        return cszc_builtin_by_number(h, vm, 80);
    case NameId::print:
        return cszc_builtin_by_number(h, vm, 23);
    case NameId::cvar_string:
    case NameId::cvar_defstring: {
        ZCORE_TRY(std::string name, cszc_text(vm, 0));
        return ret_text(cvar_text(ctx, name, *id == NameId::cvar_defstring));
    }
    case NameId::registercvar:
        return registercvar(h, vm);
    case NameId::checkcommand: {
        ZCORE_TRY(std::string name, cszc_text(vm, 0));
        // Cvars count as commands for this query, so a name that exists only as a cvar also
        // answers 1.
        const bool known = h.state.commands.count(zcore::ascii_lower(name)) != 0 ||
                           (ctx.cvars && zcore::cvar_get(*ctx.cvars, name) != nullptr);
        return ret(known ? 1.0f : 0.0f);
    }
    case NameId::registercommand:
        return registercommand(h, vm);
    case NameId::serverkey:
    case NameId::serverkeyfloat: {
        ZCORE_TRY(std::string key, cszc_text(vm, 0));
        const std::string text = serverkey(ctx, key);
        return *id == NameId::serverkey ? ret_text(text) : ret(zvm::vm_atof(text));
    }
    case NameId::getplayerkeyvalue:
    case NameId::getplayerkeyfloat: {
        const int32_t player = to_i32_sat(zvm::vm_parm_float(vm, 0));
        ZCORE_TRY(std::string key, cszc_text(vm, 1));
        const std::string text = player_key(ctx, player, key);
        return *id == NameId::getplayerkeyvalue ? ret_text(text) : ret(zvm::vm_atof(text));
    }
    case NameId::gettime:
        // The clock is a double and loses precision as a float: from 131072 seconds on, the
        // program sees it move in steps of 1/64 second.
        return ret(static_cast<float>(ctx.real_time));
    case NameId::isdemo:
        return ret(ctx.demo_playing ? 1.0f : 0.0f);
    case NameId::setcursormode:
        h.state.cursor_mode = zvm::vm_parm_float(vm, 0) != 0;
        return zvm::vm_ok();
    default: // the frame and particle queries the client does not serve
        return ret(0);
    }
}

} // namespace zorva::cszc
