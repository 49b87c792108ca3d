// ByteWriter: builds binary test inputs in little-endian order (and big-endian where a format asks).
//
//   ByteWriter w; w.u32(7).f32(1.5f).str_fixed("name", 16).bytes(other);
//   size_t at = w.size(); w.u32(0); ... w.patch_u32(at, w.size());   fill in an offset later
//   w.data() -> const std::vector<uint8_t>&
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace zsupport {

class ByteWriter {
public:
    ByteWriter& u8(uint8_t v) {
        buf_.push_back(v);
        return *this;
    }
    ByteWriter& i8(int8_t v) { return u8(static_cast<uint8_t>(v)); }
    ByteWriter& u16(uint16_t v) { return le(v, 2); }
    ByteWriter& i16(int16_t v) { return le(static_cast<uint16_t>(v), 2); }
    ByteWriter& u32(uint32_t v) { return le(v, 4); }
    ByteWriter& i32(int32_t v) { return le(static_cast<uint32_t>(v), 4); }
    ByteWriter& u64(uint64_t v) { return le(v, 8); }
    ByteWriter& f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return le(bits, 4);
    }
    ByteWriter& u16be(uint16_t v) { return be(v, 2); }
    ByteWriter& u32be(uint32_t v) { return be(v, 4); }
    // Raw bytes of a text, without a terminator.
    ByteWriter& str(std::string_view s) {
        buf_.insert(buf_.end(), s.begin(), s.end());
        return *this;
    }
    // A text and its zero terminator.
    ByteWriter& cstr(std::string_view s) { return str(s).u8(0); }
    // A fixed-size name field: the text cut or zero-padded to exactly n bytes.
    ByteWriter& str_fixed(std::string_view s, size_t n) {
        for (size_t i = 0; i < n; ++i) buf_.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
    ByteWriter& bytes(const std::vector<uint8_t>& b) {
        buf_.insert(buf_.end(), b.begin(), b.end());
        return *this;
    }
    ByteWriter& bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        buf_.insert(buf_.end(), b, b + n);
        return *this;
    }
    ByteWriter& fill(size_t n, uint8_t v = 0) {
        buf_.insert(buf_.end(), n, v);
        return *this;
    }
    // Zero bytes up to the next multiple of n.
    ByteWriter& align(size_t n) {
        while (buf_.size() % n != 0) buf_.push_back(0);
        return *this;
    }

    void patch_u8(size_t at, uint8_t v) { buf_.at(at) = v; }
    void patch_u16(size_t at, uint16_t v) { patch_le(at, v, 2); }
    void patch_u32(size_t at, uint32_t v) { patch_le(at, v, 4); }
    void patch_i32(size_t at, int32_t v) { patch_le(at, static_cast<uint32_t>(v), 4); }
    void patch_f32(size_t at, float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        patch_le(at, bits, 4);
    }

    size_t size() const { return buf_.size(); }
    const std::vector<uint8_t>& data() const { return buf_; }
    std::vector<uint8_t> take() { return std::move(buf_); }

private:
    ByteWriter& le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) buf_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    ByteWriter& be(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) buf_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    void patch_le(size_t at, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) buf_.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    }

    std::vector<uint8_t> buf_;
};

} // namespace zsupport
