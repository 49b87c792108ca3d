/*
 * Builds records that carry a point at a window to the place shown through it, and applies such a
 * record in either direction. Collection goes from trigger to target to destination to brush
 * model, then tests the world surfaces against that model's box; a failed lookup drops that
 * trigger alone. Flat mirrors use the same record with a reflection matrix in place of a rotation.
 * Both point mappings rely on the matrix being orthogonal, so that its transpose undoes it. No
 * state is kept between calls.
 */
#include "zrender/teleport_windows.h"

#include "zformats/entity_text.h"
#include "zrender/text_numbers.h"
#include "zrender/world.h"

#include <cmath>
#include <string_view>

namespace zrender {

namespace {

using Vec3 = std::array<float, 3>;

// Words are split at spaces and character codes 9 to 13, and exactly three must read as numbers:
// "1 2 3 " passes, while "1 2" and "1 2 3 4" give none.
std::optional<Vec3> three_floats(std::string_view text) {
    auto space = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
    Vec3 out{};
    size_t count = 0, pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && space(text[pos])) ++pos;
        size_t start = pos;
        while (pos < text.size() && !space(text[pos])) ++pos;
        // Trailing space leaves an empty word, which ends the scan without an error.
        if (start == pos) break;
        if (count == 3) return std::nullopt;
        auto v = read_f32(text.substr(start, pos - start));
        if (!v) return std::nullopt;
        out[count++] = *v;
    }
    if (count != 3) return std::nullopt;
    return out;
}

struct Destination {
    Vec3 origin{};
    float angle = 0;
};

// The one info_teleport_destination whose targetname is the target, or none.
std::optional<Destination> destination_of(const zformats::EntityLump& lump, std::string_view target) {
    const zformats::EntityKeys* found = nullptr;
    for (const zformats::EntityKeys& e : lump.entities) {
        auto name = zformats::entity_get(e, "targetname");
        if (!name || *name != target) continue;
        if (found) return std::nullopt; // the target names more than one entity
        found = &e;
    }
    // The class is checked only after the name has proved unique, so a second entity of another
    // class with the same name also rules the target out.
    if (!found ||
        zformats::entity_classname(*found) != std::optional<std::string_view>("info_teleport_destination"))
        return std::nullopt;
    auto origin_text = zformats::entity_get(*found, "origin");
    if (!origin_text) return std::nullopt;
    auto origin = three_floats(*origin_text);
    if (!origin) return std::nullopt;
    Destination d;
    d.origin = *origin;
    // Unlike the origin, the angle is optional: when missing or unreadable it stays 0.
    if (auto a = zformats::entity_get(*found, "angle"))
        if (auto v = read_f32(*a)) d.angle = *v;
    return d;
}

std::optional<uint64_t> brush_model_number(std::optional<std::string_view> model) {
    if (!model || model->empty() || model->front() != '*') return std::nullopt;
    return read_unsigned_decimal(model->substr(1), UINT64_MAX);
}

Vec3 vec(const zcore::Vec3& v) {
    return {v.x, v.y, v.z};
}

} // namespace

Vec3 destination_to_far(const DestinationRecord& d, const Vec3& x) {
    Vec3 rel{x[0] - d.point[0], x[1] - d.point[1], x[2] - d.point[2]};
    Vec3 out{};
    for (int i = 0; i < 3; ++i)
        out[i] = d.transform[i][0] * rel[0] + d.transform[i][1] * rel[1] + d.transform[i][2] * rel[2] +
                 d.destination[i];
    return out;
}

// Indexing the matrix by column applies its transpose, which is its inverse only while the rows
// stay unit length and perpendicular.
Vec3 destination_to_near(const DestinationRecord& d, const Vec3& y) {
    Vec3 rel{y[0] - d.destination[0], y[1] - d.destination[1], y[2] - d.destination[2]};
    Vec3 out{};
    for (int i = 0; i < 3; ++i)
        out[i] =
            d.transform[0][i] * rel[0] + d.transform[1][i] * rel[1] + d.transform[2][i] * rel[2] + d.point[i];
    return out;
}

