// Map entity text: brace blocks of key and value strings.
//
//   EntityLump            entities in text order
//   EntityKeys            the (key, value) pairs of one entity in text order; keys may repeat
//   entities_parse(text)  the lump or a FormatError of format "entities"
//   entity_token_next     one token of the text from a position (quoted, word or single character)
//   entity_get(e, key)    value of the first pair with exactly that key (case-sensitive)
//   entity_classname(e)   entity_get(e, "classname")
//   entity_text_line      the line of an offset, for a spawn log that names where an entity stands
//
// No key is interpreted here: spawners, the renderer and map browsers read what they need.
#pragma once

#include "zformats/format_reader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zformats {

struct EntityKeys {
    std::vector<std::pair<std::string, std::string>> pairs;
    uint64_t offset = 0; // of the opening brace in the text, for messages that name the entity's line
};

// The line (from 1) of a byte offset in the text.
uint64_t entity_text_line(std::span<const uint8_t> text, uint64_t offset);
uint64_t entity_text_line(std::string_view text, uint64_t offset);

struct EntityLump {
    std::vector<EntityKeys> entities;
};

FormatResult<EntityLump> entities_parse(std::span<const uint8_t> text);
FormatResult<EntityLump> entities_parse(std::string_view text);

// The next token at or after `position`, or nothing at the end of the text. The position moves past
// what was consumed, including white space and comments when no token follows them.
std::optional<std::string> entity_token_next(std::span<const uint8_t> text, uint64_t& position);

std::optional<std::string_view> entity_get(const EntityKeys& entity, std::string_view key);
std::optional<std::string_view> entity_classname(const EntityKeys& entity);

} // namespace zformats
