// Opening a demo: the standard layout as it is, ZorvaWorld record demos (zwd) and multi-view demos (mvd)
// recognised by their content and turned into standard blocks in memory.
//
//   PovPlayer, MvdSource                   the players of a multi-view demo and its bytes as read
//   DemoOpen, demo_playback_open(bytes)    the bytes to play, the first block, the multi-view source
//   zw_record_demo_test(bytes), zw_mvd_test(bytes)   the two recognition tests
//   zw_record_convert(bytes)               a record demo as standard demo bytes
//   zw_mvd_convert(bytes, pov)             a multi-view demo from one player's view
//   zw_demo_set_pov(open, player)          converts again from another player; false when it cannot
//   pov_player_find(candidate, players, n) the candidate, else the player of slot n - 1
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::demo {

struct PovPlayer {
    uint32_t slot = 0;
    std::string name;
};

struct MvdSource {
    std::vector<PovPlayer> players;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    uint32_t tracked = 0;
};

struct DemoOpen {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    size_t first_block = 0;
    std::optional<MvdSource> mvd;
};

DemoOpen demo_playback_open(std::vector<uint8_t> bytes);

bool zw_record_demo_test(std::span<const uint8_t> bytes);
bool zw_mvd_test(std::span<const uint8_t> bytes);
std::vector<uint8_t> zw_record_convert(std::span<const uint8_t> bytes);

struct MvdConverted {
    std::vector<uint8_t> bytes;
    std::vector<PovPlayer> players;
    uint32_t tracked = 0;
};
std::optional<MvdConverted> zw_mvd_convert(std::span<const uint8_t> bytes, std::optional<uint32_t> pov);
bool zw_demo_set_pov(DemoOpen& open, uint32_t player);
std::optional<PovPlayer> pov_player_find(const PovPlayer* candidate, const std::vector<PovPlayer>& players,
                                         uint32_t number);

} // namespace zorva::demo
