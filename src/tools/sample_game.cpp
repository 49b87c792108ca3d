// Writes a small game folder that the program can start on when no game data is installed: kx1/pak0.pak
// with a palette, a gfx.wad holding the console characters, a box-room map ("start"), the same room with
// a teleporter standing in front of the player ("tele"), the particle effect of the start room's ember
// panel, a minimal compiled game program and a start-up
// script. Usage: zorva_sample_game <folder>
#include "tests/support/format_builders.h"
#include "tests/support/map_builder.h"
#include "tests/support/pack_writer.h"
#include "tests/support/program_builder.h"

#include "zcore/fs.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> sample_palette() {
    // A grey ramp with a warm tint, so captures show something other than zeros.
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) {
        p[i * 3 + 0] = static_cast<uint8_t>(i);
        p[i * 3 + 1] = static_cast<uint8_t>(i * 7 / 8);
        p[i * 3 + 2] = static_cast<uint8_t>(i * 3 / 4);
    }
    return p;
}

std::vector<uint8_t> sample_conchars() {
    // 16 x 16 cells of 8 x 8 pixels: a framed box per character, index 0 (transparent) inside.
    std::vector<uint8_t> c(128 * 128, 0);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            int cx = x % 8, cy = y % 8;
            if (cx == 0 || cy == 0 || cx == 6 || cy == 6) c[static_cast<std::size_t>(y * 128 + x)] = 15;
        }
    return c;
}

std::vector<uint8_t> sample_program() {
    zsupport::ProgramBuilder b;
    b.add_system_defs();
    b.add_server_defs({"PutClientInServer"});
    // Empty spawn functions and client hooks: the box room spawns without complaint and players join it.
    for (const char* name :
         {"main", "worldspawn", "info_player_start", "StartFrame", "PlayerPreThink", "PlayerPostThink",
          "ClientKill", "ClientConnect", "ClientDisconnect", "SetNewParms", "SetChangeParms"}) {
        b.begin_function(name, {}, 0);
        b.done();
        b.end_function();
    }
    // A player enters alive, as in any game: with no health the host would take it for dead.
    const uint16_t self = b.global_index("self"), ptr = b.temp();
    b.begin_function("PutClientInServer", {}, 0);
    b.op(zsupport::op::address, self, b.constant_int(b.field_offset("health")), ptr);
    b.op(zsupport::op::storep_float, b.constant(100), ptr);
    b.done();
    b.end_function();
    b.global_function("PutClientInServer", b.function_number("PutClientInServer"));
    return b.build();
}

// The box room with a teleporter slab 128 units ahead of the player, inside its trigger, and the
// destination in the room's far corner: the renderer gives the slab a window onto that corner.
std::vector<uint8_t> teleporter_map() {
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_box({120, -40, 0}, {136, 40, 112}, zsupport::kMapWater, "*teleport");
    b.add_box({-200, 120, 0}, {-168, 200, 64});
    b.add_submodel({zsupport::map_box({112, -56, 0}, {144, 56, 128}, zsupport::kMapSolid, "trigger")},
                   {{"classname", "trigger_teleport"}, {"target", "far"}});
    b.add_entity({{"classname", "info_teleport_destination"},
                  {"targetname", "far"},
                  {"origin", "-96 -160 24"},
                  {"angle", "135"}});
    return b.build();
}

// The box room with a glowing panel high on the wall the player faces: the world entity binds its
// texture to a particle effect ("texpart_"), so embers drift off it while the level runs.
std::vector<uint8_t> start_map() {
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_box({240, -48, 120}, {256, 48, 176}, zsupport::kMapSolid, "emberwall");
    b.world_key("_texpart_emberwall", "embers");
    return b.build();
}

// The embers, in the start map's own particle config: bright additive glows that leave the panel
// slowly and fade.
constexpr const char* kSampleParticles =
    "r_part embers\n{\ntexture vem_glow\ncount 1\nscale 10\ndie 3\n"
    "rgb 255 150 40\nalpha 1\nveladd 12\nrainfrequency 60\nblend add\n}\n";

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorva_sample_game <folder>\n");
        return 2;
    }
    std::filesystem::path root(argv[1]);
    zsupport::PackWriter pak;
    pak.file("gfx/palette.lmp", sample_palette());
    zsupport::WadEntrySpec conchars;
    conchars.name = "CONCHARS";
    conchars.data = sample_conchars();
    pak.file("gfx.wad", zsupport::build_wad("WAD2", {conchars}));
    pak.file("maps/start.bsp", start_map());
    pak.file("particles/map_start.cfg", kSampleParticles);
    pak.file("maps/tele.bsp", teleporter_map());
    pak.file("progs.dat", sample_program());
    pak.file("zorva.rc", "echo Zorva sample game, a box room and a placeholder game program\n");
    auto written = zcore::write_file_mkdirs(root / "kx1" / "pak0.pak", pak.build());
    if (!written) {
        std::fprintf(stderr, "zorva_sample_game: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
