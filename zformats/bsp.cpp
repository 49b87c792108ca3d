/*
 * Decodes a map held in memory into a BspFile that owns its data. bsp_read identifies the variant
 * from the first word, bounds-checks the directory, then runs each record lump through decode with
 * a small lambda that knows the field offsets. The variant is boiled down to a Layout and a few
 * flags, by which the lambdas widen the differing records into one form. Lighting follows the
 * records because its luxel count decides which lighting extensions fit, and several later
 * extensions need the decoded faces or models. A standard lump that fails to decode ends the read,
 * while an unfit extension lump just stays absent.
 */
#include "zformats/bsp.h"

#include "zformats/bspx.h"

#include "zcore/game_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace zformats {

namespace {

constexpr const char* kFormat = "bsp";

// A byte range of the file. read_directory lets it through only when it lies inside the file, and
// decode and slice rely on that without checking again.
struct Lump {
    uint32_t offset = 0, length = 0;
};

// Record sizes of the six lumps whose layout depends on the variant.
struct Layout {
    // Bytes per record. These must agree with the field offsets used by the lambdas in bsp_read,
    // because decode steps by these sizes and vouches for only that many bytes behind each record
    // pointer.
    uint32_t node, face, clipnode, leaf, mark_surface, edge;
};

// Bsp29 and ConsoleEdition share the default row. A narrow node is a 4-byte plane, two 2-byte
// children, six 2-byte bounds and two 2-byte face fields, 24 bytes in all. Bsp2Short widens the
// children and face fields to reach 32, and Bsp2 also stores the bounds as floats to reach 44.
Layout layout_of(BspVariant v) {
    switch (v) {
    case BspVariant::Bsp2Short:
        return {32, 28, 12, 32, 4, 8};
    case BspVariant::Bsp2:
        return {44, 28, 12, 44, 4, 8};
    default:
        return {24, 20, 8, 28, 2, 4};
    }
}

// True for the variants with 16-bit indices. It has to pick the same variants as the default row
// of layout_of, or fields would be read at offsets that do not match the record size.
bool is_narrow(BspVariant v) {
    return v == BspVariant::Bsp29 || v == BspVariant::ConsoleEdition;
}

zcore::Vec3 vec3f(const uint8_t* p) {
    return {load_f32_le(p), load_f32_le(p + 4), load_f32_le(p + 8)};
}
zcore::Vec3 vec3i16(const uint8_t* p) {
    return {float(load_i16_le(p)), float(load_i16_le(p + 2)), float(load_i16_le(p + 4))};
}

// Narrow child numbers are stored unsigned: values past the record count wrap to negative, so 65535 is -1
// and maps with more than 32767 nodes still reach all of them.
int32_t narrow_child(uint16_t c, size_t count) {
    // With 40000 records, 35000 stays a child number while 65534 becomes -2.
    return c < count ? int32_t{c} : int32_t{c} - 65536;
}

// Decodes one record lump: checks its size against the record size, then fills an array of exactly the
// record count in one pass.
template <typename T, typename Decode>
FormatResult<std::vector<T>> decode(std::span<const uint8_t> file, Lump lump, const char* name,
                                    uint32_t record, Decode&& one) {
    // An empty lump passes and gives an empty array. For 20-byte records, 60 bytes make three
    // records and 70 bytes are an error.
    if (lump.length % record != 0)
        return format_error(kFormat,
                            fmt::format("{} lump size {} not multiple of {}", name, lump.length, record));
    const size_t count = lump.length / record;
    // The array is sized once and each record is decoded in place. The count also goes to the
    // decoder, since narrow child numbers can only be read relative to it.
    std::vector<T> out(count);
    const uint8_t* base = file.data() + lump.offset;
    for (size_t i = 0; i < count; ++i) one(base + i * record, out[i], count);
    return out;
}

// The entity text ends at its first zero byte; the bytes before it are game text (Latin-1).
std::string entity_text(std::span<const uint8_t> lump) {
    // Without a zero byte the search ends at the end of the lump, and the whole lump is text.
    const auto zero = std::find(lump.begin(), lump.end(), uint8_t{0});
    return zcore::latin1_to_utf8_string(std::string_view(reinterpret_cast<const char*>(lump.data()),
                                                         static_cast<size_t>(zero - lump.begin())));
}

// Reading the word first proves that four bytes exist, so the comparisons cannot run past a very
// short file. It also leaves the reader at byte 4, where the directory starts.
FormatResult<BspVariant> read_variant(FormatReader& r) {
    ZCORE_TRY(const uint32_t word, reader_u32_le(r));
    const uint8_t* p = r.input.data();
    if (std::memcmp(p, "2PSB", 4) == 0) return BspVariant::Bsp2Short;
    if (std::memcmp(p, "BSP2", 4) == 0) return BspVariant::Bsp2;
    if (word == 29) return BspVariant::Bsp29;
    if (std::memcmp(p, " 46Z", 4) == 0) return BspVariant::ConsoleEdition;
    return reader_error(r, fmt::format("unsupported version {}", static_cast<int32_t>(word)));
}

// Reads the offset and length pairs that directly follow the version word, so read_variant must
// have run on the same reader before.
FormatResult<std::array<Lump, kBspLumpCount>> read_directory(FormatReader& r) {
    std::array<Lump, kBspLumpCount> lumps{};
    for (int i = 0; i < kBspLumpCount; ++i) {
        ZCORE_TRY(const int32_t offset, reader_i32_le(r));
        ZCORE_TRY(const int32_t length, reader_i32_le(r));
        if (offset < 0 || length < 0)
            return reader_error(r, fmt::format("lump {} has negative offset/length", i));
        // The sum is taken in 64 bits so that two large values cannot wrap around. Ending exactly
        // at the file's end is allowed: 900+100 fits a file of 1000 bytes, 901+100 does not.
        if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) > r.size())
            return reader_error(r, fmt::format("lump {} ({}+{}) out of bounds", i, offset, length));
        lumps[i] = {static_cast<uint32_t>(offset), static_cast<uint32_t>(length)};
    }
    return lumps;
}

