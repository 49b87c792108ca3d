// Aliases: named command text that runs later with the trust of the text that defined it. The host's
// console and the server keep one table each, of this one kind.
//
//   AliasEntry, AliasTable           the name as typed, the text (ends with a line break), the origin
//   alias_define(table, args)        `alias NAME WORDS...`: the words joined by blanks, then a line break
//   alias_find(table, name)          the alias of a name, ASCII case ignored; null when there is none
//   alias_remove(table, name)        drops it; nothing happens when there is none
//   alias_names_matching(table, p)   the names (as typed) whose lower-cased key starts with p lower-cased
//   alias_listing(table)             "name : text" lines sorted by bytes, as `alias` alone prints them
//   alias_expand(buffer, alias, by)  the text in front of a command buffer, with the weaker origin
//   kMaxAliasPendingBytes            no expansion makes a buffer's pending text larger than this
#pragma once

#include "zcore/cmd.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zcore {

struct AliasEntry {
    std::string name; // as typed in the alias command that last defined it
    std::string text; // ends with a line break
    // Of the line that defined it: the alias never runs with more trust than its definition had.
    CmdOrigin origin = CmdOrigin::server;
};

struct AliasTable {
    std::unordered_map<std::string, AliasEntry> by_key; // ASCII-lower-cased name
};

// Needs at least three words (alias, name, text); fewer change nothing.
void alias_define(AliasTable& table, const CmdArgs& args);
const AliasEntry* alias_find(const AliasTable& table, std::string_view name);
void alias_remove(AliasTable& table, std::string_view name);
std::vector<std::string> alias_names_matching(const AliasTable& table, std::string_view prefix);
std::vector<std::string> alias_listing(const AliasTable& table);

// An alias that multiplies itself grows the pending text without end; past this size it is refused.
inline constexpr std::size_t kMaxAliasPendingBytes = std::size_t{4} << 20;

// Puts the alias text in front of the buffer, running with the weaker of the definition's origin and
// `by`, the origin of the line that named it. False, changing nothing, when the pending text would
// grow past kMaxAliasPendingBytes.
bool alias_expand(CommandBuffer& buffer, const AliasEntry& alias, CmdOrigin by);

} // namespace zcore
