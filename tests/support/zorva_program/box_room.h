// The program on the box room, built in code: a game folder with a palette, a game program and the box
// room as "start", a host on it, and a local game signed on.
//
//   box_room_program()           a game program whose spawn functions and client hooks do nothing
//   box_room_pack_files()        the pack files of that game folder (name, bytes)
//   BoxRoomGame g(renderer)      the folder, a host (with a headless renderer of that size, if given)
//                                and `start` spawned with player 1 signed on; `ok` says whether it got there;
//                                `extra` files join the pack
#pragma once

#include "src/program/host.h"

#include "tests/support/temp_dir.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorva::program::testing {

std::vector<uint8_t> box_room_program();
std::vector<std::pair<std::string, std::vector<uint8_t>>> box_room_pack_files();

struct BoxRoomGame {
    zsupport::TempDir base;
    zsupport::TempDir user;
    std::unique_ptr<Host> host;
    bool ok = false;
    std::string printed; // what the console printed while the game started

    explicit BoxRoomGame(std::optional<std::pair<uint32_t, uint32_t>> renderer_size = std::nullopt,
                         const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extra = {});
    ~BoxRoomGame();
    BoxRoomGame(const BoxRoomGame&) = delete;
    BoxRoomGame& operator=(const BoxRoomGame&) = delete;
};

} // namespace zorva::program::testing
