/*
 * Turns a view, a clock time and a player slot into one instance placed in front of the eye. A
 * per-weapon call asks for its model, looks up the slot's record in a table the caller owns, and
 * works out offsets and angles; placed() then maps the offsets onto the view's axes.
 * addon_view_model_get chooses the call by code. Apart from the model cache in the services,
 * nothing is kept between frames: bob, kick and shake come from the time and the records passed
 * in.
 */
#include "src/addons/view_models.h"

#include <algorithm>
#include <cmath>

namespace zorva::addons {

namespace {

// Stands in for a missing shot time. With a clock from zero up, at least 100 seconds seem to have
// passed, and even the slowest decay, exp(-10 * 100), underflows to 0.
constexpr double kNoShot = -100;

// Offsets are in units along the view's own axes, with down positive below the eye. The angles are
// final: placed() copies them without adding the view's.
struct Placement {
    float forward = 0, right = 0, down = 0;
    zcore::Vec3 angles;
    int32_t skin = 0;
};

zcore::Vec3 add(zcore::Vec3 a, zcore::Vec3 b, float k) {
    return {a.x + b.x * k, a.y + b.y * k, a.z + b.z * k};
}

// Kind 2 is what callers test for; the other fields keep their defaults.
ModelInstance nothing() {
    ModelInstance m;
    m.kind = 2;
    return m;
}

ModelInstance placed(const std::optional<ModelLoadResult>& model, const AddonView& view, const Placement& p) {
    // A missing model ends here, so the weapon calls can pass on the result of model() without
    // checking it.
    if (!model) return nothing();
    const AddonViewAxes ax = addon_view_axes(view.angles);
    ModelInstance m;
    m.kind = 0;
    m.model = model->handle;
    m.origin = add(add(add(view.origin, ax.forward, p.forward), ax.right, p.right), ax.up, -p.down);
    m.angles = p.angles;
    m.frame = m.old_frame = 0;
    m.frame_blend = 1;
    m.skin = p.skin;
    m.alpha = 1;
    m.is_view_model = 1;
    return m;
}

// Only the phases of bob and shake are narrowed to float. Differences between two times stay in
// double, where a short gap late in a long game is still exact enough.
float ftime(double t) {
    return static_cast<float>(t);
}

// The time since the slot's last shot, never negative; no record makes the kick vanish.
double since(double time, double last) {
    // A shot time ahead of the clock counts as just fired. With time 10 and last 12 the result is
    // 0 and the kick is full; a result of -2 would make exp(-10 * -2) throw the weapon far off.
    return std::max(0.0, time - last);
}

// Null means that the slot lies past the table, which includes an empty table. Otherwise the
// pointer leads into the caller's storage and must not outlive it.
template <typename T> const T* record_of(std::span<const T> table, uint32_t slot) {
    return slot < table.size() ? &table[slot] : nullptr;
}

std::optional<ModelLoadResult> model(std::string_view name, AddonModelServices& s) {
    auto r = addon_model_ensure(name, s.cache, s.fs, s.port, s.report);
    // An empty result and a model in the failed state are treated alike, so placed() has one case
    // to handle.
    if (!r || r->state == view::kModelFailed) return std::nullopt;
    return r;
}

// Models take pitch with the opposite sign to the view, while yaw and roll carry over.
zcore::Vec3 plain_angles(const AddonView& v) {
    return {-v.angles.x, v.angles.y, v.angles.z};
}

} // namespace

AddonViewAxes addon_view_axes(const zcore::Vec3& angles) {
    // Radians in double, rounded to single; sines and cosines in double, rounded to single.
    auto rad = [](float deg) {
        return static_cast<float>(static_cast<double>(deg) * (3.14159265358979323846 / 180.0));
    };
    auto s = [](float r) { return static_cast<float>(std::sin(static_cast<double>(r))); };
    auto c = [](float r) { return static_cast<float>(std::cos(static_cast<double>(r))); };
    const float p = rad(angles.x), y = rad(angles.y), r = rad(angles.z);
    const float sp = s(p), cp = c(p), sy = s(y), cy = c(y), sr = s(r), cr = c(r);
    // Zero angles give forward (1, 0, 0), right (0, -1, 0) and up (0, 0, 1). Positive pitch looks
    // down, since forward.z is -sin(pitch).
    return {{cp * cy, cp * sy, -sp},
            {-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp},
            {cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp}};
}

uint32_t addon_view_slot(uint32_t view_entity) {
    // Entities count players from 1. Without the test, entity 0 would wrap round to 4294967295.
    return view_entity == 0 ? 0 : view_entity - 1;
}

ModelInstance portal_projector_model_get(const AddonView& view, double time, uint32_t slot,
                                         std::span<const PortalShotRecord> shots,
                                         AddonModelServices& services) {
    auto m = model("@portal_projector", services);
    // The cap at 255 applies to the lookup only; the skin below uses the slot as given.
    const PortalShotRecord* r = record_of(shots, std::min<uint32_t>(slot, 255));
    const bool present = r && r->present == 1;
    const double last = present ? r->time : kNoShot;
    // Capping the side at 1 keeps the skin within the slot's own pair: slot 5 yields 2 or 3, never
    // the next pair's 4.
    const uint32_t side = present ? std::min<uint32_t>(r->side, 1) : 0;
    const float t = ftime(time);
    Placement p{32 - 2.5f * static_cast<float>(std::exp(-18 * since(time, last))), 0,
                15 + 0.15f * std::sin(2.5f * t), plain_angles(view),
                static_cast<int32_t>(2 * (slot % 4) + side)};
    return placed(m, view, p);
}

ModelInstance boomerang_viewmodel_update(const AddonView& view, double time, uint32_t slot,
                                         std::span<const uint8_t> in_flight, AddonModelServices& services) {
    // While the player's boomerang flies, the hand is empty.
    if (const uint8_t* f = record_of(in_flight, slot); f && *f) return nothing();
    // Reached only when the slot has no flight flag set, so a boomerang in flight requests no
    // model.
    auto m = model("@boomerang_view", services);
    const float t = ftime(time);
    Placement p{
        26, 7, 11 + 0.2f * std::sin(2 * t), {-view.angles.x - 40, view.angles.y + 70, view.angles.z + 80}};
    return placed(m, view, p);
}

ModelInstance sticky_launcher_viewmodel_update(const AddonView& view, double time, uint32_t,
                                               AddonModelServices& services) {
    auto m = model("@sticky_launcher", services);
    const float t = ftime(time);
    // The model is turned half round by the 180 degrees of yaw, which is why pitch and roll have
    // the opposite signs to plain_angles.
    Placement p{
        38, 0, 22 + 0.15f * std::sin(2.5f * t), {view.angles.x - 10, view.angles.y + 180, -view.angles.z}};
    return placed(m, view, p);
}

ModelInstance hookshot_model_get(const AddonView& view, double time, uint32_t slot,
                                 std::span<const double> hook_times, AddonModelServices& services) {
    auto m = model("@hookshot", services);
    const double* last = record_of(hook_times, slot);
    // One factor drives both the push back and the tilt, so they recover together. After 0.1 s it
    // is exp(-1.4), about 0.25: roughly 1 unit back and 1.5 degrees.
    const float e = static_cast<float>(std::exp(-14 * since(time, last ? *last : kNoShot)));
    const float t = ftime(time);
    Placement p{22 - 4 * e,
                0,
                13 + 0.15f * std::sin(2.5f * t),
                {-view.angles.x - 6 * e, view.angles.y, view.angles.z}};
    return placed(m, view, p);
}

ModelInstance railgun_model_get(const AddonView& view, double time, uint32_t slot,
                                std::span<const double> fire_times, AddonModelServices& services) {
    auto m = model("@railgun", services);
    const double* last = record_of(fire_times, std::min<uint32_t>(slot, 255));
    const float t = ftime(time);
    // The shot pushes the weapon 5 units back, from 32 to 27; 0.3 s later exp(-3) leaves about
    // 0.25 of a unit.
    Placement p{32 - 5 * static_cast<float>(std::exp(-10 * since(time, last ? *last : kNoShot))), 0,
                16.5f + 0.15f * std::sin(2 * t), plain_angles(view)};
    return placed(m, view, p);
}

ModelInstance gelsprayer_viewmodel_update(const AddonView& view, double time, uint32_t slot,
                                          std::span<const double> shot_times, AddonModelServices& services) {
    auto m = model("@gelsprayer", services);
    const double* last = record_of(shot_times, slot);
    const float t = ftime(time);
    float forward = 18.5f;
    // The shake switches off at the end of the window instead of fading. Its phase follows the
    // clock, not the shot, so it can start anywhere between 18.25 and 18.75.
    if (last && time - *last < 0.15) forward = 18.5f + 0.25f * std::sin(60 * t);
    Placement p{forward, 0, 11.5f + 0.15f * std::sin(2.5f * t), plain_angles(view)};
    return placed(m, view, p);
}

ModelInstance powerwasher_viewmodel_update(const AddonView& view, double time, uint32_t slot,
                                           std::span<const WasherSprayRecord> sprays,
                                           AddonModelServices& services) {
    auto m = model("@powerwasher", services);
    const WasherSprayRecord* r = record_of(sprays, slot);
    const float t = ftime(time);
    float forward = 24;
    // Spraying also pulls the weapon back from 24 to a shake around 23.2. The flag alone is not
    // enough: the record's time must be under 0.2 s old, so a stale one lets the weapon rest.
    if (r && r->spraying && time - r->time < 0.2) forward = 23.2f + 0.3f * std::sin(70 * t);
    Placement p{forward, 0, 17 + 0.15f * std::sin(2.5f * t), plain_angles(view)};
    return placed(m, view, p);
}

ModelInstance addon_view_model_get(uint32_t code, const AddonView& view, double time, uint32_t slot,
                                   const AddonViewStates& s, AddonModelServices& services) {
    switch (code) {
    case 0:
        return portal_projector_model_get(view, time, slot, s.portal, services);
    case 1:
        return boomerang_viewmodel_update(view, time, slot, s.boomerang_in_flight, services);
    case 2:
        return sticky_launcher_viewmodel_update(view, time, slot, services);
    case 3:
        return hookshot_model_get(view, time, slot, s.hook_times, services);
    case 4:
        return railgun_model_get(view, time, slot, s.rail_fire_times, services);
    case 5:
        return gelsprayer_viewmodel_update(view, time, slot, s.gel_shot_times, services);
    case 6:
        return powerwasher_viewmodel_update(view, time, slot, s.washer, services);
    // Code 7 and unknown codes leave without requesting a model.
    default:
        return nothing();
    }
}

} // namespace zorva::addons
