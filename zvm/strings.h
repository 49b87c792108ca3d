// The string table: program strings, the temporary ring and engine strings behind negative handles.
//
//   StringTable                       program strings, slots, free list, intern map, ring position
//   PR_GetString(table, h)            the bytes of a handle (borrowed until the table changes)
//   strings_temp(table, s)            next temporary slot, at most 1023 bytes kept
//   strings_zone / strings_alloc_entity / vm_intern_string     owned engine strings
//   strings_unescape_entity(table, s) entity-text unescaping (\n is a line break) into a new slot
//   strings_release_zoned(table, h)   free a zoned string; false when h is not a live zoned string
#pragma once

#include "zvm/vm_error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zvm {

inline constexpr uint32_t kTempStrings = 1024;
inline constexpr size_t kTempStringMax = 1023;

enum class EngineStringKind : uint8_t { Temp = 0, Zoned = 1, EntityText = 2, Interned = 3 };

struct EngineString {
    std::string bytes;
    EngineStringKind kind = EngineStringKind::Temp;
    bool free = false;
};

struct StringTable {
    std::vector<uint8_t> program;
    std::vector<EngineString> slots;
    std::vector<uint32_t> free_list;
    std::unordered_map<std::string, int32_t> intern;
    uint32_t ring_position = 0;
};

StringTable strings_new(const std::vector<uint8_t>& program_strings);

VmResult<std::string_view> PR_GetString(const StringTable& table, int32_t handle);
// PR_GetString as an owned text with invalid UTF-8 replaced; empty when the handle is not valid.
std::string strings_text_or_empty(const StringTable& table, int32_t handle);

int32_t strings_temp(StringTable& table, std::string_view s);
int32_t strings_zone(StringTable& table, std::string_view s);
int32_t strings_alloc_entity(StringTable& table, std::string_view s);
int32_t strings_unescape_entity(StringTable& table, std::string_view s);
int32_t vm_intern_string(StringTable& table, std::string_view s);
bool strings_release_zoned(StringTable& table, int32_t handle);

} // namespace zvm
