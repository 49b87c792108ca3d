/*
 * Keeps the automap's data and camera in step with the client. When the map name changes, the
 * upkeep sorts the world's faces, door boxes and entities into a source mesh, derives the drawable
 * lines from it and clears what was explored. During play outside deathmatch it then marks leaves
 * near the player and extends the trail. Held keys and sticks move the camera only while the
 * automap is open and no menu is up. The frame fill gathers all this for the screen, and the
 * console command opens, closes or toggles it.
 */
#include "src/program/automap_step.h"

#include "src/program/archive_commands.h"

#include "src/program/client_step.h"
#include "src/program/dispatch.h"
#include "src/program/host.h"
#include "src/program/settings.h"

#include "zformats/entity_text.h"
#include "zformats/vis.h"
#include "zui/console.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace zorva::program {

namespace {

constexpr uint32_t kNoMenu = 53;

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Reads up to three numbers separated by spaces. Missing or unreadable parts stay 0, so "128 -64"
// gives (128, -64, 0).
zcore::Vec3 parse_origin(std::string_view text) {
    zcore::Vec3 v;
    float parts[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        while (at < text.size() && text[at] == ' ') ++at;
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        // strtof needs a terminated string, which a view into the entity text does not promise,
        // hence the copy.
        parts[i] = std::strtof(std::string(text.substr(at, end - at)).c_str(), nullptr);
        at = end;
    }
    v.x = parts[0];
    v.y = parts[1];
    v.z = parts[2];
    return v;
}

// Reads a brush model reference: "*12" gives 12. Anything else, "*12a" included, gives 0, which
// callers can take as no model because 0 is the world itself.
uint64_t model_number(std::string_view model) {
    if (model.size() < 2 || model[0] != '*') return 0;
    uint64_t n = 0;
    auto [p, ec] = std::from_chars(model.data() + 1, model.data() + model.size(), n);
    if (ec != std::errc() || p != model.data() + model.size()) return 0;
    return n;
}

// Squared distance from the point to the nearest point of the box, 0 inside it. With p.x = 10 and
// a box from 16 to 32 on x, that axis adds 36.
float box_distance_squared(const zcore::Vec3& p, const zcore::Vec3& mins, const zcore::Vec3& maxs) {
    float d = 0;
    for (int i = 0; i < 3; ++i) {
        const float lo = mins[i], hi = maxs[i];
        const float v = p[i] < lo ? lo - p[i] : p[i] > hi ? p[i] - hi : 0;
        d += v * v;
    }
    return d;
}

} // namespace

uint8_t automap_surface_class(std::string_view texture) {
    const std::string name = ascii_lower(texture);
    // The first match wins, so a name holding both "lava" and "tele" is class 3. An empty name
    // falls through to 1.
    if (name.find("lava") != std::string::npos) return 3;
    if (name.find("slime") != std::string::npos) return 2;
    if (name.find("tele") != std::string::npos) return 4;
    return 1;
}

std::vector<AutomapMarker> automap_markers(std::string_view entity_text) {
    std::vector<AutomapMarker> out;
    auto lump = zformats::entities_parse(entity_text);
    if (!lump) return out;
    for (const auto& e : lump->entities) {
        const std::string cls(zformats::entity_classname(e).value_or(""));
        // Other classnames that begin with item_key are sorted by their text: item_key_gold gives
        // 2 and item_key_silver gives 1.
        std::optional<uint8_t> kind;
        if (cls == "trigger_changelevel")
            kind = 0;
        else if (cls == "trigger_teleport")
            kind = 3;
        else if (cls == "item_key1")
            kind = 1;
        else if (cls == "item_key2")
            kind = 2;
        else if (cls.starts_with("item_key"))
            kind = (cls.find("gold") != std::string::npos || cls.ends_with('2')) ? 2 : 1;
        if (!kind) continue;
        // The origin is stored as written; for a brush trigger the view mesh adds the centre of
        // its model later.
        out.push_back(AutomapMarker{parse_origin(zformats::entity_get(e, "origin").value_or("")),
                                    model_number(zformats::entity_get(e, "model").value_or("")), *kind});
    }
    return out;
}

