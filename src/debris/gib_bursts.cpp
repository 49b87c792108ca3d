/*
 * Bursts ragdolls whose gib mark has come due. ragdoll_gib_bursts picks the due bodies, burst
 * turns each one into a sound event, a burst point, blood and flying pieces, and the body is then
 * removed from the system. The gib model list and the head model of each row are looked up on
 * first need and kept in DebrisSystem, so later bursts reuse them. The random state lives there
 * too and runs on from one burst to the next. The gib list has to be built before the first burst,
 * which dereferences it unchecked.
 */
#include "src/debris/gib_bursts.h"

#include "src/debris/caps.h"
#include "src/debris/math/vec.h"
#include "src/debris/rng.h"
#include "src/debris/scan.h"

#include "zclient/effects.h"
#include "zcore/ascii.h"

#include <algorithm>

namespace zorva::debris {

namespace {

constexpr uint8_t kAbsent = 2, kAliasKind = 1;

// A result can be present and still name a model that is absent, so both conditions are tested.
bool usable(const std::optional<DebrisModelResult>& r) {
    return r && r->replaced != kAbsent;
}

// Runs once per system: a list that ends up empty is stored as well and not built again. Burst
// copes with that by throwing the head alone.
void gib_models_build(DebrisSystem& s, const DebrisFrameInput& in) {
    if (s.gib_models) return;
    const zclient::ClientState& cl = *in.client;
    std::vector<GibModelChoice> list;
    for (uint64_t row = 1; row < cl.model_precache.size(); ++row) {
        const std::string& name = cl.model_precache[row];
        if (name.size() < 4 || !name.ends_with(".mdl")) continue;
        const std::string base = model_base_name(name);
        // Heads stay out of the list because burst throws the monster's head itself; otherwise one
        // could also turn up as an ordinary gib.
        if (base.starts_with("h_") || base.find("head") != std::string::npos) continue;
        if (row >= in.models.size() || in.models[row].replaced == kAbsent) continue;
        auto info = debris_model_info_get(s, cl, *in.services, row);
        if (!info || (info->model.flags & 4) == 0) continue;
        list.push_back({base, in.models[row].handle});
    }
    // Only when no precached model qualified are these three asked for by name.
    if (list.empty())
        for (std::string_view name : {"progs/gib1.mdl", "progs/gib2.mdl", "progs/gib3.mdl"}) {
            const auto r = in.services->model_for_name(name);
            if (usable(r)) list.push_back({model_base_name(name), r->handle});
        }
    s.gib_models = std::make_shared<const std::vector<GibModelChoice>>(std::move(list));
}

// Finds the head beside the monster's own model: "progs/soldier.mdl" leads to "progs/h_guard.mdl".
// The entry is stored even when nothing usable was found, so a missing head costs one lookup per
// row.
HeadModelEntry head_model(DebrisSystem& s, const DebrisFrameInput& in, uint64_t row) {
    if (auto it = s.head_models.find(row); it != s.head_models.end()) return it->second;
    HeadModelEntry e;
    const zclient::ClientState& cl = *in.client;
    if (row < cl.model_precache.size() && !cl.model_precache[row].empty()) {
        const std::string& name = cl.model_precache[row];
        const std::size_t slash = name.rfind('/');
        const std::string path = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) +
                                 head_model_base(model_base_name(name)) + ".mdl";
        const auto r = in.services->model_for_name(path);
        if (usable(r) && r->kind == kAliasKind) e = {1, r->handle};
    }
    s.head_models.emplace(row, e);
    return e;
}

// Throws one piece from p away from e. The same u sets speed, lift and life: at u = 0.5 the speed
// is 325 and the added lift 275.
void spawn_piece(DebrisSystem& s, DebrisRng& rng, Vec3 p, Vec3 e, uint32_t model,
                 const DebrisQualityProfile& profile) {
    const float u = rng.unit(), sd = rng.signed_unit();
    Vec3 d = normalise(p - e);
    d.x += 0.5f * sd;
    d.y += 0.5f * sd;
    d.z += 0.5f * sd;
    // Normalised again because the jitter changed the length, and v should alone decide the speed.
    d = normalise(d);
    const float v = 250 * u + 200, w = 150 * u + 200;
    DebrisPiece piece;
    piece.model = model;
    piece.position = p;
    piece.velocity = {d.x * v, d.y * v, d.z * v + w};
    piece.spin = {10 * sd, 10 * sd, 10 * sd};
    piece.radius = 3;
    piece.life = u * profile.gib_spread + profile.gib_life;
    piece.last_trail = p;
    piece.bleeds = 1;
    s.pieces.push_back(piece);
}

void burst(DebrisSystem& s, const DebrisFrameInput& in, const DebrisQualityProfile& profile,
           const Ragdoll& r) {
    zclient::ClientState& cl = *in.client;
    const HeadModelEntry head = head_model(s, in, r.model_row);
    const std::string m = r.model_row < cl.model_precache.size()
                              ? model_base_name(cl.model_precache[r.model_row])
                              : std::string();
    // Gibs whose name contains the monster's name are preferred; if there are none, the whole list
    // is used.
    std::vector<uint32_t> candidates;
    if (!m.empty())
        for (const GibModelChoice& g : *s.gib_models)
            if (g.base.find(m) != std::string::npos) candidates.push_back(g.handle);
    if (candidates.empty())
        for (const GibModelChoice& g : *s.gib_models) candidates.push_back(g.handle);
    s.consumed[r.entity] = ConsumedEntity{r.model_row, 0, 0};
    const std::vector<Vec3>& links = r.positions;
    Vec3 c{};
    for (const Vec3& p : links) c = c + p;
    // A body without links skips the division by zero, yet still sends its sound and burst point.
    if (!links.empty()) c = c * (1.0f / static_cast<float>(links.size()));
    s.burst_points.push_back(c);
    cl.events.push_back(zclient::ev::EffectSound{"player/udeath.wav", c});
    std::size_t top = 0;
    // On equal heights the later link wins, because of >=.
    for (std::size_t i = 0; i < links.size(); ++i)
        if (links[i].z >= links[top].z) top = i;
    DebrisRng rng{s.rng_seeded ? s.rng_state : kDebrisSeed};
    const Vec3 e = r.gib_mark.centre;
    const std::size_t n = candidates.size();
    std::size_t k = 0;
    bool head_thrown = false;
    // The head takes the place of a gib at the top link and counts towards the quota. With a quota
    // of 4 and ten links, a top link of 2 gives three gibs and the head, while a top link of 7
    // gives four gibs and then the head as a fifth piece.
    for (std::size_t i = 0; i < links.size(); ++i) {
        zclient::cl_particle_effect(cl, links[i], {}, 73, 24);
        if (k < profile.gibs_per_burst && n > 0) {
            const bool is_head = i == top && head.usable;
            spawn_piece(s, rng, links[i], e, is_head ? head.model : candidates[i % n], profile);
            head_thrown = head_thrown || is_head;
            ++k;
        } else if (i == top && head.usable && !head_thrown) {
            // The quota is spent; the head still flies from the highest link.
            spawn_piece(s, rng, links[i], e, head.model, profile);
            head_thrown = true;
        }
    }
    // Written back so that the next burst continues the sequence instead of repeating this one.
    s.rng_state = rng.state;
    s.rng_seeded = 1;
}

} // namespace

