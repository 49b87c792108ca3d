#include "src/view/frame_marks.h"

#include "src/view/frame_geometry.h"
#include "src/view/frame_lines.h"
#include "src/view/view_settings.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

namespace {

using namespace geometry;

zpart::Vec3 a3(Vec3 v) {
    return {v.x, v.y, v.z};
}

bool kind_on(const ImpactSwitches& on, uint8_t kind) {
    return kind == 0 ? on.bullets : kind == 1 ? on.nails : on.scorches;
}

} // namespace

ImpactSwitches impact_switches_read(const zcore::CvarRegistry& cv) {
    const bool enhanced = cvar_number(cv, "r_enhancedfx") != 0 && cvar_number(cv, "r_enhancedparticles") != 0;
    ImpactSwitches s;
    s.bullets = enhanced && cvar_number(cv, "r_impact_bullets") != 0;
    s.nails = enhanced && cvar_number(cv, "r_impact_nails") != 0;
    s.scorches = enhanced && cvar_number(cv, "r_impact_scorches") != 0;
    return s;
}

void impact_marks_upkeep(ImpactStore& store, const ImpactSwitches& on, double now, double lifetime,
                         std::size_t limit) {
    if (!on.any()) {
        // Everything goes but the atlas, which a later switch-on reuses.
        const bool ready = store.atlas_ready;
        const zframe::TextureId atlas = store.atlas;
        store = ImpactStore{};
        store.atlas_ready = ready;
        store.atlas = atlas;
        store.last_time = now;
        return;
    }
    store.last_time = now;
    std::erase_if(store.world_marks, [&](const WorldMark& m) {
        const double age = now - m.created;
        return !kind_on(on, m.kind) || !(age < lifetime);
    });
    if (!on.nails) store.loose_marks.clear();
    std::erase_if(store.loose_marks, [&](const LooseMark& m) { return !(now - m.created < lifetime); });
    while (store.world_marks.size() + store.loose_marks.size() > limit) {
        const bool world_first = !store.world_marks.empty() &&
                                 (store.loose_marks.empty() ||
                                  store.world_marks.front().created < store.loose_marks.front().created);
        if (world_first)
            store.world_marks.pop_front();
        else
            store.loose_marks.pop_front();
    }
}

std::vector<uint8_t> impact_atlas_pixels() {
    std::vector<uint8_t> px(96 * 32 * 4, 255);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float nx = (x - 15.5f) / 15.5f, ny = (y - 15.5f) / 15.5f, r = std::sqrt(nx * nx + ny * ny);
            const float noise = static_cast<float>((139 * y + x * (73 + 17 * y)) % 31) / 155;
            uint8_t* hole = &px[static_cast<std::size_t>((y * 96 + x) * 4)];
            const uint8_t g = r < 0.5f ? 18 : (-nx > ny ? 155 : 75);
            hole[0] = hole[1] = hole[2] = g;
            hole[3] = static_cast<uint8_t>(
                std::clamp(std::min(std::max(noise + 0.85f - r, 0.0f), 0.15f) / 0.15f * 255, 0.0f, 255.0f));
            uint8_t* blot = &px[static_cast<std::size_t>((y * 96 + x + 32) * 4)];
            blot[3] = static_cast<uint8_t>(
                std::clamp(std::min(std::max(noise + 1.0f - r, 0.0f), 0.35f) / 0.35f * 255, 0.0f, 255.0f));
        }
    return px;
}

uint8_t impact_mark_alpha(double lifetime, double age) {
    const double a = std::clamp((lifetime - age) / 5, 0.0, 1.0) * 255;
    return std::isfinite(a) ? static_cast<uint8_t>(a) : 0;
}

