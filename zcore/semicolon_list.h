// "name=value;name=value" lists, as settings such as `r_shader_params` keep them.
//
//   SemicolonEntry                          one name and its number
//   split_semicolon(text)                   the usable entries, in text order
//   list_remove_semicolon(text, name, keep, value)   the list without `name`, then `name=value` when kept
//   list_find_all_ci(entries, name)         the indices of the present entries that equal `name`
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zcore {

struct SemicolonEntry {
    std::string name;
    float value = 0;
    bool operator==(const SemicolonEntry&) const = default;
};

// Each part up to a ';' needs a '=' with a name before it (blanks trimmed) and a finite decimal number
// after it; any other part is skipped, so a hand-edited list never stops the rest from reading.
std::vector<SemicolonEntry> split_semicolon(std::string_view text);

// Names are compared byte for byte. The output keeps only the usable entries of the input, each written
// as the shortest decimal that reads back as the same number.
std::string list_remove_semicolon(std::string_view text, std::string_view name, bool keep, float value);

// In increasing order, every present entry whose text, trimmed of white space, equals `name` ignoring ASCII
// case (the name itself is not trimmed): which keys of a binding list run one command.
std::vector<uint32_t> list_find_all_ci(std::span<const std::optional<std::string>> entries,
                                       std::string_view name);

} // namespace zcore
