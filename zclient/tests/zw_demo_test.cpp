/*
 * Checks that a level's client state, written out as a demo sign-on block, rebuilds the same state
 * when it is played back. A filled ZwClientState goes through zw_demo_write_signon, split() cuts
 * the bytes into records, and their layout is checked first. The message records are then fed in
 * order to a fresh ZwHarness in playback mode, and both client states it holds are compared with
 * the source. Other tests fix the exact bytes of single records and require a write to fail when
 * one item cannot fit in a message.
 */
#include "zclient/tests/zw_harness.h"
#include "zclient/zw_demo.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zclient;
using zclient::test::ZwHarness;

namespace {

// Reads four bytes, low byte first: 2B 02 00 00 is 555. The value is put together unsigned, so the
// shift into the top bit is well defined, and at() throws if a block is cut short.
int32_t le32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = uint32_t(b.at(at)) | (uint32_t(b.at(at + 1)) << 8) | (uint32_t(b.at(at + 2)) << 16) |
                 (uint32_t(b.at(at + 3)) << 24);
    return static_cast<int32_t>(v);
}

// One demo record. Kind 1 fills sequence and message, kind 2 fills out_seq and in_seq, and the
// fields of the other kind stay at zero.
struct Record {
    float time = 0;
    uint8_t kind = 0;
    int32_t sequence = 0;
    std::vector<uint8_t> message;
    int32_t out_seq = 0, in_seq = 0;
};