void impact_marks_draw(const ImpactStore& store, double now, double lifetime, zframe::LineBatch& lines) {
    auto first = static_cast<uint32_t>(lines.indices.size());
    for (const WorldMark& m : store.world_marks) {
        // Marks on brush entities wait for the brush entities of the frame (not part of the program yet).
        if (m.entity != 0 || m.vertices.size() < 3) continue;
        const uint8_t alpha = impact_mark_alpha(lifetime, now - m.created);
        const float c = m.kind == 0 ? 0 : 1;
        const uint32_t colour = m.kind == 0 ? pack_colour(90, 82, 70, alpha) : pack_colour(12, 10, 8, alpha);
        const auto base = static_cast<uint32_t>(lines.vertices.size());
        for (const MarkVertex& v : m.vertices)
            vertex(lines, add(v.position, mul(m.normal, 0.12f)), (v.u + c) / 3, v.v, colour);
        for (uint32_t k = 1; k + 1 < m.vertices.size(); ++k)
            lines.indices.insert(lines.indices.end(), {base, base + k, base + k + 1});
    }
    line_batch_push_range(lines, store.atlas, first, 0, 0);
    first = static_cast<uint32_t>(lines.indices.size());
    for (const LooseMark& m : store.loose_marks) {
        // Nails stuck in animated creatures need the poses of the frame (not part of the program yet).
        if (m.anchor == 1 || (m.anchor == 0 && m.entity != 0)) continue;
        const Vec3 p = m.position, d = m.axis;
        const Vec3 up = std::abs(d.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
        const Vec3 a1 = normalize_or_zero(cross(d, up)), a2 = cross(d, a1);
        const Vec3 back = sub(p, mul(d, 6)), front = sub(p, d);
        const Vec3 offsets[4] = {add(mul(a1, 0.3f), mul(a2, 0.3f)), add(mul(a1, -0.3f), mul(a2, 0.3f)),
                                 add(mul(a1, -0.3f), mul(a2, -0.3f)), add(mul(a1, 0.3f), mul(a2, -0.3f))};
        const uint8_t alpha = impact_mark_alpha(lifetime, now - m.created);
        static constexpr uint8_t kShade[4] = {150, 95, 65, 115};
        for (int k = 0; k < 4; ++k) {
            const int i = k, j = (k + 1) % 4;
            const uint32_t colour = pack_colour(kShade[k], kShade[k], kShade[k], alpha);
            const auto base = static_cast<uint32_t>(lines.vertices.size());
            for (const Vec3& q : {add(back, offsets[i]), add(back, offsets[j]), add(front, offsets[j]),
                                  add(front, offsets[i]), p})
                vertex(lines, q, 0.8333333f, 0.5f, colour);
            lines.indices.insert(lines.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3,
                                                       base + 3, base + 2, base + 4});
        }
    }
    line_batch_push_range(lines, store.atlas, first, 0, 0);
}

void impact_marks_frame(ImpactStore& store, const std::vector<zclient::Impact>& events,
                        const zcore::CvarRegistry& cv, double now, zpart::FxWorld& world,
                        const Vec3& view_origin, FrameRenderPort* port, zframe::LineBatch& lines,
                        StandInNotes& notes) {
    const ImpactSwitches on = impact_switches_read(cv);
    const double lifetime = std::clamp(cvar_number(cv, "r_impact_lifetime", 120), 5.0f, 600.0f);
    const auto limit =
        static_cast<std::size_t>(std::clamp(cvar_number(cv, "r_impact_limit", 512), 32.0f, 2048.0f));
    if (on.any() && world.fx_world_ready())
        for (const zclient::Impact& e : events) {
            if (e.kind > 2 || !kind_on(on, e.kind)) continue;
            const zpart::Vec3 at = a3(e.origin);
            const Vec3 s = [&] {
                const zpart::Vec3 g = hit_source_estimate(notes, a3(view_origin), at);
                return Vec3{g[0], g[1], g[2]};
            }();
            const Vec3 d = normalize_or_zero(sub(e.origin, s));
            if (e.kind == 2) {
                static constexpr Vec3 kAxes[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                                  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
                for (const Vec3& ax : kAxes)
                    impact_mark_trace(notes, store, world, at, a3(add(e.origin, mul(ax, 96))), 2, now);
            } else if (e.kind == 0) {
                impact_mark_trace(notes, store, world, a3(sub(e.origin, mul(d, 8))),
                                  a3(add(e.origin, mul(d, 16))), 0, now);
            } else {
                // Nails are the nail tracking's, which waits for the impact effects' library.
                notes.say("nail_impacts_update");
            }
        }
    impact_marks_upkeep(store, on, now, lifetime, limit);
    if (store.world_marks.empty() && store.loose_marks.empty()) return;
    if (!store.atlas_ready) {
        if (!port) return;
        auto made = port->create_texture(96, 32, impact_atlas_pixels(), 3);
        if (!made) return; // no marks this frame; tried again on the next
        store.atlas = *made;
        store.atlas_ready = true;
    }
    impact_marks_draw(store, now, lifetime, lines);
}

} // namespace zorva::view
