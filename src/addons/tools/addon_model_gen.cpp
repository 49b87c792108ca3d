// Writes the add-on weapons' models into one C++ source of byte arrays: for each model a zlib stream of
// a complete MDL file (one single skin, one single frame, every triangle front-facing, no seams) and a
// zlib stream of its RGB skin. The meshes are surfaces of revolution with about the vertex and triangle
// counts each weapon is drawn with; the railgun's MDL skin is a glow mask (0/1), the portal projector's a
// tint mask (0..5). Deterministic: the same build makes the same bytes.
//
//   zorva_addon_model_gen <out.cpp>
#include "zformats/mdl.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSegments = 12;

struct Mesh {
    uint32_t vertices = 0, triangles = 0;
    float length = 24, radius = 2.5f;
    // A blade instead of a barrel: the length bent into an arc of this many degrees in the x-y plane, the
    // section flattened to this part of its width in z.
    float bend = 0, flat = 1;
};

enum class Mask { none, glow, portal };

struct SkinStyle {
    uint8_t r = 0, g = 0, b = 0;
    Mask mask = Mask::none;
    bool glow_bands = false; // blue and orange stripes the glow layer picks up
};

struct Member {
    const char* name; // the pseudo name without '@'
    Mesh mesh;
    uint32_t skin_side; // square skins
    SkinStyle style;
    const char* skin_block; // the skin block's name; members sharing a skin name the same block
};

const Member kMembers[] = {
    {"gelsprayer", {6165, 3484, 22, 3.0f}, 512, {70, 90, 60, Mask::none, true}, "gelsprayer"},
    {"powerwasher", {5050, 2498, 26, 3.2f}, 512, {200, 180, 40, Mask::none, false}, "powerwasher"},
    {"cable_hand_l", {1247, 1342, 9, 2.2f}, 512, {150, 110, 90, Mask::none, false}, "cable_hand"},
    {"cable_hand_r", {1266, 1336, 9, 2.2f}, 512, {150, 110, 90, Mask::none, false}, "cable_hand"},
    {"cable_plug", {1317, 889, 6, 1.2f}, 512, {90, 90, 100, Mask::none, false}, "cable_plug"},
    {"hookshot", {1662, 1342, 20, 2.6f}, 512, {110, 100, 90, Mask::none, false}, "hookshot"},
    {"railgun", {4283, 3527, 30, 2.8f}, 512, {80, 90, 110, Mask::glow, false}, "railgun"},
    {"portal_projector",
     {1807, 1354, 24, 3.4f},
     512,
     {200, 200, 200, Mask::portal, false},
     "portal_projector"},
    {"sticky_launcher", {3784, 1805, 26, 3.6f}, 512, {90, 60, 50, Mask::none, false}, "sticky_launcher"},
    // A flat arc about 20 units across that spins about z: from any side at least its thickness by its
    // arc's depth shows, so the flight stays in sight at the far end of a throw.
    {"boomerang", {1306, 990, 26, 2.6f, 110, 0.4f}, 256, {180, 120, 60, Mask::none, false}, "boomerang"},
};

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_f32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put_u32(out, v);
}

struct Vec {
    float x, y, z;
};

// The profile of the weapon along its length (x forward): a barrel that widens towards the grip.
float profile(float u, float radius) {
    return radius * (0.6f + 0.4f * u + 0.15f * std::sin(u * 18.0f));
}

uint8_t nearest_normal(Vec n) {
    const auto normals = zformats::mdl_vertex_normals();
    float best = -2;
    uint8_t index = 0;
    for (size_t i = 0; i < normals.size(); ++i) {
        const float d = normals[i].x * n.x + normals[i].y * n.y + normals[i].z * n.z;
        if (d > best) {
            best = d;
            index = static_cast<uint8_t>(i);
        }
    }
    return index;
}

// A small xorshift, so that skins have grain without depending on the C library.
struct Grain {
    uint32_t x = 0x2545F491u;
    uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

std::vector<uint8_t> mask_of(const Member& m) {
    const uint32_t side = m.skin_side;
    std::vector<uint8_t> mask(static_cast<size_t>(side) * side, 0);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t v = 0;
            if (m.style.mask == Mask::glow) v = (y / 16) % 6 == 0 ? 1 : 0;
            if (m.style.mask == Mask::portal) {
                const uint32_t band = (y / 32) % 8;
                v = band < 6 ? static_cast<uint8_t>(band) : 0;
            }
            mask[static_cast<size_t>(y) * side + x] = v;
        }
    return mask;
}