// Splits a sign-on block into its records as the demo format lays them out.
std::vector<Record> split(const std::vector<uint8_t>& b) {
    std::vector<Record> out;
    size_t pos = 0;
    while (pos < b.size()) {
        Record r;
        int32_t t = le32(b, pos);
        // The time is a float stored as raw bits. Copying the bytes keeps the bits, where a cast
        // would convert the integer's value.
        std::memcpy(&r.time, &t, 4);
        r.kind = b.at(pos + 4);
        pos += 5;
        if (r.kind == 1) {
            // The length also counts the two sequence numbers, eight bytes, but not itself. With
            // length 20 the message is the 12 bytes from pos + 12 up to pos + 24.
            int32_t len = le32(b, pos);
            r.sequence = le32(b, pos + 4);
            EXPECT_EQ(le32(b, pos + 8), r.sequence);
            r.message.assign(b.begin() + static_cast<long>(pos + 12),
                             b.begin() + static_cast<long>(pos + 4 + size_t(len)));
            pos += 4 + static_cast<size_t>(len);
        } else {
            // Any other kind is reported and then read as kind 2, eight bytes long, so the loop
            // still moves forward.
            EXPECT_EQ(r.kind, 2);
            r.out_seq = le32(b, pos);
            r.in_seq = le32(b, pos + 4);
            pos += 8;
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Builds a level that strains the format: 300 model names, so the list needs several messages,
// entity numbers on both sides of 255, a negative frag count and a stat too large for one byte.
// Slot 0 of both name lists is empty, so real names start at index 1.
ZwClientState big_level() {
    ZwClientState s = zw_client_state_new();
    s.server_count = 12;
    s.game_dir = "kx1";
    s.level_name = "The Big One";
    s.player_num = 2;
    s.server_info = "\\deathmatch\\1\\hostname\\box";
    s.model_names = {"", "maps/big.bsp", "progs/player.mdl", "progs/spike.mdl"};
    for (int i = 4; i < 300; ++i) s.model_names.push_back("progs/model_number_" + std::to_string(i) + ".mdl");
    s.sound_names = {"", "weapons/r_exp3.wav", "misc/null.wav"};
    s.cd_track = 4;
    for (int n : {1, 40, 300, 511}) {
        ZwEntityState& b = s.baselines[static_cast<size_t>(n)];
        b.number = static_cast<uint64_t>(n);
        b.model_index = 3;
        b.frame = 2;
        b.colormap = 1;
        b.skin = 1;
        // These coordinates are multiples of 1/8, the step of a sent coordinate, so they return
        // exactly and can be compared with EXPECT_EQ.
        b.origin = {n * 1.5f, -8.125f, 64};
        b.angles = {0, 90, 0};
    }
    ZwEntityState st;
    st.model_index = 2;
    st.origin = {16, 16, 16};
    s.static_entities = {st, st};
    s.players[0].user_info = "\\name\\ann\\topcolor\\4\\bottomcolor\\12";
    s.players[0].userid = 77;
    s.players[0].frags = -3;
    s.players[2].user_info = "\\name\\me";
    s.light_styles[0] = "m";
    s.light_styles[63] = "az";
    s.stats[0] = 100;
    s.stats[8] = 300;
    s.outgoing_sequence = 555;
    return s;
}

} // namespace

TEST(ZwDemo, SignOnBlockOfABigLevelPlaysBack) {
    const ZwClientState level = big_level();
    auto block = zw_demo_write_signon(level, 3.5f, 99);
    ASSERT_TRUE(block) << block.error();
    auto records = split(*block);
    ASSERT_GE(records.size(), 8u);
    ASSERT_EQ(records.back().kind, 2);
    EXPECT_EQ(records.back().out_seq, 555);
    EXPECT_EQ(records.back().in_seq, 99);

    int model_records = 0;
    int32_t expect_seq = 1;
    // The last record is left out because it is the closing kind 2 record. Those before it must be
    // messages numbered from 1 without a gap.
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        const Record& r = records[i];
        EXPECT_EQ(r.sequence, expect_seq++);
        EXPECT_FLOAT_EQ(r.time, 3.5f);
        EXPECT_LE(r.message.size(), kZwDemoMessageMax);
        // 45 is the model list message. The checks below concern how its parts are chained.
        if (r.message.at(0) != 45) continue;
        ++model_records;
        const size_t n = r.message.size();
        // A list message ends with an empty name and then the index to go on from. That index is 0
        // only in the final part, so each part is compared with the record after it.
        EXPECT_EQ(r.message[n - 2], 0);
        const Record& next = records[i + 1];
        const bool last = next.kind != 1 || next.message.at(0) != 45;
        if (last)
            EXPECT_EQ(r.message[n - 1], 0);
        else
            EXPECT_NE(r.message[n - 1], 0);
    }
    // The 255 names that can be sent take about 26 bytes each, far more than two 1450-byte
    // messages hold.
    EXPECT_GE(model_records, 3);

    ZwHarness h;
    h.zw.demo_playback = true;
    for (const Record& r : records) {
        // The closing record has only sequence numbers and no message to parse.
        if (r.kind != 1) continue;
        auto p = h.feed(r.message, r.sequence, r.time);
        ASSERT_TRUE(p) << p.error();
    }
    const ZwClientState& s = h.zw;
    // The protocol's one-byte start index carries 255 names: the rest of a longer list cannot be sent.
    ASSERT_EQ(s.model_names.size(), 256u);
    EXPECT_TRUE(std::equal(s.model_names.begin(), s.model_names.end(), level.model_names.begin()));
    EXPECT_EQ(s.sound_names, level.sound_names);
    // Not sent as such: it is the position of progs/player.mdl in the received list.
    EXPECT_EQ(s.player_model, 2u);
    EXPECT_EQ(s.server_count, 12);
    EXPECT_EQ(s.level_name, "The Big One");
    EXPECT_EQ(s.player_num, 2u);
    EXPECT_EQ(s.server_info, level.server_info);
    for (int n : {1, 40, 300, 511}) {
        const auto& got = s.baselines[static_cast<size_t>(n)];
        const auto& want = level.baselines[static_cast<size_t>(n)];
        EXPECT_EQ(got.model_index, want.model_index) << n;
        EXPECT_EQ(got.frame, want.frame) << n;
        EXPECT_EQ(got.origin, want.origin) << n;
        // One step of a one-byte angle is 360 / 256, about 1.41 degrees, and the tolerance is just
        // above that.
        EXPECT_NEAR(got.angles[1], 90, 1.5) << n;
    }
    // Entity 2 has no baseline in the source and must stay empty.
    EXPECT_EQ(s.baselines[2].model_index, 0u);
    EXPECT_EQ(s.static_entities.size(), 2u);
    EXPECT_EQ(s.players[0].user_info, level.players[0].user_info);
    EXPECT_EQ(s.players[0].userid, 77);
    EXPECT_EQ(s.players[0].frags, -3);
    EXPECT_EQ(s.players[0].name, "ann");
    EXPECT_EQ(s.light_styles[63], "az");
    EXPECT_EQ(s.stats[8], 300);
    EXPECT_EQ(s.signon, 3);
    EXPECT_EQ(s.state, 2);

    // From here on the checks look at the standard client, which was fed the converted messages.
    // Index 255 is the last model name that can get through.
    EXPECT_EQ(h.cl.signon, 3);
    bool new_level = false;
    for (const auto& e : h.cl.events) new_level |= std::holds_alternative<ev::NewLevel>(e);
    EXPECT_TRUE(new_level);
    EXPECT_EQ(h.cl.model_precache.at(255), level.model_names[255]);
    EXPECT_EQ(h.cl.scoreboard.at(0).name, "ann");
    EXPECT_EQ(h.cl.static_entities.size(), 2u);
}

TEST(ZwDemo, PrecacheListShapes) {
    std::vector<uint8_t> out;
    int32_t seq = 5;
    ASSERT_TRUE(zw_demo_write_precache_list(out, 0, seq, 46, {""}));
    EXPECT_EQ(seq, 6);
    // The record header is 17 bytes: time 4, kind 1, length 4 and two sequence numbers of 4 each.
    // Even an empty list gives one message and uses up one sequence number.
    ASSERT_EQ(out.size(), 17u + 4u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 17, out.end()), (std::vector<uint8_t>{46, 0, 0, 0}));
}

