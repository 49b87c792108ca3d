// Shared set-up of the particle runtime's tests: a library loaded from config text with its texture
// slots, a fresh system at time 0, the fake world, and a geometry builder looking straight down +x.
#pragma once

#include "fixtures.h"

#include "tests/support/zpart/fake_fx_world.h"
#include "zpart/runtime.h"
#include "zpart/textures.h"

#include <string>
#include <string_view>

namespace zpart_test {

struct Runtime {
    zpart::EffectLibrary lib;
    zpart::ParticleSystem sys;
    zsupport::FakeFxWorld world;
    zpart::ParticleGeometry geom;
    double now = 0;

    explicit Runtime(std::string_view config, zpart::ParticleSettings settings = {}) {
        lib = loaded(config);
        zpart::MemoryFileSource none;
        zpart::part_load_textures(lib, none);
        sys = zpart::part_system_new(settings);
        geom.library = &lib;
    }
    zpart::EffectId id(std::string_view name) const {
        auto e = id_of(lib, "test", name);
        EXPECT_TRUE(e.has_value()) << name;
        return e.value_or(0);
    }
    zpart::EffectDef& def(std::string_view name) { return lib.effects[id(name)]; }
    bool spawn(std::string_view name, zpart::Vec3 origin, std::optional<zpart::Vec3> dir = std::nullopt,
               float count = 1) {
        zpart::FxDir d{dir.has_value(), dir.value_or(zpart::Vec3{})};
        return zpart::part_spawn_effect(sys, lib, world, origin, d, count, id(name), nullptr);
    }
    // One frame `dt` seconds after the last, with a cleared builder.
    void frame(double dt) {
        now += dt;
        geom.vertices.clear();
        geom.indices.clear();
        geom.draws.clear();
        zpart::FrameInput in;
        in.time = now;
        zpart::part_frame(sys, lib, world, in, geom);
    }
    std::vector<zpart::Particle>& bucket(std::string_view name) { return sys.buckets.at(id(name)).particles; }
};

using zsupport::floor_decal;

} // namespace zpart_test
