/*
 * Copies the particle cvars into the particle system and reloads the effect library when the
 * values that loading depends on have changed. The settings are written on each call, ahead of the
 * signature check, so a new density takes effect without a reload. The signature of the last load
 * stays in ParticleState and is compared as a whole. After a reload the client's set of effect
 * names is rebuilt from the new library and effects_reloaded is raised.
 */
#include "src/program/particle_step.h"

#include "src/program/host.h"
#include "src/program/paths.h"
#include "src/program/settings.h"

#include "zpart/effects.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace zorva::program {

namespace {

// At least 1: a limit of 0 would leave the system unable to hold anything and every spawn failing.
uint64_t at_least_one(float v) {
    // Written as a negation so that NaN, which fails every comparison, also gives 1. 0.5 gives 1
    // and 2.7 gives 2.
    if (!(v > 1)) return 1;
    // As a float this literal rounds up to 2^64, the first value too large for the cast, which
    // would be undefined for it.
    if (v >= 18446744073709551615.0f) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(v);
}

// Unlike at_least_one, this lets 0 through; negative values and NaN become 0 too, and large values
// stop at the 32-bit maximum.
uint32_t held_u32(float v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

zpart::ParticleSettings particle_settings_read(const zcore::CvarRegistry& c) {
    zpart::ParticleSettings s;
    s.max_particles = at_least_one(cvar_number(c, "r_part_maxparticles"));
    s.max_decals = at_least_one(cvar_number(c, "r_part_maxdecals"));
    s.density = cvar_number(c, "r_part_density");
    auto quality = zcore::cvar_value(c, "r_particle_quality");
    // A missing quality, or one that rounds to 0 or less, halves the density. 0.4 rounds to 0 and
    // halves it; 0.5 rounds away from zero to 1 and keeps it.
    if (!quality || !(std::round(*quality) > 0)) s.density *= 0.5f;
    s.trace_limit = held_u32(cvar_number(c, "r_particle_tracelimit"));
    s.rain_quantity = cvar_number(c, "r_part_rain_quantity");
    s.content_switch = cvar_flag(c, "r_part_contentswitch");
    s.bouncy_sparks = cvar_flag(c, "r_bouncysparks");
    s.rain = cvar_flag(c, "r_part_rain");
    s.decal_noperpendicular = cvar_flag(c, "r_decal_noperpendicular");
    s.light_flicker = cvar_flag(c, "r_lightflicker");
    return s;
}

// The limits go through the same clamp as in particle_settings_read, so a change from 0 to 1
// leaves the signature equal. With r_pxfparticles off the descriptions stay empty, so switching it
// counts as a change when there is description text.
ParticleSignature particle_signature_read(const zcore::CvarRegistry& c, std::string_view map_name) {
    ParticleSignature sig;
    // The switch of the description scripts is read by this name; nothing registers another one.
    if (cvar_flag(c, "r_pxfparticles"))
        if (const zcore::Cvar* d = zcore::cvar_get(c, "r_particledesc")) sig.descriptions = d->text;
    sig.map_name = std::string(map_name);
    sig.options.sparks = cvar_number(c, "r_part_sparks");
    sig.options.beams = cvar_number(c, "r_part_beams");
    sig.options.sparks_textured = cvar_flag(c, "r_part_sparks_textured");
    sig.options.sparks_trifan = cvar_flag(c, "r_part_sparks_trifan");
    sig.max_particles = at_least_one(cvar_number(c, "r_part_maxparticles"));
    sig.max_decals = at_least_one(cvar_number(c, "r_part_maxdecals"));
    sig.enhanced = cvar_flag(c, "r_enhancedfx") && cvar_flag(c, "r_enhancedparticles");
    return sig;
}

// Each defined effect is entered twice, as "namespace.name" and as the bare name, both in ASCII
// lower case, so a lookup must use lower case. Effects that share a name across namespaces share
// the bare entry. The old set is replaced whole, so names from an earlier load don't linger.
void flagged_names_set(std::span<const zpart::EffectDef> effects, zclient::ClientState& cs) {
    std::set<std::string, std::less<>> names;
    for (const auto& e : effects) {
        if (e.state == zpart::kUndefined) continue;
        names.insert(ascii_lower(fmt::format("{}.{}", e.namespace_, e.name)));
        names.insert(ascii_lower(e.name));
    }
    cs.effect_names = std::move(names);
}

bool particle_settings_step(ParticleState& st, const zcore::CvarRegistry& cvars, std::string_view map_name,
                            double now, zpart::FileSource& files, zclient::ClientState& cs,
                            const std::function<void(std::string_view)>& print) {
    st.system.settings = particle_settings_read(cvars);
    ParticleSignature sig = particle_signature_read(cvars, map_name);
    // On the first call there is no stored signature, so the load goes ahead.
    if (st.signature && *st.signature == sig) return false;
    // The library's own key leaves out the limits and the enhanced set; forgetting it makes the reload
    // happen whenever any part of this signature changed.
    st.reload.last.reset();
    zpart::ReloadInputs in;
    in.descriptions = sig.descriptions;
    in.map_name = sig.map_name;
    in.options = sig.options;
    in.enhanced = sig.enhanced;
    in.now = now;
    std::vector<std::string> messages;
    zpart::part_reload_step(st.reload, st.library, st.system, in, files, messages);
    for (const auto& m : messages) print(fmt::format("{}\n", m));
    flagged_names_set(st.library.effects, cs);
    st.effects_reloaded = true;
    // Moved from only now, because the reload inputs above were filled from sig.
    st.signature = std::move(sig);
    return true;
}

void particle_settings_step(Host& host) {
    // files refers to overlay, so overlay has to be declared first and outlive it; both last for
    // this one call.
    ParticleOverlaySource overlay(zserver::sv_search_path(*host.server));
    ParticleFiles files(overlay);
    particle_settings_step(host.particles, host.cvars, host.client.state.map_name, host.client.state.time,
                           files, host.client.state,
                           [&](std::string_view text) { zui::console_print(host.console, text); });
}

void Subsystems::particle_settings(Host& host) {
    program::particle_settings_step(host);
}

} // namespace zorva::program
