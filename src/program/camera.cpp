#include "src/program/camera.h"

#include "src/program/host.h"

#include "zserver/local_game.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorva::program {

namespace {

using zcore::Vec3;

Vec3 add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 sub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 scale(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float length(Vec3 a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

constexpr float kRad = std::numbers::pi_v<float> / 180;
constexpr float kDeg = 180 / std::numbers::pi_v<float>;

struct Offsets {
    float back, side, up;
};

// Chase offsets are the user's numbers: one that is not finite counts as none, and one past the largest
// map's reach as that reach, so the pull-back's arithmetic cannot overflow.
constexpr float kMaxOffset = 65536;
float finite_or_zero(float v) {
    return std::isfinite(v) ? std::clamp(v, -kMaxOffset, kMaxOffset) : 0;
}

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Offsets mode_offsets(const ChaseSettings& chase) {
    switch (chase.mode) {
    case 1:
        return {80, 0, 12};
    case 2:
        return {56, 26, 8};
    case 3:
        return {56, -26, 8};
    default:
        return {finite_or_zero(chase.offset.x), -finite_or_zero(chase.offset.y),
                finite_or_zero(chase.offset.z)};
    }
}

} // namespace

Vec3 camera_trace(const zworld::HullModel* world, Vec3 start, Vec3 end) {
    if (!world) return end;
    const zworld::Trace t = zworld::hull_trace_line(zworld::model_hull(*world, 0, 0), start, end);
    if (t.startsolid || t.allsolid) return start;
    if (!(t.fraction < 1)) return end;
    const Vec3 d = sub(end, start);
    const float len = length(d);
    if (!(len > 0)) return start;
    return add(start, scale(d, std::max(t.fraction * len - kCameraClearance, 0.0f) / len));
}

bool camera_place(const ChaseSettings& chase, const zworld::HullModel* world, bool intermission,
                  PlayerView& view, Camera& camera, float frame_time) {
    if (intermission && chase.mode != 5) return false;
    if (chase.mode == 0) return true;
    if (chase.mode == 5) {
        camera.origin = chase.origin;
        camera.angles = chase.angles;
        return true;
    }
    // An eye that is not a point in space has nowhere to be pulled back from.
    if (!finite(camera.origin) || !finite(camera.angles)) return true;
    const Offsets o = mode_offsets(chase);
    camera.angles.z = 0;
    const float p = camera.angles.x * kRad, y = camera.angles.y * kRad;
    const Vec3 forward{std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), -std::sin(p)};
    const Vec3 right{std::sin(y), -std::cos(y), 0};
    const Vec3 eye = camera.origin;
    const Vec3 eye_angles = camera.angles;
    const Vec3 p1 = camera_trace(world, eye, add(add(eye, scale(right, o.side)), Vec3{0, 0, o.up}));
    camera.origin = camera_trace(world, p1, sub(p1, scale(forward, o.back)));
    float d = std::max(length(sub(camera_trace(world, eye, add(eye, scale(forward, kCameraAimProbe))), eye)),
                       kCameraAimMin);
    if (frame_time > 0 && view.aim_distance > 0) {
        const float ls = std::log(view.aim_distance);
        d = std::exp(ls + (std::log(d) - ls) * (1 - std::exp(-frame_time / kCameraAimSmoothing)));
    }
    // A non-finite distance (NaN angles or origin) is not kept: the next frame starts the smoothing afresh.
    view.aim_distance = std::isfinite(d) ? d : 0;
    if (!finite(camera.origin)) {
        // An eye at the edge of the float range: leave the view where the view code put it.
        camera.origin = eye;
        camera.angles = eye_angles;
        return true;
    }
    const Vec3 aim = add(eye, scale(forward, d));
    const Vec3 to = sub(aim, camera.origin);
    if (length(to) > 1) {
        camera.angles.x = -std::atan2(to.z, std::sqrt(to.x * to.x + to.y * to.y)) * kDeg;
        camera.angles.y = std::atan2(to.y, to.x) * kDeg;
    }
    return true;
}

void view_camera_place(Host& host, bool split, std::size_t index, Camera& camera, float frame_time) {
    if (split && index >= host.split_players.size()) return;
    const ChaseSettings chase = chase_settings_read(host);
    // Held for the whole call, so a map change in between cannot pull the hulls away.
    const auto world = zserver::sv_world_hulls(*host.server);
    const zclient::ClientState& client = split ? host.split_players[index].client : host.client.state;
    PlayerView& view = split ? host.split_players[index].view : host.main_player_view;
    if (!camera_place(chase, world.get(), client.intermission != 0, view, camera, frame_time)) return;
    if (!split) host.last_main_camera = camera;
}

} // namespace zorva::program