std::vector<uint8_t> skin_of(const Member& m) {
    const uint32_t side = m.skin_side;
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
    Grain grain;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const float shade = 0.75f + 0.25f * std::cos(static_cast<float>(y) * 6.2831853f / side);
            const int g = static_cast<int>(grain.next() >> 29) - 4; // -4..3
            int r = static_cast<int>(m.style.r * shade) + g, gg = static_cast<int>(m.style.g * shade) + g,
                b = static_cast<int>(m.style.b * shade) + g;
            if (m.style.glow_bands && (y / 24) % 7 == 3) {
                r = 30, gg = 60, b = 220; // blue glow
            } else if (m.style.glow_bands && (y / 24) % 7 == 5) {
                r = 230, gg = 110, b = 40; // orange glow
            }
            if ((x / 64 + y / 64) % 5 == 0) r /= 2, gg /= 2, b /= 2; // panel seams
            uint8_t* p = rgb.data() + (static_cast<size_t>(y) * side + x) * 3;
            p[0] = static_cast<uint8_t>(std::clamp(r, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(gg, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
        }
    return rgb;
}

// One MDL file: a ring grid of kSegments per ring with as many rings as the triangle count needs after
// the two end caps, the rest of the vertex count spare (copies of the last ring), the triangle list cut
// to the count. The caps close the ends, so that no view along the length looks into an empty tube.
std::vector<uint8_t> mdl_of(const Member& m) {
    const Mesh& mesh = m.mesh;
    constexpr uint32_t kCap = kSegments - 2;
    const uint32_t grid = mesh.triangles - 2 * kCap;
    const uint32_t rings = (grid + 2 * kSegments - 1) / (2 * kSegments) + 1;
    std::vector<Vec> pos, nrm;
    std::vector<std::array<int32_t, 2>> st;
    const uint32_t side = m.skin_side;
    const float bend = mesh.bend * 3.14159265f / 180.0f;
    for (uint32_t i = 0; i < rings; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(rings - 1);
        const float rr = profile(u, mesh.radius);
        // The ring's centre and its frame: along the length (x), across it (y) and up (z); on an arc the
        // first two turn with the arc, its middle on the origin's side of the x axis.
        Vec centre{u * mesh.length - mesh.length * 0.3f, 0, 0}, across{0, 1, 0};
        if (bend > 0) {
            const float r = mesh.length / bend, t = (u - 0.5f) * bend;
            const float mean_x = r * std::sin(bend / 2) / (bend / 2);
            centre = {r * std::cos(t) - mean_x, r * std::sin(t), 0};
            across = {-std::cos(t), -std::sin(t), 0};
        }
        for (uint32_t k = 0; k < kSegments; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / kSegments;
            const float c = std::cos(a), s = std::sin(a);
            pos.push_back({centre.x + rr * c * across.x, centre.y + rr * c * across.y, rr * mesh.flat * s});
            const float nz = s / mesh.flat, len = std::sqrt(c * c + nz * nz);
            nrm.push_back({c * across.x / len, c * across.y / len, nz / len});
            st.push_back(
                {static_cast<int32_t>(k * (side - 1) / kSegments), static_cast<int32_t>(u * (side - 1))});
        }
    }
    while (pos.size() < mesh.vertices) {
        pos.push_back(pos[pos.size() - kSegments]);
        nrm.push_back(nrm[nrm.size() - kSegments]);
        st.push_back(st[st.size() - kSegments]);
    }
    std::vector<std::array<int32_t, 3>> tris;
    // The caps are fans of the first and last ring, wound to face away from the rest of the mesh.
    const int32_t last = static_cast<int32_t>((rings - 1) * kSegments);
    for (int32_t k = 1; k + 1 < static_cast<int32_t>(kSegments); ++k) {
        tris.push_back({0, k + 1, k});
        tris.push_back({last, last + k, last + k + 1});
    }
    for (uint32_t i = 0; i + 1 < rings && tris.size() < mesh.triangles; ++i)
        for (uint32_t k = 0; k < kSegments && tris.size() < mesh.triangles; ++k) {
            const int32_t a = static_cast<int32_t>(i * kSegments + k);
            const int32_t b = static_cast<int32_t>(i * kSegments + (k + 1) % kSegments);
            tris.push_back({a, b, a + static_cast<int32_t>(kSegments)});
            if (tris.size() < mesh.triangles)
                tris.push_back({b, b + static_cast<int32_t>(kSegments), a + static_cast<int32_t>(kSegments)});
        }

    Vec lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const Vec& p : pos) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const Vec scale{(hi.x - lo.x) / 255.0f, (hi.y - lo.y) / 255.0f, (hi.z - lo.z) / 255.0f};
    float radius = 0;
    for (const Vec& p : pos) radius = std::max(radius, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));

    std::vector<uint8_t> out;
    out.insert(out.end(), {'K', 'X', 'P', 'O'});
    put_u32(out, 6);
    put_f32(out, scale.x), put_f32(out, scale.y), put_f32(out, scale.z);
    put_f32(out, lo.x), put_f32(out, lo.y), put_f32(out, lo.z);
    put_f32(out, radius);
    put_f32(out, 0), put_f32(out, 0), put_f32(out, 0);
    put_u32(out, 1); // skins
    put_u32(out, side), put_u32(out, side);
    put_u32(out, static_cast<uint32_t>(pos.size()));
    put_u32(out, static_cast<uint32_t>(tris.size()));
    put_u32(out, 1); // frames
    put_u32(out, 0); // sync type
    put_u32(out, 0); // flags
    put_f32(out, 1.0f);
    put_u32(out, 0); // a single skin
    const std::vector<uint8_t> mask = mask_of(m);
    out.insert(out.end(), mask.begin(), mask.end());
    for (const auto& c : st)
        put_u32(out, 0), put_u32(out, static_cast<uint32_t>(c[0])), put_u32(out, static_cast<uint32_t>(c[1]));
    for (const auto& t : tris) {
        put_u32(out, 1);
        for (int32_t v : t) put_u32(out, static_cast<uint32_t>(v));
    }
    put_u32(out, 0); // a single frame
    out.insert(out.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    char name[16] = "base";
    out.insert(out.end(), name, name + 16);
    for (size_t i = 0; i < pos.size(); ++i) {
        auto pack = [](float v, float o, float s) {
            return static_cast<uint8_t>(std::clamp(std::lround((v - o) / s), 0L, 255L));
        };
        out.push_back(pack(pos[i].x, lo.x, scale.x));
        out.push_back(pack(pos[i].y, lo.y, scale.y));
        out.push_back(pack(pos[i].z, lo.z, scale.z));
        out.push_back(nearest_normal(nrm[i]));
    }
    return out;
}

std::vector<uint8_t> deflate(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
        std::fprintf(stderr, "addon_model_gen: compression failed\n");
        std::exit(1);
    }
    out.resize(size);
    return out;
}

