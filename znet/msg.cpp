/*
 * Implements the message paths that are not inline: the restart after an overflow, and text ended
 * by a 0 byte.
 */
#include "znet/msg.h"

#include "zcore/path.h"

namespace znet {

namespace detail {

void msg_overflow_put(MsgWriter& w, const void* p, size_t n) {
    w.overflowed = true;
    w.data.clear();
    // An item larger than the whole buffer leaves the writer empty, with only the flag to tell of
    // it.
    if (n > w.max_size || n == 0) return;
    const auto* b = static_cast<const uint8_t*>(p);
    w.data.assign(b, b + n);
}

} // namespace detail

void msg_write_string(MsgWriter& w, std::string_view text) {
    size_t end = text.find('\0');
    if (end != std::string_view::npos) text = text.substr(0, end);
    size_t len = w.data.size();
    size_t n = text.size() + 1;
    // Testing len first keeps max_size - len from wrapping. With max_size 10, 8 bytes held and
    // "abc" to write, n is 4 against 2 left, so the 8 bytes go and the text starts at 0.
    if (len > w.max_size || n > w.max_size - len) {
        w.overflowed = true;
        w.data.clear();
        if (n > w.max_size) return;
        len = 0;
    }
    w.data.resize(len + n);
    // An absent text may be a null view; memcpy must not see its pointer even for zero bytes.
    if (!text.empty()) std::memcpy(w.data.data() + len, text.data(), text.size());
    w.data[len + text.size()] = 0;
}

std::span<const uint8_t> msg_read_string_raw(MsgReader& r) {
    const uint8_t* begin = r.data.data() + r.read_pos;
    size_t left = r.data.size() - r.read_pos;
    const void* zero = left ? std::memchr(begin, 0, left) : nullptr;
    size_t len;
    if (zero) {
        len = static_cast<size_t>(static_cast<const uint8_t*>(zero) - begin);
        r.read_pos += len + 1;
    } else {
        len = left;
        r.read_pos = r.data.size();
        r.bad_read = true;
    }
    return {begin, len};
}

std::string msg_read_string(MsgReader& r) {
    auto raw = msg_read_string_raw(r);
    return zcore::utf8_lossy({reinterpret_cast<const char*>(raw.data()), raw.size()});
}

} // namespace znet
