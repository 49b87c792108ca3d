/*
 * Walks the client's visible entities once per call and hands gibs and dead bodies over to the
 * debris simulation. An entity first passes cheap filters, then its cached model info, then a
 * track that remembers since when it has shown its current frame. A gib becomes a piece as soon as
 * its motion is known or a short wait ends, while a body waits until the chosen start rule holds
 * and then goes to ragdoll_start. Tracks outlive the call, so a frame's age and a drawn decision
 * last until the closing sweep drops them. The random state is loaded at the start and stored back
 * at the end.
 */
#include "src/debris/scan.h"

#include "src/debris/math/rotation.h"
#include "src/debris/math/vec.h"
#include "src/debris/ragdoll.h"
#include "src/debris/rng.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zorva::debris {

namespace {

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Cuts trailing digits, so "deatha12" gives "deatha" and a name of digits alone gives an empty
// stem.
std::string_view stem(std::string_view name) {
    while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.remove_suffix(1);
    return name;
}

// One frame entry may hold several poses; the first pose's name stands for them all.
std::string_view frame_name(const zformats::AliasModel& m, std::size_t f) {
    return m.frames[f].frames.empty() ? std::string_view{} : std::string_view(m.frames[f].frames[0].name);
}

const DebrisModelResult* result_of(const DebrisFrameInput& in, uint64_t row) {
    return row < in.models.size() ? &in.models[static_cast<std::size_t>(row)] : nullptr;
}

// Projects p onto the line and clamps to its ends. A segment of zero length keeps t at 0, which
// avoids the division and yields the distance to a.
float segment_distance(Vec3 p, Vec3 a, Vec3 b) {
    const Vec3 d = b - a;
    const float l2 = dot(d, d);
    float t = l2 > 0 ? dot(p - a, d) / l2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    return length(p - (a + d * t));
}

} // namespace

// Tests the start of the name without regard to case: "Death7" and "diea2" count, "xdeath1" does
// not.
bool death_frame_name(std::string_view name) {
    const std::string l = lowered(name);
    for (std::string_view prefix : {"death", "deth", "dth", "die", "dead"})
        if (l.starts_with(prefix)) return true;
    return false;
}

// The frame number may be negative or past the model's table; both give false before the table is
// indexed.
bool debris_death_frame(const DebrisModelInfo* info, int32_t frame) {
    return info && frame >= 0 && static_cast<std::size_t>(frame) < info->death.size() &&
           info->death[static_cast<std::size_t>(frame)];
}

std::shared_ptr<const DebrisModelInfo> debris_model_info_get(DebrisSystem& s,
                                                             const zclient::ClientState& client,
                                                             DebrisServices& services, uint64_t row) {
    if (auto it = s.model_info.find(row); it != s.model_info.end()) return it->second;
    std::shared_ptr<DebrisModelInfo> info;
    if (row < client.model_precache.size()) {
        const std::string& name = client.model_precache[static_cast<std::size_t>(row)];
        if (name.size() > 3 && std::string_view(name).ends_with(".mdl")) {
            if (auto bytes = services.load_file(name)) {
                // The reader checks every index against its table, so what enters the cache is sound.
                if (auto parsed = zformats::mdl_read(*bytes)) {
                    info = std::make_shared<DebrisModelInfo>();
                    info->model = std::move(*parsed);
                    const std::size_t n = info->model.frames.size();
                    info->death.resize(n);
                    info->last_death.resize(n);
                    for (std::size_t f = 0; f < n; ++f) {
                        const std::string_view fname = frame_name(info->model, f);
                        info->death[f] = death_frame_name(fname);
                        // A death frame is the last of its sequence when the next name has another
                        // stem or no frame follows. For death1, death2, pain1 only death2 is
                        // marked.
                        info->last_death[f] =
                            info->death[f] &&
                            (f + 1 == n || stem(frame_name(info->model, f + 1)) != stem(fname));
                    }
                    info->gib = (info->model.flags & 4) != 0;
                }
            }
        }
    }
    // The row number is the only key, so an entry holds good only while the precache keeps the
    // same name in that row.
    s.model_info.emplace(row, info);
    return info;
}

