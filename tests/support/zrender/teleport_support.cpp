/*
 * Fills in map and render-world records by hand, so a teleporter can be tested without compiling a
 * map. The constructor sets up textures, two models, entity text and one submodel, and each later
 * surface call appends to that submodel.
 */
#include "tests/support/zrender/teleport_support.h"

#include <fmt/format.h>

namespace zsupport {

TeleportFixture::TeleportFixture() {
    for (const char* name : {"*teleport", "*water", "wall"}) {
        zformats::MipTexture t;
        t.name = name;
        t.width = t.height = 16;
        t.kind = zformats::texture_kind(name);
        map.textures.emplace_back(std::move(t));
    }
    map.models.resize(2);
    map.models[0].mins = {-512, -512, -512};
    map.models[0].maxs = {512, 512, 512};
    map.models[1].mins = {-64, -64, 0};
    map.models[1].maxs = {64, 64, 128};
    map.entities = teleport_entities();
    world.submodels.resize(1);
}

TeleportFixture& TeleportFixture::surface(std::array<float, 3> mins, std::array<float, 3> maxs,
                                          std::array<float, 3> normal, uint32_t texture, uint8_t kind,
                                          bool back_side) {
    zrender::WorldSurface s;
    s.mins = mins;
    s.maxs = maxs;
    // The plane distance stays 0 whatever box is given; just the normal comes from the caller.
    s.plane = {normal[0], normal[1], normal[2], 0};
    s.texture = texture;
    s.kind = kind;
    s.back_side = back_side ? 1 : 0;
    world.surfaces.push_back(s);
    // Submodel 0 must cover each surface added so far, so its count follows the vector.
    world.submodels[0].surface_count = static_cast<uint32_t>(world.surfaces.size());
    return *this;
}

std::string teleport_entities(const std::string& trigger_extra, const std::string& origin,
                              const std::string& dest_extra) {
    // Doubled braces are fmt escapes for literal ones. Extra pairs need their own trailing
    // newline, because the closing brace follows them directly.
    return fmt::format("{{\n\"classname\" \"worldspawn\"\n}}\n"
                       "{{\n\"classname\" \"trigger_teleport\"\n\"model\" \"*1\"\n\"target\" \"dest\"\n{}}}\n"
                       "{{\n\"classname\" \"info_teleport_destination\"\n\"targetname\" \"dest\"\n"
                       "\"origin\" \"{}\"\n{}}}\n",
                       trigger_extra, origin, dest_extra);
}

} // namespace zsupport
