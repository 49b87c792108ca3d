#include "tests/support/zrender/large_map.h"

#include "tests/support/map_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace zsupport {

namespace {

constexpr float kHalf = kLargeMapHalf;
constexpr float kSky = 384;       // the sky's underside
constexpr float kBase = -32;      // the floor under the tiles
constexpr int kTiles = 30;        // tiles per side of the courtyard's floor
constexpr int kWallTextures = 54; // with water, lava, teleporter, sky and the trigger: 59

uint32_t mix(uint32_t a, uint32_t b, uint32_t c = 0) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

std::string wall_texture(uint32_t n) {
    const uint32_t k = n % kWallTextures;
    return std::string("dm") + char('a' + k / 10) + char('0' + k % 10);
}

std::vector<uint8_t> texture_pattern(uint32_t seed) {
    std::vector<uint8_t> t(64 * 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            t[y * 64 + x] =
                static_cast<uint8_t>(16 + (seed * 13) % 200 + ((x / 8 + y / 8) % 2) * 8 + (x * y) % 7);
    return t;
}

struct Arena {
    MapBuilder& b;
    const LargeMapSpec& spec;
    uint32_t brushes = 0;

    // A box whose faces take texture `tex` with offsets of their own, so faces of one texture carry
    // several texinfo records as on real maps.
    void box(zcore::Vec3 lo, zcore::Vec3 hi, uint32_t tex, int32_t contents = kMapSolid) {
        MapBrush brush = map_box(lo, hi, contents, contents == kMapSolid ? wall_texture(tex) : std::string());
        const uint32_t h = mix(brushes++, tex, 77);
        brush.tex_shift = {float(h % 9) * 8, float((h >> 8) % 3) * 16};
        b.add_brush(std::move(brush));
    }

    // Whether a box of half size r about (x, y) stays clear of the demo's circles.
    bool clear(float x, float y, float r) const {
        const float d = std::sqrt(x * x + y * y);
        for (float ring : spec.clear_rings)
            if (std::fabs(d - ring) < r * 1.42f + 48) return false;
        return true;
    }
};

void shell(Arena& a) {
    const float t = 16;
    const float h = kHalf;
    a.box({-h - t, -h - t, kBase - t}, {h + t, h + t, kBase}, 1);
    a.box({-h - t, -h - t, kBase}, {-h, h + t, kSky}, 2);
    a.box({h, -h - t, kBase}, {h + t, h + t, kSky}, 2);
    a.box({-h, -h - t, kBase}, {h, -h, kSky}, 3);
    a.box({-h, h, kBase}, {h, h + t, kSky}, 3);
    a.b.add_box({-h - t, -h - t, kSky}, {h + t, h + t, kSky + t}, kMapSky, "sky1");
}

// The floor: tiles of 128 units, most level with the ground, some sunk or raised a step.
void tiles(Arena& a) {
    const float size = 2 * kHalf / kTiles;
    for (int row = 0; row < kTiles; ++row)
        for (int col = 0; col < kTiles; ++col) {
            const float x = -kHalf + size * float(col), y = -kHalf + size * float(row);
            const uint32_t h = mix(uint32_t(row), uint32_t(col), 1);
            float top = 0;
            if (h % 4 == 0) top = -16;
            if (h % 5 == 0) top = -8;
            if (h % 7 == 0) top = 8;
            // Raised tiles only where no player runs.
            if (top > 0 && !a.clear(x + size / 2, y + size / 2, size / 2)) top = 0;
            a.box({x, y, kBase}, {x + size, y + size, top}, 4 + (h >> 4) % 8);
        }
}

void pillar(Arena& a, float x, float y, float height, uint32_t tex) {
    a.box({x - 16, y - 16, 0}, {x + 16, y + 16, height}, tex);
    a.box({x - 24, y - 24, height}, {x + 24, y + 24, height + 12}, tex + 1);
}

// Pillars, crates and low walls wherever the circles leave room.
void obstacles(Arena& a) {
    const float step = 192;
    const int n = int(2 * kHalf / step);
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            const uint32_t jitter = mix(uint32_t(row), uint32_t(col), 3);
            const float x = -kHalf + step * (float(col) + 0.5f) + float(jitter % 9) * 8 - 32,
                        y = -kHalf + step * (float(row) + 0.5f) + float((jitter >> 8) % 9) * 8 - 32;
            if (std::fabs(x) > kHalf - 320 && std::fabs(y) > kHalf - 320) continue; // the corner platforms
            if (std::fabs(x) > kHalf - 200 || std::fabs(y) > kHalf - 200) continue; // the buildings
            const uint32_t h = mix(uint32_t(row), uint32_t(col), 2);
            const uint32_t tex = 12 + (h >> 8) % 20;
            switch (h % 5) {
            case 0:
            case 1:
                if (a.clear(x, y, 24)) pillar(a, x, y, h % 2 ? 160 : 224, tex);
                break;
            case 2: // a stack of crates
                if (a.clear(x, y, 40)) {
                    a.box({x - 32, y - 32, 0}, {x, y, 32}, tex);
                    a.box({x, y - 32, 0}, {x + 32, y, 32}, tex + 1);
                    a.box({x - 32, y, 0}, {x, y + 32, 32}, tex + 2);
                    a.box({x - 16, y - 16, 32}, {x + 16, y + 16, 56}, tex);
                }
                break;
            case 3: // a low wall of blocks
                for (int k = -2; k < 2; ++k) {
                    const float cx = (h >> 3) % 2 ? x + float(k) * 24 + 12 : x,
                                cy = (h >> 3) % 2 ? y : y + float(k) * 24 + 12;
                    if (!a.clear(cx, cy, 12)) continue;
                    a.box({cx - 12, cy - 12, 0}, {cx + 12, cy + 12, 48 + float(k & 1) * 8},
                          tex + uint32_t(k & 1));
                }
                break;
            default: // an arch
                if (a.clear(x, y, 56)) {
                    const bool along_x = (h >> 3) % 2;
                    const float dx = along_x ? 48 : 8, dy = along_x ? 8 : 48;
                    a.box({x - dx, y - dy, 0}, {x - dx + 16, y - dy + 16, 128}, tex);
                    a.box({x + dx - 16, y + dy - 16, 0}, {x + dx, y + dy, 128}, tex);
                    a.box({x - dx, y - dy, 128}, {x + dx, y + dy, 152}, tex + 1);
                }
                break;
            }
        }
}

// A raised platform in each corner on legs, with a flight of stairs down towards the centre.
void platforms(Arena& a) {
    for (int c = 0; c < 4; ++c) {
        const float sx = c & 1 ? 1.0f : -1.0f, sy = c & 2 ? 1.0f : -1.0f;
        const float x0 = sx * (kHalf - 288), y0 = sy * (kHalf - 288);
        const float lo_x = std::min(x0, sx * kHalf), hi_x = std::max(x0, sx * kHalf);
        const float lo_y = std::min(y0, sy * kHalf), hi_y = std::max(y0, sy * kHalf);
        const uint32_t tex = 34 + uint32_t(c) * 2;
        a.box({lo_x, lo_y, 128}, {hi_x, hi_y, 144}, tex);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const float lx = lo_x + 24 + float(i) * (hi_x - lo_x - 48) / 3,
                            ly = lo_y + 24 + float(j) * (hi_y - lo_y - 48) / 3;
                a.box({lx - 12, ly - 12, 0}, {lx + 12, ly + 12, 128}, tex + 1);
            }
        // Railings of short posts along the inner edges.
        for (int k = 0; k < 12; ++k) {
            const float t = float(k) * 24;
            const float px = x0 + sx * t, py = y0;
            a.box({std::min(px, px + sx * 8), py - 4, 144}, {std::max(px, px + sx * 8), py + 4, 176}, tex);
            const float qx = x0, qy = y0 + sy * t;
            a.box({qx - 4, std::min(qy, qy + sy * 8), 144}, {qx + 4, std::max(qy, qy + sy * 8), 176}, tex);
        }
        // Stairs: eight steps of 16 along x from the platform's inner edge.
        for (int s = 0; s < 8; ++s) {
            const float top = 128 - float(s) * 16;
            const float ex = x0 - sx * float(s + 1) * 24;
            const float ya = y0 + sy * 48, yb = y0 + sy * 144;
            a.box({std::min(ex, ex + sx * 24), std::min(ya, yb), 0},
                  {std::max(ex, ex + sx * 24), std::max(ya, yb), top}, tex + 1);
        }
    }
}

