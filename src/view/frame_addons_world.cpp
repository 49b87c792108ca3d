/*
 * Turns sticky bombs and boomerangs in flight into model instances for the frame. Bombs also add a
 * light while they blink; boomerangs report where a whoosh is due and remember its time in their
 * own record.
 */
#include "src/view/frame_addons_world.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

namespace {

EntityInstance model_at(zframe::ModelId model, Vec3 origin, Vec3 angles) {
    EntityInstance m;
    m.kind = 0;
    m.model = model;
    m.origin = origin;
    m.angles = angles;
    return m;
}

} // namespace

void sticky_bombs_frame(std::span<const zclient::StickyBomb> bombs, double time, zframe::ModelId model,
                        std::vector<EntityInstance>& instances, std::vector<zframe::DynamicLight>& lights) {
    for (const zclient::StickyBomb& b : bombs) {
        // Two blinks a second, each lit for 0.1 s. The number shifts the phase so that neighbours
        // differ: bomb 9 is 0.26 of a cycle ahead.
        const double phase = 2 * time + (b.number % 7) * 0.13;
        const bool blink = phase - std::floor(phase) < 0.2;
        EntityInstance m = model_at(model, b.position, {0, static_cast<float>(b.number % 360), 0});
        m.skin = blink ? 1 : 0;
        instances.push_back(m);
        if (blink)
            lights.push_back({{b.position.x, b.position.y, b.position.z}, 48, 0, {1.0f, 0.25f, 0.15f}, 0});
    }
}

void boomerangs_frame(std::vector<BoomerangFlight>& flights, double time, zframe::ModelId model,
                      std::vector<EntityInstance>& instances, std::vector<Vec3>& whooshes) {
    // The remainder is taken in double, before narrowing, so the angle stays exact at large times.
    const auto spin = static_cast<float>(std::fmod(1080 * time, 360.0));
    for (BoomerangFlight& b : flights) {
        if (!b.active) continue;
        const double lag = (time - b.step_time) * 72;
        // Moves from the previous to the current position within 1/72 s of the step; a broken
        // clock shows the current one.
        const auto f = static_cast<float>(std::isfinite(lag) ? std::clamp(lag, 0.0, 1.0) : 1.0);
        const Vec3 at{b.previous.x + (b.position.x - b.previous.x) * f,
                      b.previous.y + (b.position.y - b.previous.y) * f,
                      b.previous.z + (b.position.z - b.previous.z) * f};
        instances.push_back(model_at(model, at, {0, spin, 12}));
        // A clock that went back also triggers the sound, instead of silencing it until the old
        // time returns.
        if (time < b.whoosh_time || time - b.whoosh_time > 0.2) {
            b.whoosh_time = time;
            whooshes.push_back(at);
        }
    }
}

} // namespace zorva::view
