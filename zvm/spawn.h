// Entities from entity text: a map's entity lump, and the key/value form saved games use.
//
//   ed_load_from_file(vm, host, text, flags)   fill the world, spawn every other block, filter by flags
//   ED_ParseEdict(vm, host, e, pairs)          one block's pairs into entity e
//   ED_ParseGlobals(vm, host, pairs)           pairs into the program's globals
//   ed_parse_value(vm, target, def, value)     one value text into field or global words by type
//   ed_cut_text(text)                          the first 1023 characters of a text
#pragma once

#include "zvm/vm.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zvm {

using EntityPairs = std::vector<std::pair<std::string, std::string>>;

struct ParseEdictResult {
    bool alpha_seen = false;
    float alpha = 0.0f;
    bool had_keys = false;
};

struct EntityLoadCounts {
    uint32_t spawned = 0;
    uint32_t inhibited = 0;
    uint32_t no_classname = 0;
    uint32_t no_spawn_function = 0;
};

struct EntityLoadFlags {
    int32_t skill = 0;
    bool deathmatch = false;
    bool no_monsters = false;
};

VmResult<EntityLoadCounts> ed_load_from_file(Vm& vm, VmHost& host, std::string_view text,
                                             const EntityLoadFlags& flags);
VmResult<ParseEdictResult> ED_ParseEdict(Vm& vm, VmHost& host, uint32_t e, const EntityPairs& pairs);
VmResult<void> ED_ParseGlobals(Vm& vm, VmHost& host, const EntityPairs& pairs);
// `entity` none targets the globals. False when a field or function value names nothing.
bool ed_parse_value(Vm& vm, std::optional<uint32_t> entity, const ProgsDef& def, std::string_view value);
std::string ed_cut_text(std::string_view text);

} // namespace zvm
