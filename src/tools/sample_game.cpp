// Writes a small game folder that the program can start on when no game data is installed: kx1/pak0.pak
// with a palette, a gfx.wad holding the console characters, a box-room map ("start"), the same room with
// a teleporter standing in front of the player ("tele"), a teleporter and a lava slab side by side ("slabs"),
// the room with a monster to aim at ahead of the player ("target"), the room flooded ("pool"), the room with
// a power socket ahead ("socket"), the room with a wooden door sliding across the view ("door"), the
// particle effects of the start room's ember panel and of the door room (a stain, rain), a minimal compiled
// game program whose players stand on the start spot, a start-up script and the classic menu pictures
// (plaque, titles, row pictures and the spinning cursor). Usage: zorva_sample_game <folder>
#include "tests/support/cszc_programs.h"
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
    b.add_server_defs({"PutClientInServer", "PlayerPreThink"});
    // The world's CD track, as a level's worldspawn gives it.
    b.field("sounds", zsupport::kFloat);
    // Whether the player asked for rain (impulse 20).
    b.field("raining", zsupport::kFloat);
    // Empty spawn functions and client hooks: the box room spawns without complaint and players join it.
    for (const char* name :
         {"main", "worldspawn", "info_player_start", "StartFrame", "PlayerPostThink", "ClientKill",
          "ClientConnect", "ClientDisconnect", "SetNewParms", "SetChangeParms"}) {
        b.begin_function(name, {}, 0);
        b.done();
        b.end_function();
    }
    const uint16_t self = b.global_index("self"), ptr = b.temp();
    auto field = [&](const char* name) { return b.constant_int(b.field_offset(name)); };
    auto store = [&](const char* name, uint16_t storep, uint16_t value) {
        b.op(zsupport::op::address, self, field(name), ptr);
        b.op(storep, value, ptr);
    };
    constexpr uint16_t kReturn = 1, kParm0 = 4, kParm1 = 7, kParm2 = 10;
    const uint32_t find = b.builtin("find", 18, 3), setorigin = b.builtin("setorigin", 2, 2);
    const uint32_t setsize = b.builtin("setsize", 4, 3);
    const uint32_t setmodel = b.builtin("setmodel", 3, 2), centerprint = b.builtin("centerprint", 73, 2);
    const uint32_t write_byte = b.builtin("WriteByte", 52, 2), write_coord = b.builtin("WriteCoord", 56, 2);
    const uint32_t rain = b.builtin("te_particlerain", 409, 5);
    constexpr uint16_t kParm3 = 13, kParm4 = 16;
    // A player enters as in any game: alive (with no health the host would take it for dead), standing on
    // the level's start spot with its eye 22 units above its origin, a walking box the size of a player.
    b.begin_function("PutClientInServer", {}, 0);
    {
        const uint16_t spot = b.temp(), place = b.temp(3);
        store("health", zsupport::op::storep_float, b.constant(100));
        store("classname", zsupport::op::storep_string, b.constant_string("player"));
        store("takedamage", zsupport::op::storep_float, b.constant(2)); // aimed at, as a monster is
        store("flags", zsupport::op::storep_float, b.constant(8));      // a client
        store("movetype", zsupport::op::storep_float, b.constant(3));   // walk
        store("solid", zsupport::op::storep_float, b.constant(3));      // slide box
        store("view_ofs", zsupport::op::storep_vector, b.constant_vector(0, 0, 22));
        b.op(zsupport::op::store_entity, b.global_index("world"), kParm0);
        b.op(zsupport::op::store_field, field("classname"), kParm1);
        b.op(zsupport::op::store_string, b.constant_string("info_player_start"), kParm2);
        b.call(b.constant_int(find), 3);
        b.op(zsupport::op::store_entity, kReturn, spot);
        b.op(zsupport::op::load_vector, spot, field("angles"), place);
        store("angles", zsupport::op::storep_vector, place);
        store("fixangle", zsupport::op::storep_float, b.constant(1));
        // One unit above the spot, so the box never starts inside the floor it is to stand on; the level
        // has one start spot, so the players after the first stand 40 units apart to its left (the
        // host numbers each player's colours by its entity), never inside one another.
        const uint16_t n = b.temp(), side = b.temp(3);
        b.op(zsupport::op::load_float, self, field("colormap"), n);
        b.op(zsupport::op::subtract_float, n, b.constant(1), n);
        b.op(zsupport::op::bitand_, n, b.constant(3), n);
        b.op(zsupport::op::mul_float_vector, n, b.constant_vector(0, 40, 0), side);
        b.op(zsupport::op::load_vector, spot, field("origin"), place);
        b.op(zsupport::op::add_vector, place, b.constant_vector(0, 0, 1), place);
        b.op(zsupport::op::store_entity, self, kParm0);
        b.op(zsupport::op::add_vector, place, side, kParm1);
        b.call(b.constant_int(setorigin), 2);
        b.op(zsupport::op::store_entity, self, kParm0);
        b.op(zsupport::op::store_vector, b.constant_vector(-16, -16, -24), kParm1);
        b.op(zsupport::op::store_vector, b.constant_vector(16, 16, 32), kParm2);
        b.call(b.constant_int(setsize), 3);
    }
    b.done();
    b.end_function();
    b.global_function("PutClientInServer", b.function_number("PutClientInServer"));
    // Impulse 9 hurts the player a little, so a check can see what damage shows (the face, the glows).
    // Impulse 20 starts rain in front of the player for the rest of the level, and impulse 21 fires one
    // gunshot into the point 134 units ahead of the start spot at eye height (the door room's door).
    b.begin_function("PlayerPreThink", {}, 0);
    {
        const uint16_t impulse = b.temp(), hit = b.temp();
        zsupport::Label no = b.label(), no_rain = b.label(), no_shot = b.label(), dry = b.label();
        b.op(zsupport::op::load_float, self, field("impulse"), impulse);
        b.op(zsupport::op::eq_float, impulse, b.constant(9), hit);
        b.if_not(hit, no);
        b.op(zsupport::op::address, self, field("dmg_take"), ptr);
        b.op(zsupport::op::storep_float, b.constant(5), ptr);
        b.op(zsupport::op::address, self, field("impulse"), ptr);
        b.op(zsupport::op::storep_float, b.constant(0), ptr);
        b.place(no);
        b.op(zsupport::op::eq_float, impulse, b.constant(20), hit);
        b.if_not(hit, no_rain);
        store("raining", zsupport::op::storep_float, b.constant(1));
        store("impulse", zsupport::op::storep_float, b.constant(0));
        b.place(no_rain);
        b.op(zsupport::op::eq_float, impulse, b.constant(21), hit);
        b.if_not(hit, no_shot);
        // svc_temp_entity, te_gunshot and the point, to every client.
        auto write = [&](uint32_t builtin, float value) {
            b.op(zsupport::op::store_float, b.constant(0), kParm0);
            b.op(zsupport::op::store_float, b.constant(value), kParm1);
            b.call(b.constant_int(builtin), 2);
        };
        write(write_byte, 23);
        write(write_byte, 2);
        write(write_coord, 134);
        write(write_coord, 0);
        write(write_coord, 46);
        store("impulse", zsupport::op::storep_float, b.constant(0));
        b.place(no_shot);
        // Impulse 22 ends the level as a game's exit does: svc_intermission to every client.
        zsupport::Label no_end = b.label();
        b.op(zsupport::op::eq_float, impulse, b.constant(22), hit);
        b.if_not(hit, no_end);
        b.op(zsupport::op::store_float, b.constant(0), kParm0);
        b.op(zsupport::op::store_float, b.constant(30), kParm1);
        b.call(b.constant_int(write_byte), 2);
        store("impulse", zsupport::op::storep_float, b.constant(0));
        b.place(no_end);
        // Impulse 23 centre-prints a line longer than the screen is wide, as a game's long messages are.
        zsupport::Label no_print = b.label();
        b.op(zsupport::op::eq_float, impulse, b.constant(23), hit);
        b.if_not(hit, no_print);
        b.op(zsupport::op::store_entity, self, kParm0);
        b.op(zsupport::op::store_string,
             b.constant_string("The gate stays shut until every rune of the old keep has been brought back "
                               "to the altar"),
             kParm1);
        b.call(b.constant_int(centerprint), 2);
        store("impulse", zsupport::op::storep_float, b.constant(0));
        b.place(no_print);
        // While it rains: a box of drops between the player and the room's far half, falling fast.
        const uint16_t raining = b.temp();
        b.op(zsupport::op::load_float, self, field("raining"), raining);
        b.if_not(raining, dry);
        b.op(zsupport::op::store_vector, b.constant_vector(40, -64, 8), kParm0);
        b.op(zsupport::op::store_vector, b.constant_vector(120, 64, 200), kParm1);
        b.op(zsupport::op::store_vector, b.constant_vector(0, 0, -600), kParm2);
        b.op(zsupport::op::store_float, b.constant(24), kParm3);
        b.op(zsupport::op::store_float, b.constant(15), kParm4);
        b.call(b.constant_int(rain), 5);
        b.place(dry);
    }
    b.done();
    b.end_function();
    b.global_function("PlayerPreThink", b.function_number("PlayerPreThink"));
    // A monster that stands still: a box that takes damage, so aim traces meet it, marked as a living
    // monster, so the aim assist locks on to it.
    b.begin_function("monster_target", {}, 0);
    b.op(zsupport::op::address, self, field("solid"), ptr);
    b.op(zsupport::op::storep_float, b.constant(2), ptr);
    b.op(zsupport::op::address, self, field("takedamage"), ptr);
    b.op(zsupport::op::storep_float, b.constant(2), ptr);
    b.op(zsupport::op::address, self, field("health"), ptr);
    b.op(zsupport::op::storep_float, b.constant(50), ptr);
    b.op(zsupport::op::address, self, field("flags"), ptr);
    b.op(zsupport::op::storep_float, b.constant(32), ptr);
    b.op(zsupport::op::store_entity, self, kParm0);
    b.op(zsupport::op::store_vector, b.constant_vector(-16, -16, -24), kParm1);
    b.op(zsupport::op::store_vector, b.constant_vector(16, 16, 40), kParm2);
    b.call(b.constant_int(setsize), 3);
    b.done();
    b.end_function();
    // A door that slides sideways for the whole level: a pushed brush model, 16 units a second along +y,
    // its next think far beyond any run.
    b.begin_function("func_slidedoor", {}, 0);
    store("solid", zsupport::op::storep_float, b.constant(4));    // the brush model itself
    store("movetype", zsupport::op::storep_float, b.constant(7)); // pushed
    store("nextthink", zsupport::op::storep_float, b.constant(1000));
    store("velocity", zsupport::op::storep_vector, b.constant_vector(0, 16, 0));
    b.op(zsupport::op::store_entity, self, kParm0);
    b.op(zsupport::op::load_string, self, field("model"), kParm1);
    b.call(b.constant_int(setmodel), 2);
    b.done();
    b.end_function();
    // T_Damage(target, inflictor, attacker, damage): the damage comes off the target's health, so the
    // add-on weapons' hits reach the monster as a game's would (it never dies: nothing here removes it).
    auto damage = b.begin_function("T_Damage", {1, 1, 1, 1}, 2);
    b.op(zsupport::op::load_float, damage.parm(0), field("health"), damage.local(0));
    b.op(zsupport::op::subtract_float, damage.local(0), damage.parm(3), damage.local(0));
    b.op(zsupport::op::address, damage.parm(0), field("health"), damage.local(1));
    b.op(zsupport::op::storep_float, damage.local(0), damage.local(1));
    b.done();
    b.end_function();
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

