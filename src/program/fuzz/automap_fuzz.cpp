// Maps a downloaded level could hold, made from bytes: node trees that loop or point out of range,
// leaves with visibility offsets anywhere, faces with any texture references, and any entity text. The
// leaf walk, the exploration pass and the automap mesh stay in bounds, and every walk ends.
#include "src/program/automap_step.h"
#include "src/program/client_step.h"

#include "tests/support/fuzz.h"

#include <string>

namespace {

using namespace zorva::program;

// The first four bytes are the counts of planes, nodes, leaves and models, so the first seed asks
// for 3, 2, 4 and 0.
zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        {3, 2, 4, 0, 0, 0, 1, 254, 255, 0, 0, 0, 2, 253, 255, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7},
        {1,   1,   1,   1,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
         0,   0,   0,   0,   0,   '{', '"', 'c', 'l', 'a', 's', 's', 'n', 'a', 'm',
         'e', '"', ' ', '"', 'f', 'u', 'n', 'c', '_', 'd', 'o', 'o', 'r', '"', '}'},
    };
});

// The byte is read as signed and spread out in steps of 8: 255 becomes -8, and the whole range is
// -1024 to 1016.
float small(zsupport::FuzzBytes& in) {
    return static_cast<float>(static_cast<int8_t>(in.byte())) * 8.0f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::FuzzBytes in{data, size};
    zformats::BspFile map;
    // The remainders keep each table small, so that an input's bytes go into varied contents and
    // the walks stay short. Empty tables are possible as well.
    const uint32_t planes = in.byte() % 8, nodes = in.byte() % 16, leafs = in.byte() % 16,
                   models = in.byte() % 4;
    for (uint32_t i = 0; i < planes; ++i)
        map.planes.push_back(
            {{small(in), small(in), small(in)}, small(in), static_cast<int32_t>(in.byte() % 4)});
    for (uint32_t i = 0; i < nodes; ++i) {
        zformats::BspNode n;
        // Up to 9, while there are at most 7 planes, so a node can name a plane that doesn't
        // exist.
        n.plane = in.byte() % 10;
        // Signed bytes give children from -128 to 127: negative ones, ones past the node table,
        // and ones that lead back to an earlier node.
        n.children = {static_cast<int8_t>(in.byte()), static_cast<int8_t>(in.byte())};
        map.nodes.push_back(n);
    }
    for (uint32_t i = 0; i < leafs; ++i) {
        zformats::BspLeaf l;
        l.contents = -static_cast<int32_t>(in.byte() % 4);
        // The offset may be negative or past the visibility data, which holds at most 15 bytes.
        l.vis_offset = static_cast<int8_t>(in.byte());
        l.mins = {small(in), small(in), small(in)};
        l.maxs = {small(in), small(in), small(in)};
        map.leafs.push_back(l);
    }
    for (uint32_t i = 0; i < models; ++i) {
        zformats::BspModel m;
        m.mins = {small(in), small(in), small(in)};
        m.maxs = {small(in), small(in), small(in)};
        // Both the start and the count can be negative or run past the faces.
        m.first_face = static_cast<int8_t>(in.byte());
        m.num_faces = static_cast<int8_t>(in.byte());
        map.models.push_back(m);
    }
    for (uint32_t i = 0, n = in.byte() % 8; i < n; ++i) {
        zformats::BspFace f;
        f.texinfo = in.byte() % 4;
        map.faces.push_back(f);
    }
    for (uint32_t i = 0, n = in.byte() % 3; i < n; ++i) {
        zformats::BspTexinfo t;
        t.miptex = in.byte() % 3;
        map.texinfo.push_back(t);
    }
    map.textures.resize(in.byte() % 3);
    if (!map.textures.empty()) {
        // Only the first slot gets a texture; a second one stays empty, so the mesh code also
        // meets a missing texture.
        map.textures[0].emplace();
        map.textures[0]->name = "*lava1";
    }
    for (uint32_t i = 0, n = in.byte() % 16; i < n; ++i) map.visibility.push_back(in.byte());
    // The point is read before the entity text, because that loop takes all the bytes that remain.
    const zcore::Vec3 p{small(in), small(in), small(in)};
    while (!in.done()) map.entities.push_back(static_cast<char>(in.byte()));

    // Finding no leaf is a valid outcome for a broken tree; only a leaf outside the table is a
    // failure.
    if (auto leaf = bsp_leaf_at(map, p)) ZORVA_FUZZ_CHECK(*leaf < map.leafs.size());
    const AutomapMesh mesh = automap_mesh_build(map);
    ZORVA_FUZZ_CHECK(mesh.surfaces.size() <= map.faces.size());
    for (const auto& l : mesh.lines) ZORVA_FUZZ_CHECK(l.kind == 5 || l.kind == 6);
    // The drawn mesh: each edge once at most, every area a leaf.
    const auto view = automap_view_mesh_build(map, mesh);
    // No edges are made for this map, so the bound comes down to the number of lines in the first
    // mesh.
    ZORVA_FUZZ_CHECK(view.lines.size() <= map.edges.size() + mesh.lines.size());
    for (const auto& l : view.lines)
        ZORVA_FUZZ_CHECK(l.area_a < map.leafs.size() && l.area_b < map.leafs.size());
    AutomapState state;
    // The explored list must match the leaves one for one whenever the pass reports success; a
    // refusal is accepted.
    if (automap_explore(state, map, p)) ZORVA_FUZZ_CHECK(state.explored.size() == map.leafs.size());
    automap_trail_add(state, p);
    ZORVA_FUZZ_CHECK(state.trail.size() <= kAutomapTrailMax);
    return 0;
}
