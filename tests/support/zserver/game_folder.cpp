/*
 * Writes a playable game directory into a temporary folder and starts servers from it. Programs,
 * maps and loose files all land under "id1", and the search path is built afresh for each server,
 * so files must be written before the server needs them. RunningServer chains these steps into one
 * spawned map with a connected player.
 */
#include "tests/support/zserver/game_folder.h"

#include "zcore/fs.h"
#include "zserver/binding.h"
#include "zserver/client_commands.h"
#include "zserver/spawn.h"

#include <gtest/gtest.h>

#include <bit>

#include <stdexcept>

namespace zsupport {

GameFolder::GameFolder() {
    dir.mkdir("id1/maps");
}

void GameFolder::program(const ProgramExtras& extras) {
    ProgramBuilder b;
    b.add_server_defs();
    b.builtin("random", 7, 0);
    uint16_t drawn = b.global_float("drawn");
    uint16_t starts = b.global_float("starts");
    uint16_t one = b.constant(1.0f);
    b.begin_function("worldspawn");
    b.done();
    b.end_function();
    b.begin_function("info_player_start");
    b.call(b.function_global("random"), 0);
    // Global 1 is the slot where a call leaves its return value, so it is read before another call
    // can overwrite it.
    b.op(op::store_float, 1, drawn);
    b.op(op::add_float, starts, one, starts);
    b.done();
    b.end_function();
    // Extras run after the base definitions, so they can refer to them, and before the build that
    // fixes the program's contents.
    if (extras) extras(b);
    program_bytes(b.build());
}

void GameFolder::program_bytes(const std::vector<uint8_t>& bytes) {
    dir.write("id1/progs.dat", bytes);
}

void GameFolder::map(std::string_view name, const MapBuilder& map, std::string entities) {
    // Entity text is replaced in a copy; the caller's builder stays unchanged and can be reused.
    MapBuilder copy = map;
    if (!entities.empty()) copy.entities(std::move(entities));
    dir.write("id1/maps/" + std::string(name) + ".bsp", copy.build());
}

void GameFolder::write(std::string_view game_path, std::string_view text) {
    dir.write("id1/" + std::string(game_path), text);
}

zcore::SearchPath GameFolder::search_path() const {
    zcore::SearchPath sp(dir.path());
    if (!zcore::fs_add_game_dir(sp, "id1")) throw std::runtime_error("game folder: id1 not added");
    return sp;
}

zserver::Server GameFolder::server(uint64_t slots) const {
    return zserver::sv_init(search_path(), zcore::CvarRegistry{}, slots);
}

std::string entity_block(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out = "{\n";
    // Keys and values are written unescaped, so neither may contain a double quote.
    for (const auto& [k, v] : pairs) out += "\"" + k + "\" \"" + v + "\"\n";
    return out + "}\n";
}

RunningServer::RunningServer(uint64_t slots)
    : sv((folder.program(),
          folder.map("start", box_room_map(),
                     entity_block({{"classname", "worldspawn"}}) +
                         entity_block({{"classname", "info_player_start"}})),
          folder.server(slots))) {
    EXPECT_TRUE(zserver::sv_spawn_server(sv, "start"));
    EXPECT_TRUE(zserver::sv_connect_client(sv, "one", 0).first);
}

void RunningServer::set(uint32_t e, uint64_t ofs, float v) {
    // Fields are raw 32-bit words, so the float's bit pattern is stored, not a converted integer.
    zserver::edict_set_word(vm().edicts, e, ofs, std::bit_cast<uint32_t>(v));
}

} // namespace zsupport