std::optional<uint8_t> automap_door_kind(std::string_view spawnflags) {
    // Spaces and the sign are taken off by hand because from_chars skips no spaces and rejects a
    // plus sign.
    std::string_view t = spawnflags;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int64_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || t.empty()) return std::nullopt;
    (void)p;
    // The bits of a negative number are those of its two's complement, so "-8" still has bit 8
    // set.
    if (negative) v = -v;
    // Bit 8 is tested first, so a door with both flags (24) gets kind 6.
    if (v & 8) return 6;
    if (v & 16) return 5;
    return std::nullopt;
}

std::vector<AutomapLine> automap_door_lines(const zformats::BspFile& map, std::string_view entity_text) {
    std::vector<AutomapLine> out;
    auto lump = zformats::entities_parse(entity_text);
    if (!lump) return out;
    for (const auto& e : lump->entities) {
        const auto cls = zformats::entity_classname(e).value_or("");
        if (cls != "func_door" && cls != "func_door_secret") continue;
        auto kind = automap_door_kind(zformats::entity_get(e, "spawnflags").value_or(""));
        if (!kind) continue;
        const uint64_t m = model_number(zformats::entity_get(e, "model").value_or(""));
        // Index 0 means the world or an unreadable reference, and neither gives a box for the
        // door.
        if (m == 0 || m >= map.models.size()) continue;
        const zcore::Vec3 o = parse_origin(zformats::entity_get(e, "origin").value_or(""));
        const auto& bm = map.models[m];
        const zcore::Vec3 lo{bm.mins.x + o.x, bm.mins.y + o.y, bm.mins.z + o.z};
        const zcore::Vec3 hi{bm.maxs.x + o.x, bm.maxs.y + o.y, bm.maxs.z + o.z};
        // Each bit of i picks the high side on one axis: i = 5 gives (hi.x, lo.y, hi.z). An edge
        // is added only from the corner whose bit is clear, so it appears once and not once from
        // each end.
        auto corner = [&](int i) {
            return zcore::Vec3{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        };
        // The twelve edges join corners that differ in one axis.
        for (int a = 0; a < 8; ++a)
            for (int bit = 1; bit < 8; bit <<= 1)
                if (!(a & bit)) out.push_back(AutomapLine{corner(a), corner(a | bit), *kind});
    }
    return out;
}

AutomapMesh automap_mesh_build(const zformats::BspFile& map) {
    AutomapMesh mesh;
    // One past the last face of model 0, capped at the face array. Faces of other brush models are
    // left out, and a map without models uses every face.
    const std::size_t world_faces =
        map.models.empty()
            ? map.faces.size()
            : std::min<std::size_t>(map.faces.size(),
                                    static_cast<std::size_t>(std::max(0, map.models[0].first_face)) +
                                        static_cast<std::size_t>(std::max(0, map.models[0].num_faces)));
    const std::size_t first =
        map.models.empty() ? 0 : static_cast<std::size_t>(std::max(0, map.models[0].first_face));
    for (std::size_t f = first; f < world_faces; ++f) {
        // Stays empty when an index is out of range or the texture is absent; the face is then
        // kept as class 1.
        std::string_view texture;
        const uint32_t ti = map.faces[f].texinfo;
        if (ti < map.texinfo.size()) {
            const uint32_t mt = map.texinfo[ti].miptex;
            if (mt < map.textures.size() && map.textures[mt]) texture = map.textures[mt]->name;
        }
        mesh.surfaces.push_back(AutomapSurface{static_cast<uint32_t>(f), automap_surface_class(texture)});
    }
    mesh.markers = automap_markers(map.entities);
    mesh.lines = automap_door_lines(map, map.entities);
    return mesh;
}

void automap_reset(AutomapState& s) {
    s.explored.clear();
    // Forces the next explore pass to run, so the zeroed leaf and position below are not compared
    // with real ones.
    s.pass_valid = false;
    s.last_leaf = 0;
    s.last_position = {};
    s.trail.clear();
}

// Marks the leaves around the player that count as seen and returns whether a pass ran. Marks are
// only added here, so explored ground stays explored until a reset.
bool automap_explore(AutomapState& s, const zformats::BspFile& map, const zcore::Vec3& player) {
    const auto leaf = bsp_leaf_at(map, player);
    if (!leaf) return false;
    const zcore::Vec3 d{player.x - s.last_position.x, player.y - s.last_position.y,
                        player.z - s.last_position.z};
    // 256 is 16 squared: a 10 unit move inside one leaf is skipped, while the same move into
    // another leaf runs a pass.
    if (s.pass_valid && d.x * d.x + d.y * d.y + d.z * d.z < 256.0f && *leaf == s.last_leaf) return false;
    s.pass_valid = true;
    s.last_leaf = *leaf;
    s.last_position = player;
    // After a reset the list is empty, so the first pass on a map sizes it to one mark per leaf.
    if (s.explored.size() != map.leafs.size()) s.explored.assign(map.leafs.size(), 0);
    s.explored[*leaf] = 1;
    const auto& here = map.leafs[*leaf];
    if (here.vis_offset >= 0 && !map.visibility.empty() && map.leafs.size() > 1) {
        // Visibility rows leave out leaf 0, so bit i stands for leaf i + 1: i = 9 tests byte 1
        // with mask 2 and marks leaf 10. Visible leaves count only within 720 units (518400 is 720
        // squared), measured to their boxes.
        const auto n = static_cast<uint32_t>(map.leafs.size() - 1);
        const std::vector<uint8_t> row = zformats::bsp_decompress_vis(map.visibility, here.vis_offset, n);
        for (uint32_t i = 0; i < n; ++i) {
            if (!(row[i >> 3] & (1u << (i & 7)))) continue;
            const auto& l = map.leafs[i + 1];
            if (box_distance_squared(player, l.mins, l.maxs) <= 518400.0f) s.explored[i + 1] = 1;
        }
    } else {
        // Without visibility data nearness alone decides, so the reach is shorter, 512 units
        // (262144 is 512 squared), and solid leaves (contents -2) are passed over.
        for (std::size_t i = 1; i < map.leafs.size(); ++i) {
            const auto& l = map.leafs[i];
            if (l.contents != -2 && box_distance_squared(player, l.mins, l.maxs) <= 262144.0f)
                s.explored[i] = 1;
        }
    }
    return true;
}

// Points closer than 48 units to the last one are dropped, so standing still adds nothing. At the
// cap the oldest point makes room for the new one.
void automap_trail_add(AutomapState& s, const zcore::Vec3& p) {
    if (!s.trail.empty()) {
        const auto& q = s.trail.back();
        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        if (dx * dx + dy * dy + dz * dz < 48.0f * 48.0f) return;
    }
    if (s.trail.size() >= kAutomapTrailMax) s.trail.erase(s.trail.begin());
    s.trail.push_back(p);
}

void automap_camera_step(Host& host, double dt) {
    AutomapInput& a = host.automap;
    auto key = [&](std::size_t i) { return a.held[i] ? 1.0f : 0.0f; };
    auto stick = [&](std::size_t i) {
        const float v = host.input.pad_axes[i];
        // Keeps the drift of a resting stick from moving the camera. Beyond 0.15 the value is used
        // whole, not rescaled from the edge of the dead zone.
        return std::fabs(v) > 0.15f ? v : 0.0f;
    };
    const float t = static_cast<float>(dt);
    // w s a d q e, the four arrows (left, right, up, down), the two triggers; the triggers reach the held
    // flags through the dispatch, so only the sticks are read here.
    const float forward = key(0) - key(1) - stick(1), side = key(3) - key(2) + stick(0);
    const float rise = key(5) - key(4);
    // The left arrow turns the view left, which is a growing yaw.
    const float turn = key(6) - key(7) - stick(2), tilt = key(8) - key(9) + stick(3);
    const float zoom = key(11) - key(10);
    // Panning slows as the zoom grows: the rate is 650 at zoom 1 and 325 at zoom 2. The floor of
    // 0.25 keeps the divisor above zero.
    const float pan = 650.0f / std::max(a.zoom, 0.25f) * t;
    const float yaw = a.yaw * std::numbers::pi_v<float> / 180.0f;
    // Movement follows the yaw from before this frame's turn. At yaw 90, forward adds to y and
    // side adds to x.
    a.x += (std::cos(yaw) * forward + std::sin(yaw) * side) * pan;
    a.y += (std::sin(yaw) * forward - std::cos(yaw) * side) * pan;
    a.height += rise * 420.0f * t;
    a.yaw = std::fmod(a.yaw + turn * 110.0f * t, 360.0f);
    // fmod keeps the sign of its first argument, so a yaw of -10 becomes 350 here.
    if (a.yaw < 0) a.yaw += 360.0f;
    if (!a.top_down) a.pitch = std::clamp(a.pitch + tilt * 75.0f * t, 10.0f, 88.0f);
    // The floor of 0.5 stops a long frame from turning the factor negative: zooming out with t = 1
    // would give 1 - 1.4 = -0.4.
    a.zoom = std::clamp(a.zoom * std::max(1.0f + t * 1.4f * zoom, 0.5f), 0.25f, 6.0f);
    // Comparisons with NaN are false, so the clamp can let one through, and it would then persist
    // from frame to frame.
    if (std::isnan(a.zoom)) a.zoom = 1;
}

void automap_upkeep(Host& host, double dt) {
    AutomapState& s = host.automap_state;
    const zformats::BspFile* map = host.client_world.map.get();
    const std::string& name = host.client.state.map_name;
    // The name alone decides a rebuild: while a map stays loaded under the same name, its meshes
    // and exploration are kept.
    if (map && (!s.built_for || *s.built_for != name)) {
        s.mesh = automap_mesh_build(*map);
        // Derived from s.mesh, so that must be built first.
        s.view_mesh = automap_view_mesh_build(*map, s.mesh);
        s.built_for = name;
        automap_reset(s);
    } else if (!map && s.built_for) {
        s.mesh = {};
        s.view_mesh.reset();
        s.built_for.reset();
        automap_reset(s);
    }
    const zclient::ClientState& cs = host.client.state;
    // Exploring needs a finished sign-on (4), no intermission, no deathmatch by the local cvar or
    // the server's game type, and a view entity that is in the list.
    if (map && cvar_number(host.cvars, "deathmatch") == 0 && cs.game_type != 1 && cs.signon == 4 &&
        cs.intermission == 0 && cs.view_entity < cs.entities.size()) {
        const zcore::Vec3 p = cs.entities[cs.view_entity].origin;
        automap_explore(s, *map, p);
        automap_trail_add(s, p);
    } else {
        // A key whose release is missed outside play would otherwise keep moving the camera. The
        // sticks are read directly and are not affected.
        host.automap.held.fill(false);
    }
    if (host.automap_open && host.menu_page == kNoMenu) automap_camera_step(host, dt);
}

namespace {

// An area is a leaf index. 0 doubles as "none", since leaf 0 is the format's shared solid leaf.
uint32_t leaf_area(const zformats::BspFile& map, const zcore::Vec3& p) {
    const auto leaf = bsp_leaf_at(map, p);
    return leaf ? static_cast<uint32_t>(*leaf) : 0;
}

// The first leaf that lists each face: the area a face's lines belong to.
std::vector<uint32_t> face_leaves(const zformats::BspFile& map) {
    std::vector<uint32_t> out(map.faces.size(), 0);
    // Starts at 1 so that 0 in the result can mean that no leaf lists the face.
    for (std::size_t i = 1; i < map.leafs.size(); ++i) {
        const auto& l = map.leafs[i];
        const std::size_t first = l.first_mark_surface;
        const std::size_t end = std::min<std::size_t>(map.mark_surfaces.size(), first + l.num_mark_surfaces);
        for (std::size_t m = first; m < end; ++m) {
            const uint32_t f = map.mark_surfaces[m];
            if (f < out.size() && out[f] == 0) out[f] = static_cast<uint32_t>(i);
        }
    }
    return out;
}

// The first entity in the text is the worldspawn, whose `message` holds the level's title.
std::string map_title(std::string_view entity_text) {
    auto lump = zformats::entities_parse(entity_text);
    if (!lump || lump->entities.empty()) return {};
    return std::string(zformats::entity_get(lump->entities.front(), "message").value_or(""));
}

} // namespace

// Reduces the faces to outline lines, at most one for each map edge. The first face to use an edge
// adds the line; a later one either marks it as a seam, when both share a plane, or completes it
// with its own area and kind. Seams are removed before the door lines are appended, because
// `split` has entries for face lines only.
automap::AutomapMesh automap_view_mesh_build(const zformats::BspFile& map, const AutomapMesh& source) {
    automap::AutomapMesh out;
    const std::vector<uint32_t> leaves = face_leaves(map);
    // Per edge: the first face that uses it and its line, so the second face can join or drop it.
    struct EdgeUse {
        uint32_t face = 0;
        int64_t line = -1;
    };
    std::vector<EdgeUse> uses(map.edges.size());
    std::vector<bool> split;
    for (const AutomapSurface& surface : source.surfaces) {
        if (surface.face >= map.faces.size()) continue;
        const zformats::BspFace& face = map.faces[surface.face];
        // Plain surfaces become 0, the lowest kind, so on a shared edge the larger kind wins: a
        // wall (0) meeting lava (3) gives a line of kind 3.
        const uint8_t kind = surface.surface_class == 1 ? 0 : surface.surface_class;
        const uint32_t area = leaves[surface.face];
        // A face that no leaf lists is never seen from inside the map (the outside of its shell).
        if (area == 0 && !map.mark_surfaces.empty()) continue;
        const std::size_t first = face.first_edge;
        const std::size_t end = std::min<std::size_t>(map.surf_edges.size(), first + face.num_edges);
        for (std::size_t k = first; k < end; ++k) {
            const int64_t ref = map.surf_edges[k];
            // The sign only tells which way the face walks the edge, so -7 and 7 name the same
            // line.
            const auto e = static_cast<std::size_t>(ref < 0 ? -ref : ref);
            if (e >= map.edges.size()) continue;
            const auto [v0, v1] = map.edges[e].vertices;
            if (v0 >= map.vertexes.size() || v1 >= map.vertexes.size()) continue;
            EdgeUse& use = uses[e];
            if (use.line >= 0) {
                auto& line = out.lines[static_cast<std::size_t>(use.line)];
                const zformats::BspFace& other = map.faces[use.face];
                // Two faces in one plane are a flat surface cut in pieces, and the edge between
                // them is no visible corner. The comparison is with the first face that used the
                // edge.
                if (other.plane == face.plane) split[static_cast<std::size_t>(use.line)] = true;
                if (line.area_b == 0) line.area_b = area;
                line.kind = std::max(line.kind, kind);
                continue;
            }
            const zcore::Vec3& a = map.vertexes[v0];
            const zcore::Vec3& b = map.vertexes[v1];
            // The index is taken before the push. `lines` and `split` must grow together here, or
            // the flags would refer to the wrong lines.
            use = {surface.face, static_cast<int64_t>(out.lines.size())};
            out.lines.push_back({a, b, (a.z + b.z) * 0.5f, area, 0, kind});
            split.push_back(false);
        }
    }
    // Compacts in place and keeps the order. `kept` never passes i, so no line is overwritten
    // before it is read. The indexes stored in `uses` no longer match afterwards.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.lines.size(); ++i)
        if (!split[i]) out.lines[kept++] = out.lines[i];
    out.lines.resize(kept);
    // A door edge belongs to the leaf at its midpoint, or to area 0 when no leaf is found there.
    for (const AutomapLine& door : source.lines) {
        const zcore::Vec3 mid{(door.a.x + door.b.x) * 0.5f, (door.a.y + door.b.y) * 0.5f,
                              (door.a.z + door.b.z) * 0.5f};
        out.lines.push_back({door.a, door.b, mid.z, leaf_area(map, mid), 0, door.kind});
    }
    for (const AutomapMarker& m : source.markers) {
        zcore::Vec3 p = m.origin;
        // A brush trigger sits at its model's bounds, placed at its origin.
        if (m.model > 0 && m.model < map.models.size()) {
            const auto& bm = map.models[m.model];
            p = {p.x + (bm.mins.x + bm.maxs.x) * 0.5f, p.y + (bm.mins.y + bm.maxs.y) * 0.5f,
                 p.z + (bm.mins.z + bm.maxs.z) * 0.5f};
        }
        out.markers.push_back({p, leaf_area(map, p), m.kind});
    }
    out.title = map_title(map.entities);
    return out;
}

namespace {

// Gives the zero vector while the view entity is not in the entity list.
zcore::Vec3 player_origin(const zclient::ClientState& cs) {
    return cs.view_entity < cs.entities.size() ? cs.entities[cs.view_entity].origin : zcore::Vec3{};
}

// Also ends a drag and releases the held keys, so neither carries over into the next opening.
void automap_close(Host& host) {
    host.automap_open = false;
    AutomapInput& a = host.automap;
    a.orbit = a.pan = a.dragging = false;
    a.last_pointer.reset();
    a.held = {};
}

} // namespace

void automap_frame_fill(Host& host) {
    AutomapState& s = host.automap_state;
    automap::AutomapScreen& f = s.frame;
    const zclient::ClientState& cs = host.client.state;
    // The map is a single-player and co-op aid: in a deathmatch, the local one or a server's, no view of it
    // (the HUD element, the scores overlay) shows the level's lines.
    const bool deathmatch = cs.game_type == 1 || cvar_number(host.cvars, "deathmatch") != 0;
    // The pointer leads into the stored view mesh, so the frame has to be filled again after an
    // upkeep that rebuilds or drops it. In deathmatch the mesh is withheld, but the marks and the
    // trail are still passed.
    f.data = {s.view_mesh && !deathmatch ? &*s.view_mesh : nullptr, s.explored, s.trail};
    const AutomapInput& a = host.automap;
    f.view = {host.automap_open, a.top_down, a.reveal, {a.x, a.y, a.height}, a.yaw, a.pitch, a.zoom};
    f.player = {player_origin(cs), cs.view_angles.y};
    f.stats = {cs.level_name, cs.stats[14], cs.stats[12], cs.stats[13], cs.stats[11]};
    f.gamepad_hints = host.input.last_input_gamepad;
    f.glyph_style = host.glyph_family;
    f.key_name = &zinput::key_name;
    f.settings = automap::automap_cvars(host.cvars);
}

void cmd_automap(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const zclient::ClientState& cs = host.client.state;
    const auto dm = zcore::cvar_value(host.cvars, "deathmatch");
    // Where the automap is not allowed, the command closes it whatever its argument says.
    if (cs.signon != 4 || cs.intermission != 0 || cs.game_type == 1 || (dm && *dm != 0)) {
        automap_close(host);
        return;
    }
    const std::string_view wish = args.argv.size() > 1 ? std::string_view(args.argv[1]) : std::string_view();
    // An explicit word sets the state; no argument or any other word toggles it.
    const bool open = wish == "1" || wish == "on"    ? true
                      : wish == "0" || wish == "off" ? false
                                                     : !host.automap_open;
    if (!open) {
        automap_close(host);
    } else if (host.automap_state.view_mesh) {
        // Opening starts a fresh view from the cvars, centred on the player, so earlier panning
        // and zooming are lost. Asking for "on" while it is already open recentres it too. Without
        // a view mesh the open flag stays as it was.
        const automap::AutomapSettings s = automap::automap_cvars(host.cvars);
        const zcore::Vec3 p = player_origin(cs);
        AutomapInput& a = host.automap;
        host.automap_open = true;
        a.top_down = s.top_down;
        a.reveal = s.reveal;
        a.zoom = s.zoom;
        a.x = p.x;
        a.y = p.y;
        a.height = p.z;
        // Without rotation the view starts at yaw 90, where forward runs along +y.
        a.yaw = s.rotate ? cs.view_angles.y : 90.0f;
        a.pitch = 38;
    }
    // Comes after both branches, once the open flag has its final value.
    input_mode_sync(host);
}

void Subsystems::automap_upkeep(Host& host, double dt) {
    // The qualifier is needed: inside the member, the bare name would find the member itself and
    // not the free function.
    program::automap_upkeep(host, dt);
}

void Subsystems::map_archive_request(Host& host) {
    program::map_archive_request(host);
}

} // namespace zorva::program