// The box room with two liquid slabs 128 units ahead of the player, side by side and no trigger: a
// teleporter's on the left, lava on the right, both over the far wall, for looking at liquid alphas.
std::vector<uint8_t> slabs_map() {
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_box({120, 8, 0}, {136, 72, 112}, zsupport::kMapWater, "*teleport");
    b.add_box({120, -72, 0}, {136, -8, 112}, zsupport::kMapLava, "*lava");
    return b.build();
}

// The box room with a standing monster 136 units ahead of the player, in front of a pillar that shows
// where it stands (the monster has no model of its own).
std::vector<uint8_t> target_map() {
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_box({152, -16, 0}, {168, 16, 112}, zsupport::kMapSolid, "pillar");
    b.add_entity({{"classname", "monster_target"}, {"origin", "136 0 24"}});
    return b.build();
}

// The box room with a power socket 96 units ahead of the player, at the height of its eye, on a stone
// post: the cable add-on plugs into the socket's face (its texture names it a socket) within arm's reach.
std::vector<uint8_t> socket_map() {
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_box({100, -6, 0}, {112, 6, 36}, zsupport::kMapSolid, "pillar");
    b.add_box({96, -12, 36}, {112, 12, 60}, zsupport::kMapSolid, "socket");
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

// The box room with a wooden door ahead of the player, its face 136 units along the view and 96 units
// wide, sliding towards the player's left: a stain or a gunshot 128 units ahead lands on it.
std::vector<uint8_t> door_map() {
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_submodel({zsupport::map_box({136, -48, 0}, {152, 48, 128}, zsupport::kMapSolid, "wooddoor")},
                   {{"classname", "func_slidedoor"}});
    return b.build();
}

// The box room flooded to 128 units: the player starts with the view under water. The level asks for CD
// track 5.
std::vector<uint8_t> pool_map() {
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_box({-256, -256, 0}, {256, 256, 128}, zsupport::kMapWater, "*water");
    b.world_key("sounds", "5");
    return b.build();
}

// The embers, in the start map's own particle config: bright additive glows that leave the panel
// slowly and fade.
constexpr const char* kSampleParticles =
    "r_part embers\n{\ntexture vem_glow\ncount 1\nscale 10\ndie 3\n"
    "rgb 255 150 40\nalpha 1\nveladd 12\nrainfrequency 60\nblend add\n}\n";

// The door room's own effects: a bright red stain (`pxf_spawn stain` lays one on the door), the rain
// the program's impulse asks for in palette colour 15 (blue drops falling with the box's velocity), and
// gunshots that throw no particles of their own, only the hit sparks of the surface they strike.
constexpr const char* kDoorParticles =
    "r_part stain\n{\ntype decal\ntexture vem_glow\nscale 48\ndie 60\nrgb 255 0 0\nalpha 1\n"
    "blend add\n}\n"
    "r_part te_rain_15\n{\ntexture vem_glow\ncount 1\nscale 4\ndie 0.4\nrgb 0 0 255\nalpha 1\n"
    "veladd 1\nblend add\n}\n"
    "r_part TE_GUNSHOT\n{\ncount 0\n}\n";

// A menu picture: a framed plate in palette colours, index 255 (transparent) around it; with `rows`, one
// bright bar per 20-pixel row, where the classic pictures carry their row labels.
std::vector<uint8_t> menu_picture(uint32_t w, uint32_t h, uint8_t colour, uint32_t rows) {
    std::vector<uint8_t> px(static_cast<std::size_t>(w) * h, 255);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool edge = x == 0 || y == 0 || x + 1 == w || y + 1 == h;
            uint8_t& p = px[static_cast<std::size_t>(y) * w + x];
            if (rows == 0) {
                p = edge ? 250 : colour;
                continue;
            }
            const uint32_t in_row = y % 20;
            if (in_row >= 3 && in_row < 15 && x >= 8 && x + 8 < w) p = x % 12 < 9 ? colour : 255;
        }
    return zsupport::build_lmp(w, h, px);
}

