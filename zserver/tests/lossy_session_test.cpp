// A network player on a link that loses 30% of the datagrams both ways, while 200 entities move, change
// frames and skins, light up and vanish and come back, and then across a change of level. At the end the
// client's entity table, kept by the independent decoder from what arrived, must match the server's.
#include "tests/support/map_builder.h"
#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/game_folder.h"
#include "tests/support/zserver/host_harness.h"
#include "zcore/cvar.h"
#include "zserver/binding.h"
#include "zserver/script_host.h"
#include "zserver/spawn.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fmt/format.h>

namespace {

using zsupport::HostHarness;
using zsupport::ProgramBuilder;
namespace op = zsupport::op;

constexpr uint32_t kMovers = 200;
constexpr int kMovingFrames = 600;
constexpr int kMovingFramesAfterChange = 200;
constexpr int kSettleFrames = 100;

struct Variant {
    uint32_t protocol;
    uint32_t pext2; // 0: no extensions offered
};

std::string variant_name(const testing::TestParamInfo<Variant>& info) {
    return fmt::format("protocol{}_pext{:x}", info.param.protocol, info.param.pext2);
}

// Movers: a spawn function gives each the world model's index so it gets a baseline and is sent.
void mover_program(ProgramBuilder& b) {
    uint16_t self = b.global_index("self");
    uint16_t modelindex = b.constant_int(b.field_offset("modelindex"));
    uint16_t one = b.constant(1.0f);
    uint16_t ptr = b.temp();
    b.begin_function("mover");
    b.op(op::address, self, modelindex, ptr);
    b.op(op::storep_float, one, ptr);
    b.done();
    b.end_function();
}

std::string mover_entities() {
    std::string text = zsupport::entity_block({{"classname", "worldspawn"}}) +
                       zsupport::entity_block({{"classname", "info_player_start"}, {"origin", "0 0 24"}});
    for (uint32_t k = 0; k < kMovers; ++k) {
        float x = -190.0f + static_cast<float>(k % 20) * 20.0f;
        float y = -90.0f + static_cast<float>(k / 20) * 20.0f;
        text += zsupport::entity_block({{"classname", "mover"},
                                        {"origin", fmt::format("{} {} 64", x, y)},
                                        {"model", "maps/start.bsp"},
                                        {"frame", "1"},
                                        {"skin", "2"}});
    }
    return text;
}

struct Session {
    zsupport::GameFolder folder;
    std::unique_ptr<HostHarness> host;
    std::vector<uint32_t> movers;
    std::vector<zcore::Vec3> bases;
    size_t player = 0;

    explicit Session(const Variant& v) {
        folder.program(mover_program);
        folder.map("start", zsupport::box_room_map(), mover_entities());
        zserver::Server sv = folder.server(1);
        zcore::cvar_set(sv.cvars, "sv_protocol", std::to_string(v.protocol));
        zcore::cvar_set(sv.cvars, "sv_protocol_pext2", v.pext2 ? "40" : "0");
        auto spawned = zserver::sv_spawn_server(sv, "start");
        EXPECT_TRUE(spawned) << (spawned ? "" : spawned.error());
        host = std::make_unique<HostHarness>(std::move(sv));
        find_movers();
        player = host->connect_remote({.pext2 = v.pext2, .loss = 0.3, .seed = 20261219, .ack_delay = 1});
    }

    zserver::Server& sv() { return host->sv; }

    void find_movers() {
        movers.clear();
        bases.clear();
        const zserver::EntityFieldOffsets& f = sv().level.fields;
        const zpool::EdictStore& s = sv().loaded_map->vm->edicts;
        for (uint32_t e = 2; e < s.slot_count(); ++e) {
            if (!s.in_use(e) || zserver::edict_float(s, e, f.modelindex) != 1.0f) continue;
            movers.push_back(e);
            bases.push_back(zserver::edict_vec3(s, e, f.origin));
        }
    }

    bool sign_on() {
        for (int n = 0; n < 600 && !sv().clients[0].spawned; ++n) host->frame();
        return sv().clients[0].spawned;
    }

