// A teleporter fixture for the renderer's window collection, built as records (no map compile): a map with a
// "*teleport" and a "*water" texture, world model 0 and one trigger model, and a render world whose
// submodel 0 holds the surfaces the test adds.
//
//   TeleportFixture                map records, render world and the entity text a test edits
//   TeleportFixture::surface       appends a world surface (box, plane normal, texture, kind)
//   teleport_entities              a trigger_teleport with "model" "*1" and its destination, as text
#pragma once

#include "zformats/bsp.h"
#include "zrender/world.h"

#include <array>
#include <string>

namespace zsupport {

struct TeleportFixture {
    zformats::BspFile map;
    zrender::RenderWorld world;

    // Trigger box (model 1) from (-64, -64, 0) to (64, 64, 128); textures 0 "*teleport", 1 "*water", 2
    // "wall".
    TeleportFixture();
    TeleportFixture& surface(std::array<float, 3> mins, std::array<float, 3> maxs,
                             std::array<float, 3> normal, uint32_t texture = 0,
                             uint8_t kind = zrender::kSurfaceLiquid, bool back_side = false);
};

// trigger_teleport (model "*1", target "dest", plus `trigger_extra` pairs) and one info_teleport_destination
// (targetname "dest", origin `origin`, plus `dest_extra` pairs).
std::string teleport_entities(const std::string& trigger_extra = {},
                              const std::string& origin = "100 200 300", const std::string& dest_extra = {});

} // namespace zsupport
