/*
 * Builds a pillared hall out of brushes, compiles and parses it, then fills in its light samples.
 * The work happens on the first request, and later callers share the same constant result. Order
 * matters: brushes, entities and texture pixels go into the builder before it compiles, and the
 * lighting needs the parsed faces. The lighting pass uses nothing but the parsed map, so it also
 * works on maps from elsewhere.
 */
#include "tests/support/zrender/real_map.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zsupport {

namespace {

constexpr float kHalf = 1024;   // the hall's inner half-width
constexpr float kHeight = 320;  // up to the sky
constexpr int kPillarRows = 16; // pillars per side of the grid
constexpr float kPillar = 32;   // a pillar's width
const char* const kTextures[] = {"brick1", "metal2", "stone3", "wood4"};

// Seed s gives indices from 16 + 32s to 30 + 32s, so the four textures share none; seed 3 ends at
// 126. Seeds above 7 would overflow the byte.
std::vector<uint8_t> texture_pattern(uint32_t seed) {
    std::vector<uint8_t> t(64 * 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            t[y * 64 + x] = static_cast<uint8_t>(16 + seed * 32 + ((x / 8 + y / 8) % 2) * 8 + (x * y) % 7);
    return t;
}

RealMap build() {
    RealMap m;
    MapBuilder& b = m.builder;
    const float t = 16;
    b.add_box({-kHalf - t, -kHalf - t, -t}, {kHalf + t, kHalf + t, 0});                         // floor
    // The west and east walls take in the corners and the other two fit between them, so the boxes
    // meet face to face without overlapping.
    b.add_box({-kHalf - t, -kHalf - t, 0}, {-kHalf, kHalf + t, kHeight});                       // west
    b.add_box({kHalf, -kHalf - t, 0}, {kHalf + t, kHalf + t, kHeight});                         // east
    b.add_box({-kHalf, -kHalf - t, 0}, {kHalf, -kHalf, kHeight});                               // south
    b.add_box({-kHalf, kHalf, 0}, {kHalf, kHalf + t, kHeight});                                 // north
    b.add_box({-kHalf - t, -kHalf - t, kHeight}, {kHalf + t, kHalf + t, kHeight + t}, kMapSky); // sky

    // The pool and the teleporter keep their corners of the grid free.
    const float pool_min[2] = {200, -800}, pool_max[2] = {600, -400};
    const float tele_min[2] = {760, -32}, tele_max[2] = {776, 32};
    // Sixteen pillars leave seventeen gaps, which keeps the grid off the walls: the step is about
    // 120.5 and the centres run from about -903.5 to 903.5.
    const float step = 2 * kHalf / float(kPillarRows + 1);
    for (int row = 0; row < kPillarRows; ++row) {
        for (int col = 0; col < kPillarRows; ++col) {
            const float x = -kHalf + step * float(col + 1), y = -kHalf + step * float(row + 1);
            // True when the pillar clears the box by more than 32 units on at least one side.
            // kPillar acts as a half-width here, which is the reach of a capital; a shaft reaches
            // half as far.
            auto outside = [&](const float lo[2], const float hi[2]) {
                return x + kPillar < lo[0] - 32 || x - kPillar > hi[0] + 32 || y + kPillar < lo[1] - 32 ||
                       y - kPillar > hi[1] + 32;
            };
            if (!outside(pool_min, pool_max) || !outside(tele_min, tele_max)) continue;
            // The first pillar would stand at about (-903.5, -903.5) and be 224 high, so without
            // this test the eye at height 200 and the player start would both be inside it.
            if (std::fabs(x - m.eye[0]) < 96 && std::fabs(y - m.eye[1]) < 96) continue;
            // Modulo 3 this comes down to row % 3, so rows 0, 3, 6 and so on up to 15 are the tall
            // ones.
            const float h = (row * 7 + col * 3) % 3 == 0 ? 224 : 128;
            const int tex = (row + col) % 4;
            b.add_box({x - kPillar / 2, y - kPillar / 2, 0}, {x + kPillar / 2, y + kPillar / 2, h}, kMapSolid,
                      kTextures[tex]);
            // Every third pillar carries a capital, as arches and trims add faces on real maps.
            if ((row + col) % 2 == 0)
                b.add_box({x - kPillar, y - kPillar, h}, {x + kPillar, y + kPillar, h + 16}, kMapSolid,
                          kTextures[(tex + 1) % 4]);
        }
    }
    b.add_box({pool_min[0], pool_min[1], 0}, {pool_max[0], pool_max[1], 24}, kMapWater, "*water");
    b.add_box({tele_min[0], tele_min[1], 0}, {tele_max[0], tele_max[1], 112}, kMapWater, "*teleport");
    // The trigger reaches past the visible field by 8 units in x and 16 in y on either side. Its
    // target must equal the targetname of the destination below.
    b.add_submodel({map_box({tele_min[0] - 8, tele_min[1] - 16, 0}, {tele_max[0] + 8, tele_max[1] + 16, 128},
                            kMapSolid, "trigger")},
                   {{"classname", "trigger_teleport"}, {"target", "hall_dest"}});
    b.add_entity({{"classname", "info_teleport_destination"},
                  {"targetname", "hall_dest"},
                  {"origin", "-600 600 24"},
                  {"angle", "315"}});
    b.add_entity({{"classname", "info_player_start"}, {"origin", "-900 -900 24"}});
    for (uint32_t i = 0; i < 4; ++i) b.texture_pixels(kTextures[i], 64, 64, texture_pattern(i));
    m.pool_centre = {(pool_min[0] + pool_max[0]) / 2, (pool_min[1] + pool_max[1]) / 2, 24};
    m.floor_origin = {-kHalf, -kHalf, 0};

    // If the parse fails, m.map stays as constructed.
    auto parsed = zformats::bsp_read(b.build());
    if (parsed) m.map = std::move(*parsed);
    real_map_lighting(m.map);
    return m;
}

} // namespace

// Emptying the lump first makes a repeated call give the same result as the first.
void real_map_lighting(zformats::BspFile& map) {
    map.lighting.clear();
    std::vector<zcore::Vec3> corners;
    for (size_t f = 0; f < map.faces.size(); ++f) {
        zformats::BspFace& face = map.faces[f];
        if (face.texinfo >= map.texinfo.size()) continue;
        const zformats::BspTexinfo& ti = map.texinfo[face.texinfo];
        corners.clear();
        for (uint32_t e = 0; e < face.num_edges; ++e) {
            const size_t se_at = size_t{face.first_edge} + e;
            if (se_at >= map.surf_edges.size()) break;
            const int32_t se = map.surf_edges[se_at];
            // A negative entry walks its edge backwards: -5 takes vertex 1 of edge 5, and 5 takes
            // vertex 0. Widening to 64 bits keeps the negation from overflowing for the smallest
            // int32_t.
            const size_t edge = static_cast<size_t>(se < 0 ? -int64_t{se} : se);
            if (edge >= map.edges.size()) continue;
            const uint32_t v = map.edges[edge].vertices[se < 0 ? 1 : 0];
            if (v >= map.vertexes.size()) continue;
            corners.push_back(map.vertexes[v]);
        }
        const auto [w, h] = map_face_luxels(corners, ti.s_axis, ti.t_axis);
        if (w == 0) continue;
        // The offset is the lump's length before this face's samples are added, so a face of 5 x 3
        // samples puts the next one 15 further on.
        face.light_offset = static_cast<int32_t>(map.lighting.size());
        // Style 0 takes the first slot and 255 marks the others unused, so the face needs just one
        // block of w x h samples.
        face.styles = {0, 255, 255, 255};
        for (size_t i = 0; i < w * h; ++i) map.lighting.push_back(map_face_sample(f, i));
    }
}

const RealMap& real_map() {
    // The static local is built on the first call, and callers on other threads wait for it to
    // finish.
    static const RealMap m = build();
    return m;
}

} // namespace zsupport
