// The add-on step and what its add-ons share: the frame context, the program damage calls, sounds and
// the effect-line writer.
#include "zserver/addons_internal.h"

#include "zserver/commands.h"
#include "zserver/messages.h"
#include "zvm/vm.h"
#include "zworld/vec.h"
#include "zworld/world.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace zserver {

std::string addon_float_text(float v) {
    // Shortest round-trip digits in fixed notation: never an exponent, no point for whole values. The
    // longest finite float (a subnormal) needs a little over 50 characters.
    std::array<char, 128> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
    if (ec != std::errc{}) return "0";
    return std::string(buf.data(), end);
}

// The lines are made by the thousand when a client is synced: numbers go through to_chars into a small
// buffer rather than a format string.
AddonLine& AddonLine::integer(int64_t v) {
    // The longest value, the most negative int64_t, takes 20 characters, so 24 are enough.
    std::array<char, 24> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    // Each value brings its own leading space, so the text before it needs none at its end.
    text_ += ' ';
    text_.append(buf.data(), ec == std::errc{} ? end : buf.data());
    return *this;
}

AddonLine& AddonLine::number(float v) {
    // The flag stays false after one bad value. It is needed because to_chars would otherwise
    // spell an infinity or NaN as a word in the line.
    finite_ = finite_ && std::isfinite(v);
    text_ += ' ';
    text_ += addon_float_text(v);
    return *this;
}

// Scales to an integer, writes its digits and puts the point back in. With v = 1.5 and 2 decimals,
// scaled is 150, the digits are "150" and the result is "1.50".
std::string addon_fixed_text(float v, int decimals) {
    std::array<char, 64> buf{};
    // The clamp also keeps the index inside the seven entries of kScale.
    decimals = std::clamp(decimals, 0, 6);
    static constexpr std::array<double, 7> kScale{1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    // A float times 10^6 or less is exact in a double, so rounding it to an integer (ties to even, as
    // the standard conversions round) gives the nearest fixed text; larger values take the slow way.
    double scaled = static_cast<double>(v) * kScale[static_cast<size_t>(decimals)];
    // The negated test sends NaN and infinities this way too. Below 9e15, which is under 2^53, a
    // double still holds every integer exactly.
    if (!(std::fabs(scaled) < 9e15)) {
        auto [end, ec] =
            std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
        return ec == std::errc{} ? std::string(buf.data(), end) : std::string("0");
    }
    // The sign is dropped here and taken from v later. A tie such as 0.125 at 2 decimals gives
    // 12.5, then 12, so "0.12".
    auto q = static_cast<uint64_t>(std::fabs(std::nearbyint(scaled)));
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), q);
    std::string digits(buf.data(), end);
    // Leaves at least one digit before the point: 0.05 at 2 decimals gives "5", padded to "005"
    // and then "0.05".
    if (digits.size() < static_cast<size_t>(decimals) + 1)
        digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
    if (decimals > 0) digits.insert(digits.size() - static_cast<size_t>(decimals), 1, '.');
    // Reads the sign of v, not of the rounded number, so -0.001 at 2 decimals becomes "-0.00", as
    // the standard conversion writes it.
    if (std::signbit(v)) digits.insert(0, 1, '-');
    return digits;
}

AddonLine& AddonLine::fixed(float v, int decimals) {
    finite_ = finite_ && std::isfinite(v);
    text_ += ' ';
    text_ += addon_fixed_text(v, decimals);
    return *this;
}

AddonLine& AddonLine::vec(zcore::Vec3 v) {
    return number(v.x).number(v.y).number(v.z);
}

AddonLine& AddonLine::vec_fixed(zcore::Vec3 v, int decimals) {
    return fixed(v.x, decimals).fixed(v.y, decimals).fixed(v.z, decimals);
}

// Hands the text over: a line is made once.
std::optional<std::string> AddonLine::done() {
    // One infinite or NaN value drops the whole line, so the caller must test the result before
    // using it.
    if (!finite_) return std::nullopt;
    text_ += '\n';
    return std::move(text_);
}

void addon_write_stufftext(Client& c, std::string_view text) {
    znet::msg_write_byte(c.message, svc_stufftext);
    znet::msg_write_string(c.message, text);
}

// A missing cvar counts as 0 and is then clamped, so with a range of 1 to 10 it gives 1. The
// caller must pass lo no greater than hi, as std::clamp requires.
float addon_cvar_clamped(const zcore::CvarRegistry& cvars, std::string_view name, float lo, float hi) {
    float v = zcore::cvar_value(cvars, name).value_or(0.0f);
    // std::clamp would hand a NaN back unchanged, because its comparisons with the bounds are both
    // false.
    if (std::isnan(v)) return lo;
    return std::clamp(v, lo, hi);
}

// A missing cvar is off; a negative value is on, like other nonzero ones.
bool addon_cvar_on(const zcore::CvarRegistry& cvars, std::string_view name) {
    return zcore::cvar_value(cvars, name).value_or(0.0f) != 0.0f;
}

