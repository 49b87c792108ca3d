// Skin files: lines of "surface,texture" that fit a model only when they name exactly its surfaces.
//
//   SkinAssignment               surface name and texture name (the texture may be empty)
//   skin_file_parse(text, names) the assignments in file order, or nothing when the file does not fit
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zformats {

struct SkinAssignment {
    std::string surface;
    std::string texture;
    friend bool operator==(const SkinAssignment&, const SkinAssignment&) = default;
};

// Absent when a line names a surface the model lacks or a surface of the model is never named; the
// caller then tries its next candidate skin file.
std::optional<std::vector<SkinAssignment>> skin_file_parse(std::string_view text,
                                                           std::span<const std::string> surface_names);

} // namespace zformats
