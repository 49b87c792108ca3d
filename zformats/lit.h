// External lighting files beside a map: coloured or high-range samples (.lit) and light directions (.dlit).
//
//   LitFile = LitRgb | LitHdr     three bytes per luxel, or one packed E5B9G9R9 word per luxel
//   lit_read(bytes)               a LitFile or a FormatError of format "lit"
//   DlitFile                      direction bytes, three per luxel
//   dlit_read(bytes)              a DlitFile or a FormatError of format "dlit"
//   bytes_to_u32_vec(bytes)       little-endian words; a trailing part under 4 bytes is dropped
//
// Whether a file matches the map's luxel count is the map loader's decision.
#pragma once

#include "zformats/format_reader.h"

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace zformats {

struct LitRgb {
    std::vector<uint8_t> bytes;
};

struct LitHdr {
    std::vector<uint32_t> words;
};

using LitFile = std::variant<LitRgb, LitHdr>;

struct DlitFile {
    std::vector<uint8_t> directions;
};

FormatResult<LitFile> lit_read(std::span<const uint8_t> bytes);
FormatResult<DlitFile> dlit_read(std::span<const uint8_t> bytes);

std::vector<uint32_t> bytes_to_u32_vec(std::span<const uint8_t> bytes);

} // namespace zformats