// Example: "progs/Soldier.mdl" becomes "soldier".
std::string model_base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    while (base.ends_with(".mdl")) base.remove_suffix(4);
    return zcore::ascii_lower(base);
}

// Only exact names match the table; any other gets the prefix, so "ogre" becomes "h_ogre".
std::string head_model_base(std::string_view base) {
    static constexpr std::pair<std::string_view, std::string_view> kHeads[] = {
        {"soldier", "h_guard"}, {"enforcer", "h_mega"},  {"hknight", "h_hellkn"},
        {"shalrath", "h_shal"}, {"shambler", "h_shams"}, {"oldone", "h_shams"}};
    for (const auto& [monster, head] : kHeads)
        if (base == monster) return std::string(head);
    return "h_" + std::string(base);
}

void ragdoll_gib_bursts(DebrisSystem& s, const DebrisFrameInput& in, const DebrisQualityProfile& profile) {
    const double now = in.client->time;
    auto due = [&](const Ragdoll& r) { return r.gib_mark.set && r.gib_mark.due <= now; };
    // Leaves before any model is looked up when no body is due.
    if (std::none_of(s.ragdolls.begin(), s.ragdolls.end(), due)) return;
    gib_models_build(s, in);
    // Removal does not keep the order. With bodies 0 and 2 of three due, 0 bursts, 2 moves into
    // slot 0 and bursts there, then 1 moves in and stays.
    for (std::size_t i = 0; i < s.ragdolls.size(); ++i)
        while (i < s.ragdolls.size() && due(s.ragdolls[i])) {
            burst(s, in, profile, s.ragdolls[i]);
            // The last body takes its place and is looked at in turn.
            if (i + 1 < s.ragdolls.size()) s.ragdolls[i] = std::move(s.ragdolls.back());
            s.ragdolls.pop_back();
        }
    debris_trim_gibs(s, profile.gib_cap);
}

} // namespace zorva::debris
