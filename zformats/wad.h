// Texture WADs ("WAD2", "WAD3"): the directory, each entry's bytes copied out and its name lower-cased.
//
//   Wad                 lumps in directory order, duplicates kept
//   WadLump             name (A-Z lowered), raw data, lump_type and compression bytes as stored
//   wad_read(bytes)     the archive or a FormatError of format "wad"
//
// Entries are never decoded or decompressed here.
#pragma once

#include "zformats/format_reader.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zformats {

struct WadLump {
    std::string name;
    std::vector<uint8_t> data;
    uint8_t lump_type = 0;
    uint8_t compression = 0;
};

struct Wad {
    std::vector<WadLump> lumps;
};

FormatResult<Wad> wad_read(std::span<const uint8_t> bytes);

} // namespace zformats