    // Frame t of the movement: every field the entity sends changes at its own pace.
    void animate(int t) {
        zserver::Server& s = sv();
        zvm::Vm& vm = *s.loaded_map->vm;
        const zserver::EntityFieldOffsets& f = s.level.fields;
        zserver::ServerVmHost vm_host(s, s.loaded_map->world);
        auto set = [&](uint32_t e, uint64_t ofs, float v) {
            zserver::edict_set_word(vm.edicts, e, ofs, std::bit_cast<uint32_t>(v));
        };
        for (size_t k = 0; k < movers.size(); ++k) {
            uint32_t e = movers[k];
            auto kk = static_cast<float>(k);
            auto tt = static_cast<float>(t);
            zcore::Vec3 o = bases[k];
            o.x += 48.0f * std::sin(0.07f * tt + kk);
            o.y += 48.0f * std::cos(0.05f * tt + kk);
            o.z += 8.0f * std::sin(0.03f * tt);
            zserver::edict_set_vec3_at(vm.edicts, e, f.origin, o);
            zserver::edict_set_vec3_at(vm.edicts, e, f.angles,
                                       {static_cast<float>((t + static_cast<int>(k)) % 30),
                                        std::fmod(tt * 9.0f + kk * 13.0f, 360.0f), 0});
            set(e, f.frame, static_cast<float>((t / 8 + static_cast<int>(k)) % 6));
            set(e, f.skin, static_cast<float>((t / 50 + static_cast<int>(k)) % 3));
            set(e, f.effects, (t / 60 + static_cast<int>(k)) % 4 == 0 ? 4.0f : 0.0f);
            set(e, f.modelindex, (t / 45 + static_cast<int>(k)) % 7 == 0 ? 0.0f : 1.0f);
            zserver::sv_link_edict(vm_host, vm, e);
        }
    }
};

double angle_distance(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

class LossySession : public testing::TestWithParam<Variant> {};

TEST_P(LossySession, ClientEntitiesMatchTheServerAfterLoss) {
    const Variant v = GetParam();
    Session s(v);
    ASSERT_EQ(s.movers.size(), kMovers);
    HostHarness& h = *s.host;

    ASSERT_TRUE(s.sign_on()) << "no sign-on through the lossy link";
    EXPECT_EQ(h.sv.clients[0].delta != nullptr, v.pext2 != 0);
    for (int t = 0; t < kMovingFrames; ++t) {
        s.animate(t);
        h.frame();
    }
    // The level changes under the player, who stays connected and signs on again.
    ASSERT_TRUE(zserver::sv_spawn_server(h.sv, "start"));
    s.find_movers();
    ASSERT_TRUE(s.sign_on()) << "no sign-on to the new level";
    for (int t = 0; t < kMovingFramesAfterChange; ++t) {
        s.animate(t);
        h.frame();
    }
    h.run(kSettleFrames);

    zsupport::HarnessClient& c = h.client(s.player);
    EXPECT_FALSE(c.dropped);
    EXPECT_TRUE(c.errors.empty()) << c.errors.front();
    EXPECT_GT(c.down.dropped, 100u);
    EXPECT_GT(c.up.dropped, 100u);
    // The server counts every datagram it queues, with no hand-over from this host: both sides agree on
    // the number of the next one.
    EXPECT_EQ(h.sv.clients[0].next_datagram_sequence, c.server_end.unreliable_send_sequence);
    if (v.pext2) {
        EXPECT_GT(c.entity_frames, static_cast<uint64_t>(kMovingFrames / 2));
        // The client acknowledges a frame by its datagram's sequence, so both count alike, levels on.
        EXPECT_EQ(static_cast<uint32_t>(h.sv.clients[0].delta->next_sequence),
                  c.server_end.unreliable_send_sequence);
    }
    if (v.pext2 & 0x20) {
        // Its moves came through the server's reader, which kept their sequence on the slot: the last
        // entity frame to arrive named one of the player's latest moves, not 0.
        ASSERT_TRUE(c.frame_move_sequence);
        EXPECT_GT(*c.frame_move_sequence, 0);
        EXPECT_LT(static_cast<uint16_t>(c.move_sequence - *c.frame_move_sequence), 16);
    }

    const zserver::Server& sv = h.sv;
    const zserver::EntityFieldOffsets& f = sv.level.fields;
    const zpool::EdictStore& st = sv.loaded_map->vm->edicts;
    const uint32_t pf = sv.level.protocol_flags;
    const double coord_step = (pf & 0x10) ? 0 : (pf & 0x80) ? 1.0 / 16 : (pf & 0x08) ? 1.0 / 255 : 1.0 / 8;
    const double angle_step = (pf & 0x04) ? 0.001 : (pf & 0x02) ? 360.0 / 65536 : 360.0 / 256;

    std::vector<uint32_t> shown; // movers the server shows, in edict order
    for (uint32_t e : s.movers)
        if (zserver::edict_float(st, e, f.modelindex) != 0.0f) shown.push_back(e);
    std::vector<uint32_t> held; // movers the client holds
    for (uint32_t e : c.entities.active())
        if (e >= 2) held.push_back(e);

    if (v.pext2) {
        EXPECT_EQ(held, shown);
    } else {
        // A classic frame holds what fits in the datagram, in edict order.
        ASSERT_GE(held.size(), 50u);
        ASSERT_LE(held.size(), shown.size());
        EXPECT_EQ(held, std::vector<uint32_t>(shown.begin(), shown.begin() + static_cast<long>(held.size())));
    }
    for (uint32_t e : held) {
        const zsupport::TrackedEntity& got = c.entities.entities.at(e);
        SCOPED_TRACE(fmt::format("entity {}", e));
        zcore::Vec3 o = zserver::edict_vec3(st, e, f.origin);
        zcore::Vec3 a = zserver::edict_vec3(st, e, f.angles);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got.origin[static_cast<size_t>(i)], o[i], coord_step + 0.1);
            EXPECT_LE(angle_distance(got.angles[static_cast<size_t>(i)], a[i]), angle_step + 1e-3);
        }
        EXPECT_EQ(got.model, 1);
        EXPECT_EQ(got.frame, zserver::edict_int(st, e, f.frame));
        EXPECT_EQ(got.skin, zserver::edict_int(st, e, f.skin));
        EXPECT_EQ(got.effects,
                  zserver::edict_int(st, e, f.effects) & static_cast<int32_t>(sv.level.effects_mask));
    }
}

INSTANTIATE_TEST_SUITE_P(Protocols, LossySession,
                         testing::Values(Variant{15, 0}, Variant{666, 0}, Variant{999, 0}, Variant{15, 0x08},
                                         Variant{666, 0x08}, Variant{999, 0x08}, Variant{15, 0x28},
                                         Variant{666, 0x28}, Variant{999, 0x28}),
                         variant_name);

} // namespace
