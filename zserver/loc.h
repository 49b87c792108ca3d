// Localisation of game-program texts: "$key" texts looked up in the tables shipped with the game data.
//
//   LocTable                       key (exact bytes) to translation, and the language it was built for
//   loc_parse_text(text, out)      adds the pairs of one localisation file to a map
//   loc_load(fs, language)         English, English mod, the language, its mod file; later files win
//   loc_get(table, text)           the translation of a "$key" text, or none
//   loc_translate(table, text)     the text to show: trailing line feeds kept aside, game text looked up
#pragma once

#include "zcore/fs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zserver {

struct LocTable {
    std::unordered_map<std::string, std::string> entries;
    uint8_t language = 0;
};

void loc_parse_text(std::string_view bytes, bool transliterate,
                    std::unordered_map<std::string, std::string>& out);
LocTable loc_load(const zcore::SearchPath& fs, uint8_t language);
std::optional<std::string_view> loc_get(const LocTable& table, std::string_view text);
std::string loc_translate(const LocTable& table, std::string_view text);

} // namespace zserver
