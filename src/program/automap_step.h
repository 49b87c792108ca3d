// Automap upkeep and the pending map-archive install request, early in every frame.
//
//   automap_surface_class(texture)        1 plain, 2 slime, 3 lava, 4 teleporter
//   AutomapMarker, automap_markers(text)   exits, keys and teleporters from the entity text
//   AutomapLine, automap_door_lines(map, text)   the twelve box edges of each locked door (kind 6 or 5)
//   AutomapMesh, automap_mesh_build(map)  the surfaces (face and class), markers and door lines
//   AutomapState                          the mesh and the map it was built for, exploration and trail
//   automap_explore(state, map, player)   marks the leaves around the player; false when the pass was skipped
//   automap_trail_add(state, p)           a trail point every 48 units, at most 256 kept
//   automap_view_mesh_build(map, mesh)    the lines, markers and title that the automap draws
//   automap_camera_step(host, dt)         the open map's camera moved by its held keys and the sticks
//   automap_upkeep(host, dt)              the whole step (mesh, exploration, trail, camera movement)
//   automap_frame_fill(host)              what this frame's automap drawing reads (AutomapScreen)
//   cmd_automap                           the `automap` command: 1 or on opens, 0 or off closes, else toggles
#pragma once

#include "src/automap/automap.h"

#include "zcore/mathlib.h"
#include "zformats/bsp.h"
#include "zui/exec.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::program {

struct Host;

uint8_t automap_surface_class(std::string_view texture);

struct AutomapMarker {
    zcore::Vec3 origin;
    uint64_t model = 0;
    uint8_t kind = 0; // 0 exit, 1 key 1, 2 key 2, 3 teleporter, 5 and 6 locked doors
};

std::vector<AutomapMarker> automap_markers(std::string_view entity_text);

struct AutomapLine {
    zcore::Vec3 a, b;
    uint8_t kind = 0;
};

// Doors of class "func_door" or "func_door_secret": spawnflags bit 8 gives kind 6, else bit 16 kind 5.
std::optional<uint8_t> automap_door_kind(std::string_view spawnflags);
std::vector<AutomapLine> automap_door_lines(const zformats::BspFile& map, std::string_view entity_text);

struct AutomapSurface {
    uint32_t face = 0;
    uint8_t surface_class = 1;
};

struct AutomapMesh {
    std::vector<AutomapSurface> surfaces;
    std::vector<AutomapMarker> markers;
    std::vector<AutomapLine> lines;
};

AutomapMesh automap_mesh_build(const zformats::BspFile& map);

inline constexpr std::size_t kAutomapTrailMax = 256;

struct AutomapState {
    std::optional<std::string> built_for;
    AutomapMesh mesh;
    std::vector<uint8_t> explored; // one flag per leaf
    bool pass_valid = false;
    std::size_t last_leaf = 0;
    zcore::Vec3 last_position;
    std::vector<zcore::Vec3> trail;
    std::optional<automap::AutomapMesh> view_mesh; // what is drawn; none without a map
    automap::AutomapScreen frame;                  // refreshed by automap_frame_fill
};

void automap_reset(AutomapState& state);
bool automap_explore(AutomapState& state, const zformats::BspFile& map, const zcore::Vec3& player);
void automap_trail_add(AutomapState& state, const zcore::Vec3& p);

// Each world edge once: an edge between two faces of one plane only splits a surface and is left out.
// Plain surfaces give kind 0 (drawn by height), the other classes their own kind; the areas are leaves.
automap::AutomapMesh automap_view_mesh_build(const zformats::BspFile& map, const AutomapMesh& source);

void automap_camera_step(Host& host, double dt);
void automap_upkeep(Host& host, double dt);
void automap_frame_fill(Host& host);
void cmd_automap(zui::ConsoleHost& h, const zui::CommandArgs& args);

} // namespace zorva::program
