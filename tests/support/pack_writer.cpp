/*
 * Collects items in call order and turns them into an archive only in build(), which writes the
 * data first and the directory last. The setters return the writer so that calls can be chained,
 * and header overrides are held until build() needs them.
 */
#include "tests/support/pack_writer.h"

#include "tests/support/byte_writer.h"

namespace zsupport {

PackWriter& PackWriter::file(std::string_view name, std::string_view data) {
    items_.push_back({std::string(name), std::vector<uint8_t>(data.begin(), data.end()), std::nullopt});
    return *this;
}

PackWriter& PackWriter::file(std::string_view name, const std::vector<uint8_t>& data) {
    items_.push_back({std::string(name), data, std::nullopt});
    return *this;
}

PackWriter& PackWriter::record(std::string_view name, int32_t offset, int32_t length) {
    items_.push_back({std::string(name), {}, std::make_pair(offset, length)});
    return *this;
}

PackWriter& PackWriter::directory_length(int32_t length) {
    dir_length_ = length;
    return *this;
}

PackWriter& PackWriter::directory_offset(int32_t offset) {
    dir_offset_ = offset;
    return *this;
}

PackWriter& PackWriter::magic(std::string_view four_bytes) {
    magic_ = std::string(four_bytes);
    return *this;
}

std::vector<uint8_t> PackWriter::build() const {
    ByteWriter w;
    // Offset and length are zero here because the directory's place is known only after the data;
    // they are patched at bytes 4 and 8 below.
    w.str_fixed(magic_, 4).i32(0).i32(0);
    std::vector<std::pair<int32_t, int32_t>> places;
    for (const Item& item : items_) {
        if (item.raw) {
            // Raw records add a place too, so places[i] belongs to items_[i] in the directory
            // loop.
            places.push_back(*item.raw);
            continue;
        }
        places.emplace_back(static_cast<int32_t>(w.size()), static_cast<int32_t>(item.data.size()));
        w.bytes(item.data);
    }
    const size_t dir_at = w.size();
    for (size_t i = 0; i < items_.size(); ++i) {
        w.str_fixed(items_[i].name, kPackNameSize).i32(places[i].first).i32(places[i].second);
    }
    w.patch_i32(4, dir_offset_.value_or(static_cast<int32_t>(dir_at)));
    // Two items give 128 unless directory_length() was called.
    w.patch_i32(8, dir_length_.value_or(static_cast<int32_t>(items_.size() * kPackRecordSize)));
    return w.take();
}

std::vector<uint8_t> pack_bytes(std::initializer_list<std::pair<std::string_view, std::string_view>> files) {
    PackWriter w;
    for (const auto& [name, data] : files) w.file(name, data);
    return w.build();
}

} // namespace zsupport
