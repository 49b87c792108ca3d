// The particle runtime over effects loaded from bytes (the config harness's format: the first byte picks
// the dialect, the rest is the text). Every defined effect is fired, trailed and run a few frames on the
// fake world; the limits hold and the geometry stays well formed whatever the scripts say.
#include "zpart/effects.h"
#include "zpart/resolve.h"
#include "zpart/runtime.h"
#include "zpart/scripts.h"
#include "zpart/textures.h"

#include "tests/support/fuzz.h"
#include "tests/support/zpart/fake_fx_world.h"
#include "tests/support/zpart/image_builders.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// Puts the mode byte first and the script after it, the split that the entry point undoes.
std::vector<uint8_t> input(uint8_t mode, std::string_view s) {
    // Sized once and filled: GCC's bounds warning misreads an insert after a one-element vector.
    std::vector<uint8_t> out(s.size() + 1);
    out[0] = mode;
    std::copy(s.begin(), s.end(), out.begin() + 1);
    return out;
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        input(0,
              "r_part a\n{\ntexture t\ncount 40\ndie 1\nspawnmode telebox\nspawnorg 16\nassoc b\n}\n"
              "r_part b\n{\ntype beam\nstep 4\ndie 0.5\nbounce 1.5\ngravity 800\nstains 2\n}\n"
              "r_part c\n{\ntype decal\nscale 16\ndie 2\nrampmode lerp\nramp 255 0 0 1\nramp 0 0 255 0\n}\n"),
        input(
            0,
            "r_part e\n{\ncount 5\ndie 2\nemit f\nemitinterval -1\nvel 0 0 300\n}\n"
            "r_part f\n{\ntype spark\nstep 2\ndie 0\ncliptype g\nclipcount 7\n}\n"
            "r_part g\n{\ntype texturedspark\ncount 0\ndie 1\nclipbounce -2\nrotation -180 180 -90 90\n}\n"),
        input(0, "r_part h\n{\ncount 3 2 1\ndie 1\nspawnmode syncfield\nspawnparam1 3\nspawnparam2 5\n"
                 "averageout\nnospreadfirst\ncitracer\ncolorindex 250 9\nflurry 40\n}\n"),
        input(1, "effect foo\ncount 5\ntype spark\nvelocityjitter 10 10 10\ntrailspacing 3\n"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no mode byte to read. The upper limit bounds the script that one run has
    // to load and fire.
    if (size == 0 || size > 8192) return 0;
    const uint8_t mode = data[0] % 2;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    zpart::EffectLibrary lib;
    // Bits of the first byte are shared out: bit 0 is the dialect, 0x20 a decal setting, 0x40 and
    // 0x80 two render options.
    lib.render_options = {1, (data[0] & 0x40) != 0, (data[0] & 0x80) != 0, 1};
    // Set before the load, so the palette is already there when scripts with colour indexes are
    // read.
    part_set_palette(lib, zsupport::synthetic_palette());
    zpart::MemoryFileSource files;
    if (mode == 0) {
        files.add("particles/fz.cfg", rest);
        zpart::part_load_config(lib, "fz", false, true, files);
    } else {
        files.add("effectinfo.txt", rest);
        zpart::part_load_config(lib, "effectinfo", false, true, files);
    }
    zpart::part_load_textures(lib, files);

    zpart::ParticleSettings settings;
    // Gives 2048, 3048, 4048 or 5048. Bit 0 is also the dialect, so effectinfo runs get 3048 or
    // 5048 only.
    settings.max_particles = 2048 + (data[0] & 3) * 1000;
    settings.max_decals = 300;
    settings.decal_noperpendicular = (data[0] & 0x20) != 0;
    zpart::ParticleSystem sys = zpart::part_system_new(settings);
    zsupport::FakeFxWorld world;
    zpart::ParticleGeometry geom;
    // The geometry only points at lib, which has to outlive it. With a null library the emit
    // functions return without drawing.
    geom.library = &lib;
    geom.culling = true;
    geom.view_origin = {-100, 0, 40};

    // Fewer handles than effects, on purpose shared: effects 0 and 8 both spawn with handle 0, and
    // the trail of effect 0 uses handle 3, which effect 3 then spawns with. A handle therefore
    // reaches the runtime after another effect has used it.
    std::vector<zpart::TrailHandle> handles(8);
    const std::size_t effects = std::min<std::size_t>(lib.effects.size(), 16);
    double now = 0;
    auto check = [&] {
        ZORVA_FUZZ_CHECK(sys.live_particles <= std::min<uint64_t>(settings.max_particles, 262144));
        ZORVA_FUZZ_CHECK(sys.decals.size() <= settings.max_decals);
        ZORVA_FUZZ_CHECK(sys.trail_points.size() <= 2048);
        for (uint32_t i : geom.indices) ZORVA_FUZZ_CHECK(i < geom.vertices.size());
        // The draws must tile the index list in order, with no gap, overlap or empty draw. Two
        // draws of 6 and 12 indices start at 0 and 6 and cover 18, which must be the whole list.
        uint64_t covered = 0;
        for (const zpart::ParticleDraw& d : geom.draws) {
            ZORVA_FUZZ_CHECK(d.first_index == covered);
            ZORVA_FUZZ_CHECK(d.index_count > 0);
            ZORVA_FUZZ_CHECK(d.texture < lib.texture_slots.size());
            covered += d.index_count;
        }
        ZORVA_FUZZ_CHECK(covered == geom.indices.size());
    };
    for (int round = 0; round < 3; ++round) {
        for (zpart::EffectId e = 0; e < effects; ++e) {
            // The flag is on for odd effects. The z part is -40, 0 and 40 over the rounds, so
            // round 1 passes a direction of zero length.
            zpart::FxDir dir{(e & 1) != 0, {0, 0, static_cast<float>(round * 40) - 40}};
            zpart::part_spawn_effect(sys, lib, world, {0, 0, 32}, dir, 1, e, &handles[e % handles.size()]);
            // In x the segments run -40 to -20, -20 to 0 and 0 to 20, each starting where the last
            // one stopped.
            zpart::Vec3 start{-40.0f + static_cast<float>(round) * 20, 0, 32};
            zpart::part_run_trail(sys, lib, world, start, {start[0] + 20, 5, 30}, e, 0.016f, 1,
                                  &handles[(e + 3) % handles.size()]);
        }
        zpart::part_run_particle_effect(sys, lib, files, world, {0, 0, 20}, {0, 0, 10}, 73, 25 + round * 60);
        zpart::part_run_te_effect(sys, lib, files, world, {-60, -60, 10}, {40, 40, 80}, {0, 0, -300}, 4, 15,
                                  "rain");
        // The clock carries on across rounds, so whatever outlives a round's two frames meets the
        // next round's spawns.
        for (int f = 0; f < 2; ++f) {
            // The emit functions append, and indices and draws hold absolute positions, so all
            // three lists are emptied together before a frame.
            geom.vertices.clear();
            geom.indices.clear();
            geom.draws.clear();
            now += 0.05;
            zpart::FrameInput in;
            in.time = now;
            in.view_origin = geom.view_origin;
            zpart::part_frame(sys, lib, world, in, geom);
            check();
        }
    }
    return 0;
}
