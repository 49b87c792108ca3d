/*
 * Writes a whole demo without running a game: three sign-on blocks, then one block per time step.
 * Positions and shots are pure functions of the player and block number, so a rocket's path can be
 * recomputed in every block instead of being stored; the frag counts are the only game state
 * carried from block to block. dm_demo_files packs the result with the map and models under the
 * names the demo refers to.
 */
#include "tests/support/zorva_program/dm_demo.h"

#include "tests/support/demo_file_builder.h"
#include "tests/support/format_builders.h"
#include "tests/support/std_msg_builder.h"

#include "znet/protocol.h"

#include <algorithm>
#include <cmath>

namespace zsupport {

namespace {

constexpr int32_t kProtocol = 15;
constexpr uint8_t kPlayerModel = 2, kMissileModel = 3;
constexpr uint8_t kMuzzleFlash = 2; // entity effects bit
constexpr float kStep = 0.05f;      // seconds between blocks
constexpr int kRocketLife = 12;     // blocks a rocket flies before it bursts
constexpr uint32_t kModelRocketFlag = 1;

// Where player p runs at block i: a ring of its own about the hall's centre.
V3 player_at(const DmDemo& d, int p, int i) {
    const float ring = dm_demo_ring(d, p);
    // The start angles are about an eighth of a turn apart, so eight players begin evenly spread.
    // Higher numbers turn faster: player 0 moves 0.03 radians a block, player 7 0.0475.
    const float a = float(p) * 0.785f + float(i) * kStep * (0.6f + 0.05f * float(p));
    return {ring * std::cos(a), ring * std::sin(a), 24};
}

// Gives degrees from -180 to 180, measured from the x axis: a target straight along +y gives 90.
float yaw_of(V3 from, V3 to) {
    return std::atan2(to[1] - from[1], to[0] - from[0]) * 57.29578f;
}

// Player p fires at the player across the ring once every players * 3 blocks, in turn.
bool fires(const DmDemo& d, int p, int i) {
    // With eight players the cycle is 24 blocks: player 0 fires at blocks 0 and 24, player 1 at 3
    // and 27.
    return i % (d.players * 3) == p * 3;
}

V3 lerp(V3 a, V3 b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

} // namespace

float dm_demo_ring(const DmDemo& d, int p) {
    // Six radii from 0.35 to 0.75 of the half extent, 315 to 675 for 900. Players 6 and 7 share
    // the rings of players 0 and 1.
    return d.half_extent * (0.35f + 0.08f * float(p % 6));
}

std::vector<uint8_t> dm_demo_bytes(const DmDemo& d) {
    DemoFileBuilder f;
    ServerInfoMsg si;
    si.max_clients = uint8_t(d.players);
    si.game_type = 1;
    si.level_name = "Rockets in the hall";
    // The order matters: model numbers count from 1 here, so the player is 2 and the missile 3, as
    // in the constants above.
    si.models = {"maps/" + d.map + ".bsp", "progs/player.mdl", "progs/missile.mdl"};
    f.block(StdMsgBuilder().serverinfo(si).signonnum(1).take());
    StdMsgBuilder stage2;
    for (int p = 0; p < d.players; ++p) {
        stage2.spawnbaseline(int16_t(p + 1), kPlayerModel, 0, uint8_t(p + 1), 0, player_at(d, p, 0), {});
        stage2.updatename(uint8_t(p), "player" + std::to_string(p + 1));
        // Two colours of 0 to 13 go into one byte, four bits each: player 1 gets 1 * 16 + 4 = 20.
        stage2.updatecolors(uint8_t(p), uint8_t((p % 14) * 16 + (p + 3) % 14));
    }
    f.block(stage2.signonnum(2).take());
    f.block(StdMsgBuilder().setview(1).signonnum(3).take());

    std::vector<int16_t> frags(size_t(d.players), 0);
    for (int i = 0; i < d.blocks; ++i) {
        StdMsgBuilder b;
        b.time(100.0f + kStep * float(i));
        ClientDataMsg cd;
        cd.on_ground = true;
        // The remainders keep the values moving without running out: health stays within 11 to
        // 100, armour 51 to 200 and rockets 11 to 50.
        cd.health = int16_t(100 - (i * 7) % 90);
        cd.armor = uint16_t(200 - (i / 4) % 150);
        cd.rockets = uint16_t(50 - (i / 8) % 40);
        cd.ammo = cd.rockets;
        cd.items = 0x20 | 0x100; // the rocket launcher and its rockets
        cd.weapon = kMissileModel;
        cd.weapon_frame = uint16_t(i % 6);
        cd.active_weapon = 0x20;
        b.clientdata(cd);
        for (int p = 0; p < d.players; ++p) {
            const V3 at = player_at(d, p, i);
            // The target is half the player list away: of eight, player 0 aims at 4 and player 5
            // at 1.
            const V3 target = player_at(d, (p + d.players / 2) % d.players, i);
            EntityUpdateMsg e{.number = uint32_t(p + 1),
                              .model = kPlayerModel,
                              .frame = uint32_t(i % 6),
                              .origin = {at[0], at[1], at[2]},
                              .angles = {0.0f, yaw_of(at, target), 0.0f}};
            if (fires(d, p, i)) e.effects = kMuzzleFlash;
            b.entity_update(e, kProtocol);
        }
        // Rockets in flight: one per shot fired in the last kRocketLife blocks, each its own entity.
        for (int p = 0; p < d.players; ++p)
            for (int age = 0; age < kRocketLife; ++age) {
                // Looks back for the block in which this rocket left. Both ends of its path are
                // taken at that block, so it flies straight to where the target was, not where it
                // is now.
                const int shot = i - age;
                if (shot < 0 || !fires(d, p, shot)) continue;
                const V3 from = player_at(d, p, shot);
                const V3 to = player_at(d, (p + d.players / 2) % d.players, shot);
                const V3 at = lerp(from, to, float(age) / kRocketLife);
                // Rocket numbers follow the players': 9 to 16 for eight. One number per shooter is
                // enough while the firing cycle is no shorter than a rocket's life, which takes at
                // least four players.
                b.entity_update(EntityUpdateMsg{.number = uint32_t(d.players + 1 + p),
                                                .model = kMissileModel,
                                                .origin = {at[0], at[1], at[2] + 16},
                                                .angles = {0.0f, yaw_of(from, to), 0.0f}},
                                kProtocol);
                // A shot from block 0 bursts in block 11, where the missile is drawn at 11/12 of
                // its path and the explosion at the end of it. The count is raised before it is
                // sent, so a first hit reports 1.
                if (age == kRocketLife - 1) {
                    b.temp_entity_point(znet::proto::te_explosion, to);
                    b.updatefrags(uint8_t(p), ++frags[size_t(p)]);
                    b.damage(3, 10, from);
                }
            }
        f.block(b.take());
    }
    f.close();
    return f.bytes();
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> dm_demo_files(const DmDemo& demo,
                                                                        std::vector<uint8_t> map) {
    MdlSpec missile = mdl_strip_weapon_spec(24, -12, kModelRocketFlag);
    // These paths must match the model list in dm_demo_bytes, or the demo would name files the
    // pack lacks.
    return {{"maps/" + demo.map + ".bsp", std::move(map)},
            {"progs/player.mdl", build_mdl(mdl_vwep_player_spec())},
            {"progs/missile.mdl", build_mdl(missile)},
            {demo.map + ".dem", dm_demo_bytes(demo)}};
}

} // namespace zsupport