// Buildings along the walls: blocks with window openings between their posts.
void buildings(Arena& a) {
    for (int side = 0; side < 4; ++side) {
        for (int k = 0; k < 9; ++k) {
            const float along = -kHalf + 352 + float(k) * 372;
            if (along + 320 > kHalf - 320) break;
            const uint32_t tex = 42 + uint32_t(side * 3 + k) % 12;
            // In the building's frame: u along the wall, v out of it (0 at the wall).
            auto put = [&](float u0, float v0, float z0, float u1, float v1, float z1, uint32_t t) {
                float lo[2], hi[2];
                const float s = side < 2 ? -1.0f : 1.0f;
                const float w0 = s * (kHalf - v0), w1 = s * (kHalf - v1);
                lo[0] = u0, hi[0] = u1;
                lo[1] = std::min(w0, w1), hi[1] = std::max(w0, w1);
                if (side % 2) {
                    std::swap(lo[0], lo[1]);
                    std::swap(hi[0], hi[1]);
                }
                a.box({lo[0], lo[1], z0}, {hi[0], hi[1], z1}, t);
            };
            // Front wall of posts and sills: windows of 32 x 48 between them, two storeys.
            for (int p = 0; p <= 5; ++p) {
                const float u = along + float(p) * 56;
                put(u, 120, 0, u + 24, 136, 256, tex);
                if (p == 5) break;
                put(u + 24, 120, 0, u + 56, 136, 48, tex + 1);
                put(u + 24, 120, 96, u + 56, 136, 160, tex + 1);
                put(u + 24, 120, 208, u + 56, 136, 256, tex + 1);
            }
            put(along, 0, 256, along + 304, 136, 272, tex + 2); // the roof
            // Inside: a floor between the storeys.
            put(along + 24, 0, 144, along + 280, 120, 152, tex + 2);
        }
    }
}

