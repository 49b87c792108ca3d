#include "zcore/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace zcore {

namespace {

// DEFLATE codes at best 258 bytes in two bits; no stream expands further than this per stored byte.
constexpr uint64_t kDeflateMaxRatio = 1032;
// The first output block: enough for most entries in one go, small enough that a lying size costs
// nothing.
constexpr uint64_t kFirstBlock = 64 * 1024;

} // namespace

std::optional<std::vector<uint8_t>> inflate_raw(std::span<const uint8_t> stored, uint32_t size) {
    // A size the stored bytes cannot expand to fails before any work.
    if (static_cast<uint64_t>(size) > static_cast<uint64_t>(stored.size()) * kDeflateMaxRatio + 1024)
        return std::nullopt;
    // One byte past the declared size lets a stream that runs long be caught.
    const uint64_t limit = static_cast<uint64_t>(size) + 1;
    std::vector<uint8_t> out;
    out.resize(static_cast<size_t>(std::min(limit, std::max<uint64_t>(kFirstBlock, stored.size() * 4))));

    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return std::nullopt;
    const uint8_t* in = stored.data();
    size_t in_left = stored.size();
    size_t produced = 0;
    bool ok = false;
    for (;;) {
        if (zs.avail_in == 0 && in_left > 0) {
            const size_t n = std::min<size_t>(in_left, UINT_MAX);
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = static_cast<uInt>(n);
            in += n;
            in_left -= n;
        }
        if (produced == out.size()) {
            if (out.size() >= limit) break; // more output than declared
            // Grow with what was produced, never past the declared size.
            out.resize(static_cast<size_t>(std::min<uint64_t>(limit, out.size() * 2)));
        }
        const size_t room = std::min<size_t>(out.size() - produced, UINT_MAX);
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(room);
        const int ret = inflate(&zs, Z_FINISH);
        const size_t wrote = room - zs.avail_out;
        produced += wrote;
        if (ret == Z_STREAM_END) {
            ok = produced == size;
            break;
        }
        if (ret == Z_BUF_ERROR && zs.avail_in == 0 && in_left == 0) break; // stream cut short
        if (ret != Z_OK && ret != Z_BUF_ERROR) break;                      // corrupt stream
        if (ret == Z_BUF_ERROR && wrote == 0 && produced < out.size()) break;
    }
    inflateEnd(&zs);
    if (!ok) return std::nullopt;
    out.resize(produced);
    return out;
}

} // namespace zcore