// subspan does no bounds check of its own, so the lump must come from read_directory.
std::span<const uint8_t> slice(std::span<const uint8_t> file, Lump lump) {
    return file.subspan(lump.offset, lump.length);
}

} // namespace

// Both outputs are resized to fit and overwritten. A lump of 5 bytes holds two samples and gives 2
// brightness bytes and 6 colour bytes.
void console_lighting_decode(std::span<const uint8_t> lump, std::vector<uint8_t>& brightness,
                             std::vector<uint8_t>& rgb) {
    const size_t samples = lump.size() / 2;
    brightness.resize(samples);
    rgb.resize(samples * 3);
    for (size_t i = 0; i < samples; ++i) {
        const uint32_t b0 = lump[2 * i], b1 = lump[2 * i + 1];
        const uint32_t red = b0 & 0xF8;
        const uint32_t green = ((b0 << 5) & 0xFF) | ((b1 >> 5) & 6);
        const uint32_t blue = (b1 << 2) & 0xFF;
        rgb[3 * i] = static_cast<uint8_t>(red);
        rgb[3 * i + 1] = static_cast<uint8_t>(green);
        rgb[3 * i + 2] = static_cast<uint8_t>(blue);
        // 21846 / 65536 is just above one third, so this is the average of the three channels
        // rounded down, without a division. The bytes 0xFF 0xFF give 248, 230 and 252, a sum of
        // 730 and a brightness of 243.
        brightness[i] = static_cast<uint8_t>(((red + green + blue) * 21846) >> 16);
    }
}

