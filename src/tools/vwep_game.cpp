// Writes the visible-weapon pack over a game folder: kx1/pak1.pak with a game program that sets every
// player up as a rocket launcher holder (player 1 at the start, each later one 48 units ahead of it,
// turned to show its right side), the classic player model and its MD5 replacement (a body box, a gun
// box of 12 x 4 x 8 units on the "gun" joint sticking out of its right side, an axe on the "axe" joint),
// and the rocket launcher's world model with an MD5 replacement, a tube of 20 x 6 x 6 units (16 x 4.8 x
// 4.8 at the launcher's scale): longer and thinner than the gun. The launcher's view weapon is a bright
// block below the eye, where a view weapon is seen. Impulse 100 puts a player's weapon away, impulse 101
// takes its body's model away. Usage: zorva_vwep_game <folder>
#include "tests/support/format_builders.h"
#include "tests/support/model_builders.h"
#include "tests/support/pack_writer.h"
#include "tests/support/program_builder.h"

#include "zcore/fs.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using zsupport::op::address;

std::vector<uint8_t> vwep_program() {
    using namespace zsupport;
    ProgramBuilder b;
    b.add_system_defs();
    b.add_server_defs({"PutClientInServer", "PlayerPreThink"});
    b.builtin("setorigin", 2, 2);
    b.builtin("setmodel", 3, 2);
    b.builtin("precache_model", 20, 1);
    for (const char* name : {"main", "info_player_start", "StartFrame", "PlayerPostThink", "ClientKill",
                             "ClientConnect", "ClientDisconnect", "SetNewParms", "SetChangeParms"}) {
        b.begin_function(name, {}, 0);
        b.done();
        b.end_function();
    }
    constexpr uint16_t kParm0 = 4, kParm1 = 7;
    b.begin_function("worldspawn", {}, 0);
    for (const char* model : {"progs/player.mdl", "progs/v_rock.mdl"}) {
        b.op(op::store_string, b.constant_string(model), kParm0);
        b.call(b.function_global("precache_model"), 1);
    }
    b.done();
    b.end_function();

    const uint16_t self = b.global_index("self"), ptr = b.temp(), placed = b.global_float("placed_players");
    const uint16_t step = b.temp(3);
    auto store_field = [&](const char* field, uint16_t storep, uint16_t value) {
        b.op(address, self, b.constant_int(b.field_offset(field)), ptr);
        b.op(storep, value, ptr);
    };
    b.begin_function("PutClientInServer", {}, 0);
    // Alive, in the first frame of the gun's attack, holding the rocket launcher.
    store_field("health", op::storep_float, b.constant(100));
    store_field("frame", op::storep_float, b.constant(1));
    store_field("weaponmodel", op::storep_string, b.constant_string("progs/v_rock.mdl"));
    b.op(op::mul_float_vector, placed, b.constant_vector(0, 90, 0), step);
    store_field("angles", op::storep_vector, step);
    b.op(op::store_entity, self, kParm0);
    b.op(op::store_string, b.constant_string("progs/player.mdl"), kParm1);
    b.call(b.function_global("setmodel"), 2);
    b.op(op::mul_float_vector, placed, b.constant_vector(48, 0, 0), step);
    b.op(op::store_entity, self, kParm0);
    b.op(op::add_vector, step, b.constant_vector(0, 0, 24), kParm1);
    b.call(b.function_global("setorigin"), 2);
    b.op(op::add_float, placed, b.constant(1), placed);
    b.done();
    b.end_function();
    b.global_function("PutClientInServer", b.function_number("PutClientInServer"));
    // Impulse 100 puts the player's weapon away (no view weapon any more); impulse 101 takes its body's
    // model away, so that a check can compare a view with and without each (the weapon impulses, 1 to 12,
    // are the host's own: they also put an add-on weapon away).
    b.begin_function("PlayerPreThink", {}, 0);
    {
        const uint16_t impulse = b.temp(), hit = b.temp();
        b.op(op::load_float, self, b.constant_int(b.field_offset("impulse")), impulse);
        zsupport::Label no_weapon = b.label(), no_body = b.label();
        b.op(op::eq_float, impulse, b.constant(100), hit);
        b.if_not(hit, no_weapon);
        store_field("weaponmodel", op::storep_string, b.constant_string(""));
        b.place(no_weapon);
        b.op(op::eq_float, impulse, b.constant(101), hit);
        b.if_not(hit, no_body);
        store_field("model", op::storep_string, b.constant_string(""));
        store_field("modelindex", op::storep_float, b.constant(0));
        b.place(no_body);
        store_field("impulse", op::storep_float, b.constant(0));
    }
    b.done();
    b.end_function();
    b.global_function("PlayerPreThink", b.function_number("PlayerPreThink"));
    return b.build();
}

