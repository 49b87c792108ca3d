// The 3D scene builtins: the program's entities and lights, its camera and viewport, and projection.
#include "src/cszc/host.h"

#include <algorithm>
#include <cmath>

namespace zorva::cszc {

namespace {

using zvm::Vm;
using zvm::VmResult;

// Scales degrees to radians. The field-of-view code also divides by it to get back to degrees.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// Derives the vertical field of view from the horizontal one and the shape of the area: 90 degrees
// on 640 by 480 gives tan 45 = 1, times 0.75, and so about 73.7 degrees. Both sides are floored at
// 1 so that an empty area cannot divide by zero.
float fov_y_of(float fov_x, std::array<float, 2> size) {
    const float w = std::max(size[0], 1.0f), h = std::max(size[1], 1.0f);
    return 2.0f * std::atan(std::tan(fov_x * kDegToRad / 2.0f) * h / w) / kDegToRad;
}

float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Copies the entity's fields into a scene entry at the time of the call, so the entry keeps the
// values read here. The world entity, a slot not in use, a full scene and an entity without a
// resolvable model are dropped without an error. Nothing checks for duplicates: adding the same
// entity twice gives two entries.
void add_entity(CszcHost& h, Vm& vm, uint32_t e) {
    CszcScene& scene = h.state.scene;
    if (e == 0 || !cszc_entity_valid(vm, e) || scene.entities.size() >= kMaxSceneEntities) return;
    const CszcFields& f = h.state.fields;
    CszcPorts* ports = h.context.ports;
    auto by_name = [&](std::string_view name) -> std::optional<zframe::ModelId> {
        if (name.empty() || !ports) return std::nullopt;
        return ports->model_for_name(name);
    };
    // A positive index goes through the host's precache, a negative one names a model of the
    // program's own, and zero or a missing field falls back to the model name.
    const int32_t index = f.modelindex ? to_i32_sat(field_float(vm, e, *f.modelindex)) : 0;
    std::optional<zframe::ModelId> model;
    if (index > 0) {
        if (ports) model = ports->precache_model(static_cast<uint32_t>(index));
    } else if (index < 0) {
        // Maps -1 to position 0 and -3 to position 2. An index past the list fails the size check
        // below and leaves the entity without a model.
        const auto pos = static_cast<std::size_t>(-(static_cast<int64_t>(index) + 1));
        if (pos < h.state.client_models.size()) model = by_name(h.state.client_models[pos]);
    } else if (f.model) {
        // A string handle that does not resolve leaves the model unset, so the entity is skipped
        // and the call does not fail.
        auto name = zvm::PR_GetString(vm.strings, static_cast<int32_t>(vm.edicts.word(e, *f.model)));
        if (name) model = by_name(*name);
    }
    if (!model) return;
    // The low eight bits of the flags are kept. Bit value 2 drops the entity altogether, while 1
    // or 4 sets the view flag further down.
    const uint32_t flags = f.renderflags ? to_u32_sat(field_float(vm, e, *f.renderflags)) & 0xFF : 0;
    if (flags & 2) return;
    SceneEntity s;
    s.model = *model;
    s.entity = e;
    if (f.origin) s.origin = field_vector(vm, e, *f.origin);
    if (f.angles) s.angles = field_vector(vm, e, *f.angles);
    if (f.frame) s.frame = to_u32_sat(field_float(vm, e, *f.frame));
    // Without a second frame the first is used for both, so blending between them changes nothing
    // at any lerp value.
    s.frame2 = f.frame2 ? to_u32_sat(field_float(vm, e, *f.frame2)) : s.frame;
    if (f.lerpfrac) {
        // The program's fraction is inverted here: 0.25 becomes a lerp of 0.75. NaN needs its own
        // test because clamp would let it through.
        const float l = 1.0f - field_float(vm, e, *f.lerpfrac);
        s.lerp = std::isnan(l) ? 0.0f : std::clamp(l, 0.0f, 1.0f);
    }
    if (f.skin) s.skin = to_u32_sat(field_float(vm, e, *f.skin));
    if (f.alpha) {
        const float a = field_float(vm, e, *f.alpha);
        // Zero counts as not set and keeps the entry's default alpha, so a program cannot hide an
        // entity with alpha 0. A negative value does clamp to 0.
        if (a != 0 && !std::isnan(a)) s.alpha = std::clamp(a, 0.0f, 1.0f);
    }
    if (f.colormap && h.context.client) {
        // The colormap is a player number counted from 1. It must fit both the player limit and
        // the scoreboard's actual size before it is used as an index.
        const int32_t c = to_i32_sat(field_float(vm, e, *f.colormap));
        const auto& players = h.context.client->scoreboard;
        if (c >= 1 && static_cast<uint64_t>(c) <= h.context.client->max_clients &&
            static_cast<std::size_t>(c - 1) < players.size()) {
            // One number packs two colours, four bits for each: 0x4B gives 4 and 11.
            const int32_t colours = players[static_cast<std::size_t>(c - 1)].colors;
            s.colours = std::array<uint8_t, 2>{static_cast<uint8_t>((colours >> 4) & 15),
                                               static_cast<uint8_t>(colours & 15)};
        }
    }
    s.view_flag = (flags & 5) != 0;
    s.effects_flag = f.effects && (to_u32_sat(field_float(vm, e, *f.effects)) & 128) != 0;
    scene.entities.push_back(s);
}

// Restarts the scene from the player's own view. Without one the field of view is passed as 0,
// which the reset turns into its default of 90.
void clearscene(CszcHost& h) {
    CszcScene& s = h.state.scene;
    const auto& view = h.context.player_view;
    CszcViewBlock block;
    block.origin = view ? view->origin : Vec3{};
    block.angles = view ? view->angles : Vec3{};
    block.fov_x = view ? view->fov : 0;
    cszc_scene_reset(s, block, h.context.screen_size);
}

// Writes one camera or viewport value chosen by number. An unknown number changes nothing, yet the
// dispatcher still answers 1 to the program.
void set_property(CszcScene& s, Vm& vm) {
    const int32_t p = to_i32_sat(zvm::vm_parm_float(vm, 0));
    const Vec3 v = zvm::vm_parm_vector(vm, 1);
    // A float argument occupies the first word of its parameter slot, so scalar properties can
    // read it as the vector's x.
    const float f = v.x;
    switch (p) {
    case 1:
        s.viewport_pos = {v.x, v.y};
        break;
    case 2:
        s.viewport_pos[0] = f;
        break;
    case 3:
        s.viewport_pos[1] = f;
        break;
    case 4:
        s.viewport_size = {v.x, v.y};
        break;
    case 5:
        s.viewport_size[0] = f;
        break;
    case 6:
        s.viewport_size[1] = f;
        break;
    case 7: {
        // This property takes the position from parameter 1 and the size from parameter 2.
        const Vec3 size = zvm::vm_parm_vector(vm, 2);
        s.viewport_pos = {v.x, v.y};
        s.viewport_size = {size.x, size.y};
        break;
    }
    case 8:
        // Each component is applied separately and only above 1, so (100, 0) changes the
        // horizontal field of view and keeps the vertical one. Properties 9 and 10 store their
        // value unchecked.
        if (v.x > 1) s.fov_x = v.x;
        if (v.y > 1) s.fov_y = v.y;
        break;
    case 9:
        s.fov_x = f;
        break;
    case 10:
        s.fov_y = f;
        break;
    case 11:
        s.origin = v;
        break;
    case 12:
        s.origin.x = f;
        break;
    case 13:
        s.origin.y = f;
        break;
    case 14:
        s.origin.z = f;
        break;
    case 15:
    case 33:
        s.angles = v;
        break;
    case 16:
        s.angles.x = f;
        break;
    case 17:
        s.angles.y = f;
        break;
    case 18:
        s.angles.z = f;
        break;
    case 19:
    case 20:
    case 21:
        // Properties 19 to 21 map to flags 0 to 2.
        s.view_flags[static_cast<std::size_t>(p - 19)] = f != 0;
        break;
    default:
        break;
    }
}

// Reads back by the numbers set_property uses, except 7, which has no reader and gives the zero
// vector like any unknown number.
void get_property(const CszcScene& s, Vm& vm) {
    const int32_t p = to_i32_sat(zvm::vm_parm_float(vm, 0));
    auto vec = [&](float a, float b, float c) { zvm::vm_return_vector(vm, a, b, c); };
    auto one = [&](float a) { zvm::vm_return_float(vm, a); };
    switch (p) {
    case 1:
        return vec(s.viewport_pos[0], s.viewport_pos[1], 0);
    case 2:
        return one(s.viewport_pos[0]);
    case 3:
        return one(s.viewport_pos[1]);
    case 4:
        return vec(s.viewport_size[0], s.viewport_size[1], 0);
    case 5:
        return one(s.viewport_size[0]);
    case 6:
        return one(s.viewport_size[1]);
    case 8:
        return vec(s.fov_x, s.fov_y, 0);
    case 9:
        return one(s.fov_x);
    case 10:
        return one(s.fov_y);
    case 11:
        return vec(s.origin.x, s.origin.y, s.origin.z);
    case 12:
        return one(s.origin.x);
    case 13:
        return one(s.origin.y);
    case 14:
        return one(s.origin.z);
    case 15:
    case 33:
        return vec(s.angles.x, s.angles.y, s.angles.z);
    case 16:
        return one(s.angles.x);
    case 17:
        return one(s.angles.y);
    case 18:
        return one(s.angles.z);
    case 19:
    case 20:
    case 21:
        return one(s.view_flags[static_cast<std::size_t>(p - 19)] ? 1.0f : 0.0f);
    // Has no counterpart in set_property; it answers a constant 1.
    case 200:
        return one(1);
    default:
        return vec(0, 0, 0);
    }
}

// The camera in the form project and unproject share: its axes, the tangent t of half the
// horizontal field of view, and the viewport's width over height a. The vertical tangent is t / a.
struct Projection {
    zcore::AngleVectors axes;
    float t = 0, a = 1;
};

Projection projection(const CszcScene& s) {
    Projection p;
    p.axes = zcore::angle_vectors(s.angles.x, s.angles.y, s.angles.z);
    // The floor keeps t positive, since project divides by it.
    p.t = std::max(std::tan(s.fov_x * kDegToRad / 2.0f), 0.0001f);
    p.a = std::max(s.viewport_size[0], 1.0f) / std::max(s.viewport_size[1], 1.0f);
    return p;
}

// Turns a world point into viewport x and y plus its depth along the view direction. With a 90
// degree view in a 640 by 480 viewport at (0, 0), a point 100 ahead and 50 to the right has sx =
// 0.25 and lands at x = 480, y = 240, z = 100.
Vec3 project(const CszcScene& s, Vec3 point) {
    const Projection p = projection(s);
    const Vec3 d{point.x - s.origin.x, point.y - s.origin.y, point.z - s.origin.z};
    const float z = dot(p.axes.forward, d);
    // A point level with the eye or behind it has no place on screen. The negated test also
    // catches a NaN depth.
    if (!(z > 0.0001f)) return {-1, -1, z};
    const float sx = dot(p.axes.right, d) / (z * p.t) * 0.5f;
    const float sy = dot(p.axes.up, d) / (z * p.t / p.a) * 0.5f;
    return {(0.5f + sx) * s.viewport_size[0] + s.viewport_pos[0],
            (0.5f - sy) * s.viewport_size[1] + s.viewport_pos[1], z};
}

// Reverses project: x = 480 of 640 gives u = 0.75 and nx = 0.5, which at depth 100 is 50 to the
// right again. The input z is depth along the view direction, not distance along the ray; a
// negative one is taken as 0 and gives the camera's origin.
Vec3 unproject(const CszcScene& s, Vec3 in) {
    const Projection p = projection(s);
    const float u = (in.x - s.viewport_pos[0]) / std::max(s.viewport_size[0], 1.0f);
    const float v = (in.y - s.viewport_pos[1]) / std::max(s.viewport_size[1], 1.0f);
    const float nx = (2 * u - 1) * p.t, ny = (1 - 2 * v) * p.t / p.a;
    const float depth = std::max(in.z, 0.0f);
    const auto& f = p.axes.forward;
    const auto& r = p.axes.right;
    const auto& up = p.axes.up;
    return {s.origin.x + (f.x + nx * r.x + ny * up.x) * depth,
            s.origin.y + (f.y + nx * r.y + ny * up.y) * depth,
            s.origin.z + (f.z + nx * r.z + ny * up.z) * depth};
}

} // namespace

// Empties the lists and forgets earlier requests for engine entities and for rendering, so
// whatever a frame needs must be asked for after this.
void cszc_scene_reset(CszcScene& s, const CszcViewBlock& view, std::array<float, 2> virtual_size) {
    s.entities.clear();
    s.lights.clear();
    s.render_requested = false;
    s.view_flags = {true, false, false};
    s.engine_entities = {};
    s.origin = view.origin;
    s.angles = view.angles;
    s.fov_x = view.fov_x > 1 ? view.fov_x : 90;
    s.fov_y = fov_y_of(s.fov_x, virtual_size);
    s.viewport_pos = {0, 0};
    s.viewport_size = virtual_size;
}

// Gives no view until the program has called renderscene since the last reset. NaN is replaced
// before the clamp, which would pass it on.
std::optional<CszcViewBlock> cszc_view_override(const CszcScene& s) {
    if (!s.render_requested) return std::nullopt;
    const float fov = std::isnan(s.fov_x) ? 90.0f : std::clamp(s.fov_x, 10.0f, 170.0f);
    return CszcViewBlock{s.origin, s.angles, fov};
}

VmResult<void> cszc_scene_builtin(CszcHost& h, Vm& vm, NameId id) {
    CszcScene& s = h.state.scene;
    switch (id) {
    case NameId::clearscene:
        clearscene(h);
        return zvm::vm_ok();
    case NameId::addentities: {
        // The same mask does two jobs: bits 1 and 2 request the engine's own entity groups, and
        // any shared bit selects the program's entities by their drawmask field.
        const uint32_t mask = to_u32_sat(zvm::vm_parm_float(vm, 0));
        if (mask & 1) s.engine_entities[0] = true;
        if (mask & 2) s.engine_entities[1] = true;
        if (const auto dm = h.state.fields.drawmask)
            for (uint32_t e = 1; e < vm.edicts.slot_count(); ++e)
                if (cszc_entity_valid(vm, e) && (to_u32_sat(field_float(vm, e, *dm)) & mask) != 0)
                    add_entity(h, vm, e);
        return zvm::vm_ok();
    }
    case NameId::addentity:
        add_entity(h, vm, cszc_parm_entity(vm, 0));
        return zvm::vm_ok();
    case NameId::setproperty:
    case NameId::setviewprop:
        set_property(s, vm);
        zvm::vm_return_float(vm, 1);
        return zvm::vm_ok();
    case NameId::getproperty:
    case NameId::getviewprop:
        get_property(s, vm);
        return zvm::vm_ok();
    case NameId::renderscene:
        // Only records the request. The view is handed out later through cszc_view_override.
        s.render_requested = true;
        return zvm::vm_ok();
    case NameId::dynamiclight_add:
        // Lights past the limit are dropped silently.
        if (s.lights.size() < kMaxSceneLights)
            s.lights.push_back(SceneLight{zvm::vm_parm_vector(vm, 0), zvm::vm_parm_float(vm, 1), 0,
                                          zvm::vm_parm_vector(vm, 2), 0});
        return zvm::vm_ok();
    case NameId::project: {
        const Vec3 r = project(s, zvm::vm_parm_vector(vm, 0));
        zvm::vm_return_vector(vm, r.x, r.y, r.z);
        return zvm::vm_ok();
    }
    case NameId::unproject: {
        const Vec3 r = unproject(s, zvm::vm_parm_vector(vm, 0));
        zvm::vm_return_vector(vm, r.x, r.y, r.z);
        return zvm::vm_ok();
    }
    default:
        return zvm::vm_ok();
    }
}

} // namespace zorva::cszc