// Expects a unit normal. The box centre is dropped onto the plane to get the fixed point: with
// normal (0, 0, 1), distance 16 and centre height 24, off is 8 and the point lies at height 16. A
// point at height 20 then maps to 12.
DestinationRecord planar_reflection_record(const Vec3& n, float distance, const Vec3& box_min,
                                           const Vec3& box_max, const Vec3& eye) {
    DestinationRecord d;
    d.box_min = box_min;
    d.box_max = box_max;
    d.normal = n;
    Vec3 c{(box_min[0] + box_max[0]) / 2, (box_min[1] + box_max[1]) / 2, (box_min[2] + box_max[2]) / 2};
    float off = n[0] * c[0] + n[1] * c[1] + n[2] * c[2] - distance;
    for (int i = 0; i < 3; ++i) d.point[i] = c[i] - off * n[i];
    d.destination = d.point;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) d.transform[i][j] = (i == j ? 1.0f : 0.0f) - 2.0f * n[i] * n[j];
    d.vis_point = eye;
    d.mirror = 1;
    return d;
}

bool bounds_apart(const Vec3& surface_min, const Vec3& surface_max, const Vec3& model_min,
                  const Vec3& model_max) {
    // A gap of exactly 2 still counts as touching: with surface_max 100, model_min 102 is not
    // apart but 103 is.
    for (int i = 0; i < 3; ++i)
        if (model_min[i] - 2 > surface_max[i] || surface_min[i] > model_max[i] + 2) return true;
    return false;
}

std::vector<DestinationRecord> teleport_windows_collect(const zformats::BspFile& map,
                                                        const RenderWorld& world) {
    std::vector<DestinationRecord> out;
    auto lump = zformats::entities_parse(std::string_view(map.entities));
    if (!lump || world.submodels.empty()) return out;
    const WorldSubmodel& sub = world.submodels[0];
    // The sum is taken in 64 bits so it cannot wrap, and is cut to the surfaces that exist.
    uint64_t surface_end =
        std::min<uint64_t>(uint64_t{sub.first_surface} + sub.surface_count, world.surfaces.size());
    for (const zformats::EntityKeys& e : lump->entities) {
        if (zformats::entity_classname(e) != std::optional<std::string_view>("trigger_teleport")) continue;
        if (zformats::entity_get(e, "targetname")) continue;
        // Flags that do not read as a number leave the trigger in.
        if (auto flags = zformats::entity_get(e, "spawnflags"))
            if (auto v = read_u32_decimal(*flags); v && (*v & 2)) continue;
        auto target = zformats::entity_get(e, "target");
        if (!target || target->empty()) continue;
        auto dest = destination_of(*lump, *target);
        if (!dest) continue;
        auto model = brush_model_number(zformats::entity_get(e, "model"));
        if (!model || *model >= map.models.size()) continue;
        const zformats::BspModel& brush = map.models[*model];
        Vec3 model_min = vec(brush.mins), model_max = vec(brush.maxs);
        for (uint64_t s = sub.first_surface; s < surface_end; ++s) {
            const WorldSurface& surf = world.surfaces[s];
            if (surf.texture >= map.textures.size() || !map.textures[surf.texture]) continue;
            const zformats::MipTexture& tex = *map.textures[surf.texture];
            if (tex.kind != zformats::TextureKind::Liquid || surf.kind != kSurfaceLiquid) continue;
            if (liquid_kind_from_name(tex.name) != 4) continue;
            if (bounds_apart(surf.mins, surf.maxs, model_min, model_max)) continue;
            Vec3 n{surf.plane[0], surf.plane[1], surf.plane[2]};
            if (surf.back_side) n = {-n[0], -n[1], -n[2]};
            // Written as a negated comparison so that a NaN normal is skipped too.
            if (!(std::fabs(n[2]) <= 0.1f)) continue;
            DestinationRecord d;
            d.box_min = surf.mins;
            d.box_max = surf.maxs;
            d.normal = n;
            for (int i = 0; i < 3; ++i) d.point[i] = (surf.mins[i] + surf.maxs[i]) / 2;
            d.destination = d.vis_point = {dest->origin[0], dest->origin[1], dest->origin[2] + 49.0f};
            // The turn takes the direction into the window, -n, to the destination's heading. For
            // n = (-1, 0, 0) that direction has heading 0, so an angle of 90 gives a quarter turn
            // and (1, 0, 0) becomes (0, 1, 0).
            float theta = dest->angle * 0.017453292f - std::atan2(-n[1], -n[0]);
            float c = std::cos(theta), sn = std::sin(theta);
            d.transform = {{{c, -sn, 0.0f}, {sn, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
            out.push_back(d);
        }
    }
    return out;
}

} // namespace zrender
