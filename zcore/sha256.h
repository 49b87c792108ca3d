// SHA-256 of a byte stream (FIPS 180-4), for checking downloads against the digest their publisher
// gives.
//
//   Sha256 h; h.update(bytes); ... h.hex()   the digest as 64 lower-case hexadecimal digits
//   sha256_file_hex(path)                    the digest of a whole file, or the system's error text
#pragma once

#include "zcore/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace zcore {

class Sha256 {
public:
    Sha256();
    void update(std::span<const uint8_t> bytes);
    std::array<uint8_t, 32> digest(); // ends the stream
    std::string hex();                // the same as text

private:
    void block(const uint8_t* p);
    std::array<uint32_t, 8> h_;
    std::array<uint8_t, 64> buffer_{};
    size_t used_ = 0;
    uint64_t length_ = 0;
};

Result<std::string> sha256_file_hex(const std::filesystem::path& path);

} // namespace zcore