// Frame n of the cursor: a dot whose bright quarter turns with n.
std::vector<uint8_t> menu_cursor(uint32_t n) {
    std::vector<uint8_t> px(16 * 16, 255);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int dx = x - 8, dy = y - 8;
            if (dx * dx + dy * dy > 49) continue;
            const uint32_t quarter = (dx >= 0 ? (dy >= 0 ? 1u : 0u) : (dy >= 0 ? 2u : 3u));
            px[static_cast<std::size_t>(y) * 16 + x] = quarter == n % 4 ? 254 : 180;
        }
    return zsupport::build_lmp(16, 16, px);
}

void menu_pictures(zsupport::PackWriter& pak) {
    pak.file("gfx/qplaque.lmp", menu_picture(32, 144, 120, 0));
    pak.file("gfx/ttl_main.lmp", menu_picture(96, 24, 200, 0));
    pak.file("gfx/ttl_sgl.lmp", menu_picture(160, 24, 200, 0));
    pak.file("gfx/p_multi.lmp", menu_picture(176, 24, 200, 0));
    pak.file("gfx/p_option.lmp", menu_picture(144, 24, 200, 0));
    pak.file("gfx/mainmenu.lmp", menu_picture(240, 100, 230, 5));
    pak.file("gfx/sp_menu.lmp", menu_picture(232, 60, 230, 3));
    pak.file("gfx/mp_menu.lmp", menu_picture(232, 60, 230, 3));
    for (uint32_t n = 1; n <= 6; ++n) pak.file("gfx/menudot" + std::to_string(n) + ".lmp", menu_cursor(n));
}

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
    pak.file("maps/slabs.bsp", slabs_map());
    pak.file("maps/target.bsp", target_map());
    pak.file("maps/pool.bsp", pool_map());
    pak.file("maps/socket.bsp", socket_map());
    pak.file("maps/door.bsp", door_map());
    pak.file("particles/map_door.cfg", kDoorParticles);
    pak.file("progs.dat", sample_program());
    // A client-side program whose HUD is one thin cyan bar along the top left, clear of the HUD and of
    // the rows the program checks look at.
    pak.file("csprogs.dat", zsupport::hud_fill_program(8, 0, 32, 4, {0, 0.8f, 0.8f}));
    menu_pictures(pak);
    pak.file("zorva.rc", "echo Zorva sample game, a box room and a placeholder game program\n");
    auto written = zcore::write_file_mkdirs(root / "kx1" / "pak0.pak", pak.build());
    if (!written) {
        std::fprintf(stderr, "zorva_sample_game: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
