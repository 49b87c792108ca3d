// What the add-ons know of the map's surfaces and portals: the material of every brush-model face (the
// hookshot holds by it, the cable plugs into electronics) and where a movement passes through a portal.
#include "zserver/addons.h"
#include "zserver/addons_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace zserver {

namespace {

using zcore::Vec3;

std::string lower_ascii(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The name without an animation prefix: "+0wood" is "wood". A name too short, or one whose third byte is
// inside a multi-byte character, has nothing left.
std::string_view without_frame_prefix(std::string_view name) {
    if (name.empty() || name[0] != '+') return name;
    if (name.size() <= 2) return {};
    if ((static_cast<unsigned char>(name[2]) & 0xC0) == 0x80) return {};
    return name.substr(2);
}

bool contains_any(std::string_view s, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (s.find(w) != std::string_view::npos) return true;
    return false;
}

} // namespace

uint8_t surface_material_class(std::string_view texture) {
    std::string name = lower_ascii(texture);
    std::string_view n = name;
    if (!n.empty() && (n[0] == '!' || n[0] == '*')) return kMaterialNone;
    if (n.starts_with("sky") || n.find("clip") != std::string_view::npos ||
        (n.size() >= 7 && n.starts_with("trigger")) || n == "skip")
        return kMaterialNone;
    std::string_view rest = without_frame_prefix(n);
    if (contains_any(rest, {"wood", "crate", "plank", "timber", "tree", "trunk", "bark", "barrel", "door03",
                            "door04"}))
        return kMaterialWood;
    if (contains_any(rest, {"metal", "met", "tech", "comp", "cop", "slip", "grate", "grill", "pipe", "iron",
                            "steel", "rivet", "bolt", "plat_", "plate", "chain"}))
        return kMaterialMetal;
    return kMaterialStone;
}

bool surface_is_electronics(std::string_view texture) {
    if (surface_material_class(texture) == kMaterialNone) return false;
    std::string name = lower_ascii(texture);
    return contains_any(without_frame_prefix(name),
                        {"comp",    "tech",    "twall", "tlight",  "htek",     "basebtn", "basebutn",
                         "butn",    "button",  "mtlsw", "swtch",   "floorsw",  "slip",    "screen",
                         "monitor", "console", "panel", "circuit", "terminal", "keypad",  "elec",
                         "generat", "reactor", "fuse",  "socket",  "outlet"});
}

namespace {

struct TextureMaterial {
    uint8_t material_class = kMaterialStone;
    bool electronics = false;
};

// Every face of a map names one of a few textures: each name is classified once.
std::vector<std::optional<TextureMaterial>> texture_materials(const zformats::BspFile& map) {
    std::vector<std::optional<TextureMaterial>> out(map.textures.size());
    for (size_t i = 0; i < map.textures.size(); ++i)
        if (map.textures[i])
            out[i] = TextureMaterial{surface_material_class(map.textures[i]->name),
                                     surface_is_electronics(map.textures[i]->name)};
    return out;
}

std::optional<SurfaceMaterial> face_material(const zformats::BspFile& map, size_t face_index,
                                             const std::vector<std::optional<TextureMaterial>>& textures) {
    if (face_index >= map.faces.size()) return std::nullopt;
    const zformats::BspFace& face = map.faces[face_index];
    if (face.plane >= map.planes.size()) return std::nullopt;
    SurfaceMaterial m;
    std::optional<TextureMaterial> texture;
    if (face.texinfo < map.texinfo.size()) {
        auto miptex = static_cast<int32_t>(map.texinfo[face.texinfo].miptex);
        auto index = static_cast<size_t>(miptex < 0 ? 0 : miptex);
        if (index < textures.size()) texture = textures[index];
    }
    // The surfedge range is the map's own numbers: the walk ends at the list's end, as every later entry
    // would be skipped anyway, so a count of billions costs no more than the list.
    uint64_t first = face.first_edge, count = face.num_edges;
    if (first < map.surf_edges.size())
        m.polygon.reserve(std::min<uint64_t>(count, map.surf_edges.size() - first));
    for (uint64_t k = first; k < first + count && k < map.surf_edges.size(); ++k) {
        int64_t se = map.surf_edges[k];
        uint64_t edge = static_cast<uint64_t>(se < 0 ? -se : se);
        if (edge >= map.edges.size()) continue;
        uint32_t v = map.edges[edge].vertices[se < 0 ? 1 : 0];
        if (v >= map.vertexes.size()) continue;
        m.polygon.push_back(map.vertexes[v]);
    }
    const zformats::BspPlane& plane = map.planes[face.plane];
    float sign = face.side != 0 ? -1.0f : 1.0f;
    m.normal = zworld::vscale(plane.normal, sign);
    m.dist = plane.dist * sign;
    // A face without a texture name is stone.
    TextureMaterial t = texture.value_or(TextureMaterial{});
    m.material_class = t.material_class;
    m.electronics = t.electronics;
    return m;
}

} // namespace

std::optional<SurfaceMaterial> surface_material_face(const zformats::BspFile& map, size_t face) {
    return face_material(map, face, texture_materials(map));
}

SurfaceMaterialTable surface_materials_build(const zformats::BspFile& map) {
    std::vector<std::optional<TextureMaterial>> textures = texture_materials(map);
    SurfaceMaterialTable table;
    table.reserve(map.models.size());
    for (const zformats::BspModel& model : map.models) {
        std::vector<SurfaceMaterial>& list = table.emplace_back();
        auto first = static_cast<uint64_t>(model.first_face < 0 ? 0 : model.first_face);
        if (model.num_faces < 1) continue;
        auto count = static_cast<uint64_t>(model.num_faces);
        if (first + count > map.faces.size()) continue;
        for (uint64_t f = first; f < first + count; ++f)
            if (auto m = face_material(map, static_cast<size_t>(f), textures)) list.push_back(std::move(*m));
    }
    return table;
}

std::optional<PortalCrossing> portal_sweep_test(const std::vector<PortalLink>& links, Vec3 start, Vec3 move,
                                                const PortalTrace& trace,
                                                std::optional<std::array<Vec3, 2>> box) {
    float length = zworld::vlength(move);
    if (links.empty() || !(length >= 0.0001f)) return std::nullopt;
    // How far along the movement a crossing may lie, by what the trace hit: a portal lies on the wall that
    // stopped it, but not behind an entity. Worked out once, not per link.
    float limit = 0;
    bool strict = false;
    if (!trace.hit) {
        limit = 1 + 0.5f / length;
    } else if (trace.entity == 0) {
        limit = trace.fraction + 1 / length;
    } else {
        limit = trace.fraction;
        strict = true;
    }
    const Vec3 size = box ? zworld::vsub((*box)[1], (*box)[0]) : Vec3{};
    // The winner is kept by reference and copied out once: most links are ruled out after a dot product.
    const PortalLink* best = nullptr;
    float best_t = 0, best_along = 0, best_across = 0;
    for (const PortalLink& link : links) {
        const PortalFrame& in = link.entry;
        Vec3 n = in.normal;
        float g = zworld::vdot(move, n);
        if (!(g < -0.0001f)) continue;
        float h = 0;
        if (box) h = (size.x * std::fabs(n.x) + size.y * std::fabs(n.y) + size.z * std::fabs(n.z)) / 2;
        float distance = zworld::vdot(zworld::vsub(start, in.origin), n) - h;
        if (distance < -0.5f) continue;
        float t = distance / -g;
        if (t < -0.01f) continue;
        if (strict ? !(t < limit) : t > limit) continue;
        t = std::clamp(t, 0.0f, 1.0f);
        Vec3 p = zworld::vsub(zworld::vma(start, t, move), in.origin);
        float along = zworld::vdot(p, in.axis1), across = zworld::vdot(p, in.axis2);
        if ((along / 48) * (along / 48) + (across / 28) * (across / 28) > 1) continue;
        if (best && !(t < best_t)) continue;
        best = &link;
        best_t = t;
        best_along = along;
        best_across = across;
    }
    if (!best) return std::nullopt;
    return PortalCrossing{*best, best_t, best_along, best_across};
}

} // namespace zserver