// Dereferences the loaded map and its vm without a test, so both must exist before a context is
// made; addons_frame checks this.
AddonContext::AddonContext(Server& server)
    : sv(server), vm(*server.loaded_map->vm), world(server.loaded_map->world), host(server, world),
      ph(server, host), f(server.level.fields), now(vm.vm_time),
      dt(static_cast<float>(server.level.physics.frame_time)) {
    auto find = [&](std::string_view name) -> std::optional<uint32_t> {
        auto fn = zvm::progs_find_function(vm.progs, name);
        // Function number 0 is treated as not found. The optional then stays empty and the
        // matching damage call does nothing.
        if (fn && *fn > 0) return fn;
        return std::nullopt;
    };
    t_damage = find("T_Damage");
    t_radius_damage = find("T_RadiusDamage");
}

uint16_t AddonContext::buttons(size_t slot) const {
    return slot < sv.clients.size() ? sv.clients[slot].cmd.buttons : 0;
}

// The code sits in bits 4 to 7 of the buttons: 0x35 shifted right by 4 and masked gives 3, so only
// code 3 matches. A client that has not spawned holds nothing.
bool AddonContext::holds(size_t slot, uint32_t code) const {
    if (slot >= sv.clients.size() || !sv.clients[slot].spawned) return false;
    return ((sv.clients[slot].cmd.buttons >> 4) & 15u) == code;
}

zcore::AngleVectors AddonContext::view(uint32_t p) {
    zcore::Vec3 a = ph.vec(p, f.v_angle);
    return zcore::angle_vectors(a.x, a.y, a.z);
}

zworld::Trace AddonContext::trace(zcore::Vec3 start, zcore::Vec3 end, uint8_t type,
                                  std::optional<uint32_t> pass) {
    // The empty mins and maxs make this the trace of a point, so it can pass gaps that a box would
    // not.
    return zworld::world_move(world, ph.access(), start, {}, {}, end, type, pass);
}

int32_t AddonContext::contents(zcore::Vec3 p) {
    return zworld::world_point_contents(world, p);
}

void AddonContext::sound(uint32_t e, int32_t channel, std::string_view path) {
    const auto& names = sv.level.sound_precache_names;
    // The search starts at 1, so entry 0 is never matched. A path that is not precached makes no
    // sound and raises no error.
    for (size_t i = 1; i < names.size(); ++i)
        if (names[i] == path) {
            SV_StartSound(sv, e, channel, path, 255, 1.0f);
            return;
        }
}

// Fills the parameter slots in the order the program function takes them, then runs it. The
// entities go in as integers and the damage as a float. The program may change or remove entities,
// so callers should read again what they need afterwards.
void AddonContext::t_damage_call(uint32_t target, uint32_t inflictor, uint32_t attacker, float damage) {
    if (!t_damage || sv.level.pending_error) return;
    zvm::vm_set_gint(vm, zvm::vm_parm_index(0), target);
    zvm::vm_set_gint(vm, zvm::vm_parm_index(1), inflictor);
    zvm::vm_set_gint(vm, zvm::vm_parm_index(2), attacker);
    zvm::vm_set_gfloat(vm, zvm::vm_parm_index(3), damage);
    if (auto r = zvm::PR_ExecuteProgram(vm, host, *t_damage); !r) Host_Error(sv, r.error());
}

// The slot order differs from t_damage_call: the float is in slot 2 here and an entity follows it
// in slot 3.
void AddonContext::t_radius_damage_call(uint32_t inflictor, uint32_t attacker, float damage,
                                        uint32_t ignore) {
    if (!t_radius_damage || sv.level.pending_error) return;
    zvm::vm_set_gint(vm, zvm::vm_parm_index(0), inflictor);
    zvm::vm_set_gint(vm, zvm::vm_parm_index(1), attacker);
    zvm::vm_set_gfloat(vm, zvm::vm_parm_index(2), damage);
    zvm::vm_set_gint(vm, zvm::vm_parm_index(3), ignore);
    if (auto r = zvm::PR_ExecuteProgram(vm, host, *t_radius_damage); !r) Host_Error(sv, r.error());
}

// The order of the tests matters: the world, edict 0, and invalid numbers are ruled out before
// flags and health are read.
bool AddonContext::live_monster(uint32_t e) {
    return e != 0 && valid(e) && (ph.flags(e) & kFlagMonster) != 0 && ph.num(e, f.health) > 0.0f;
}

void addons_frame(Server& sv) {
    // Must come before the context, whose constructor relies on both pointers.
    if (!sv.loaded_map || !sv.loaded_map->vm) return;
    AddonContext cx(sv);
    // The steps share one context and run in this order, so a later one works on the world as the
    // earlier ones left it.
    portal_travel_step(cx);
    portal_gun_step(cx);
    boomerang_step(cx);
    sticky_step(cx);
    railgun_step(cx);
    hookshot_step(cx);
    addons_frame_fluids(cx);
    cable_step(cx);
    monster_fall_step(cx);
}

} // namespace zserver