void write_array(FILE* f, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::fprintf(f, "const uint8_t %s[%zu] = {", name.c_str(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) std::fprintf(f, "%s%u,", i % 24 == 0 ? "\n" : "", bytes[i]);
    std::fprintf(f, "\n};\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorva_addon_model_gen <out.cpp>\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "addon_model_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(f,
                 "// Made by zorva_addon_model_gen at build time; not edited by hand.\n"
                 "#include \"src/addons/embedded_blocks.h\"\n\nnamespace zorva::addons {\n\nnamespace {\n\n");
    std::vector<std::string> skins_written;
    std::vector<std::pair<uint32_t, uint32_t>> sizes; // geometry, skin
    for (const Member& m : kMembers) {
        const std::vector<uint8_t> mdl = mdl_of(m);
        write_array(f, std::string("geometry_") + m.name, deflate(mdl));
        const std::vector<uint8_t> skin = skin_of(m);
        if (std::find(skins_written.begin(), skins_written.end(), m.skin_block) == skins_written.end()) {
            write_array(f, std::string("skin_") + m.skin_block, deflate(skin));
            skins_written.push_back(m.skin_block);
        }
        sizes.push_back({static_cast<uint32_t>(mdl.size()), static_cast<uint32_t>(skin.size())});
    }
    std::fprintf(f, "\nconst EmbeddedModel kModels[] = {\n");
    for (size_t i = 0; i < std::size(kMembers); ++i) {
        const Member& m = kMembers[i];
        std::fprintf(f, "    {\"@%s\", {geometry_%s, %u}, {skin_%s, %u}, %s},\n", m.name, m.name,
                     sizes[i].first, m.skin_block, sizes[i].second, m.style.glow_bands ? "true" : "false");
    }
    std::fprintf(f, "};\n\n} // namespace\n\nstd::span<const EmbeddedModel> embedded_models() {\n"
                    "    return kModels;\n}\n\n} // namespace zorva::addons\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
