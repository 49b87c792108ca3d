// Reading one entry back out of archive bytes held in memory, for the PACK and ZIP tests.
#pragma once

#include "zcore/pack.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zcore_test {

// The entry's bytes as text, "<absent>" when the name is not indexed, "<unreadable>" when the read fails.
inline std::string read_text(const std::vector<uint8_t>& archive_bytes, const zcore::PackArchive& a,
                             std::string_view name) {
    const zcore::PackEntry* e = zcore::pack_find_key(a, zcore::pack_key(name));
    if (!e) return "<absent>";
    zcore::MemorySource src(archive_bytes);
    auto bytes = zcore::pack_read_entry_from(src, *e);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
}

} // namespace zcore_test
