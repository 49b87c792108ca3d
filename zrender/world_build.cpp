// The render world build: one map file's faces become surfaces, vertices, indices, lightmap blocks and
// light samples, appended to the world under construction. Bad indices in the map are absorbed here.
#include "zrender/numeric.h"
#include "zrender/world.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zrender {

// Each entry of heights is the first free row of its column. A rectangle rests on the tallest
// column it covers, and the leftmost of the lowest resting places wins. With columns 0 to 99 at 64
// and the rest at 0, a 100 x 32 rectangle first finds row 64 at x 0, then row 0 at x 100; it is
// placed at (100, 0) and columns 100 to 199 rise to 32.
AtlasPlace atlas_place(AtlasAllocator& atlas, uint32_t w, uint32_t h) {
    w = std::clamp(w, 1u, kAtlasSize);
    h = std::clamp(h, 1u, kAtlasSize);
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint32_t best_x = 0, best = kAtlasSize;
        for (uint32_t x = 0; x + w <= kAtlasSize; ++x) {
            uint32_t highest = 0, k = 0;
            for (; k < w; ++k) {
                uint32_t column = atlas.heights[x + k];
                // A column as high as the best row so far cannot improve on it, so the scan of
                // this x stops early. Because equality also stops it, a tie keeps the smaller x.
                if (column >= best) break;
                highest = std::max(highest, column);
            }
            if (k == w) {
                best_x = x;
                best = highest;
            }
        }
        // If no x was accepted, best is still 2048 and, with h at least 1, this test fails and a
        // new page is opened.
        if (best + h <= kAtlasSize) {
            for (uint32_t k = 0; k < w; ++k) atlas.heights[best_x + k] = best + h;
            return {best_x, best, atlas.page};
        }
        // Only the current page has a skyline. Once the heights are cleared, earlier pages take no
        // more rectangles.
        ++atlas.page;
        std::fill(atlas.heights.begin(), atlas.heights.end(), 0u);
    }
    return {0, 0, atlas.page}; // unreachable: an empty page holds any rectangle up to 2048 x 2048
}

namespace {

using Vec = std::array<float, 3>;

// Leaves out the fourth component; callers add the offset themselves.
float dot3(const std::array<float, 4>& v, const zcore::Vec3& p) {
    return p.x * v[0] + p.y * v[1] + p.z * v[2];
}

uint8_t texture_class(const std::optional<zformats::MipTexture>& t) {
    return t ? static_cast<uint8_t>(t->kind) : 0;
}

bool lower_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for a negative char, which bytes above 127 can
        // be.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Groups textures whose names differ only in their second character: digits 0 to 9 fill the
// primary sequence, letters a to j the alternate one. All members of a group receive the same
// record, so a lookup by any of their indices finds the whole sequence.
void build_animations(RenderWorld& world, const zformats::BspFile& map, uint32_t base) {
    const auto& textures = map.textures;
    std::vector<TextureAnim> local(textures.size());
    for (size_t j = 0; j < textures.size(); ++j) {
        if (!textures[j]) continue;
        const std::string& name = textures[j]->name;
        // The length test guards the reads of the second character and the substr(2) below. A
        // texture whose primary list is already filled was handled with an earlier member of its
        // group.
        if (name.size() < 2 || (name[0] != '+' && name[0] != '-') || !local[j].primary.empty()) continue;
        std::array<std::optional<uint32_t>, 10> primary{}, alternate{};
        for (size_t k = 0; k < textures.size(); ++k) {
            if (!textures[k]) continue;
            const std::string& other = textures[k]->name;
            if (other.size() != name.size() || other[0] != name[0]) continue;
            if (!lower_equal(std::string_view(other).substr(2), std::string_view(name).substr(2))) continue;
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(other[1])));
            if (c >= '0' && c <= '9') primary[c - '0'] = static_cast<uint32_t>(k);
            if (c >= 'a' && c <= 'j') alternate[c - 'a'] = static_cast<uint32_t>(k);
        }
        TextureAnim anim;
        // A sequence ends at its first gap: with frames 0, 1 and 3 present, only 0 and 1 are kept,
        // and the texture of frame 3 gets no record from this group.
        for (auto& p : primary) {
            if (!p) break;
            anim.primary.push_back(*p);
        }
        for (auto& a : alternate) {
            if (!a) break;
            anim.alternate.push_back(*a);
        }
        anim.random = name[0] == '-';
        for (uint32_t k : anim.primary) local[k] = anim;
        for (uint32_t k : anim.alternate) local[k] = anim;
    }
    // Texture numbers are global to the world, so the table is brought to exactly base entries
    // before this map's records go in, and the local frame numbers are shifted by the same base.
    world.texture_anims.resize(base);
    for (TextureAnim& a : local) {
        for (uint32_t& k : a.primary) k += base;
        for (uint32_t& k : a.alternate) k += base;
        world.texture_anims.push_back(std::move(a));
    }
    // Without textures, faces still refer to texture_base + 0, so that number gets an empty
    // record.
    if (textures.empty()) world.texture_anims.emplace_back();
}

} // namespace

