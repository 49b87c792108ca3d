/*
 * Sets up a small map with a player and model entities, runs the server's sending for client slot
 * 0 and decodes what lands in that client's outgoing ring. The visible set is checked by itself
 * first, then the datagrams built from it. A client connected without extension bits gets one
 * classic datagram with updates against baselines, while one with 0x08 gets delta frames spread
 * over as many datagrams as datagram_max calls for. Entity 1 is the player of slot 0, and a test
 * that needs a small datagram sets datagram_max after connecting and before building the frame.
 */
#include "zserver/entity_send.h"
#include "zserver/local_game.h"
#include "zserver/messages.h"

#include "tests/support/map_builder.h"
#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/server_fixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace zserver;
using zsupport::decode_server_messages;
using zsupport::ServerFixture;

namespace {

// Gives the entity a model name, a precached model index and a place in the world. Tests that want
// it left out undo one of these afterwards, so that a single condition decides.
uint32_t thing(ServerFixture& f, zcore::Vec3 origin) {
    uint32_t e = f.spawn();
    int32_t model = f.precache_model("progs/thing.mdl");
    f.set_string(e, "model", "progs/thing.mdl");
    f.set(e, "modelindex", static_cast<float>(model));
    f.place(e, origin, {-8, -8, -8}, {8, 8, 8});
    return e;
}

// Puts the eye at z = 24 + 22 = 46, the height the fat PVS test starts its walk from.
void player(ServerFixture& f, uint32_t p) {
    f.place(p, {0, 0, 24});
    f.set_vec(p, "view_ofs", {0, 0, 22});
    f.set(p, "health", 100);
}

// Empties the client's ring, oldest datagram first, so a later call returns only what was queued
// since.
std::vector<std::vector<uint8_t>> take(Client& c) {
    std::vector<std::vector<uint8_t>> out;
    while (!c.outgoing.empty()) out.push_back(c.outgoing.take_front());
    return out;
}

} // namespace

TEST(VisibleEntities, PlayerFirstThenLinkedEntitiesWithModels) {
    ServerFixture f;
    player(f, 1);
    uint32_t a = thing(f, {100, 0, 50});
    // Spawned but not placed: it has a model and an index, yet is not linked into the world.
    uint32_t unlinked = f.spawn();
    f.set_string(unlinked, "model", "progs/thing.mdl");
    f.set(unlinked, "modelindex", 2);
    uint32_t nomodel = thing(f, {50, 0, 50});
    // Cleared after placing, so the entity stays linked and only the missing model index keeps it
    // out.
    f.set(nomodel, "modelindex", 0);
    uint32_t noname = thing(f, {60, 0, 50});
    f.set_string(noname, "model", "");
    std::vector<uint32_t> out;
    sv_visible_entities(f.sv, 0, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{1, a}));
}

// Two sealed rooms: a thing in the far room is sent only while the player's free camera looks from there.
TEST(VisibleEntities, TheFreeCameraSeesWhatThePlayerCannot) {
    zsupport::ServerOptions o;
    zsupport::MapBuilder map;
    // The rooms end at x = -64 and begin again at x = 512 with nothing joining them, so no leaf of
    // one sees into the other.
    map.add_room({-256, -128, 0}, {-64, 128, 128});
    map.add_room({512, -128, 0}, {704, 128, 128});
    map.add_entity({{"classname", "info_player_start"}, {"origin", "-160 0 24"}});
    o.map = map;
    ServerFixture f(o);
    f.place(1, {-160, 0, 24});
    f.set_vec(1, "view_ofs", {0, 0, 22});
    const uint32_t far = thing(f, {600, 0, 50});
    std::vector<uint32_t> out;
    sv_visible_entities(f.sv, 0, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{1}));
    sv_client_set_free_camera(f.sv, 0, true, {600, 0, 100});
    sv_visible_entities(f.sv, 0, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{1, far}));
    // The position still lies in the far room: switching the camera off must be enough for it to
    // be ignored. The same vector is reused throughout, so each call has to replace the earlier
    // list.
    sv_client_set_free_camera(f.sv, 0, false, {600, 0, 100});
    sv_visible_entities(f.sv, 0, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{1}));
    sv_client_set_free_camera(f.sv, 9, true, {600, 0, 100}); // no such slot: nothing happens
}

TEST(VisibleEntities, ClassicProtocolSkipsLargeModelIndices) {
    zsupport::ServerOptions o;
    o.protocol = 15;
    ServerFixture f(o);
    player(f, 1);
    uint32_t a = thing(f, {100, 0, 50});
    // The classic protocol sends the model index as one byte, which 300 does not fit.
    f.set(a, "modelindex", 300);
    std::vector<uint32_t> out;
    sv_visible_entities(f.sv, 0, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{1}));
}