void debris_scan_entities(DebrisSystem& s, const DebrisFrameInput& in, const DebrisQualityProfile& profile,
                          double now) {
    if (!s.world || !in.client || !in.services) return;
    zclient::ClientState& cl = *in.client;
    DebrisRng rng{s.rng_seeded ? s.rng_state : kDebrisSeed};
    // Pieces adopted by earlier scans count against gib_cap together with those added in this
    // pass.
    uint64_t adopted = 0;
    for (const DebrisPiece& p : s.pieces) adopted += p.origin_kind == 1;

    for (const uint64_t e : cl.visible_entities) {
        if (e >= cl.debris_hidden.size() || cl.debris_hidden[static_cast<std::size_t>(e)] ||
            e >= cl.entities.size())
            continue;
        const zclient::ClientEntity& ent = cl.entities[static_cast<std::size_t>(e)];
        const DebrisModelResult* r = result_of(in, ent.model);
        if (!r || r->replaced != 0 || r->kind != 1) continue;
        const auto info = debris_model_info_get(s, cl, *in.services, ent.model);
        if (!info) continue;
        const int32_t f = ent.frame;
        if (!info->gib && !debris_death_frame(info.get(), f)) continue;

        // Decision 2 means not drawn yet. A new model restarts the whole track, but a new frame
        // restarts only the clock, so a body keeps its one decision through its death animation.
        auto [it, fresh] = s.tracks.try_emplace(e, EntityTrack{ent.model, now, f, 2});
        EntityTrack& track = it->second;
        if (!fresh) {
            if (track.model_row != ent.model) {
                track = EntityTrack{ent.model, now, f, 2};
            } else if (track.frame != f) {
                track.frame_start = now;
                track.frame = f;
            }
        }
        const double age = now - track.frame_start;

        if (info->gib) {
            if (!in.gibs || adopted >= profile.gib_cap) continue;
            const Vec3 last = ent.msg_origins[0], prev = ent.msg_origins[1];
            // Two equal origins may only mean that no second position has arrived, so a resting
            // gib waits until 0.3 seconds have passed before it is adopted without motion.
            if (age < 0.3 && last == prev) continue;
            const double dt = cl.mtime[0] - cl.mtime[1];
            const Vec3 change = last - prev;
            Vec3 velocity;
            // A jump of over 100 units on an axis, or a message gap outside this range, is not
            // taken as motion. A change of 10 units over 0.1 seconds gives 100 units per second.
            if (dt < 0.5 && dt >= 0.001 && std::fabs(change.x) <= 100 && std::fabs(change.y) <= 100 &&
                std::fabs(change.z) <= 100)
                velocity = change * static_cast<float>(1.0 / dt);
            // A piece that starts nowhere (or nowhere near) would never settle: such gibs stay entities.
            if (!finite(ent.origin) || !finite(velocity) || !finite(ent.angles)) continue;
            DebrisPiece p;
            p.origin_kind = 1;
            p.entity = e;
            p.model_row = ent.model;
            p.orientation =
                quat_from_matrix(entity_rotation_matrix({ent.angles.x, ent.angles.y, ent.angles.z}));
            p.model = r->handle;
            // A negative frame would wrap to a huge unsigned number, so it becomes 0; the skin is
            // treated likewise.
            p.frame = static_cast<uint32_t>(std::max(f, 0));
            p.skin = static_cast<uint32_t>(std::max(ent.skin, 0));
            p.position = ent.origin;
            p.velocity = velocity;
            p.radius = 3;
            p.life = profile.adopted_life;
            p.last_trail = p.position;
            p.bleeds = 1;
            if (length(velocity) > 50)
                p.spin = {rng.signed_unit() * 9, rng.signed_unit() * 9, rng.signed_unit() * 9};
            s.pieces.push_back(p);
            ++adopted;
            // Hiding goes with adoption: the hidden test at the top of the loop keeps later scans
            // from adopting the entity again.
            debris_hide(cl, e);
            continue;
        }

        // A body in a death frame: when would it be handed over?
        bool start = in.ragdoll_start == 1;
        // Mode 2 draws once per track, and the chance of an early start grows with the damage just
        // taken near the body.
        if (in.ragdoll_start == 2) {
            if (track.decision == 2) {
                const float u = rng.unit();
                const Vec3 p = ent.origin + Vec3{0, 0, 8};
                double latest = -1;
                bool any = false;
                // Finds the newest hit of the last 0.3 seconds whose line passes within 40 units
                // of the body. Only hits with exactly that time are counted below, so earlier
                // shots add nothing.
                for (const HitMark& h : s.hits)
                    if (now - h.time < 0.3 && segment_distance(p, h.source, h.point) < 40 &&
                        (!any || h.time >= latest)) {
                        latest = h.time;
                        any = true;
                    }
                float count = 0;
                if (any)
                    for (const HitMark& h : s.hits)
                        if (now - h.time < 0.3 && h.time == latest &&
                            segment_distance(p, h.source, h.point) < 40)
                            count += 1;
                float blast = 0;
                // Each recent explosion adds up to 12, falling linearly to 0 at 220 units; at 110
                // units it adds 6, enough alone for a certain start.
                for (const ExplosionMark& x : s.explosions)
                    if (now - x.time < 0.6) blast += std::max(0.0f, 1 - length(p - x.position) / 220) * 12;
                // Three hits and no blast give keep = 0.5, an even chance. Without damage keep is
                // 1, which u never reaches; from a sum of 6 it is 0, which always starts.
                const float keep = std::clamp(1 - (count + blast) / 6, 0.0f, 1.0f);
                track.decision = keep <= u ? 1 : 0;
            }
            start = track.decision == 1;
        }
        // Mode 2 also falls back to this timing when its draw said no, so the draw can only bring
        // the start forward.
        if (!start && in.ragdoll_start != 1) {
            const bool last = f >= 0 && static_cast<std::size_t>(f) < info->last_death.size() &&
                              info->last_death[static_cast<std::size_t>(f)];
            // The last death frame must hold for 0.12 seconds; any other death frame counts as
            // final once it has stood for a second.
            start = (last && age >= 0.12) || age >= 1;
        }
        // Players never become ragdolls.
        if (start && in.ragdolls && e > cl.max_clients) ragdoll_start(s, in, profile, e, info, *r, now);
    }

    // Drops tracks of entities that changed model or were not in the newest message. The size test
    // must come first because it guards the index, and a body that returns later starts with a
    // fresh clock and decision.
    std::erase_if(s.tracks, [&](const auto& kv) {
        const uint64_t e = kv.first;
        return e >= cl.entities.size() ||
               cl.entities[static_cast<std::size_t>(e)].model != kv.second.model_row ||
               cl.entities[static_cast<std::size_t>(e)].msg_time != cl.mtime[0];
    });
    s.rng_state = rng.state;
    s.rng_seeded = 1;
}

} // namespace zorva::debris
