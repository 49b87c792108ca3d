// A deathmatch-like demo built from messages, for timedemo runs on a real-sized map: eight players
// running rings round the hall's pillars, each firing a rocket in turn (a trailing, lit missile model),
// the rocket bursting in an explosion (particles and a light), muzzle flashes, frags going up, and the
// viewed player's health and ammunition moving so the HUD redraws.
//
//   DmDemo{.map = "dm", .blocks = 600}   the level's map name and how many timed blocks (one frame each
//                                        under timedemo), 1/20 s apart
//   dm_demo_ring(demo, p)                the radius of player p's circle round the origin
//   dm_demo_bytes(demo)                  the demo file
//   dm_demo_files(demo, map)             the pack files a game folder needs to play it: the map's bytes,
//                                        the player and missile models and "<map>.dem"
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zsupport {

struct DmDemo {
    std::string map = "dm";
    int blocks = 600;
    int players = 8;
    float half_extent = 900; // the players keep inside this square about the origin
};

// The radius of the circle player p runs round the origin (a map keeps it free of obstacles).
float dm_demo_ring(const DmDemo& demo, int player);

std::vector<uint8_t> dm_demo_bytes(const DmDemo& demo);
std::vector<std::pair<std::string, std::vector<uint8_t>>> dm_demo_files(const DmDemo& demo,
                                                                        std::vector<uint8_t> map);

} // namespace zsupport