TEST(VisibleEntities, FatPvsWalkStopsPastItsDepth) {
    ServerFixture f;
    // One bit per leaf, rounded up to whole bytes: 9 leafs would take (9 + 7) / 8 = 2. An empty
    // bitmap would make the first comparison below pass without testing anything, hence the
    // assertion.
    std::vector<uint8_t> bitmap((f.sv.level.vis.visleafs + 7) / 8, 0);
    ASSERT_FALSE(bitmap.empty());
    // Starting one past the depth limit must return before any bit is set; the same point at depth
    // 0 has to mark something, which shows that the depth made the difference.
    sv_add_to_fat_pvs(f.sv.level.vis, {0, 0, 46}, 0, bitmap, kFatPvsMaxDepth + 1);
    EXPECT_EQ(bitmap, std::vector<uint8_t>(bitmap.size(), 0));
    sv_add_to_fat_pvs(f.sv.level.vis, {0, 0, 46}, 0, bitmap, 0);
    EXPECT_NE(bitmap, std::vector<uint8_t>(bitmap.size(), 0));
}

TEST(ClassicDatagram, TimeClientDataThenUpdatesAgainstBaselines) {
    ServerFixture f;
    Client& c = f.connect(0);
    player(f, 1);
    uint32_t a = thing(f, {100, 0, 50});
    // Stands for content shared by all clients; it is expected after the entity updates, as the
    // last message.
    f.sv.level.datagram.data = {svc_nop};
    sv_build_frame_datagram(f.sv, 0);
    auto out = take(c);
    ASSERT_EQ(out.size(), 1u);
    auto d = decode_server_messages(out[0]);
    ASSERT_FALSE(d.error) << *d.error;
    ASSERT_EQ(d.messages.size(), 5u);
    EXPECT_EQ(d.messages[0].id, svc_time);
    EXPECT_FLOAT_EQ(d.messages[0].real("time"), 1.0f);
    EXPECT_EQ(d.messages[1].id, svc_clientdata);
    EXPECT_EQ(d.messages[2].num("entity"), 1);
    EXPECT_EQ(d.messages[3].num("entity"), a);
    EXPECT_EQ(d.messages[3].num("model"), 2);
    EXPECT_EQ(d.messages[3].real("origin_x"), 100);
    EXPECT_FALSE(d.messages[3].has("origin_y")); // equal to the baseline's
    EXPECT_EQ(d.messages[4].id, svc_nop);        // the level's datagram
}

TEST(ClassicDatagram, StopsWhenFewerThan40BytesRemain) {
    ServerFixture f;
    Client& c = f.connect(0);
    player(f, 1);
    for (int i = 0; i < 20; ++i) thing(f, {static_cast<float>(i * 10), 10, 50});
    c.datagram_max = 120;
    sv_build_frame_datagram(f.sv, 0);
    auto out = take(c);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_LE(out[0].size(), 120u);
    auto d = decode_server_messages(out[0]);
    ASSERT_FALSE(d.error);
    // With everything sent there would be 23 messages: the time, the client data, the player and
    // 20 things. Fewer than 22 means that at least two things were left out, and the clean decode
    // shows that the cut falls between messages.
    EXPECT_LT(d.messages.size(), 22u);
}

TEST(ClassicDatagram, OverflowedBuffersAreNotSent) {
    ServerFixture f;
    Client& c = f.connect(0);
    player(f, 1);
    c.datagram_max = 8; // the client data alone overflows it
    sv_build_frame_datagram(f.sv, 0);
    EXPECT_TRUE(c.outgoing.empty());

    c.datagram_max = 64000;
    f.sv.level.datagram.data = {svc_nop};
    // Only the level's part is dropped: the client's own messages still go out, without the
    // svc_nop at the end.
    f.sv.level.datagram.overflowed = true;
    sv_build_frame_datagram(f.sv, 0);
    auto out = take(c);
    ASSERT_EQ(out.size(), 1u);
    auto d = decode_server_messages(out[0]);
    EXPECT_NE(d.messages.back().id, svc_nop);
}

TEST(ClassicDatagram, EntityInvisibleByAlphaIsNotSent) {
    ServerFixture f;
    Client& c = f.connect(0);
    player(f, 1);
    uint32_t a = thing(f, {100, 0, 50});
    f.set(a, "alpha", 0.001f); // byte 1
    sv_build_frame_datagram(f.sv, 0);
    auto d = decode_server_messages(take(c).at(0));
    // Entity updates are the messages with the high bit set, id 128 and up; the id check keeps
    // other messages from being taken for an update of this entity.
    for (const auto& m : d.messages) EXPECT_NE(m.num("entity") == a && m.id >= 128, true);
    // The encoded alpha is recorded although no update was written for the entity.
    EXPECT_EQ(f.sv.level.edict_leafs[a].alpha_sent, 1);
}

