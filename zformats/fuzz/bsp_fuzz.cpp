// Map files with extension lumps, embedded textures and a light grid: every query on what bsp_read
// returns terminates and stays inside the records.
#include "zformats/bsp.h"
#include "zformats/vis.h"

#include "tests/support/byte_writer.h"
#include "tests/support/fuzz.h"
#include "tests/support/map_builder.h"

#include <algorithm>

namespace {

// Writes one light grid lump by hand, with a header, two nodes of eight child words each, and two
// leaf blocks. The order of the writes is the format, so no field can be moved or resized alone.
std::vector<uint8_t> light_grid_lump() {
    zsupport::ByteWriter w;
    w.f32(16).f32(16).f32(16).i32(4).i32(4).i32(2).f32(-256).f32(-256).f32(0).u8(2).u32(0);
    w.u32(2);
    w.i32(2).i32(2).i32(1);
    for (uint32_t c : {0x80000000u, 0x80000001u, 1u, 0x40000000u, 0x80000000u, 0x80000001u, 0u, 1u}) w.u32(c);
    w.i32(1).i32(1).i32(1);
    for (uint32_t c : {0x80000000u, 1u, 1u, 0u, 0x80000001u, 0x80000000u, 0x40000000u, 0x80000001u}) w.u32(c);
    w.u32(2);
    for (int leaf = 0; leaf < 2; ++leaf) {
        // The blocks start at 0 and 2 on the first axis and measure 2 by 4 by 2, so together they
        // fill the header's 4 by 4 by 2. Each needs 2 * 4 * 2 = 16 point records, the bound of the
        // next loop.
        w.i32(leaf * 2).i32(0).i32(0).i32(2).i32(4).i32(2);
        for (int p = 0; p < 16; ++p) {
            // This record is the single byte 255 with no samples after it.
            if (p == 5) {
                w.u8(255);
                continue;
            }
            // The count byte must match the number of four-byte samples that follow. Point 11
            // gives 11 % 6 = 5 samples, 21 bytes in all, one sample more than the limit of 4
            // checked on queried points.
            w.u8(static_cast<uint8_t>(p % 6));
            for (int s = 0; s < p % 6; ++s) w.u8(static_cast<uint8_t>(s * 17)).u8(10).u8(20).u8(30);
        }
    }
    return w.take();
}

zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs inputs;
    const zsupport::MapVariant variants[] = {zsupport::MapVariant::Bsp29, zsupport::MapVariant::Bsp2Short,
                                             zsupport::MapVariant::Bsp2,
                                             zsupport::MapVariant::ConsoleEdition};
    for (auto v : variants) {
        auto b = zsupport::lift_map();
        b.variant(v).brush_list().lighting(std::vector<uint8_t>(64, 7));
        // Three bytes for each of the 64 lighting bytes; a lump of another length would break the
        // size rule checked below.
        b.add_bspx_lump("RGBLIGHTING", std::vector<uint8_t>(192, 9));
        b.add_bspx_lump("LIGHTGRID_OCTREE", light_grid_lump());
        // The lump needs one byte per face, so the map is compiled first to learn its face count.
        b.add_bspx_lump("LMSHIFT", std::vector<uint8_t>(b.compile().faces.size(), 4));
        inputs.push_back(b.build());
    }
    inputs.push_back(zsupport::steps_map().variant(zsupport::MapVariant::Bsp2).build());
    return inputs;
});

