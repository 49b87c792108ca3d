// Standard demo files: a CD-track line, then blocks of [i32 length][3 x f32 view angles][message].
//
//   kDemoBlockMax, kDemoWriteBlock          the reading limit of one message; the writer's flush size
//   DemoWriter                              one file being written, with its 64 KiB append buffer (it is
//                                           the receive path's DemoSink too)
//   demo_writer_create(path, track)         creates the file with its CD-track line
//   demo_writer_write(w, angles, message)   one block; flushes at 64 KiB
//   demo_writer_flush(w)                    appends what the buffer holds
//   demo_writer_close(w, angles)            the closing block and the last append; the first error
//   demo_writer_save_copy(w, target, angles)   a closed copy of the file so far; the writer goes on
//   demo_closing_block(angles)              the 17 bytes of the closing block
//   demo_first_block_offset(bytes)          just after the first line feed in the first 16 bytes, else 0
//   DemoBlockView, demo_read_block(bytes, pos)   the block at pos, or absent where the demo ends
//   demo_block_append(out, angles, message) one block onto a byte list
#pragma once

#include "zclient/receive.h"
#include "zcore/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace zorva::demo {

inline constexpr int32_t kDemoBlockMax = 96000;
inline constexpr size_t kDemoWriteBlock = 65536;
inline constexpr size_t kDemoBlockHeader = 16;

using Angles = std::array<float, 3>;

class DemoWriter final : public zclient::DemoSink {
public:
    DemoWriter(std::filesystem::path path, bool zw);
    DemoWriter(DemoWriter&&) noexcept = default;
    DemoWriter& operator=(DemoWriter&&) noexcept = default;
    // Whatever is still buffered reaches the file (its error ignored).
    ~DemoWriter() override;

    zcore::Result<void> write(std::span<const uint8_t> message, const zclient::Vec3& view_angles) override;

    std::filesystem::path path;
    std::vector<uint8_t> buffer;
    bool zw = false;
    // Appends so far (for the benchmark's count of file writes).
    uint64_t appends = 0;
};

zcore::Result<DemoWriter> demo_writer_create(const std::filesystem::path& path, int32_t cd_track);
zcore::Result<void> demo_writer_write(DemoWriter& w, const Angles& angles, std::span<const uint8_t> message);
zcore::Result<void> demo_writer_flush(DemoWriter& w);
zcore::Result<void> demo_writer_close(DemoWriter& w, const Angles& angles);
zcore::Result<void> demo_writer_save_copy(DemoWriter& w, const std::filesystem::path& target,
                                          const Angles& angles);

std::array<uint8_t, 17> demo_closing_block(const Angles& angles);
void demo_block_append(std::vector<uint8_t>& out, const Angles& angles, std::span<const uint8_t> message);

size_t demo_first_block_offset(std::span<const uint8_t> bytes);

struct DemoBlockView {
    Angles angles{};
    std::span<const uint8_t> message;
    size_t next = 0; // the position after the block
};
std::optional<DemoBlockView> demo_read_block(std::span<const uint8_t> bytes, size_t pos);

inline Angles to_angles(const zclient::Vec3& v) {
    return {v.x, v.y, v.z};
}

} // namespace zorva::demo
