/*
 * Writes and reads the demo container. Writing gathers blocks in the DemoWriter's buffer and
 * appends them to the file in large pieces, so the file on disk lags behind until a flush. Reading
 * is stateless: a caller starts at demo_first_block_offset and passes each block's next position
 * back to demo_read_block until it returns nothing.
 */
#include "src/demo/file.h"

#include "zcore/fs.h"
#include "zcore/platform_fs.h"

#include <fmt/format.h>

#include <cstring>

namespace zorva::demo {

namespace {

uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

float get_f32(const uint8_t* p) {
    const uint32_t v = get_u32(p);
    float f = 0;
    std::memcpy(&f, &v, 4);
    return f;
}

} // namespace

DemoWriter::DemoWriter(std::filesystem::path p, bool is_zw) : path(std::move(p)), zw(is_zw) {
    buffer.reserve(kDemoWriteBlock);
}

DemoWriter::~DemoWriter() {
    // A moved-from writer has an empty buffer, so its destructor appends nothing.
    if (!buffer.empty() && !path.empty()) (void)demo_writer_flush(*this);
}

zcore::Result<void> DemoWriter::write(std::span<const uint8_t> message, const zclient::Vec3& view_angles) {
    return demo_writer_write(*this, to_angles(view_angles), message);
}

zcore::Result<DemoWriter> demo_writer_create(const std::filesystem::path& path, int32_t cd_track) {
    const std::string line = fmt::format("{}\n", cd_track);
    auto made =
        zcore::write_file_mkdirs(path, std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
    if (!made) return zcore::Error{made.error()};
    return DemoWriter(path, false);
}

void demo_block_append(std::vector<uint8_t>& out, const Angles& angles, std::span<const uint8_t> message) {
    // One copy of the header and one of the message: this runs for every message while recording.
    uint8_t header[kDemoBlockHeader];
    const uint32_t length = static_cast<uint32_t>(message.size());
    // Low byte first on any machine: a 5-byte message gives 05 00 00 00 and adds 21 bytes in all.
    for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(length >> (8 * i));
    for (size_t k = 0; k < 3; ++k) {
        uint32_t v = 0;
        std::memcpy(&v, &angles[k], 4);
        for (size_t i = 0; i < 4; ++i) header[4 + 4 * k + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    const size_t at = out.size();
    out.resize(at + kDemoBlockHeader + message.size());
    std::memcpy(out.data() + at, header, kDemoBlockHeader);
    // An empty span may hold a null pointer, which memcpy must not be given.
    if (!message.empty()) std::memcpy(out.data() + at + kDemoBlockHeader, message.data(), message.size());
}

zcore::Result<void> demo_writer_flush(DemoWriter& w) {
    if (w.buffer.empty()) return zcore::ok();
    // Counted before the append, so failed ones are included.
    ++w.appends;
    auto r = zcore::append_file_mkdirs(w.path, w.buffer);
    // The bytes of a failed flush are lost either way: the next block starts a fresh buffer.
    w.buffer.clear();
    return r;
}

zcore::Result<void> demo_writer_write(DemoWriter& w, const Angles& angles, std::span<const uint8_t> message) {
    demo_block_append(w.buffer, angles, message);
    // The test follows the append, so blocks are never split between flushes and the buffer can
    // exceed the threshold by part of one block.
    if (w.buffer.size() >= kDemoWriteBlock) return demo_writer_flush(w);
    return zcore::ok();
}

std::array<uint8_t, 17> demo_closing_block(const Angles& angles) {
    std::vector<uint8_t> out;
    const uint8_t disconnect = 2;
    // The message is the single disconnect byte, hence 16 + 1 = 17 bytes.
    demo_block_append(out, angles, std::span(&disconnect, 1));
    std::array<uint8_t, 17> block{};
    std::memcpy(block.data(), out.data(), block.size());
    return block;
}

zcore::Result<void> demo_writer_close(DemoWriter& w, const Angles& angles) {
    const auto block = demo_closing_block(angles);
    // demo_writer_write adds its own header, so only the message byte is passed. The flush is
    // tried even if this write failed.
    auto closed = demo_writer_write(w, angles, std::span(block).subspan(16));
    auto flushed = demo_writer_flush(w);
    if (!closed) return closed;
    return flushed;
}

zcore::Result<void> demo_writer_save_copy(DemoWriter& w, const std::filesystem::path& target,
                                          const Angles& angles) {
    // The copy is read back from disk, so buffered blocks must get there first. The closing block
    // goes only onto the copy.
    if (auto f = demo_writer_flush(w); !f) return f;
    auto bytes = zcore::read_whole_file(w.path);
    if (!bytes) return zcore::Error{bytes.error()};
    const auto block = demo_closing_block(angles);
    bytes->insert(bytes->end(), block.begin(), block.end());
    return zcore::write_file_mkdirs(target, *bytes);
}

// "-1\n" gives 3.
size_t demo_first_block_offset(std::span<const uint8_t> bytes) {
    const size_t n = std::min<size_t>(bytes.size(), 16);
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] == '\n') return i + 1;
    return 0;
}

std::optional<DemoBlockView> demo_read_block(std::span<const uint8_t> bytes, size_t pos) {
    // pos is compared first because the unsigned subtraction would wrap.
    if (pos > bytes.size() || bytes.size() - pos < kDemoBlockHeader) return std::nullopt;
    const uint8_t* p = bytes.data() + pos;
    const auto length = static_cast<int32_t>(get_u32(p));
    if (length < 0 || length > kDemoBlockMax) return std::nullopt;
    if (bytes.size() - pos - kDemoBlockHeader < static_cast<size_t>(length)) return std::nullopt;
    DemoBlockView v;
    v.angles = {get_f32(p + 4), get_f32(p + 8), get_f32(p + 12)};
    // The message points into bytes, which must outlive the view.
    v.message = bytes.subspan(pos + kDemoBlockHeader, static_cast<size_t>(length));
    v.next = pos + kDemoBlockHeader + static_cast<size_t>(length);
    return v;
}

} // namespace zorva::demo
