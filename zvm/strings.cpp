/*
 * Serves program and engine strings through one signed handle: zero or more is a byte offset into
 * the program's strings, and a negative value is the complement of a slot index. The first
 * kTempStrings slots form a ring for short-lived text, which is why strings_new creates them
 * before anything else. Longer-lived strings get later slots through take_slot, which reuses
 * released ones first.
 */
#include "zvm/strings.h"

#include "zcore/game_text.h"

#include <fmt/format.h>

namespace zvm {

StringTable strings_new(const std::vector<uint8_t>& program_strings) {
    StringTable t;
    t.program = program_strings;
    t.slots.resize(kTempStrings);
    return t;
}

VmResult<std::string_view> PR_GetString(const StringTable& table, int32_t handle) {
    if (handle >= 0) {
        auto h = static_cast<size_t>(handle);
        if (h >= table.program.size())
            return vm_error(fmt::format("PR_GetString: invalid string offset {}", handle));
        const char* base = reinterpret_cast<const char*>(table.program.data());
        size_t end = h;
        while (end < table.program.size() && table.program[end] != 0) ++end;
        return std::string_view(base + h, end - h);
    }
    // The complement undoes ~n: handle -1 is slot 0 and -5 is slot 4.
    auto slot = static_cast<size_t>(~static_cast<uint32_t>(handle));
    if (slot >= table.slots.size())
        return vm_error(fmt::format("PR_GetString: invalid string offset {}", handle));
    const EngineString& s = table.slots[slot];
    if (s.free) return vm_error(fmt::format("PR_GetString: attempt to get a non-existant string {}", handle));
    return std::string_view(s.bytes);
}

std::string strings_text_or_empty(const StringTable& table, int32_t handle) {
    auto s = PR_GetString(table, handle);
    return s ? zcore::utf8_lossy(*s) : std::string();
}

// A handle lasts until the ring comes round: kTempStrings calls later its slot holds other text.
// Input beyond kTempStringMax bytes is dropped.
int32_t strings_temp(StringTable& table, std::string_view s) {
    table.ring_position = (table.ring_position + 1) % kTempStrings;
    EngineString& slot = table.slots[table.ring_position];
    slot.bytes.assign(s.substr(0, kTempStringMax));
    return static_cast<int32_t>(~table.ring_position);
}

namespace {
int32_t take_slot(StringTable& table, std::string_view s, EngineStringKind kind) {
    uint32_t n;
    if (!table.free_list.empty()) {
        n = table.free_list.back();
        table.free_list.pop_back();
    } else {
        n = static_cast<uint32_t>(table.slots.size());
        table.slots.emplace_back();
    }
    // Taken only after emplace_back, which may move the slots.
    EngineString& slot = table.slots[n];
    slot.bytes.assign(s);
    slot.kind = kind;
    slot.free = false;
    return static_cast<int32_t>(~n);
}
} // namespace

int32_t strings_zone(StringTable& table, std::string_view s) {
    return take_slot(table, s, EngineStringKind::Zoned);
}

int32_t strings_alloc_entity(StringTable& table, std::string_view s) {
    return take_slot(table, s, EngineStringKind::EntityText);
}

int32_t strings_unescape_entity(StringTable& table, std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            // A backslash and n become a newline; with another character the pair becomes one
            // backslash, so \t leaves just \. A lone backslash at the end is kept.
            out.push_back(s[i + 1] == 'n' ? '\n' : '\\');
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return strings_alloc_entity(table, out);
}

int32_t vm_intern_string(StringTable& table, std::string_view s) {
    auto it = table.intern.find(std::string(s));
    if (it != table.intern.end()) return it->second;
    // The Interned kind makes strings_release_zoned refuse this slot, so the handle kept in the
    // map stays valid.
    int32_t h = take_slot(table, s, EngineStringKind::Interned);
    table.intern.emplace(std::string(s), h);
    return h;
}

bool strings_release_zoned(StringTable& table, int32_t handle) {
    if (handle >= 0) return false;
    auto n = ~static_cast<uint32_t>(handle);
    if (n >= table.slots.size()) return false;
    EngineString& slot = table.slots[n];
    if (slot.free || slot.kind != EngineStringKind::Zoned) return false;
    slot.bytes = std::string();
    // Makes a second release return false; otherwise the slot would enter the free list twice and
    // two strings would share it.
    slot.free = true;
    table.free_list.push_back(n);
    return true;
}

} // namespace zvm
