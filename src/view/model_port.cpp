/*
 * Bounds checks on parsed model records: each function stops at the first index or array length
 * that does not fit the vertex count, and a record with nothing in it to check passes.
 */
#include "src/view/model_port.h"

namespace zorva::view {

bool alias_model_consistent(const zformats::AliasModel& m) {
    if (m.tex_coords.size() != m.num_verts) return false;
    for (const auto& t : m.triangles)
        for (int32_t v : t.vertices)
            if (v < 0 || static_cast<uint32_t>(v) >= m.num_verts) return false;
    for (const auto& g : m.frames)
        for (const auto& f : g.frames)
            if (f.verts.size() != m.num_verts) return false;
    return true;
}

bool md3_model_consistent(const zformats::Md3Model& m) {
    for (const auto& s : m.surfaces) {
        if (s.st.size() != s.num_verts) return false;
        // The vertices of all frames share one array: 100 vertices over 3 frames need exactly 300
        // entries.
        if (s.xyz_normals.size() != uint64_t{s.num_verts} * m.frames.size()) return false;
        for (const auto& t : s.triangles)
            for (int32_t v : t)
                if (v < 0 || static_cast<uint32_t>(v) >= s.num_verts) return false;
    }
    return true;
}

bool izm_model_consistent(const zformats::IzmModel& m) {
    const uint64_t n = m.positions.size();
    for (const auto& t : m.triangles)
        for (uint32_t v : t)
            if (v >= n) return false;
    for (const auto& mesh : m.meshes) {
        // The sum is taken in 64 bits: in 32 bits, 0xFFFFFFFF plus 2 would wrap to 1 and pass.
        if (uint64_t{mesh.first_vertex} + mesh.num_vertexes > n) return false;
        if (uint64_t{mesh.first_triangle} + mesh.num_triangles > m.triangles.size()) return false;
    }
    return true;
}

} // namespace zorva::view
