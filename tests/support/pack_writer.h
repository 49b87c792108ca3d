// PackWriter: builds PACK archives (the numbered pakN.pak files) in memory for tests.
//
//   PackWriter w; w.file("maps/e1m1.bsp", bytes).file("gfx/palette.lmp", "...");
//   std::vector<uint8_t> pak = w.build();       header, file data in order, then the directory
//   pack_bytes({{"a.txt", "hello"}, ...})       the same in one call
//   w.record("x", offset, length)               a directory record with any values (broken archives)
//   w.directory_length(100)                     write this directory length into the header instead
//
// Layout of build(): the 12-byte header, every file's data back to back, then the 64-byte records.
// Names longer than 56 bytes are cut to 56 (a 56-byte name has no terminator).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zsupport {

inline constexpr size_t kPackHeaderSize = 12;
inline constexpr size_t kPackRecordSize = 64;
inline constexpr size_t kPackNameSize = 56;

class PackWriter {
public:
    PackWriter& file(std::string_view name, std::string_view data);
    PackWriter& file(std::string_view name, const std::vector<uint8_t>& data);
    // A record that points where it is told; no data is written for it.
    PackWriter& record(std::string_view name, int32_t offset, int32_t length);
    PackWriter& directory_length(int32_t length);
    PackWriter& directory_offset(int32_t offset);
    PackWriter& magic(std::string_view four_bytes);

    std::vector<uint8_t> build() const;

private:
    struct Item {
        std::string name;
        std::vector<uint8_t> data;
        std::optional<std::pair<int32_t, int32_t>> raw; // offset, length of a raw record
    };
    std::vector<Item> items_;
    std::optional<int32_t> dir_length_;
    std::optional<int32_t> dir_offset_;
    std::string magic_ = "PACK";
};

std::vector<uint8_t> pack_bytes(std::initializer_list<std::pair<std::string_view, std::string_view>> files);

} // namespace zsupport
