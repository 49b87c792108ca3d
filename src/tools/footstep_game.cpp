// Writes the footstep mod over a game folder: <folder>/steps/pak0.pak with a game program whose player has
// a body (the classic player model), so the client follows it about the level as it does a real game's
// player, and otherwise walks the sample room as the sample game's does: alive, a walking box on the start
// spot with its eye 22 units up. The folder's kx1 gives the palette, the maps and the rest.
// Usage: zorva_footstep_game <folder>
#include "tests/support/format_builders.h"
#include "tests/support/pack_writer.h"
#include "tests/support/program_builder.h"

#include "zcore/fs.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using namespace zsupport;

std::vector<uint8_t> footstep_program() {
    ProgramBuilder b;
    b.add_system_defs();
    b.add_server_defs({"PutClientInServer", "PlayerPreThink"});
    for (const char* name :
         {"main", "info_player_start", "StartFrame", "PlayerPreThink", "PlayerPostThink", "ClientKill",
          "ClientConnect", "ClientDisconnect", "SetNewParms", "SetChangeParms"}) {
        b.begin_function(name, {}, 0);
        b.done();
        b.end_function();
    }
    constexpr uint16_t kReturn = 1, kParm0 = 4, kParm1 = 7, kParm2 = 10;
    const uint32_t find = b.builtin("find", 18, 3), setorigin = b.builtin("setorigin", 2, 2);
    const uint32_t setsize = b.builtin("setsize", 4, 3), setmodel = b.builtin("setmodel", 3, 2);
    const uint32_t precache_model = b.builtin("precache_model", 20, 1);
    b.begin_function("worldspawn", {}, 0);
    b.op(op::store_string, b.constant_string("progs/player.mdl"), kParm0);
    b.call(b.constant_int(precache_model), 1);
    b.done();
    b.end_function();

    const uint16_t self = b.global_index("self"), ptr = b.temp();
    auto field = [&](const char* name) { return b.constant_int(b.field_offset(name)); };
    auto store = [&](const char* name, uint16_t storep, uint16_t value) {
        b.op(op::address, self, field(name), ptr);
        b.op(storep, value, ptr);
    };
    b.begin_function("PutClientInServer", {}, 0);
    {
        const uint16_t spot = b.temp(), place = b.temp(3);
        store("health", op::storep_float, b.constant(100));
        store("classname", op::storep_string, b.constant_string("player"));
        store("flags", op::storep_float, b.constant(8));    // a client
        store("movetype", op::storep_float, b.constant(3)); // walk
        store("solid", op::storep_float, b.constant(3));    // slide box
        store("view_ofs", op::storep_vector, b.constant_vector(0, 0, 22));
        b.op(op::store_entity, b.global_index("world"), kParm0);
        b.op(op::store_field, field("classname"), kParm1);
        b.op(op::store_string, b.constant_string("info_player_start"), kParm2);
        b.call(b.constant_int(find), 3);
        b.op(op::store_entity, kReturn, spot);
        b.op(op::load_vector, spot, field("angles"), place);
        store("angles", op::storep_vector, place);
        store("fixangle", op::storep_float, b.constant(1));
        b.op(op::store_entity, self, kParm0);
        b.op(op::store_string, b.constant_string("progs/player.mdl"), kParm1);
        b.call(b.constant_int(setmodel), 2);
        // One unit above the spot, so the box never starts inside the floor it stands on.
        b.op(op::load_vector, spot, field("origin"), place);
        b.op(op::store_entity, self, kParm0);
        b.op(op::add_vector, place, b.constant_vector(0, 0, 1), kParm1);
        b.call(b.constant_int(setorigin), 2);
        b.op(op::store_entity, self, kParm0);
        b.op(op::store_vector, b.constant_vector(-16, -16, -24), kParm1);
        b.op(op::store_vector, b.constant_vector(16, 16, 32), kParm2);
        b.call(b.constant_int(setsize), 3);
    }
    b.done();
    b.end_function();
    b.global_function("PutClientInServer", b.function_number("PutClientInServer"));
    b.global_function("PlayerPreThink", b.function_number("PlayerPreThink"));
    return b.build();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorva_footstep_game <folder>\n");
        return 2;
    }
    PackWriter pak;
    pak.file("progs.dat", footstep_program());
    pak.file("progs/player.mdl", build_mdl(mdl_vwep_player_spec()));
    auto written =
        zcore::write_file_mkdirs(std::filesystem::path(argv[1]) / "steps" / "pak0.pak", pak.build());
    if (!written) {
        std::fprintf(stderr, "zorva_footstep_game: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