FormatResult<BspFile> bsp_read(std::span<const uint8_t> file) {
    FormatReader r(file, kFormat);
    BspFile map;
    ZCORE_TRY(map.variant, read_variant(r));
    ZCORE_TRY(const auto lumps, read_directory(r));
    const Layout layout = layout_of(map.variant);
    const bool narrow = is_narrow(map.variant);
    // Bsp2Short has the 32-bit indices of Bsp2 but keeps 16-bit bounds, so it takes both flags to
    // tell the three record layouts apart.
    const bool floats = map.variant == BspVariant::Bsp2;

    // Planes, vertexes, texinfo, surfedges and models have the same record in all variants, which
    // is why their sizes are plain numbers here and not part of Layout.
    ZCORE_TRY(map.planes, decode<BspPlane>(file, lumps[kLumpPlanes], "planes", 20,
                                           [](const uint8_t* p, BspPlane& out, size_t) {
                                               out.normal = vec3f(p);
                                               out.dist = load_f32_le(p + 12);
                                               out.axis_type = load_i32_le(p + 16);
                                           }));
    ZCORE_TRY(map.vertexes,
              decode<zcore::Vec3>(file, lumps[kLumpVertexes], "vertexes", 12,
                                  [](const uint8_t* p, zcore::Vec3& out, size_t) { out = vec3f(p); }));
    ZCORE_TRY(map.texinfo, decode<BspTexinfo>(file, lumps[kLumpTexinfo], "texinfo", 40,
                                              [](const uint8_t* p, BspTexinfo& out, size_t) {
                                                  // One loop fills both axes: s lies in bytes 0 to 15
                                                  // and t in bytes 16 to 31.
                                                  for (int i = 0; i < 4; ++i) {
                                                      out.s_axis[i] = load_f32_le(p + 4 * i);
                                                      out.t_axis[i] = load_f32_le(p + 16 + 4 * i);
                                                  }
                                                  out.miptex = load_u32_le(p + 32);
                                                  out.flags = load_u32_le(p + 36);
                                              }));
    ZCORE_TRY(map.surf_edges,
              decode<int32_t>(file, lumps[kLumpSurfedges], "surfedges", 4,
                              [](const uint8_t* p, int32_t& out, size_t) { out = load_i32_le(p); }));
    ZCORE_TRY(map.models, decode<BspModel>(file, lumps[kLumpModels], "models", 64,
                                           [](const uint8_t* p, BspModel& out, size_t) {
                                               out.mins = vec3f(p);
                                               out.maxs = vec3f(p + 12);
                                               out.origin = vec3f(p + 24);
                                               // The four head nodes fill bytes 36 to 51, and the
                                               // three remaining integers complete the 64-byte
                                               // record.
                                               for (int i = 0; i < 4; ++i)
                                                   out.head_nodes[i] = load_i32_le(p + 36 + 4 * i);
                                               out.vis_leafs = load_i32_le(p + 52);
                                               out.first_face = load_i32_le(p + 56);
                                               out.num_faces = load_i32_le(p + 60);
                                           }));
    ZCORE_TRY(map.nodes, decode<BspNode>(file, lumps[kLumpNodes], "nodes", layout.node,
                                         [&](const uint8_t* p, BspNode& out, size_t count) {
                                             out.plane = load_u32_le(p);
                                             if (narrow) {
                                                 // Here count is the number of nodes, the limit above
                                                 // which a stored child stands for a leaf. The wide
                                                 // variants store signed children and need no such
                                                 // conversion.
                                                 out.children = {narrow_child(load_u16_le(p + 4), count),
                                                                 narrow_child(load_u16_le(p + 6), count)};
                                                 out.mins = vec3i16(p + 8);
                                                 out.maxs = vec3i16(p + 14);
                                                 out.first_face = load_u16_le(p + 20);
                                                 out.num_faces = load_u16_le(p + 22);
                                             } else {
                                                 out.children = {load_i32_le(p + 4), load_i32_le(p + 8)};
                                                 // Six 16-bit bounds take 12 bytes and six floats
                                                 // take 24, so with floats maxs moves from byte 18 to
                                                 // 24 and the face fields from 24 and 28 to 36 and
                                                 // 40.
                                                 out.mins = floats ? vec3f(p + 12) : vec3i16(p + 12);
                                                 out.maxs = floats ? vec3f(p + 24) : vec3i16(p + 18);
                                                 out.first_face = load_u32_le(p + (floats ? 36 : 24));
                                                 out.num_faces = load_u32_le(p + (floats ? 40 : 28));
                                             }
                                         }));
    ZCORE_TRY(map.leafs, decode<BspLeaf>(file, lumps[kLumpLeafs], "leafs", layout.leaf,
                                         [&](const uint8_t* p, BspLeaf& out, size_t) {
                                             out.contents = load_i32_le(p);
                                             out.vis_offset = load_i32_le(p + 4);
                                             // Where the four ambient bytes start. Each branch
                                             // must set it, because the fields before them differ
                                             // in width.
                                             size_t at;
                                             if (narrow) {
                                                 out.mins = vec3i16(p + 8);
                                                 out.maxs = vec3i16(p + 14);
                                                 out.first_mark_surface = load_u16_le(p + 20);
                                                 out.num_mark_surfaces = load_u16_le(p + 22);
                                                 at = 24;
                                             } else if (!floats) {
                                                 out.mins = vec3i16(p + 8);
                                                 out.maxs = vec3i16(p + 14);
                                                 out.first_mark_surface = load_u32_le(p + 20);
                                                 out.num_mark_surfaces = load_u32_le(p + 24);
                                                 at = 28;
                                             } else {
                                                 out.mins = vec3f(p + 8);
                                                 out.maxs = vec3f(p + 20);
                                                 out.first_mark_surface = load_u32_le(p + 32);
                                                 out.num_mark_surfaces = load_u32_le(p + 36);
                                                 at = 40;
                                             }
                                             std::memcpy(out.ambient_levels.data(), p + at, 4);
                                         }));
    const bool console = map.variant == BspVariant::ConsoleEdition;
    ZCORE_TRY(map.faces, decode<BspFace>(file, lumps[kLumpFaces], "faces", layout.face,
                                         [&](const uint8_t* p, BspFace& out, size_t) {
                                             // Where the four style bytes start. The light offset
                                             // follows them directly and ends the record at byte
                                             // 20 or 28, matching Layout::face.
                                             size_t styles;
                                             if (narrow) {
                                                 out.plane = load_u16_le(p);
                                                 out.side = load_u16_le(p + 2);
                                                 out.first_edge = load_u32_le(p + 4);
                                                 out.num_edges = load_u16_le(p + 8);
                                                 out.texinfo = load_u16_le(p + 10);
                                                 styles = 12;
                                             } else {
                                                 out.plane = load_u32_le(p);
                                                 out.side = load_u32_le(p + 4);
                                                 out.first_edge = load_u32_le(p + 8);
                                                 out.num_edges = load_u32_le(p + 12);
                                                 out.texinfo = load_u32_le(p + 16);
                                                 styles = 20;
                                             }
                                             std::memcpy(out.styles.data(), p + styles, 4);
                                             // The stored value counts bytes of the lighting lump,
                                             // but map.lighting holds one byte per luxel. On the
                                             // console edition an offset of 400 therefore becomes
                                             // 200, while zero and negative values stay as they
                                             // are.
                                             out.light_offset = load_i32_le(p + styles + 4);
                                             // Console lighting is stored at two bytes per luxel.
                                             if (console && out.light_offset > 0) out.light_offset >>= 1;
                                         }));
    ZCORE_TRY(map.clipnodes,
              decode<BspClipnode>(file, lumps[kLumpClipnodes], "clipnodes", layout.clipnode,
                                  [&](const uint8_t* p, BspClipnode& out, size_t count) {
                                      // The plane number has 32 bits in every variant and only the
                                      // children are narrow. They wrap against the number of clip
                                      // nodes, so in a map with 1000 of them a stored 65534
                                      // becomes the contents value -2.
                                      out.plane = load_u32_le(p);
                                      if (narrow)
                                          out.children = {narrow_child(load_u16_le(p + 4), count),
                                                          narrow_child(load_u16_le(p + 6), count)};
                                      else
                                          out.children = {load_i32_le(p + 4), load_i32_le(p + 8)};
                                  }));
    ZCORE_TRY(map.mark_surfaces,
              decode<uint32_t>(file, lumps[kLumpMarksurfaces], "marksurfaces", layout.mark_surface,
                               [&](const uint8_t* p, uint32_t& out, size_t) {
                                   out = narrow ? load_u16_le(p) : load_u32_le(p);
                               }));
    ZCORE_TRY(map.edges, decode<BspEdge>(file, lumps[kLumpEdges], "edges", layout.edge,
                                         [&](const uint8_t* p, BspEdge& out, size_t) {
                                             if (narrow)
                                                 out.vertices = {load_u16_le(p), load_u16_le(p + 2)};
                                             else
                                                 out.vertices = {load_u32_le(p), load_u32_le(p + 4)};
                                         }));

    // Lighting, and the luxel count that decides which lighting extension lumps fit.
    const auto light = slice(file, lumps[kLumpLighting]);
    // Console samples already carry colour, so both arrays come from the one lump and no
    // RGBLIGHTING lump is looked up.
    if (console) {
        map.rgb_lighting.emplace();
        console_lighting_decode(light, map.lighting, *map.rgb_lighting);
    } else {
        map.lighting.assign(light.begin(), light.end());
        // Colour must have three bytes for each brightness byte: 1000 bytes of lighting need 3000
        // here. With no standard lighting there is nothing to compare with, and any non-empty
        // multiple of three is taken. A lump that does not fit is ignored without an error.
        if (auto rgb = bspx_find_lump(file, "RGBLIGHTING")) {
            const bool fits =
                light.empty() ? (!rgb->empty() && rgb->size() % 3 == 0) : rgb->size() == 3ull * light.size();
            if (fits) map.rgb_lighting.emplace(rgb->begin(), rgb->end());
        }
    }
    // Zero tells the bspx readers that the count is unknown, and they then accept any whole number
    // of records. The count is taken from the first source that has one, brightness, then RGB,
    // then HDR, so these steps must stay in this order to hold later lumps to it.
    uint64_t luxels = map.lighting.size();
    if (luxels == 0 && map.rgb_lighting) luxels = map.rgb_lighting->size() / 3;
    if (auto lump = bspx_find_lump(file, "LIGHTING_E5BGR9")) {
        map.hdr_lighting = bspx_e5bgr9_read(luxels, *lump);
        if (map.hdr_lighting && luxels == 0) luxels = map.hdr_lighting->size();
    }
    if (auto lump = bspx_find_lump(file, "LIGHTINGDIR"))
        map.light_directions = bspx_lightingdir_read(luxels, *lump);

    map.entities = entity_text(slice(file, lumps[kLumpEntities]));
    ZCORE_TRY(map.textures, miptex_read(slice(file, lumps[kLumpTextures]), console));
    const auto vis = slice(file, lumps[kLumpVisibility]);
    // Copied without decoding the rows, so the map does not point into the caller's bytes.
    map.visibility.assign(vis.begin(), vis.end());

    // The per-face lumps are accepted only if they match this count, so they must be read after
    // the faces. The brush list likewise needs the number of models, and the face normals need
    // each face's num_edges.
    const uint64_t faces = map.faces.size();
    if (auto lump = bspx_find_lump(file, "DECOUPLED_LM"))
        map.decoupled_lightmaps = bspx_decoupled_lm_read(faces, *lump);
    if (auto lump = bspx_find_lump(file, "LMSHIFT")) map.lightmap_shifts = bspx_lmshift_read(faces, *lump);
    if (auto lump = bspx_find_lump(file, "LMOFFSET")) map.lightmap_offsets = bspx_lmoffset_read(faces, *lump);
    if (auto lump = bspx_find_lump(file, "LMSTYLE")) map.lightmap_styles = bspx_lmstyle_read(faces, *lump);
    if (auto lump = bspx_find_lump(file, "LIGHTGRID_OCTREE")) map.light_grid = bspx_lightgrid_read(*lump);
    if (auto lump = bspx_find_lump(file, "BRUSHLIST"))
        map.brush_list = bspx_brushlist_read(*lump, static_cast<uint32_t>(map.models.size()));
    if (auto lump = bspx_find_lump(file, "FACENORMALS"))
        map.face_normals = bspx_facenormals_read(*lump, map.faces);
    return map;
}

} // namespace zformats