TEST(ZwDemo, MessageAndClosingRecords) {
    auto end = zw_demo_end_record(12.5f);
    // 12.5 is 0x41480000, stored low byte first. The length 15 covers one sequence number of -1
    // (4), the message type (1) and "EndOfDemo" with its zero (10), so the whole record is 4 + 1 +
    // 4 + 15 = 24 bytes.
    std::vector<uint8_t> want{0x00, 0x00, 0x48, 0x41, 1, 15, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2};
    for (char c : std::string_view("EndOfDemo")) want.push_back(static_cast<uint8_t>(c));
    want.push_back(0);
    EXPECT_EQ(end, want);
    EXPECT_EQ(end.size(), 24u);

    std::vector<uint8_t> packet{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The packet is copied whole and its length, 9, is written as it is; no sequence numbers are
    // added.
    auto rec = zw_demo_message_record(1.0f, packet);
    EXPECT_EQ(rec, (std::vector<uint8_t>{0, 0, 0x80, 0x3F, 1, 9, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// A single item larger than a demo message would leave a record with its start missing (a 2 KB server
// info gave an empty first record): the block fails instead, naming the part, and records nothing.
TEST(ZwDemo, SignOnItemTooLongForAMessageFails) {
    const std::string huge(2048, 'x');
    struct Case {
        const char* what;
        void (*grow)(ZwClientState&, const std::string&);
        const char* error;
    };
    // The model and sound names are cut to 1449 characters. With the closing zero that is 1450
    // bytes, a full message by itself, which leaves no room for the list's own type and index
    // bytes.
    const Case cases[] = {
        {"server info", [](ZwClientState& s, const std::string& t) { s.server_info = "\\motd\\" + t; },
         "the server data does not fit in a 1450-byte demo message"},
        {"level name", [](ZwClientState& s, const std::string& t) { s.level_name = t; },
         "the server data does not fit in a 1450-byte demo message"},
        {"model name", [](ZwClientState& s, const std::string& t) { s.model_names[40] = t.substr(0, 1449); },
         "the model list does not fit in a 1450-byte demo message"},
        {"sound name", [](ZwClientState& s, const std::string& t) { s.sound_names[2] = t.substr(0, 1449); },
         "the sound list does not fit in a 1450-byte demo message"},
        {"user info", [](ZwClientState& s, const std::string& t) { s.players[5].user_info = t; },
         "the player information does not fit in a 1450-byte demo message"},
        {"light style", [](ZwClientState& s, const std::string& t) { s.light_styles[9] = t; },
         "the light styles does not fit in a 1450-byte demo message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh level, so the error can only come from the one item it
        // enlarges.
        ZwClientState level = big_level();
        c.grow(level, huge);
        auto block = zw_demo_write_signon(level, 1.0f, 0);
        ASSERT_FALSE(block);
        EXPECT_EQ(block.error(), c.error);
    }
    // A long name that still fits beside what its message holds is recorded as before.
    ZwClientState level = big_level();
    level.sound_names[2] = huge.substr(0, 700);
    auto block = zw_demo_write_signon(level, 1.0f, 0);
    ASSERT_TRUE(block) << block.error();
    for (const Record& r : split(*block)) EXPECT_LE(r.message.size(), kZwDemoMessageMax);
}

TEST(ZwDemo, PrecacheListWithAnOversizedNameFails) {
    std::vector<uint8_t> out;
    int32_t seq = 1;
    std::vector<std::string> names{"", "a.mdl", std::string(1500, 'm'), "b.mdl"};
    auto r = zw_demo_write_precache_list(out, 0, seq, 45, names);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the model list does not fit in a 1450-byte demo message");
    // "a.mdl" would have fitted, yet nothing is written and the sequence number does not move: a
    // failed list leaves no partial output behind.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(seq, 1);
}