// A box of 8 vertices on one joint (bit 0 of a corner's number picks the high x, bit 1 y, bit 2 z), its
// faces wound about their outward normals.
void add_box(zsupport::Md5MeshPartSpec& mesh, int32_t joint, std::array<float, 3> lo,
             std::array<float, 3> hi) {
    const int32_t first = static_cast<int32_t>(mesh.verts.size());
    for (int i = 0; i < 8; ++i) {
        mesh.verts.push_back({0, 0, static_cast<int32_t>(mesh.weights.size()), 1});
        mesh.weights.push_back(
            {joint, 1, {i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]}});
    }
    const std::array<std::array<int32_t, 4>, 6> faces = {
        {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
    for (const auto& f : faces)
        for (const auto& t :
             {std::array<int32_t, 3>{f[0], f[1], f[2]}, std::array<int32_t, 3>{f[0], f[2], f[3]}})
            mesh.tris.push_back({first + t[0], first + t[1], first + t[2]});
}

// The launcher as its holder sees it: a block 16 units long ahead of the eye, 8 wide, 6 to 10 units below
// it, in the palette's brightest grey, each face drawn from both sides.
std::vector<uint8_t> view_weapon_mdl() {
    zsupport::MdlSpec s;
    s.num_verts = 8;
    s.translate = {-128, -128, -128};
    s.skins.push_back(zsupport::MdlSkinSpec{
        false, 1, {}, {std::vector<uint8_t>(size_t(s.skin_width * s.skin_height), 250)}, {}});
    zsupport::MdlPoseSpec pose;
    pose.name = "frame0";
    for (int i = 0; i < 8; ++i) {
        s.tex_coords.push_back({0, i % 8, i % 4});
        pose.verts.push_back({uint8_t(128 + (i & 1 ? 28 : 12)), uint8_t(128 + (i & 2 ? 4 : -4)),
                              uint8_t(128 + (i & 4 ? -6 : -10)), 0});
    }
    const std::array<std::array<int32_t, 4>, 6> faces = {
        {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
    for (const auto& f : faces)
        for (const auto& t :
             {std::array<int32_t, 3>{f[0], f[1], f[2]}, std::array<int32_t, 3>{f[0], f[2], f[3]}}) {
            s.triangles.push_back({1, t[0], t[1], t[2]});
            s.triangles.push_back({1, t[0], t[2], t[1]});
        }
    pose.bbox_max = {255, 255, 255, 0};
    zsupport::MdlFrameSpec frame;
    frame.poses.push_back(std::move(pose));
    s.frames.push_back(std::move(frame));
    return zsupport::build_mdl(s);
}

std::vector<uint8_t> solid_tga(uint8_t r, uint8_t g, uint8_t b) {
    zsupport::TgaSpec t;
    t.width = t.height = 4;
    for (int i = 0; i < 16; ++i) t.pixels.insert(t.pixels.end(), {b, g, r});
    return zsupport::build_tga(t);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorva_vwep_game <folder>\n");
        return 2;
    }
    zsupport::Md5MeshSpec player;
    player.joints = {{"root", -1, {0, 0, 0}, {}}, {"gun", -1, {0, 0, 0}, {}}, {"axe", -1, {0, 0, 0}, {}}};
    zsupport::Md5MeshPartSpec body, gun;
    body.shader = "player_body";
    add_box(body, 0, {-8, -8, -24}, {8, 8, 32});
    add_box(body, 2, {-6, -14, -8}, {-2, -10, 12});
    gun.shader = "player_gun";
    add_box(gun, 1, {8, -2, 16}, {20, 2, 24});
    player.meshes = {body, gun};
    zsupport::Md5AnimSpec still;
    still.joints = {{"root", -1}, {"gun", -1}, {"axe", -1}};
    still.frames.assign(4, std::vector<zsupport::Md5AnimJointPose>(3)); // the classic model's four groups
    zsupport::Md5MeshSpec launcher;
    launcher.joints = {{"root", -1, {0, 0, 0}, {}}};
    zsupport::Md5MeshPartSpec tube;
    tube.shader = "g_rock_skin";
    add_box(tube, 0, {-10, -3, -3}, {10, 3, 3});
    launcher.meshes = {tube};

    zsupport::PackWriter pak;
    pak.file("progs.dat", vwep_program());
    pak.file("progs/player.mdl", zsupport::build_mdl(zsupport::mdl_vwep_player_spec()));
    pak.file("progs/player.md5mesh", zsupport::md5_mesh_text(player));
    pak.file("progs/player.md5anim", zsupport::md5_anim_text(still));
    pak.file("progs/player_body_00_00.tga", solid_tga(128, 128, 128));
    pak.file("progs/player_gun_00_00.tga", solid_tga(0, 0, 255));
    pak.file("progs/v_rock.mdl", view_weapon_mdl());
    pak.file("progs/g_rock.mdl", zsupport::build_mdl(zsupport::mdl_strip_weapon_spec(6, 1, 0)));
    pak.file("progs/g_rock.md5mesh", zsupport::md5_mesh_text(launcher));
    pak.file("progs/g_rock_skin_00_00.tga", solid_tga(255, 0, 0));
    auto written = zcore::write_file_mkdirs(std::filesystem::path(argv[1]) / "kx1" / "pak1.pak", pak.build());
    if (!written) {
        std::fprintf(stderr, "zorva_vwep_game: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