void liquids(Arena& a) {
    // Pool, lava pit and teleporter on the axes, in the gaps between circles.
    const float pool = 1640;
    a.b.add_box({-pool - 96, -96, kBase}, {-pool + 96, 96, -4}, kMapWater, "*water");
    a.b.add_box({pool - 64, -64, kBase}, {pool + 64, 64, -8}, kMapLava, "*lava");
    a.b.add_box({-8, 1640 - 32, 0}, {8, 1640 + 32, 112}, kMapWater, "*teleport");
    a.b.add_submodel({map_box({-16, 1640 - 48, 0}, {16, 1640 + 48, 128}, kMapSolid, "trigger")},
                     {{"classname", "trigger_teleport"}, {"target", "yard_dest"}});
    a.b.add_entity({{"classname", "info_teleport_destination"},
                    {"targetname", "yard_dest"},
                    {"origin", "0 -1640 24"},
                    {"angle", "90"}});
}

LargeMap build(const LargeMapSpec& spec) {
    MapBuilder b;
    Arena a{b, spec};
    shell(a);
    tiles(a);
    obstacles(a);
    platforms(a);
    buildings(a);
    liquids(a);
    b.add_entity({{"classname", "info_player_deathmatch"}, {"origin", "-1200 -1200 24"}});
    for (uint32_t i = 0; i < kWallTextures; ++i)
        b.texture_pixels(wall_texture(i), 64, 64, texture_pattern(i));
    LargeMap m;
    m.bytes = b.lit_faces().vis(spec.visibility ? MapVis::segments : MapVis::none).build();
    if (auto parsed = zformats::bsp_read(m.bytes)) m.map = std::move(*parsed);
    return m;
}

} // namespace

LargeMap large_dm_map(const LargeMapSpec& spec) {
    return build(spec);
}

} // namespace zsupport
