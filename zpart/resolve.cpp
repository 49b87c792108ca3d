/*
 * Turns an effect name into an EffectId, growing the library when the name asks for it. A lookup
 * follows redirects, tries the defined effects, then derives an explosion clone if the prefix
 * fits, then loads the config named by the namespace and starts again one level deeper. A reload
 * undefines the effects where they stand in lib.effects, so an id held elsewhere keeps its index
 * while the configs fill the entries in again. The reload step fixes the order: options and
 * palette, configs, system reset, default effects, messages.
 */
#include "zpart/resolve.h"

#include "zpart/effects.h"
#include "zpart/numbers.h"
#include "zpart/scripts.h"

#include "zcore/ascii.h"
#include "zcore/cmd.h"

#include <algorithm>
#include <fmt/format.h>

namespace zpart {

// The match is case-sensitive. An unlisted name comes back as the same view, so the result lives
// only as long as the caller's string.
std::string_view part_legacy_effect_name(std::string_view name) {
    if (name == "t_rocket") return "TR_ROCKET";
    if (name == "t_grenade") return "TR_GRENADE";
    if (name == "t_gib") return "TR_BLOOD";
    if (name == "te_plasma") return "TE_NUV_PLASMAHIT";
    if (name == "te_smoke") return "TE_NUV_SMOKE";
    return name;
}

namespace {

constexpr std::size_t kExplosion2PrefixLength = 14; // "te_explosion2_"

} // namespace

std::optional<EffectId> part_find_effect(EffectLibrary& lib, std::string_view given, FileSource& files,
                                         uint32_t depth) {
    std::string name(given);
    for (int followed = 0;; ++followed) {
        auto it = std::find_if(lib.redirects.begin(), lib.redirects.end(),
                               [&](const EffectRedirect& r) { return zcore::ascii_iequals(r.from, name); });
        if (it == lib.redirects.end()) break;
        // Five redirects may be followed; a sixth match gives up, which also ends a loop such as a
        // -> b -> a.
        if (followed == 5) return std::nullopt;
        name = it->to;
    }
    auto [ns, bare_raw] = part_split_qualified(name);
    std::string space(ns);
    std::string bare(part_legacy_effect_name(bare_raw));

    if (!space.empty()) {
        // Entries outlive a reload in the undefined state, so finding an id is not enough.
        if (auto id = part_index_find(lib, space, bare); id && lib.effects[*id].state != kUndefined)
            return id;
    } else {
        for (EffectId id : part_index_named(lib, bare))
            if (lib.effects[id].state != kUndefined) return id;
    }
    // Depth grows with each clone source and each retry after a config load, so this limit ends
    // the recursion.
    if (depth >= 9) return std::nullopt;

    // The strict size test leaves at least one character of suffix: te_explosion2_228_5 goes on
    // with 228_5, a bare te_explosion2_ does not.
    if (bare.size() > kExplosion2PrefixLength &&
        zcore::ascii_iequals(std::string_view(bare).substr(0, 14), "te_explosion2_")) {
        std::string source_name = space.empty() ? std::string("te_explosion2") : space + ".te_explosion2";
        if (auto source = part_find_effect(lib, source_name, files, depth + 1)) {
            std::size_t before = lib.effects.size();
            // A new clone is a definition for good; past the budget, remote names get nothing.
            bool exists = false;
            // An entry that a reload left undefined counts as existing, so that clone can be made
            // again even when the budget is used up.
            for (const EffectDef& d : lib.effects)
                if (zcore::ascii_iequals(d.name, bare) && zcore::ascii_iequals(d.namespace_, space))
                    exists = true;
            if (!exists && lib.clone_count >= kMaxExplosionClones) return std::nullopt;
            EffectId target = part_lookup_or_add_effect(lib, "", name);
            if (lib.effects.size() > before) ++lib.clone_count;
            part_clone_explosion2(lib, target, *source,
                                  std::string_view(bare).substr(kExplosion2PrefixLength));
            return target;
        }
    }
    if (!space.empty()) {
        bool known = std::find(lib.loaded_configs.begin(), lib.loaded_configs.end(), space) !=
                     lib.loaded_configs.end();
        if (!known) {
            // A config already listed costs nothing here. A new name is counted before the load,
            // so names that fail to load use up the budget too.
            if (lib.on_demand_count >= kMaxOnDemandConfigs) return std::nullopt;
            ++lib.on_demand_count;
        }
        // The retry starts from the name as given, so redirects are followed afresh against the
        // library as the config left it.
        if (part_load_config(lib, space, true, true, files))
            return part_find_effect(lib, given, files, depth + 1);
    }
    return std::nullopt;
}

void part_clone_explosion2(EffectLibrary& lib, EffectId target, EffectId source, std::string_view suffix) {
    // The clone takes everything from the source, its state included, except its own name and
    // namespace. When both ids are the same, only the tint below changes.
    if (target != source) {
        EffectDef copy = lib.effects[source];
        copy.name = std::move(lib.effects[target].name);
        copy.namespace_ = std::move(lib.effects[target].namespace_);
        lib.effects[target] = std::move(copy);
    }
    // A source that names its own clone in its chain would make the copy a link to itself.
    for (std::optional<EffectId>* link : {&lib.effects[target].assoc, &lib.effects[target].inwater_effect}) {
        std::optional<EffectId> at = *link;
        // Follows assoc from the link and cuts the link if the target turns up. The step limit
        // also cuts a chain that circles without passing the target.
        for (std::size_t steps = 0; at; ++steps) {
            if (*at == target || steps > lib.effects.size()) {
                link->reset();
                break;
            }
            at = lib.effects[*at].assoc;
        }
    }
    // Suffix 228_5 gives color_index 228 and, once the underscore is skipped, color_index_rand 5.
    IntPrefix first = part_parse_int_prefix(suffix, 10);
    lib.effects[target].color_index = first.value;
    std::string_view rest = first.rest;
    if (!rest.empty() && rest[0] == '_') rest.remove_prefix(1);
    lib.effects[target].color_index_rand = part_parse_int_prefix(rest, 10).value;
    lib.changed = true;
}

ModelEffects part_model_effects(EffectLibrary& lib, std::string_view model, FileSource& files) {
    ModelEffects out;
    // Copied: a lookup may load a config, which may add bindings.
    std::vector<ModelEffectBinding> bindings = lib.model_bindings;
    for (const ModelEffectBinding& b : bindings) {
        if (b.model != model) continue;
        // A later binding of the same kind replaces an earlier one, even when its effect was not
        // found and id is empty.
        auto id = part_find_effect(lib, b.effect, files, 0);
        if (b.kind == 1) {
            out.effect = id;
            out.flags = b.flags;
        } else {
            out.trail = id;
        }
    }
    return out;
}

void part_default_effects(ParticleSystem& system, EffectLibrary& lib, FileSource& files) {
    static constexpr std::string_view kNames[] = {"PE_DEFAULT", "PE_SIZE2", "PE_SIZE3", "PE_DEFAULTTRAIL"};
    for (std::size_t i = 0; i < 4; ++i)
        system.default_effects[i] = part_find_effect(lib, kNames[i], files, 0);
}

void part_reload_configs(EffectLibrary& lib, std::string_view descriptions,
                         std::optional<std::string_view> map_name, FileSource& files) {
    for (EffectDef& d : lib.effects) {
        // The entries, their names and lib.clone_count stay, so indexes do not shift and the clone
        // budget is not refilled.
        d.texture.clear();
        d.scale = 0;
        d.state = kUndefined;
        d.ramp.clear();
        d.ramp_mode = 0;
    }
    lib.loaded_configs.clear();
    lib.on_demand_count = 0;
    lib.changed = true;
    for (std::string_view rest = descriptions;;) {
        auto tok = zcore::cmd_parse_token(rest);
        if (!tok) break;
        if (!tok->token.empty()) part_load_config(lib, tok->token, false, true, files);
        rest = tok->rest;
    }
    if (map_name) part_load_config(lib, fmt::format("map_{}", *map_name), false, false, files);
}

bool part_reload_step(ReloadState& state, EffectLibrary& lib, ParticleSystem& system, const ReloadInputs& in,
                      FileSource& files, std::vector<std::string>& messages) {
    ReloadKey key{in.descriptions, in.map_name, in.options};
    if (state.last && *state.last == key) return false;
    // Stored before the work, so a reload that found files missing is not repeated each frame
    // under the same key.
    state.last = key;
    lib.render_options = in.options;
    // Kept for later reloads; if the load gave nothing, the next reload tries again.
    if (!state.palette) state.palette = files.load("gfx/palette.lmp");
    if (state.palette) part_set_palette(lib, *state.palette);
    part_reload_configs(lib, in.descriptions,
                        in.map_name.empty() ? std::nullopt : std::optional<std::string_view>(in.map_name),
                        files);
    if (in.enhanced) part_load_config(lib, "vem_enhanced", false, true, files);
    part_system_reset(system, in.now);
    part_default_effects(system, lib, files);
    for (std::string& m : lib.messages) messages.push_back(std::move(m));
    lib.messages.clear();
    return true;
}

} // namespace zpart
