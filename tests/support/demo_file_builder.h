// DemoFileBuilder: standard demo files as bytes, written from the file layout (a CD-track line, then
// [i32 length][3 x f32 angles][message] blocks) for tests of the demo readers. Bytes only: it shares no
// code with the engine's demo writer.
//
//   DemoFileBuilder d;                        starts with the line "-1\n"
//   DemoFileBuilder d("3\n"); DemoFileBuilder d("");   another line, or none
//   d.block(msg).block(msg, {10, 20, 0}).length_only(-1).raw({1, 2, 3}).close()
//   d.bytes()
#pragma once

#include "tests/support/byte_writer.h"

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

} // namespace zsupport
