// The blood system's settings, its life and the order of one frame.
#include "src/blood/internal.h"

#include "zcore/ascii.h"

#include <algorithm>
#include <cmath>

namespace zorva::blood {

namespace {

// A variable with no value reads as 0, which turns a switch off and puts a ranged setting at its
// lower end.
float setting(const zcore::CvarRegistry& cv, std::string_view name) {
    return zcore::cvar_value(cv, name).value_or(0.0f);
}

// A value that is no number reads as the lower end.
template <typename T> T clamped(float v, double lo, double hi) {
    // The clamp comes before the cast, since converting a float outside the target's range is
    // undefined.
    return static_cast<T>(std::isnan(v) ? lo : std::clamp(static_cast<double>(v), lo, hi));
}

bool on(float v) {
    return !std::isnan(v) && v != 0;
}

bool ends_with_mdl(std::string_view name) {
    return name.size() >= 4 && zcore::ascii_lower(name.substr(name.size() - 4)) == ".mdl";
}

// A model whose triangles or frames do not fit its vertex count cannot be posed safely.
bool model_fits(const zformats::AliasModel& m) {
    for (const auto& t : m.triangles)
        for (int32_t v : t.vertices)
            if (v < 0 || static_cast<uint64_t>(v) >= m.num_verts) return false;
    for (const auto& g : m.frames)
        for (const auto& fr : g.frames)
            if (fr.verts.size() != m.num_verts) return false;
    return true;
}

// Fills the model table by handle. A handle is tried once: a file that does not load, parse or fit
// is stored as an empty entry, so it is not read again every frame.
void models_learn(BloodFrame& f) {
    BloodSystem& s = f.system;
    const zclient::ClientState& cl = f.client;
    for (const BloodInstance& inst : f.in.instances) {
        if (inst.entity == 0) continue;
        const bool known = inst.entity < cl.entities.size();
        if (known) s.model_rows[cl.entities[inst.entity].model] = inst.model;
        if (s.models.contains(inst.model)) continue;
        // Nothing is stored while the entity or its model name is unknown, so the handle gets
        // another chance in a later frame.
        if (!known) continue;
        const uint64_t row = cl.entities[inst.entity].model;
        if (row >= cl.model_precache.size() || cl.model_precache[row].empty()) continue;
        const std::string_view name = cl.model_precache[row];
        // front() relies on the check for an empty name just above.
        if (name.front() == '*' || !ends_with_mdl(name)) {
            s.models.emplace(inst.model, std::nullopt);
            continue;
        }
        std::optional<BloodModel> model;
        if (auto bytes = f.services.load_file(name)) {
            auto parsed = zformats::mdl_read(*bytes);
            if (parsed && model_fits(*parsed))
                model = f.services.death_frames(
                    std::make_shared<const zformats::AliasModel>(std::move(*parsed)), head_name(name));
        }
        s.models.emplace(inst.model, std::move(model));
    }
}

} // namespace

bool head_name(std::string_view name) {
    // Only the last path component counts: "progs/h_player.mdl" is judged as "h_player.mdl", and a
    // folder named "heads" makes no model a head.
    const std::size_t slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return last.starts_with("h_") || last.find("head") != std::string_view::npos;
}

BloodSettings blood_settings_read(const zcore::CvarRegistry& cv) {
    BloodSettings s;
    // The fraction is cut off after clamping, so 5.7 becomes 5.
    s.amount = clamped<uint64_t>(setting(cv, "r_blood_amount"), 1, 12);
    s.lifetime = clamped<double>(setting(cv, "r_blood_lifetime"), 5, 600);
    s.max_marks = clamped<uint64_t>(setting(cv, "r_blood_maxmarks"), 32, 2048);
    s.size = clamped<float>(setting(cv, "r_blood_size"), 0.25f, 3.0f);
    // Rounds to the nearest level first: 1.4 is level 1, 1.5 is level 2, and values beyond the
    // ends take the end level.
    const float q = std::round(setting(cv, "r_blood_quality"));
    s.quality = std::isnan(q) || q <= 0 ? 0 : q >= 2 ? 2 : 1;
    s.enabled = on(setting(cv, "r_enhancedfx")) && on(setting(cv, "r_blood"));
    s.wounds = on(setting(cv, "r_blood_wounds"));
    s.gibs = on(setting(cv, "r_blood_gibs"));
    return s;
}

// Turns the user's settings into this frame's limits. The lower levels cap them and never raise a
// lifetime or mark limit that was set smaller.
BloodQuality blood_quality_apply(const BloodSettings& s) {
    BloodQuality q;
    q.size = s.size;
    const uint64_t a = s.amount;
    switch (s.quality) {
    case 0:
        q.lifetime = std::min(s.lifetime, 30.0);
        q.mark_limit = std::min<uint64_t>(s.max_marks, 256);
        q.drop_limit = 256;
        q.sprays = std::min<uint64_t>(a, 3);
        // At amount 12 a burst is 3 * 4 + 16 = 28 here, 6 * 8 + 32 = 80 at level 1 and 12 * 12 +
        // 48 = 192 at the top level.
        q.burst = std::min<uint64_t>(a, 3) * 4 + 16;
        q.wounds = q.gib_trails = false;
        break;
    case 1:
        q.lifetime = std::min(s.lifetime, 120.0);
        q.mark_limit = std::min<uint64_t>(s.max_marks, 512);
        q.drop_limit = 768;
        q.sprays = std::min<uint64_t>(a, 6);
        q.burst = std::min<uint64_t>(a, 6) * 8 + 32;
        q.wounds = s.wounds;
        q.gib_trails = s.gibs;
        break;
    default:
        q.lifetime = s.lifetime;
        q.mark_limit = s.max_marks;
        q.drop_limit = 2048;
        q.sprays = a;
        q.burst = a * 12 + 48;
        q.wounds = s.wounds;
        q.gib_trails = s.gibs;
        break;
    }
    return q;
}

// Puts everything back to its defaults except the atlas texture, which does not depend on the
// game's state and would otherwise be created again after every reset.
void blood_reset(BloodSystem& s) {
    const bool ready = s.atlas_ready;
    const zframe::TextureId atlas = s.atlas;
    s = BloodSystem{};
    s.atlas_ready = ready;
    s.atlas = atlas;
}

// The event waits for the next blood_hits_from_events. A reset before then discards it.
void blood_test_queue(BloodSystem& s, Vec3 position, bool burst) {
    s.queued.push_back({position, burst});
}

void blood_marks_remove_near(BloodSystem& s, std::span<const Vec3> points, float radius) {
    if (points.empty()) return;
    const float r2 = radius * radius;
    // A surface mark goes as a whole once the first vertex of one of its polygons lies closer than
    // the radius to one of the points. Wounds stay.
    std::erase_if(s.marks, [&](const BloodMark& m) {
        if (m.kind != kSurfaceMark) return false;
        for (const BloodMarkPolygon& p : m.polygons) {
            if (p.vertices.empty()) continue;
            for (const Vec3& q : points) {
                const Vec3 d = p.vertices.front().position - q;
                if (dot(d, d) < r2) return true;
            }
        }
        return false;
    });
}

// Null stands both for a handle not learned yet and for one whose model proved unusable, so
// callers treat the two alike.
const BloodModel* BloodFrame::model_of(uint32_t handle) const {
    auto it = system.models.find(handle);
    return it == system.models.end() || !it->second ? nullptr : &*it->second;
}

// Poses a body at most once per entity and frame. The returned reference stays valid while more
// poses are added, because an unordered_map does not move its elements when it grows.
const BloodPose& BloodFrame::pose(std::size_t instance, const BloodModel& model) {
    const auto entity = static_cast<int32_t>(in.instances[instance].entity);
    auto it = poses.find(entity);
    if (it != poses.end()) return it->second;
    BloodPose p{instance, services.pose_vertices(*model.model, instance, now)};
    return poses.emplace(entity, std::move(p)).first->second;
}

float BloodFrame::entity_radius(const BloodInstance& inst, const BloodModel& model) const {
    // For kind 1 the model's radius is not used. Without a positive instance radius the result is
    // infinity, which no distance or frustum test rejects.
    if (inst.kind == 1) return inst.radius > 0 ? inst.radius + 1 : std::numeric_limits<float>::infinity();
    return model.radius + 1;
}

void blood_damage_events(BloodSystem& s, const BloodSettings& settings, const BloodFrameInput& in,
                         zframe::LineBatch& lines) {
    // 1-2. Off: nothing is kept. Time running back (a new map, a restarted demo): start over.
    if (!settings.enabled || !in.client || !in.services) {
        blood_reset(s);
        return;
    }
    const zclient::ClientState& cl = *in.client;
    const double now = cl.time;
    // A time that is not finite also starts over, since a comparison with NaN alone would let it
    // through.
    if (now < s.last_time || !std::isfinite(now)) blood_reset(s);
    // 3.
    const BloodQuality q = blood_quality_apply(settings);
    // Read after the possible reset and before last_time is overwritten, or the elapsed time would
    // come out as zero.
    const double previous = s.last_time;
    // Stored before the check for a world, so frames without one do not add up to a large step
    // later.
    s.last_time = std::isfinite(now) ? now : 0;
    // 4-5.
    if (!in.world) return;
    const double elapsed = now - previous;
    // A step is at most 0.1 s. After a stall of 2 s the drops move by 0.1 s instead of jumping.
    const float dt = std::isfinite(elapsed) ? static_cast<float>(std::clamp(elapsed, 0.0, 0.1)) : 0.0f;
    BloodFrame f{s, q, in, cl, *in.world, *in.services, now, {}};
    // 7.
    models_learn(f);
    // 9. Explosions of the last 0.6 s.
    std::erase_if(s.explosions, [&](const ExplosionMark& e) { return !(now - e.time < 0.6); });
    // Added after the old ones are dropped, so an explosion of this frame is already known to the
    // steps below.
    for (const zclient::Impact& i : in.impacts)
        if (i.kind == 2) s.explosions.push_back({i.origin, now});
    // 10-11.
    std::vector<BloodHit> hits;
    // All three sources fill one list before any spray is made. They also fill the pose cache that
    // the wounds are later drawn from.
    blood_hits_from_events(f, hits);
    blood_hits_from_points(f, hits);
    blood_hits_from_impacts(f, hits);
    for (const BloodHit& h : hits) blood_sprays(f, h);
    // 12-14.
    blood_gib_bursts(f);
    blood_drops_update(f, dt);
    blood_gib_trails(f);
    // 15.
    blood_marks_upkeep(f);
    // 16.
    if (!s.atlas_ready) {
        // The atlas is painted the first time a frame gets this far. If the texture cannot be
        // created, nothing is drawn, the marks and drops stay, and the next frame tries again.
        const std::vector<uint8_t> pixels = blood_wound_atlas_pixels();
        auto made = f.services.create_texture(256, 256, pixels);
        if (!made) return;
        s.atlas = *made;
        s.atlas_ready = true;
    }
    // 17.
    blood_mesh_append(f, lines);
}

} // namespace zorva::blood
