// Entities from entity text: a map's entity lump, and the key/value form saved games use.
//
//   ed_load_from_file(vm, host, text, flags)   fill the world, spawn every other block, filter by flags
//   ed_load_entities(vm, host, text, flags)    the same with the counts and place of a failure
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

// What a load did, also when it stopped early: the counts of the entities handled before the failure,
// and which entity failed and where it stands, for the spawn log a map author reads.
struct EntityLoadReport {
    EntityLoadCounts counts;
    std::optional<VmError> error;
    uint32_t failed_entity = 0; // the block that failed, 0 for the world's
    uint64_t failed_line = 0;   // the line of its opening brace from 1; 0 when the text did not parse
};

EntityLoadReport ed_load_entities(Vm& vm, VmHost& host, std::string_view text, const EntityLoadFlags& flags);
// The same, as the counts or the error alone.
VmResult<EntityLoadCounts> ed_load_from_file(Vm& vm, VmHost& host, std::string_view text,
                                             const EntityLoadFlags& flags);
VmResult<ParseEdictResult> ED_ParseEdict(Vm& vm, VmHost& host, uint32_t e, const EntityPairs& pairs);
VmResult<void> ED_ParseGlobals(Vm& vm, VmHost& host, const EntityPairs& pairs);
// `entity` none targets the globals. False when a field or function value names nothing.
bool ed_parse_value(Vm& vm, std::optional<uint32_t> entity, const ProgsDef& def, std::string_view value);
std::string ed_cut_text(std::string_view text);

} // namespace zvm
