// ClientMsgBuilder: client messages of the standard protocol as bytes, written from the message tables for
// tests of the server's reader. Bytes only: it shares no code with the client's writer or the server's
// reader, so the sides check each other.
//
//   ClientMsgBuilder b(protocol, protocol_flags, sequenced);   the move's layout as the server reads it
//   b.nop().stringcmd("say hi\n").ack(41).move(MoveMsg{...}).disconnect().byte(99);
//   b.bytes() -> the messages so far;  b.angle_size() -> the bytes of one angle of a move
//
// Message numbers: 1 nop, 2 disconnect, 3 move, 4 string command, 50 entity frame acknowledgement. The
// move: [u16 sequence, when moves are sequenced] f32 client time, three angles, i16 forward, side and up,
// u8 buttons, u8 impulse. Its angles are 16-bit (or floats with flag 0x04) when moves are sequenced or the
// protocol is not 15; otherwise they follow the flags: floats with 0x04, 16-bit with 0x02, else a byte.
#pragma once

#include "tests/support/byte_writer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zsupport {

struct MoveMsg {
    uint16_t sequence = 0;
    float time = 0;
    std::array<float, 3> angles{};
    int16_t forward = 0, side = 0, up = 0;
    uint8_t buttons = 0, impulse = 0;
};

class ClientMsgBuilder {
public:
    ClientMsgBuilder(uint32_t protocol, uint32_t protocol_flags, bool sequenced)
        : wide_(sequenced || protocol != 15), float_angles_(protocol_flags & 0x04),
          short_angles_(protocol_flags & 0x02), sequenced_(sequenced) {}

    size_t angle_size() const { return float_angles_ ? 4 : (wide_ || short_angles_) ? 2 : 1; }

    ClientMsgBuilder& byte(uint8_t v) {
        w_.u8(v);
        return *this;
    }
    ClientMsgBuilder& nop() { return byte(1); }
    ClientMsgBuilder& disconnect() { return byte(2); }
    ClientMsgBuilder& stringcmd(std::string_view text) {
        w_.u8(4).cstr(text);
        return *this;
    }
    ClientMsgBuilder& ack(int32_t frame) {
        w_.u8(50).i32(frame);
        return *this;
    }
    ClientMsgBuilder& move(const MoveMsg& m) {
        w_.u8(3);
        if (sequenced_) w_.u16(m.sequence);
        w_.f32(m.time);
        for (float a : m.angles) {
            if (float_angles_)
                w_.f32(a);
            else if (angle_size() == 2)
                w_.i16(static_cast<int16_t>(std::lround(a * 65536.0f / 360.0f)));
            else
                w_.u8(static_cast<uint8_t>(std::lround(a * 256.0f / 360.0f)));
        }
        w_.i16(m.forward).i16(m.side).i16(m.up).u8(m.buttons).u8(m.impulse);
        return *this;
    }

    const std::vector<uint8_t>& bytes() const { return w_.data(); }

private:
    ByteWriter w_;
    bool wide_, float_angles_, short_angles_, sequenced_;
};

} // namespace zsupport