// Spreads the queries over -350 to 349, on both sides of the seed grid's edges: i = 0 gives -350
// and i = 3 gives -239. The cast to int comes before the subtraction because size_t would wrap
// below zero.
float query_coord(size_t i) {
    return static_cast<float>(static_cast<int>(i * 37 % 700) - 350);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto map = zformats::bsp_read({data, size});
    if (!map) {
        ZORVA_FUZZ_CHECK(!map.error().message.empty());
        return 0;
    }
    const size_t faces = map->faces.size();
    // The cap bounds the work on a hostile leaf count: a row is at most 65536 / 8 = 8192 bytes,
    // and at most 64 rows are expanded.
    const uint32_t leafs = static_cast<uint32_t>(std::min<size_t>(map->leafs.size(), 1u << 16));
    for (size_t i = 0; i < map->leafs.size() && i < 64; ++i) {
        auto row = zformats::bsp_decompress_vis(map->visibility, map->leafs[i].vis_offset, leafs);
        // One bit per leaf, rounded up to whole bytes: 10 leafs need 2.
        ZORVA_FUZZ_CHECK(row.size() == (leafs + 7) / 8);
    }
    for (const auto& t : map->textures) {
        if (!t) continue;
        ZORVA_FUZZ_CHECK(t->width <= zformats::MipTexture::kMaxSize &&
                         t->height <= zformats::MipTexture::kMaxSize);
        // A texture has either no pixels or all four mip levels, each half the size of the one
        // before: 64 by 32 has 2048 bytes at level 0 and 8 * 4 = 32 at level 3.
        ZORVA_FUZZ_CHECK(t->mips.empty() || t->mips.size() == 4);
        for (size_t k = 0; k < t->mips.size(); ++k)
            ZORVA_FUZZ_CHECK(t->mips[k].size() == size_t{t->width >> k} * (t->height >> k));
    }
    // When present, these tables run parallel to the faces, so code may index them by face number
    // without a further check.
    if (map->lightmap_shifts) ZORVA_FUZZ_CHECK(map->lightmap_shifts->size() == faces);
    if (map->lightmap_styles) ZORVA_FUZZ_CHECK(map->lightmap_styles->size() == faces);
    if (map->lightmap_offsets) ZORVA_FUZZ_CHECK(map->lightmap_offsets->size() == faces);
    if (map->decoupled_lightmaps) ZORVA_FUZZ_CHECK(map->decoupled_lightmaps->size() == faces);
    if (map->rgb_lighting && map->variant != zformats::BspVariant::ConsoleEdition && !map->lighting.empty())
        ZORVA_FUZZ_CHECK(map->rgb_lighting->size() == 3 * map->lighting.size());
    if (map->face_normals) {
        const auto& fn = *map->face_normals;
        ZORVA_FUZZ_CHECK(fn.face_first_corner.size() == faces);
        for (const auto& c : fn.corners)
            for (uint32_t index : c) ZORVA_FUZZ_CHECK(index < fn.vectors.size());
        // Each face's run of corners must end inside the table; the sum is taken in 64 bits so
        // that it cannot wrap.
        for (size_t f = 0; f < faces; ++f)
            ZORVA_FUZZ_CHECK(uint64_t{fn.face_first_corner[f]} + map->faces[f].num_edges <=
                             fn.corners.size());
    }
    if (map->brush_list)
        for (const auto& m : *map->brush_list)
            ZORVA_FUZZ_CHECK(m.model >= 0 &&
                             static_cast<size_t>(m.model) < std::max<size_t>(map->models.size(), 1));
    if (map->light_grid) {
        const auto& g = *map->light_grid;
        // Only eight styles are supplied, whatever style numbers the grid holds, so sampling has
        // to cope with a short table.
        const std::vector<int32_t> styles(8, 300);
        for (size_t i = 0; i < 64; ++i) {
            const zcore::Vec3 p{query_coord(i), query_coord(i + 11), query_coord(i + 23) / 4};
            auto s = zformats::lightgrid_sample(g, p, styles);
            if (!s.valid) ZORVA_FUZZ_CHECK(s.color[0] == 0 && s.color[1] == 0 && s.color[2] == 0);
            // Indices reach 4, 4 and 2, one past the seed grid on each axis, so points outside it
            // are asked for too. i = 63 asks for (3, 2, 2).
            auto point =
                zformats::lightgrid_point_at(g, {static_cast<int32_t>(i % 5), static_cast<int32_t>(i / 5 % 5),
                                                 static_cast<int32_t>(i / 25)});
            if (point) ZORVA_FUZZ_CHECK(point->count <= 4);
        }
    }
    return 0;
}
