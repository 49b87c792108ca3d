// DemoFileBuilder: standard demo files as bytes, written from the file layout (a CD-track line, then
// [i32 length][3 x f32 angles][message] blocks) for tests of the demo readers. Bytes only: it shares no
// code with the engine's demo writer.
//
//   DemoFileBuilder d;                        starts with the line "-1\n"
//   DemoFileBuilder d("3\n"); DemoFileBuilder d("");   another line, or none
//   d.block(msg).block(msg, {10, 20, 0}).length_only(-1).raw({1, 2, 3}).close()
//   d.bytes()
//   demo_level(d, {.map = "e1m1", .blocks = 61})   one level of the standard protocol: server info,
//                                       the sign-on stages, then timed blocks with entity updates
//   demo_run(d, "e1m1", {{time, origin, yaw}, ...})   one level in which the viewed player (entity 1,
//                                       "progs/player.mdl") is at each point at its time
#pragma once

#include "tests/support/byte_writer.h"
#include "tests/support/std_msg_builder.h"

#include <string>

#include <array>
#include <string_view>
#include <vector>

namespace zsupport {

class DemoFileBuilder {
public:
    explicit DemoFileBuilder(std::string_view line = "-1\n") {
        for (char c : line) w_.u8(static_cast<uint8_t>(c));
    }
    DemoFileBuilder& block(const std::vector<uint8_t>& message, std::array<float, 3> angles = {}) {
        w_.i32(static_cast<int32_t>(message.size()));
        for (float a : angles) w_.f32(a);
        w_.bytes(message);
        return *this;
    }
    // A header whose length field says `length`, with no message behind it.
    DemoFileBuilder& length_only(int32_t length) {
        w_.i32(length).f32(0).f32(0).f32(0);
        return *this;
    }
    DemoFileBuilder& raw(const std::vector<uint8_t>& bytes) {
        w_.bytes(bytes);
        return *this;
    }
    // The closing block: svc_disconnect alone.
    DemoFileBuilder& close(std::array<float, 3> angles = {}) { return block({2}, angles); }
    const std::vector<uint8_t>& bytes() const { return w_.data(); }

private:
    ByteWriter w_;
};

struct DemoLevel {
    std::string map = "start";
    int blocks = 61;
    float start = 100, step = 1; // the time of the first timed block, and between blocks
    uint32_t entities = 1;       // updated in every timed block; 0 leaves the level at sign-on stage 3
};

inline void demo_level(DemoFileBuilder& d, const DemoLevel& l) {
    ServerInfoMsg si;
    si.level_name = "L";
    si.models = {"maps/" + l.map + ".bsp"};
    d.block(StdMsgBuilder().serverinfo(si).signonnum(1).take());
    d.block(StdMsgBuilder().signonnum(2).take());
    d.block(StdMsgBuilder().signonnum(3).take());
    for (int i = 0; i < l.blocks; ++i) {
        StdMsgBuilder b;
        b.time(l.start + l.step * static_cast<float>(i));
        for (uint32_t e = 1; e <= l.entities; ++e)
            b.entity_update(EntityUpdateMsg{.number = e, .origin = {float(i), float(e), 0}}, 15);
        d.block(b.take());
    }
}

struct DemoRunPoint {
    float time = 0;
    V3 origin{};
    float yaw = 0;
};

inline void demo_run(DemoFileBuilder& d, std::string_view map, const std::vector<DemoRunPoint>& points) {
    ServerInfoMsg si;
    si.level_name = "L";
    si.models = {"maps/" + std::string(map) + ".bsp", "progs/player.mdl"};
    d.block(StdMsgBuilder().serverinfo(si).signonnum(1).take());
    d.block(StdMsgBuilder().signonnum(2).take());
    d.block(StdMsgBuilder().setview(1).signonnum(3).take());
    for (const DemoRunPoint& p : points) {
        StdMsgBuilder b;
        b.time(p.time);
        b.entity_update(EntityUpdateMsg{.number = 1,
                                        .model = 2,
                                        .origin = {p.origin[0], p.origin[1], p.origin[2]},
                                        .angles = {0.0f, p.yaw, 0.0f}},
                        15);
        d.block(b.take());
    }
}

} // namespace zsupport
