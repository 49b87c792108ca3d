// Rewrites a standard demo so that other engines of the family play it, keeping the unconverted file as
// .zsd when effects only this program shows had to go.
//
//   kConvertedMessageMax                 the largest message other engines accept
//   demo_convert_bytes(bytes, name)      the converted bytes, nothing when no change is needed, or why not
//   demo_convert_file(path)              the whole conversion of one file; the one line it reports
#pragma once

#include "zcore/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::demo {

inline constexpr size_t kConvertedMessageMax = 64000;

struct Converted {
    std::vector<uint8_t> bytes;
    bool changed = false;
    uint32_t particles = 0; // dropped particle messages
    bool trails = false;    // an entity carried a trail or emitter effect
};
// An error text is the reason after "{} plays only in this port: ".
zcore::Result<Converted> demo_convert_bytes(std::span<const uint8_t> bytes);
std::string demo_convert_file(const std::filesystem::path& path);

} // namespace zorva::demo
