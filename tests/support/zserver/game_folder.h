// A game folder on disk for spawning maps: a program, map files and entity override files under "id1".
//
//   GameFolder g;                        a temporary base folder with an empty game directory "id1"
//   g.program(extras)                    progs.dat: the server's fields and globals, worldspawn, and the
//                                        spawn functions `extras` adds
//   g.map("start", MapBuilder, ents)     maps/start.bsp with the given entity text (the map's own if empty)
//   g.write("maps/start.ent", text)      any other file of the game directory
//   g.server(slots)                      sv_init over the folder's search path
//   RunningServer r(slots)               the box room spawned from such a folder, player "one" signed on
//
// Every program made here has a `drawn` global that the spawn function `info_player_start` fills with the
// first number of the `random` builtin, and counts its spawns in `starts`.
#pragma once

#include "tests/support/map_builder.h"
#include "tests/support/program_builder.h"
#include "tests/support/temp_dir.h"
#include "zserver/server.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zsupport {

class GameFolder {
public:
    using ProgramExtras = std::function<void(ProgramBuilder&)>;
    GameFolder();

    void program(const ProgramExtras& extras = {});
    void program_bytes(const std::vector<uint8_t>& bytes);
    void map(std::string_view name, const MapBuilder& map, std::string entities = {});
    void write(std::string_view game_path, std::string_view text);
    zcore::SearchPath search_path() const;
    zserver::Server server(uint64_t slots = 1) const;

    TempDir dir;
};

// The text of one entity block, its pairs in order.
std::string entity_block(const std::vector<std::pair<std::string, std::string>>& pairs);

// A running server: the box room with a worldspawn and a player start, spawned as "start" from a game
// folder, with a local player "one" in slot 0.
struct RunningServer {
    GameFolder folder;
    zserver::Server sv;
    explicit RunningServer(uint64_t slots);
    zvm::Vm& vm() { return *sv.loaded_map->vm; }
    void set(uint32_t e, uint64_t ofs, float v);
};

} // namespace zsupport