TEST(DeltaDatagram, ManyEntitiesInASmallRoomGoOutInSeveralFrames) {
    ServerFixture f;
    Client& c = f.connect(0, 0x08);
    player(f, 1);
    std::set<uint32_t> want;
    // The x positions run from -100 to 69 * 3 - 100 = 107, so all 70 things stand in the player's
    // room and are visible together.
    for (int i = 0; i < 70; ++i) want.insert(thing(f, {static_cast<float>(i * 3 - 100), 20, 40}));
    c.datagram_max = 64;
    sv_build_frame_datagram(f.sv, 0);
    auto out = take(c);
    ASSERT_GT(out.size(), 3u);
    std::set<uint32_t> seen;
    std::set<int64_t> times;
    size_t frames = 0;
    for (const auto& bytes : out) {
        EXPECT_LE(bytes.size(), 64u);
        auto d = decode_server_messages(bytes, {999, 0x82, 0x08, 0});
        ASSERT_FALSE(d.error) << *d.error;
        for (const auto& m : d.messages) {
            if (m.id != svcpxf_updateentities) continue;
            ++frames;
            for (const auto& r : m.records) {
                if (r.num("entity") != 0 && r.num("remove") == 0) {
                    // The insert fails for an entity seen before, so each one may arrive only once
                    // over all the datagrams of the frame.
                    EXPECT_TRUE(seen.insert(static_cast<uint32_t>(r.num("entity"))).second);
                }
            }
        }
    }
    // The player is sent as an entity too, which makes 71 in all.
    want.insert(1);
    EXPECT_EQ(seen, want);
    // Every datagram takes a sequence, the first (the player's state alone, too big to share 64 bytes with
    // a frame) as well.
    EXPECT_EQ(frames + 1, out.size());
    EXPECT_EQ(static_cast<size_t>(c.delta->next_sequence), out.size());
    EXPECT_FALSE(sv_delta_pending(*c.delta));
}

TEST(DeltaDatagram, LocalClientsAcknowledgeAtOnce) {
    ServerFixture f;
    Client& c = f.connect(0, 0x08 | 0x20, true);
    player(f, 1);
    thing(f, {100, 0, 50});
    sv_build_frame_datagram(f.sv, 0);
    // Checked before the datagram is taken: the acknowledgement happens while the frame is built,
    // so frame 0's record is already free again.
    EXPECT_EQ(c.delta->last_ack, 0);
    EXPECT_EQ(c.delta->frames[0].sequence, -1);
    auto out = take(c);
    ASSERT_EQ(out.size(), 1u);
    auto d = decode_server_messages(out[0], {999, 0x82, 0x28, 0});
    ASSERT_FALSE(d.error) << *d.error;
    bool stats = false, frame = false;
    for (const auto& m : d.messages) {
        stats |= m.id == svc_updatestatbyte || m.id == svc_updatestat;
        frame |= m.id == svcpxf_updateentities;
        EXPECT_NE(m.id, svc_clientdata); // full player state goes as stats
    }
    EXPECT_TRUE(stats);
    EXPECT_TRUE(frame);
}

TEST(DeltaDatagram, AnEntityLargerThanTheDatagramDoesNotHangTheLoop) {
    ServerFixture f;
    Client& c = f.connect(0, 0x08);
    player(f, 1);
    thing(f, {100, 0, 50});
    c.datagram_max = 12; // never room for a record
    sv_build_frame_datagram(f.sv, 0);
    // The entities must stay pending, not be marked as sent, when no record fits. The loop has to
    // give up after a few datagrams that make no progress.
    EXPECT_TRUE(sv_delta_pending(*c.delta));
    EXPECT_LE(c.outgoing.size(), 3u);
    for (size_t i = 0; i < c.outgoing.size(); ++i) EXPECT_LE(c.outgoing[i].size(), 12u);
}

TEST(FrameSends, OutgoingRingKeepsTheLast64) {
    std::vector<Client> clients(1);
    // Of the datagrams 0 to 69 the ring keeps 64, so the oldest 70 - 64 = 6 are dropped (0 to 5)
    // and 6 is at the front.
    for (uint8_t i = 0; i < 70; ++i) sv_queue_datagram(clients, 0, {i});
    ASSERT_EQ(clients[0].outgoing.size(), 64u);
    EXPECT_EQ(clients[0].outgoing.front(), std::vector<uint8_t>{6});
    sv_queue_datagram(clients, 5, {1}); // no such slot
}

TEST(FrameSends, OverflowedReliableDatagramIsDroppedWithAPrint) {
    ServerFixture f;
    Client& c = f.connect(0);
    f.sv.level.reliable_datagram.data = {svc_nop};
    sv_broadcast_reliable_datagram(f.sv);
    EXPECT_EQ(c.message.data, std::vector<uint8_t>{svc_nop});
    // Without this the message from the first broadcast would still be there, and the check for an
    // empty buffer would say nothing about the second.
    c.message.clear();
    f.sv.level.reliable_datagram.data = {svc_nop};
    f.sv.level.reliable_datagram.overflowed = true;
    sv_broadcast_reliable_datagram(f.sv);
    EXPECT_TRUE(c.message.data.empty());
    EXPECT_EQ(f.sv.console_lines.size(), 1u);
    // The flag is reset along with the drop, so one overflow does not block later broadcasts.
    EXPECT_FALSE(f.sv.level.reliable_datagram.overflowed);
}