// Settles the light source first, then turns each face into exactly one surface, and finally adds
// animations and submodels. Vertices, indices, samples, blocks and the atlas carry on from what
// the world already holds, so the numbers stored here are positions in the world's lists and not
// in the map's.
void world_build(RenderWorld& world, const zformats::BspFile& map, const WorldLightSources& light,
                 uint32_t texture_base) {
    // n counts samples, not bytes. The map's own lump has one byte per sample and fixes the count
    // when present; an outside source is used only if its size matches exactly. For a lump of 1000
    // bytes, rgb must have 3000 bytes and e5bgr9 1000 words.
    uint64_t n = map.lighting.size();
    if (n == 0) n = light.e5bgr9 ? light.e5bgr9->size() : (light.rgb ? light.rgb->size() / 3 : 0);
    bool use_rgb = light.rgb && !light.rgb->empty() && light.rgb->size() == 3 * n;
    bool use_hdr = light.e5bgr9 && !light.e5bgr9->empty() && light.e5bgr9->size() == n;
    // Samples that neither file carries come from the map's own lump, which then bounds them.
    if (!use_rgb && !use_hdr) n = map.lighting.size();
    // Tested after n is final, so the directions match the source that is really read.
    bool use_dir = light.direction && !light.direction->empty() && light.direction->size() == 3 * n;
    if (use_hdr) world.coloured_light = world.hdr_light = 1;
    if (use_dir) world.has_directions = 1;

    const uint32_t s0 = static_cast<uint32_t>(world.surfaces.size());
    const auto& lmstyle = map.lightmap_styles;
    const auto& lmshift = map.lightmap_shifts;
    const auto& lmoffset = map.lightmap_offsets;
    const auto& decoupled = map.decoupled_lightmaps;
    const auto& normals = map.face_normals;
    const uint32_t texture_count = static_cast<uint32_t>(map.textures.size());
    std::vector<zcore::Vec3> polygon;

    for (size_t i = 0; i < map.faces.size(); ++i) {
        const zformats::BspFace& face = map.faces[i];
        WorldSurface surf;
        surf.styles = (lmstyle && i < lmstyle->size()) ? (*lmstyle)[i] : face.styles;
        surf.back_side = face.side != 0;
        surf.first_index = static_cast<uint32_t>(world.indices.size());
        if (face.texinfo >= map.texinfo.size() || face.plane >= map.planes.size()) {
            // A face that cannot be built still leaves a surface with no indices. Skipping it
            // would shift all later surfaces against the face numbers that submodels use.
            world.surfaces.push_back(surf);
            continue;
        }
        const zformats::BspTexinfo& ti = map.texinfo[face.texinfo];
        // With 10 textures, index 12 becomes 9. A negative index looks huge as unsigned and would
        // also become 9, so the next line sends it to 0 instead.
        uint32_t local_tex = texture_count == 0 ? 0 : std::min<uint32_t>(ti.miptex, texture_count - 1);
        if (static_cast<int32_t>(ti.miptex) < 0) local_tex = 0;
        const std::optional<zformats::MipTexture>* tex =
            local_tex < texture_count ? &map.textures[local_tex] : nullptr;
        surf.kind = tex ? texture_class(*tex) : 0;
        surf.texture = texture_base + local_tex;
        surf.tex_s = ti.s_axis;
        surf.tex_t = ti.t_axis;
        const zformats::BspPlane& plane = map.planes[face.plane];
        surf.plane = {plane.normal.x, plane.normal.y, plane.normal.z, plane.dist};
        Vec face_normal{plane.normal.x, plane.normal.y, plane.normal.z};
        // Only the vertex normal is turned round; surf.plane keeps the map's orientation and
        // back_side records the difference.
        if (surf.back_side) face_normal = {-face_normal[0], -face_normal[1], -face_normal[2]};

        polygon.clear();
        for (uint32_t k = 0; k < face.num_edges; ++k) {
            uint64_t index = uint64_t{face.first_edge} + k;
            if (index >= map.surf_edges.size()) break;
            int32_t e = map.surf_edges[index];
            // The sign selects the end of the edge: if edge 5 joins vertices 10 and 11, then 5
            // yields 10 and -5 yields 11. Negating in 64 bits keeps the lowest int32 value from
            // overflowing.
            uint64_t edge = e < 0 ? uint64_t(-int64_t(e)) : uint64_t(e);
            std::array<uint32_t, 2> verts{0, 0};
            // A bad edge or vertex number still adds a corner, at vertex 0 or at the origin, so
            // corner k continues to line up with entry k of the face's normals.
            if (edge < map.edges.size()) verts = map.edges[edge].vertices;
            uint32_t v = e < 0 ? verts[1] : verts[0];
            polygon.push_back(v < map.vertexes.size() ? map.vertexes[v] : zcore::Vec3{});
        }
        if (polygon.size() < 3) {
            world.surfaces.push_back(surf);
            continue;
        }
        for (const zcore::Vec3& p : polygon) {
            for (int a = 0; a < 3; ++a) {
                if (std::isnan(p[a])) continue;
                surf.mins[a] = std::min(surf.mins[a], p[a]);
                surf.maxs[a] = std::max(surf.maxs[a], p[a]);
            }
        }
        float smin = 3.4028235e38f, smax = -3.4028235e38f, tmin = 3.4028235e38f, tmax = -3.4028235e38f;
        for (const zcore::Vec3& p : polygon) {
            // Summed in double and rounded once, because the floor and ceil further down can turn
            // a tiny error at a luxel boundary into an extra row or column.
            float s = static_cast<float>(double(p.x) * ti.s_axis[0] + double(p.y) * ti.s_axis[1] +
                                         double(p.z) * ti.s_axis[2] + ti.s_axis[3]);
            float t = static_cast<float>(double(p.x) * ti.t_axis[0] + double(p.y) * ti.t_axis[1] +
                                         double(p.z) * ti.t_axis[2] + ti.t_axis[3]);
            smin = std::min(smin, s), smax = std::max(smax, s);
            tmin = std::min(tmin, t), tmax = std::max(tmax, t);
        }

        int32_t light_offset = face.light_offset;
        bool lm_geometry = true;
        std::array<float, 2> luxel{16, 16};
        const zformats::DecoupledLightmap* d =
            decoupled && i < decoupled->size() ? &(*decoupled)[i] : nullptr;
        if (d) {
            bool finite = true;
            for (const auto& row : d->world_to_lm)
                for (float v : row) finite = finite && std::isfinite(v);
            if (d->lm_width != 0 && d->lm_height != 0 && finite) {
                surf.lm_width = d->lm_width;
                surf.lm_height = d->lm_height;
                light_offset = d->offset;
                surf.lm_s = d->world_to_lm[0];
                surf.lm_t = d->world_to_lm[1];
                // Extents are in sixteenths of a luxel here, measured between the first and last
                // luxel, hence one less than the width.
                surf.extents[0] = (int32_t(d->lm_width) - 1) * 16;
                surf.extents[1] = (int32_t(d->lm_height) - 1) * 16;
                for (int a = 0; a < 2; ++a) {
                    const auto& row = d->world_to_lm[a];
                    double len = std::sqrt(double(row[0]) * row[0] + double(row[1]) * row[1] +
                                           double(row[2]) * row[2]);
                    // The row maps world units to luxels, so the reciprocal of its length is the
                    // size of a luxel: a length of 0.0625 gives 16 units. A length near zero would
                    // divide by zero and takes 16 instead.
                    luxel[a] = len > 1e-6 ? static_cast<float>(1.0 / len) : 16.0f;
                }
            } else {
                lm_geometry = false;
            }
        } else {
            // Without a shift for this face the luxel is 16 units of the texture axes. The cap of
            // 15 keeps the shift of 1u defined for any byte in the map.
            uint32_t shift = (lmshift && i < lmshift->size()) ? std::min<uint32_t>((*lmshift)[i], 15) : 4;
            float L = static_cast<float>(1u << shift);
            if (lmshift && lmoffset && i < lmoffset->size())
                light_offset = static_cast<int32_t>((*lmoffset)[i]);
            // The bounds grow outwards to whole luxels. With L 16 and s from 20 to 70, lo is 1 and
            // hi is 5, which gives a tex_mins of 16, an extent of 64 and 5 luxels, as both ends
            // are counted.
            int32_t lo[2] = {saturate_i32(std::floor(double(smin) / L)),
                             saturate_i32(std::floor(double(tmin) / L))};
            int32_t hi[2] = {saturate_i32(std::ceil(double(smax) / L)),
                             saturate_i32(std::ceil(double(tmax) / L))};
            uint32_t size[2];
            for (int a = 0; a < 2; ++a) {
                int64_t diff = int64_t(hi[a]) - lo[a];
                surf.extents[a] = saturate_i32(double(diff) * L);
                surf.tex_mins[a] = saturate_i32(double(lo[a]) * L);
                // The difference is taken in 64 bits since two int32 bounds can lie almost 2^32
                // apart. A negative span, or one whose extra luxel would not fit in 32 bits,
                // becomes a single luxel.
                size[a] = (diff < 0 || diff >= 0xFFFFFFFFll) ? 1u : static_cast<uint32_t>(diff + 1);
            }
            surf.lm_width = size[0];
            surf.lm_height = size[1];
            surf.lm_s = {ti.s_axis[0] / L, ti.s_axis[1] / L, ti.s_axis[2] / L,
                         (ti.s_axis[3] - float(surf.tex_mins[0])) / L};
            surf.lm_t = {ti.t_axis[0] / L, ti.t_axis[1] / L, ti.t_axis[2] / L,
                         (ti.t_axis[3] - float(surf.tex_mins[1])) / L};
            luxel = {L, L};
        }
        if (!lm_geometry) {
            surf.lm_s = surf.lm_t = {};
            surf.lm_width = surf.lm_height = 0;
        }

        // The size limit is needed before packing: atlas_place would clamp a larger rectangle and
        // reserve less than the block covers, and the 16-bit halves of size rely on it too.
        bool wants_lightmap = lm_geometry && surf.kind != kSurfaceSky && surf.kind != kSurfaceLiquid &&
                              !(ti.flags & 1) && surf.lm_width <= kAtlasSize &&
                              surf.lm_height <= kAtlasSize && surf.lm_width > 0 && surf.lm_height > 0;
        std::optional<LightmapBlock> block;
        AtlasPlace place;
        if (wants_lightmap) {
            place = atlas_place(world.atlas, surf.lm_width, surf.lm_height);
            LightmapBlock b;
            std::copy(surf.styles.begin(), surf.styles.end(), b.styles);
            b.size = surf.lm_width | surf.lm_height << 16;
            b.position = place.x | place.y << 14;
            std::copy(surf.lm_s.begin(), surf.lm_s.end(), b.lm_s);
            std::copy(surf.lm_t.begin(), surf.lm_t.end(), b.lm_t);
            std::copy(surf.plane.begin(), surf.plane.end(), b.plane);
            b.luxel[0] = luxel[0];
            b.luxel[1] = luxel[1];
            b.page = static_cast<float>(place.page);
            // Fullbright is for a map without any light samples. In a lit map, a face with an
            // unusable offset keeps its block with first_sample at kNone and fullbright at 0.
            b.fullbright = n == 0 ? 1.0f : 0.0f;
            if (n > 0) {
                // Styles are stored one after another, each with a full set of luxels, and the
                // list ends at the first 255. A 5 x 4 face with styles 0, 32, 255, 255 has 40
                // samples; at offset 960 it needs n to be at least 1000.
                uint64_t per_style = uint64_t{surf.lm_width} * surf.lm_height;
                uint32_t style_count = 0;
                while (style_count < 4 && surf.styles[style_count] != 255) ++style_count;
                uint64_t total = style_count * per_style;
                if (surf.styles[0] != 255 && light_offset >= 0 && uint64_t(light_offset) + total <= n) {
                    uint64_t off = uint64_t(light_offset);
                    uint32_t first = static_cast<uint32_t>(world.light_samples.size());
                    surf.first_sample = b.first_sample = first;
                    for (uint64_t j = 0; j < total; ++j) {
                        uint64_t at = off + j;
                        uint32_t v;
                        // The e5bgr9 words are copied unchanged and win over rgb. Colour bytes are
                        // packed red lowest, and a single grey byte is repeated, so 0x80 becomes
                        // 0x808080.
                        if (use_hdr) {
                            v = (*light.e5bgr9)[at];
                        } else if (use_rgb) {
                            const auto& rgb = *light.rgb;
                            v = uint32_t{rgb[3 * at]} | uint32_t{rgb[3 * at + 1]} << 8 |
                                uint32_t{rgb[3 * at + 2]} << 16;
                        } else {
                            uint32_t m = map.lighting[at];
                            v = m | m << 8 | m << 16;
                        }
                        world.light_samples.push_back(v);
                    }
                    if (use_hdr) {
                        surf.e5bgr9 = 1;
                        b.position |= 1u << 31;
                    }
                    if (use_dir) {
                        // One first_sample indexes both lists, so they must stay aligned. If
                        // earlier surfaces added light but no directions, the gap is filled first:
                        // with first at 5000 and an empty list, 5000 filler words go in.
                        if (world.direction_samples.size() < first)
                            world.direction_samples.resize(first, 0x808080u);
                        const auto& dir = *light.direction;
                        for (uint64_t j = 0; j < total; ++j) {
                            uint64_t at = off + j;
                            world.direction_samples.push_back(uint32_t{dir[3 * at]} |
                                                              uint32_t{dir[3 * at + 1]} << 8 |
                                                              uint32_t{dir[3 * at + 2]} << 16);
                        }
                        b.position |= 1u << 30;
                        surf.has_directions = 1;
                    } else if (world.has_directions) {
                        // This map has no directions but an earlier one did, so filler keeps the
                        // direction list as long as the light list.
                        world.direction_samples.resize(world.light_samples.size(), 0x808080u);
                    }
                }
            }
            surf.block = static_cast<uint32_t>(world.lightmap_blocks.size());
            world.lightmap_blocks.push_back(b);
            block = b;
        }

        // The coordinates stay in texels, without division by the texture's size. A nonzero extra
        // shrinks them: with extra 2 the scale is 4, and an s of 128 is stored as 32.
        float scale = 1.0f;
        if (tex && *tex && (*tex)->extra != 0 && surf.kind != kSurfaceSky && surf.kind != kSurfaceLiquid)
            scale = 2.0f * static_cast<float>((*tex)->extra);
        uint32_t v0 = static_cast<uint32_t>(world.vertices.size());
        const bool have_normals = normals && i < normals->face_first_corner.size();
        for (size_t k = 0; k < polygon.size(); ++k) {
            const zcore::Vec3& p = polygon[k];
            WorldVertex v{};
            v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
            float s = dot3(ti.s_axis, p) + ti.s_axis[3];
            float t = dot3(ti.t_axis, p) + ti.t_axis[3];
            v.uv[0] = s / scale;
            v.uv[1] = t / scale;
            if (block) {
                // The half moves a whole luxel coordinate to the centre of its atlas texel. Luxel
                // coordinate 0.25 in a block placed at x 100 becomes 100.75 / 2048.
                v.lightmap[0] =
                    (dot3(surf.lm_s, p) + surf.lm_s[3] + 0.5f + float(place.x)) / float(kAtlasSize);
                v.lightmap[1] =
                    (dot3(surf.lm_t, p) + surf.lm_t[3] + 0.5f + float(place.y)) / float(kAtlasSize);
                v.lightmap[2] = float(place.page);
            }
            Vec nrm = face_normal;
            // Any bad index leaves the flat face normal in place. The length test does the same
            // for a zero vector, and for a NaN length, which fails the comparison.
            if (have_normals) {
                uint64_t entry = uint64_t{normals->face_first_corner[i]} + k;
                if (entry < normals->corners.size()) {
                    uint32_t ni = normals->corners[entry][0];
                    if (ni < normals->vectors.size()) {
                        const zcore::Vec3& nv = normals->vectors[ni];
                        double len2 = double(nv.x) * nv.x + double(nv.y) * nv.y + double(nv.z) * nv.z;
                        if (len2 > 1e-12) {
                            float inv = static_cast<float>(1.0 / std::sqrt(len2));
                            nrm = {nv.x * inv, nv.y * inv, nv.z * inv};
                        }
                    }
                }
            }
            v.normal[0] = nrm[0], v.normal[1] = nrm[1], v.normal[2] = nrm[2];
            world.vertices.push_back(v);
        }
        // Triangles fan out from the first corner: five corners give (0,1,2), (0,2,3) and (0,3,4),
        // nine indices in all. Adding v0 makes them valid in the world's shared vertex list.
        for (uint32_t k = 1; k + 1 < polygon.size(); ++k) {
            world.indices.push_back(v0);
            world.indices.push_back(v0 + k);
            world.indices.push_back(v0 + k + 1);
        }
        surf.index_count = static_cast<uint32_t>(3 * (polygon.size() - 2));
        world.surfaces.push_back(surf);
    }
    world.page_count = world.atlas.page + 1;
    build_animations(world, map, texture_base);
    for (const zformats::BspModel& m : map.models) {
        WorldSubmodel sm;
        // The map counts faces from 0, so s0 moves the range to where this map's surfaces begin.
        // Negative numbers become 0 before the cast, which would otherwise make them huge.
        sm.first_surface = s0 + static_cast<uint32_t>(std::max(m.first_face, 0));
        sm.surface_count = static_cast<uint32_t>(std::max(m.num_faces, 0));
        sm.mins = {m.mins.x, m.mins.y, m.mins.z};
        sm.maxs = {m.maxs.x, m.maxs.y, m.maxs.z};
        world.submodels.push_back(sm);
    }
}

// Record i belongs to surface i; surfaces without indices keep their place with a count of 0.
std::vector<SurfaceDraw> surface_draw_records(std::span<const WorldSurface> surfaces) {
    std::vector<SurfaceDraw> out;
    out.reserve(surfaces.size());
    for (const WorldSurface& s : surfaces) out.push_back({s.first_index, s.index_count, s.texture, s.block});
    return out;
}

} // namespace zrender
