/*
 * Checks the outgoing move message byte by byte and the client-side prediction that replays sent
 * commands. The send tests call zw_send_move, decode the result with CmdReader and compare its
 * checksum byte with one computed here from the CRC definition, so an error in the client's own
 * CRC code can't hide. The prediction tests fill a ZwClientState through Predicting and pass in
 * StepMover, whose movement is plain addition, so expected positions can be worked out by hand.
 * Both groups rely on the frames ring, where sequence q lives in slot q % 64.
 */
#include "zclient/zw_move.h"
#include "znet/zw_channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace zclient;

namespace {

// CRC-16 with polynomial 0x1021, initial value 0xFFFF, bit by bit: the checksum's definition, not its code.
uint16_t crc16(const std::vector<uint8_t>& bytes) {
    // Each byte enters at the top of the register and is shifted out high bit first, with the
    // polynomial applied when a set bit leaves. The casts back to 16 bits drop what the shift
    // pushes beyond the register.
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes) {
        crc ^= static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i)
            crc =
                (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

// Takes the bytes after the checksum byte, by value because it cuts and extends them. At most 60
// message bytes count; four bytes mixed from the table and the sequence number follow, and the low
// byte of the CRC over the whole is the checksum.
uint8_t expected_checksum(std::vector<uint8_t> bytes, int32_t sequence) {
    if (bytes.size() > 60) bytes.resize(60);
    // The second remainder keeps the index in 0..1019 even for a negative sequence. Sequence 1099,
    // the last one tested here, gives 79.
    const int32_t p = ((sequence % 1020) + 1020) % 1020;
    // The index can reach 1022, but the table is read just below 512; entries past that count as
    // 0, so no read leaves the table.
    auto at = [&](int32_t i) -> uint8_t { return i < 512 ? znet::kZwCheckTable[static_cast<size_t>(i)] : 0; };
    bytes.push_back(static_cast<uint8_t>(at(p) ^ (sequence & 0xFF)));
    bytes.push_back(at(p + 1));
    bytes.push_back(static_cast<uint8_t>(at(p + 2) ^ ((sequence >> 8) & 0xFF)));
    bytes.push_back(at(p + 3));
    return static_cast<uint8_t>(crc16(bytes));
}

// Reads one delta-coded command as the move message's table lays it out.
struct CmdReader {
    // A reference, so the message must outlive the reader. Reads go through at(), so a message
    // that is too short throws and fails the test instead of reading past its end.
    const std::vector<uint8_t>& b;
    size_t pos = 0;
    uint8_t u8() { return b.at(pos++); }
    int16_t i16() {
        int16_t v = static_cast<int16_t>(b.at(pos) | (b.at(pos + 1) << 8));
        pos += 2;
        return v;
    }
    // The base command comes in by value, and a field whose bit is clear keeps the base's value.
    // The order of the tests is the byte order on the wire, which is why 0x80 for the second angle
    // stands between 0x01 and 0x02. The msec byte has no bit and is read for every command.
    ZwUserCmd cmd(ZwUserCmd from) {
        uint8_t bits = u8();
        // Angles travel as 16-bit fractions of a turn: 90 degrees is 16384, and 16384 * 360 /
        // 65536 gives 90 again. The value is signed, so 270 degrees reads back as -90.
        auto ang = [&](float& a) { a = static_cast<float>(i16()) * 360.0f / 65536.0f; };
        if (bits & 0x01) ang(from.angles[0]);
        if (bits & 0x80) ang(from.angles[1]);
        if (bits & 0x02) ang(from.angles[2]);
        if (bits & 0x04) from.forwardmove = i16();
        if (bits & 0x08) from.sidemove = i16();
        if (bits & 0x10) from.upmove = i16();
        if (bits & 0x20) from.buttons = u8();
        if (bits & 0x40) from.impulse = u8();
        from.msec = u8();
        return from;
    }
};

ZwUserCmd make_cmd(float yaw, int16_t fwd, uint8_t msec) {
    ZwUserCmd c;
    c.angles = {10.5f, yaw, 0};
    c.forwardmove = fwd;
    c.sidemove = -50;
    c.msec = msec;
    c.buttons = 3;
    c.impulse = 7;
    return c;
}

} // namespace

TEST(ZwMove, FirstCommandCarriesTwoZeroCommands) {
    ZwClientState s = zw_client_state_new();
    auto msg = zw_send_move(s, make_cmd(90, 400, 13), 5, 1.0);
    ASSERT_GE(msg.size(), 7u);
    EXPECT_EQ(msg[0], 3);
    EXPECT_EQ(msg[2], 5);
    EXPECT_EQ(msg[3], 0); // bits
    EXPECT_EQ(msg[4], 0); // msec
    EXPECT_EQ(msg[5], 0);
    EXPECT_EQ(msg[6], 0);
    // The header takes three bytes and the two zero commands two each, so the real command starts
    // at 7.
    CmdReader r{msg, 7};
    ZwUserCmd got = r.cmd({});
    EXPECT_EQ(r.pos, msg.size()); // no delta request before the connection is active
    EXPECT_EQ(got.forwardmove, 400);
    EXPECT_EQ(got.sidemove, -50);
    EXPECT_EQ(got.buttons, 3);
    EXPECT_EQ(got.impulse, 7);
    EXPECT_EQ(got.msec, 13);
    EXPECT_NEAR(got.angles[1], 90, 360.0 / 65536);
    EXPECT_NEAR(got.angles[0], 10.5, 360.0 / 65536);
    // The checksum covers what follows it, from byte 2 on, and is keyed with sequence 0, the
    // number before the call advanced it.
    EXPECT_EQ(msg[1], expected_checksum({msg.begin() + 2, msg.end()}, 0));
    EXPECT_EQ(s.outgoing_sequence, 1);
    // The stored command is the exact input, not the value rounded to 16-bit angles that went over
    // the wire.
    EXPECT_EQ(s.frames[0].command, make_cmd(90, 400, 13));
    EXPECT_EQ(s.frames[0].received_time, -1);
}

// Runs 1100 sequences so that the 64-slot ring, the low byte of the sequence and the checksum's
// period of 1020 all wrap at least once.
TEST(ZwMove, ChecksumsDeltaRequestsAndSize) {
    ZwClientState s = zw_client_state_new();
    s.state = 3;
    for (int32_t q = 0; q < 1100; ++q) {
        if (q == 700) s.valid_sequence = 650; // an entity frame the server confirmed
        ZwUserCmd c = make_cmd(float(q % 360), static_cast<int16_t>(q * 7), static_cast<uint8_t>(q));
        // The previous command sits in the slot of sequence q - 1. Sending it again makes the
        // third command equal to its base, the smallest delta there is.
        if (q % 5 == 0 && q > 0) c = s.frames[static_cast<size_t>(q - 1) % 64].command; // identical command
        auto msg = zw_send_move(s, c, 0, q * 0.01);
        ASSERT_LE(msg.size(), kZwMoveMessageMax);
        CmdReader r{msg, 3};
        // Decoding has to follow the chain: the first command is a delta from zero, the second
        // from the first, the third from the second.
        ZwUserCmd a = r.cmd({});
        ZwUserCmd b = r.cmd(a);
        size_t before_last = r.pos;
        ZwUserCmd got = r.cmd(b);
        if (q % 5 == 0 && q > 0) {
            EXPECT_EQ(r.pos - before_last, 2u) << q; // bits 0, then msec
        }
        const size_t end_of_commands = r.pos;
        // The checksum stops at the end of the commands; a delta request is appended after it and
        // is not covered.
        ASSERT_EQ(msg[1],
                  expected_checksum({msg.begin() + 2, msg.begin() + static_cast<long>(end_of_commands)}, q))
            << q;
        EXPECT_EQ(got.forwardmove, c.forwardmove);
        EXPECT_EQ(got.msec, c.msec);
        // Requests run from sequence 700 to 712, where the confirmed frame is 62 old. At 713 the
        // age reaches 63 and they stop.
        const bool delta = q >= 700 && q - 650 < 63;
        if (delta) {
            ASSERT_EQ(msg.size(), end_of_commands + 2) << q;
            EXPECT_EQ(msg[end_of_commands], 5);
            // One byte carries the sequence, so 650 goes out as 138. The frame slot keeps the full
            // number.
            EXPECT_EQ(msg[end_of_commands + 1], 650 & 0xFF);
            EXPECT_EQ(s.frames[static_cast<size_t>(q) % 64].delta_sequence, 650);
        } else {
            EXPECT_EQ(msg.size(), end_of_commands) << q;
            EXPECT_EQ(s.frames[static_cast<size_t>(q) % 64].delta_sequence, -1);
        }
    }
    EXPECT_EQ(s.valid_sequence, 0); // 63 sequences without a confirmed frame: ask for a full list
}

TEST(ZwMove, NoDeltaRequestBeforeTheConnectionIsActive) {
    ZwClientState s = zw_client_state_new();
    s.state = 2;
    s.outgoing_sequence = 10;
    s.valid_sequence = 9;
    auto msg = zw_send_move(s, {}, 0, 0);
    // Three header bytes and three empty commands of two bytes each. Frame 9 is recent enough for
    // a request, so the state alone holds it back, and valid_sequence stays as it was.
    EXPECT_EQ(msg.size(), 9u);
    EXPECT_EQ(s.valid_sequence, 9);
}

namespace {

// Moves the player along x by the command's forward move per step, and records each call.
class StepMover final : public PlayerMover {
public:
    // Ignores msec and collisions, so the position after a step is just the old x plus the forward
    // move.
    zworld::PlayerMoveState move(std::span<const zworld::PhysEnt> physents, const zworld::MoveSettings&,
                                 const zworld::PlayerMoveState& state, const zworld::PmoveCommand& cmd,
                                 bool dead, bool) override {
        ++calls;
        ents = physents.size();
        was_dead = dead;
        zworld::PlayerMoveState next = state;
        next.origin.x += cmd.forwardmove;
        next.velocity.x = cmd.forwardmove * 10;
        next.onground = 1;
        return next;
    }
    int calls = 0;
    size_t ents = 0;
    bool was_dead = false;
};

// A state ready to predict: frame 10 is the last one received, with the player at x = 100, and
// commands 11 to 13 were sent at 1.1, 1.2 and 1.3. At 10 units a step they lead to 110, 120 and
// 130. Tests change single fields from here.
struct Predicting {
    ZwClientState s = zw_client_state_new();
    std::vector<zworld::ModelEntry> models;
    StepMover mover;

