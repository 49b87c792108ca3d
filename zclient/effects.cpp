// Dynamic lights, beam segments, the classic particle store and the classic effects.
#include "zclient/effects.h"

#include "zcore/mathlib.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zclient {

namespace {

constexpr uint8_t kRamp1[8] = {111, 109, 107, 105, 103, 101, 99, 97};
constexpr uint8_t kRamp2[8] = {111, 110, 109, 108, 107, 106, 104, 102};
constexpr uint8_t kRamp3[6] = {109, 107, 6, 5, 4, 3};
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

float length3(Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A zero or NaN length gives the zero vector instead of a division by zero.
Vec3 normalized(Vec3 v) {
    float len = length3(v);
    if (!(len > 0.0f)) return {};
    return {v.x / len, v.y / len, v.z / len};
}

// A cast from an out-of-range double is undefined, so the ends are clamped and NaN becomes 0.
int32_t saturate_i32(double v) {
    if (v != v) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

} // namespace

// A linear congruential step; the arithmetic is unsigned because signed overflow is undefined. It
// returns bits 16 to 30, so 0 to 32767, and callers can use % and & without negative results. From
// seed 0 the state becomes 2531011 and the result is 38.
int32_t effect_random(ClientState& s) {
    uint32_t seed = static_cast<uint32_t>(s.effect_seed) * 214013u + 2531011u;
    s.effect_seed = static_cast<int32_t>(seed);
    return static_cast<int32_t>((seed >> 16) & 0x7FFF);
}

// Picks a slot in order: the light with the same non-zero key, an expired one, a new one, and slot
// 0 when the store is full. Key 0 skips the key match, so such lights stay separate. The reference
// points into s.dlights, where cl_decay_lights moves entries, so it must not be kept past that
// call.
Dlight& cl_alloc_dlight(ClientState& s, int32_t key) {
    Dlight* light = nullptr;
    if (key != 0) {
        for (Dlight& d : s.dlights)
            if (d.key == key) {
                light = &d;
                break;
            }
    }
    if (!light) {
        for (Dlight& d : s.dlights)
            if (d.die < s.time) {
                light = &d;
                break;
            }
    }
    if (!light) {
        if (s.dlights.size() < kMaxDlights) {
            light = &s.dlights.emplace_back();
        } else {
            light = &s.dlights[0];
        }
    }
    *light = Dlight{};
    light->key = key;
    return *light;
}

void cl_decay_lights(ClientState& s) {
    float step = static_cast<float>(std::max(s.time - s.old_time, 0.0));
    for (size_t i = 0; i < s.dlights.size();) {
        Dlight& d = s.dlights[i];
        d.radius -= d.decay * step;
        if (!(d.radius > 0.0f) || d.die < s.time) {
            d = s.dlights.back();
            s.dlights.pop_back();
            continue;
        }
        ++i;
    }
}

void cl_update_beams(ClientState& s) {
    s.beam_segments.clear();
    // The seed follows the clock, so the same time gives the same segment rolls. Other effects
    // draw from this seed too and continue from where the beams leave it.
    s.effect_seed = saturate_i32(s.time * 1000.0);
    for (Beam& b : s.beams) {
        if (!(b.start_time <= s.time && s.time <= b.end_time)) continue;
        // A beam of the view entity follows that entity's present origin. The sign test comes
        // before the cast, which would turn a negative entity into a huge number.
        if (b.entity >= 0 && static_cast<uint64_t>(b.entity) == s.view_entity &&
            s.view_entity < s.entities.size())
            b.start = s.entities[s.view_entity].origin;
        if (b.model.empty()) continue;
        Vec3 d{b.end.x - b.start.x, b.end.y - b.start.y, b.end.z - b.start.z};
        float yaw, pitch;
        if (d.x == 0.0f && d.y == 0.0f) {
            yaw = 0;
            pitch = d.z > 0.0f ? 90.0f : 270.0f;
        } else {
            // Angles are cut to whole degrees and brought into 0 to 359: an offset of (100, -30,
            // 0) is about -16.7 degrees, cut to -16, and becomes yaw 344.
            int32_t y =
                saturate_i32(std::atan2(static_cast<double>(d.y), static_cast<double>(d.x)) * kRadToDeg);
            if (y < 0) y += 360;
            double flat = std::sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y);
            int32_t p = saturate_i32(std::atan2(static_cast<double>(d.z), flat) * kRadToDeg);
            if (p < 0) p += 360;
            yaw = static_cast<float>(y);
            pitch = static_cast<float>(p);
        }
        float remaining = length3(d);
        if (!(remaining > 0.0f)) continue;
        Vec3 dir = normalized(d);
        Vec3 org = b.start;
        // One segment per started 30 units: a length of 100 gives four, at 0, 30, 60 and 90. A
        // full list ends the whole update, so later beams get neither segments nor a new start
        // this time.
        while (remaining > 0.0f) {
            if (s.beam_segments.size() >= kMaxBeamSegments) return;
            float roll = static_cast<float>(effect_random(s) % 360);
            s.beam_segments.push_back(BeamSegment{b.model, org, pitch, yaw, roll});
            org = {org.x + dir.x * 30.0f, org.y + dir.y * 30.0f, org.z + dir.z * 30.0f};
            remaining -= 30.0f;
        }
    }
}

void cl_run_particles(ClientState& s) {
    ParticleStore& p = s.particles;
    const float now = static_cast<float>(s.time);
    const float ft = static_cast<float>(s.time - s.old_time);
    // The common frame removes nothing: look first with a loop that vectorises, remove only when needed.
    bool expired = false;
    for (size_t i = 0; i < p.size(); ++i) expired |= p.die[i] < now;
    if (expired) {
        for (size_t i = 0; i < p.size();) {
            if (p.die[i] < now) {
                particle_remove(p, i);
                continue;
            }
            ++i;
        }
    }
    // Count and pointers are taken after the removals, which change the size. Positions move
    // first, by the velocity of the previous step.
    const size_t n = p.size();
    float* ox = p.ox.data();
    float* oy = p.oy.data();
    float* oz = p.oz.data();
    float* vx = p.vx.data();
    float* vy = p.vy.data();
    float* vz = p.vz.data();
    for (size_t i = 0; i < n; ++i) ox[i] += vx[i] * ft;
    for (size_t i = 0; i < n; ++i) oy[i] += vy[i] * ft;
    for (size_t i = 0; i < n; ++i) oz[i] += vz[i] * ft;

    // Per-type motion, ramp and colour as table entries, so the update is one branch-free pass; a
    // particle whose ramp ran out is removed after it. Each particle is updated exactly once whatever
    // order removals bring, as when a moved particle is processed in its new place.
    const float grav = s.gravity * ft * 0.05f;
    // With gravity 800 and a frame of 0.01 s, grav is 0.4 and dvel 0.04: before gravity, explode
    // gains 4 percent of its velocity per frame, explode2 loses 1 percent, and blob2 loses 4
    // percent in x and y only.
    const float dvel = 4.0f * ft;
    const float inf = std::numeric_limits<float>::infinity();
    // Indexed by type: static, gravity, slow gravity, fire, explode, explode2, blob, blob2, other.
    const float kxy[9] = {0, 0, 0, 0, dvel, -ft, dvel, -dvel, 0};
    const float kz[9] = {0, 0, 0, 0, dvel, -ft, dvel, 0, 0};
    const float gz[9] = {0, -grav, -grav, grav, -grav, -grav, -grav, -grav, 0};
    // Ramp steps per second. With the limits below they can end a particle before die does:
    // explode from ramp 0 lasts about 8 / 10 = 0.8 s, although cl_particle_effect gives it 5 s.
    const float rr[9] = {0, 0, 0, 5.0f * ft, 10.0f * ft, 15.0f * ft, 0, 0, 0};
    const float limit[9] = {inf, inf, inf, 6, 8, 8, inf, inf, inf};
    static constexpr uint8_t kRampOf[9][8] = {
        {},
        {},
        {},
        {kRamp3[0], kRamp3[1], kRamp3[2], kRamp3[3], kRamp3[4], kRamp3[5], kRamp3[5], kRamp3[5]},
        {kRamp1[0], kRamp1[1], kRamp1[2], kRamp1[3], kRamp1[4], kRamp1[5], kRamp1[6], kRamp1[7]},
        {kRamp2[0], kRamp2[1], kRamp2[2], kRamp2[3], kRamp2[4], kRamp2[5], kRamp2[6], kRamp2[7]},
        {},
        {},
        {}};
    static constexpr uint8_t kRampMask[9] = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    float* ramp = p.ramp.data();
    uint8_t* color = p.color.data();
    const uint8_t* type = p.type.data();
    bool spent = false;
    for (size_t i = 0; i < n; ++i) {
        const size_t t = type[i] < 8 ? type[i] : 8;
        // No branches: a zero coefficient adds exactly nothing, and the colour mask keeps the colour
        // of the types without a ramp.
        vx[i] += vx[i] * kxy[t];
        vy[i] += vy[i] * kxy[t];
        vz[i] += vz[i] * kz[t] + gz[t];
        const float r = ramp[i] + rr[t];
        ramp[i] = r;
        spent |= !(r < limit[t]);
        // The argument order matters: std::max returns its first argument when the comparison
        // fails, so std::max(0.0f, r) turns NaN into 0, while the reverse would carry NaN into the
        // int cast.
        const float rc = std::min(std::max(0.0f, r), 7.0f); // NaN reads as 0; such a particle leaves
        const uint8_t m = kRampMask[t];
        color[i] = static_cast<uint8_t>((kRampOf[t][static_cast<int>(rc)] & m) | (color[i] & ~m));
    }
    if (!spent) return;
    // The limits repeat the table above and must change with it, or a spent particle stays. The
    // range test needs kPtFire to kPtExplode2 to be consecutive. The negated comparison also
    // removes a NaN ramp.
    for (size_t i = 0; i < p.size();) {
        const uint8_t t = p.type[i];
        if (t >= kPtFire && t <= kPtExplode2 && !(p.ramp[i] < (t == kPtFire ? 6.0f : 8.0f))) {
            particle_remove(p, i);
            continue;
        }
        ++i;
    }
}

// A count of exactly 1024 selects the explosion, which ignores dir and color; other positive
// counts make a puff that drifts along dir. Both stop at the first particle the store refuses.
void cl_particle_effect(ClientState& s, Vec3 o, Vec3 dir, uint8_t color, int32_t count) {
    if (count <= 0) return;
    const float t = static_cast<float>(s.time);
    if (count == 1024) {
        for (int i = 0; i < 1024; ++i) {
            Particle p;
            p.die = t + 5.0f;
            p.color = 111;
            p.type = (i & 1) ? kPtExplode : kPtExplode2;
            for (int a = 0; a < 3; ++a) {
                p.origin[a] = o[a] + static_cast<float>(effect_random(s) % 32 - 16);
                p.velocity[a] = static_cast<float>(effect_random(s) % 512 - 256);
            }
            p.ramp = static_cast<float>(effect_random(s) & 3);
            if (!particle_add(s.particles, p)) return;
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        Particle p;
        p.die = t + 0.1f * static_cast<float>(effect_random(s) % 5);
        // The low three bits are random and the rest is kept, so color 73 gives 72 to 79.
        p.color = static_cast<uint8_t>((color & 0xF8) + (effect_random(s) & 7));
        for (int a = 0; a < 3; ++a) p.origin[a] = o[a] + static_cast<float>((effect_random(s) & 15) - 8);
        p.velocity = {dir.x * 15.0f, dir.y * 15.0f, dir.z * 15.0f};
        p.type = kPtSlowGrav;
        if (!particle_add(s.particles, p)) return;
    }
}

void cl_blob_explosion(ClientState& s, Vec3 o) {
    const float t = static_cast<float>(s.time);
    for (int i = 0; i < 1024; ++i) {
        Particle p;
        // Masking with 8 gives 0 or 8 and nothing between, so the life is 1.0 or 1.4 s.
        p.die = t + 1.0f + static_cast<float>(effect_random(s) & 8) * 0.05f;
        if (i & 1) {
            p.type = kPtBlob;
            p.color = static_cast<uint8_t>(66 + effect_random(s) % 6);
        } else {
            p.type = kPtBlob2;
            p.color = static_cast<uint8_t>(150 + effect_random(s) % 6);
        }
        for (int a = 0; a < 3; ++a) {
            p.origin[a] = o[a] + static_cast<float>(effect_random(s) % 32 - 16);
            p.velocity[a] = static_cast<float>(effect_random(s) % 512 - 256);
        }
        if (!particle_add(s.particles, p)) return;
    }
}

void cl_explosion2(ClientState& s, Vec3 o, uint32_t color_start, int32_t color_length) {
    const float t = static_cast<float>(s.time);
    // A length of 0 or less becomes 1, a single colour. Otherwise the colours cycle: start 230 and
    // length 5 give 230 to 234, then 230 again.
    const uint32_t wrap = static_cast<uint32_t>(std::max(color_length, 1));
    uint32_t k = 0;
    for (int i = 0; i < 512; ++i) {
        Particle p;
        p.die = t + 0.3f;
        p.type = kPtBlob;
        p.color = static_cast<uint8_t>(color_start + k);
        k = (k + 1 >= wrap) ? 0 : k + 1;
        for (int a = 0; a < 3; ++a) {
            p.origin[a] = o[a] + static_cast<float>(effect_random(s) % 32 - 16);
            p.velocity[a] = static_cast<float>(effect_random(s) % 512 - 256);
        }
        if (!particle_add(s.particles, p)) return;
    }
}

// A 32 by 32 grid, so up to 1024 particles, with cells of 8 units and a jitter of 0 to 7 that
// fills the span from -128 to 127. The fixed z of 256 makes every direction point upwards.
void cl_lava_splash(ClientState& s, Vec3 o) {
    const float t = static_cast<float>(s.time);
    for (int i = -16; i < 16; ++i) {
        for (int j = -16; j < 16; ++j) {
            Particle p;
            p.die = t + 2.0f + static_cast<float>(effect_random(s) & 31) * 0.02f;
            p.color = static_cast<uint8_t>(224 + (effect_random(s) & 7));
            p.type = kPtSlowGrav;
            Vec3 dir;
            dir.x = static_cast<float>(j * 8 + (effect_random(s) & 7));
            dir.y = static_cast<float>(i * 8 + (effect_random(s) & 7));
            dir.z = 256;
            p.origin = {o.x + dir.x, o.y + dir.y, o.z + static_cast<float>(effect_random(s) & 63)};
            Vec3 n = normalized(dir);
            float vel = 50.0f + static_cast<float>(effect_random(s) & 63);
            p.velocity = {n.x * vel, n.y * vel, n.z * vel};
            if (!particle_add(s.particles, p)) return;
        }
    }
}

// 8 by 8 by 14 points make up to 896 particles. The direction comes from the grid position without
// the jitter; at i, j and k all 0 it is the zero vector, so that particle has no starting speed.
void cl_teleport_splash(ClientState& s, Vec3 o) {
    const float t = static_cast<float>(s.time);
    for (int i = -16; i < 16; i += 4) {
        for (int j = -16; j < 16; j += 4) {
            for (int k = -24; k < 32; k += 4) {
                Particle p;
                p.die = t + 0.2f + static_cast<float>(effect_random(s) & 7) * 0.02f;
                p.color = static_cast<uint8_t>(7 + (effect_random(s) & 7));
                p.type = kPtSlowGrav;
                p.origin.x = o.x + static_cast<float>(i + (effect_random(s) & 3));
                p.origin.y = o.y + static_cast<float>(j + (effect_random(s) & 3));
                p.origin.z = o.z + static_cast<float>(k + (effect_random(s) & 3));
                Vec3 n = normalized(
                    {static_cast<float>(j * 8), static_cast<float>(i * 8), static_cast<float>(k * 8)});
                float vel = 50.0f + static_cast<float>(effect_random(s) & 63);
                p.velocity = {n.x * vel, n.y * vel, n.z * vel};
                if (!particle_add(s.particles, p)) return;
            }
        }
    }
}

void cl_entity_particles(ClientState& s, Vec3 o) {
    constexpr size_t kNormals = 162;
    // The random turning rates, 0 to 2.55, are drawn once and then kept, so each particle goes on
    // along its own path from call to call; new rates each time would make it jump.
    if (s.entity_particle_velocities.empty()) {
        s.entity_particle_velocities.resize(kNormals);
        for (Vec3& v : s.entity_particle_velocities)
            for (int a = 0; a < 3; ++a) v[a] = static_cast<float>(effect_random(s) & 255) * 0.01f;
    }
    const float t = static_cast<float>(s.time);
    const size_t n = std::min(kNormals, s.vertex_normals.size());
    for (size_t i = 0; i < n; ++i) {
        const Vec3& v = s.entity_particle_velocities[i];
        const Vec3& nrm = s.vertex_normals[i];
        float a = t * v.x, b = t * v.y;
        Vec3 fwd{std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), -std::sin(b)};
        Particle p;
        for (int k = 0; k < 3; ++k) p.origin[k] = o[k] + nrm[k] * 64.0f + fwd[k] * 16.0f;
        p.color = 111;
        p.type = kPtExplode;
        // The life is so short that the effect has to be emitted again every frame to stay in
        // view.
        p.die = t + 0.01f;
        if (!particle_add(s.particles, p)) return;
    }
}

// The low part of kind picks the style, and values from 128 only narrow the spacing, so 130 is
// style 2 at spacing 1. A length of 30 gives 10 particles at spacing 3, and 5 in style 4, which
// adds 3.
void cl_emit_trail(ClientState& s, Vec3 start, Vec3 end, uint32_t kind) {
    Vec3 d{end.x - start.x, end.y - start.y, end.z - start.z};
    float remaining = length3(d);
    if (!(remaining > 0.0f)) return;
    const float spacing = kind < 128 ? 3.0f : 1.0f;
    const uint32_t tk = kind % 128;
    if (tk > 6) return;
    Vec3 dir = normalized(d);
    Vec3 point = start;
    const float t = static_cast<float>(s.time);
    while (remaining > 0.0f) {
        Particle p;
        switch (tk) {
        case 0:
        case 1: {
            // The start is 0 to 3, or 2 to 5 for style 1, which stays within the six entries of
            // kRamp3. A later start shortens the life: at 5 steps per second, from 2 it lasts
            // about 0.8 s.
            int32_t ramp = (effect_random(s) & 3) + (tk == 1 ? 2 : 0);
            for (int a = 0; a < 3; ++a) p.origin[a] = point[a] + static_cast<float>(effect_random(s) % 6 - 3);
            p.color = kRamp3[ramp];
            p.ramp = static_cast<float>(ramp);
            p.type = kPtFire;
            p.die = t + 2.0f;
            break;
        }
        case 2:
        case 4:
            p.color = static_cast<uint8_t>(67 + (effect_random(s) & 3));
            for (int a = 0; a < 3; ++a) p.origin[a] = point[a] + static_cast<float>(effect_random(s) % 6 - 3);
            p.type = kPtGrav;
            p.die = t + 2.0f;
            break;
        case 3:
        case 5: {
            // The counter lives in the client state, so the pattern carries on between calls. Bit
            // 0 switches the side, and bit 2 the colour after every four particles: for dir (1, 0,
            // 0) the velocities are (0, -30, 0) and (0, 30, 0) in turn.
            uint32_t c = s.trail_counter++;
            p.color = static_cast<uint8_t>((tk == 3 ? 52 : 230) + ((c & 4) ? 8 : 0));
            p.origin = point;
            if ((c & 1) == 0)
                p.velocity = {30.0f * dir.y, -30.0f * dir.x, 0.0f};
            else
                p.velocity = {-30.0f * dir.y, 30.0f * dir.x, 0.0f};
            p.type = kPtStatic;
            p.die = t + 0.5f;
            break;
        }
        default:
            p.color = static_cast<uint8_t>(152 + (effect_random(s) & 3));
            for (int a = 0; a < 3; ++a)
                p.origin[a] = point[a] + static_cast<float>((effect_random(s) & 15) - 8);
            p.type = kPtStatic;
            p.die = t + 0.3f;
            break;
        }
        if (!particle_add(s.particles, p)) return;
        point = {point.x + dir.x, point.y + dir.y, point.z + dir.z};
        remaining -= spacing + (tk == 4 ? 3.0f : 0.0f);
    }
}

// Only the asked name is lower-cased, so effect_names must hold lower-case names for a match.
bool cl_find_effect(const ClientState& s, std::string_view name) {
    if (s.effect_names.empty()) return false;
    // Lower-cased on the stack: this runs for every temporary entity and trail.
    char buf[64];
    std::string heap;
    std::string_view lower;
    auto lower_into = [](std::string_view from, char* to) {
        for (size_t i = 0; i < from.size(); ++i) {
            char c = from[i];
            to[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    };
    if (name.size() <= sizeof buf) {
        lower_into(name, buf);
        lower = std::string_view(buf, name.size());
    } else {
        heap.resize(name.size());
        lower_into(name, heap.data());
        lower = heap;
    }
    if (s.effect_names.find(lower) != s.effect_names.end()) return true;
    // A name such as te_explosion2_230_5 also counts as found when plain te_explosion2 is present.
    return lower.starts_with("te_explosion2_") &&
           s.effect_names.find(std::string_view("te_explosion2")) != s.effect_names.end();
}

} // namespace zclient