    Predicting() {
        models.push_back({std::make_shared<zworld::HullModel>(), 0});
        models.push_back({std::make_shared<zworld::HullModel>(), 1});
        s.state = 3;
        s.valid_sequence = 1;
        s.parse_count = 10;
        s.outgoing_sequence = 14;
        s.stats[0] = 100;
        s.model_names = {"", "maps/x.bsp", "*1", "progs/player.mdl"};
        ZwFrame& f = s.frames[10];
        f.sent_time = 1.0;
        f.player_states[0].origin = {100, 0, 0};
        f.player_states[0].valid = true;
        f.player_states[2] = f.player_states[0];
        // Matches parse_count, so player 2 belongs to the frame the prediction starts from. Player
        // 3 copies it and differs by the dead flag alone.
        f.player_states[2].message_num = 10;
        f.player_states[2].model_index = 3;
        f.player_states[3] = f.player_states[2];
        f.player_states[3].flags = kZwPlayerDead;
        ZwEntityState door;
        door.number = 40;
        // An index into model_names, where entry 2 is "*1".
        door.model_index = 2;
        f.packet_entities.push_back(door);
        for (int q = 11; q < 14; ++q) {
            s.frames[static_cast<size_t>(q)].command.forwardmove = 10;
            s.frames[static_cast<size_t>(q)].sent_time = 1.0 + (q - 10) * 0.1;
        }
    }
};

} // namespace

TEST(ZwPredict, BlendsBetweenTheTwoStepsAroundTheTargetTime) {
    Predicting p;
    // target 1.25: between the steps sent at 1.2 and 1.3
    zw_predict_move(p.s, p.models, 1.25, false, p.mover);
    ASSERT_TRUE(p.s.predicted);
    EXPECT_EQ(p.mover.calls, 3);
    // The player's own slot 0 and the dead player 3 are left out.
    EXPECT_EQ(p.mover.ents, 3u); // world, the door "*1", the living player 2
    EXPECT_NEAR(p.s.predicted_origin[0], 125, 1e-3);
    EXPECT_TRUE(p.s.predicted_on_ground);

    // past the last command: the last step unblended
    zw_predict_move(p.s, p.models, 5.0, false, p.mover);
    EXPECT_NEAR(p.s.predicted_origin[0], 130, 1e-3);

    // With the fourth argument true the result is the received position of frame 10, without the
    // 30 units of later commands.
    zw_predict_move(p.s, p.models, 1.25, true, p.mover);
    EXPECT_TRUE(p.s.predicted);
    EXPECT_FLOAT_EQ(p.s.predicted_origin[0], 100);
}

TEST(ZwPredict, TeleportsAreNotSmoothed) {
    Predicting p;
    // The steps now end at 110, 120 and 320. Blending at 1.25 would give 220, a point the player
    // never passed.
    p.s.frames[13].command.forwardmove = 200;
    zw_predict_move(p.s, p.models, 1.25, false, p.mover);
    ASSERT_TRUE(p.s.predicted);
    EXPECT_NEAR(p.s.predicted_origin[0], 320, 1e-3); // 200 units in the step: the new position exactly
    // With both commands at 200 the steps are 110, 310 and 510, and the target 1.15 lies between
    // the first two.
    p.s.frames[12].command.forwardmove = 200;
    zw_predict_move(p.s, p.models, 1.15, false, p.mover);
    EXPECT_NEAR(p.s.predicted_origin[0], 310, 1e-3); // the second state exactly
}

TEST(ZwPredict, ConditionsThatStopPrediction) {
    // Each change breaks one condition of a state that otherwise predicts. In the last case 63
    // sequences lie between the received frame and the next one to send.
    const std::function<void(ZwClientState&)> cases[] = {
        [](ZwClientState& s) { s.paused = true; },
        [](ZwClientState& s) { s.intermission = 1; },
        [](ZwClientState& s) { s.valid_sequence = 0; },
        [](ZwClientState& s) { s.state = 2; },
        [](ZwClientState& s) { s.outgoing_sequence = s.parse_count + 63; },
    };
    for (const auto& change : cases) {
        Predicting p;
        // Set beforehand, so the check shows that the call clears the flag and does not merely
        // leave it unset.
        p.s.predicted = true;
        change(p.s);
        zw_predict_move(p.s, p.models, 1.25, false, p.mover);
        EXPECT_FALSE(p.s.predicted);
        EXPECT_EQ(p.mover.calls, 0);
    }
}
