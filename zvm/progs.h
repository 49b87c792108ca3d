// Compiled game programs (progs.dat, csprogs.dat): the file layout and its loader.
//
//   ProgsStatement / ProgsDef / ProgsFunction   the records of the file
//   ProgsDefType, kDefSaveGlobal                definition types; the saved-global bit of the type word
//   Progs                                       an immutable loaded program with name maps
//   progs_load(bytes, check_crc)                load and validate, or a VmError "progs.dat: ..."
//   progs_validate(progs)                       the index checks the interpreter relies on
//   progs_find_field / _global / _function      lookups by exact name
//   progs_find_declared_field(progs, name)      a field the program itself declares (not one the loader
//   added) vm_function_name(progs, fn)                 a function's name as text ("" when out of range)
//   progs_string_bytes(progs, ofs)              the bytes of a string offset up to the zero byte
#pragma once

#include "zvm/vm_error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zvm {

inline constexpr int32_t kProgsVersion = 6;
inline constexpr int32_t kProgsSystemCrc = 5927;
inline constexpr uint32_t kOfsReturn = 1;
inline constexpr uint32_t kOfsParm0 = 4;
inline constexpr uint32_t kParmWords = 28; // return and the eight parameters end here

struct ProgsStatement {
    uint16_t op = 0;
    uint16_t a = 0, b = 0, c = 0;
};

enum class ProgsDefType : uint16_t {
    Void = 0,
    String = 1,
    Float = 2,
    Vector = 3,
    Entity = 4,
    Field = 5,
    Function = 6,
    Pointer = 7,
};

inline constexpr uint16_t kDefSaveGlobal = 0x8000;

struct ProgsDef {
    uint16_t type = 0; // bits 0-14 the type, bit 15 the saved-global flag
    uint16_t offset = 0;
    int32_t name = 0;

    uint16_t type_bits() const { return static_cast<uint16_t>(type & 0x7FFF); }
    uint32_t width() const { return type_bits() == static_cast<uint16_t>(ProgsDefType::Vector) ? 3 : 1; }
};

struct ProgsFunction {
    int32_t first_statement = 0;
    int32_t parm_start = 0;
    int32_t locals = 0;
    int32_t name = 0;
    int32_t file = 0;
    int32_t numparms = 0;
    uint8_t parm_size[8] = {};
};

// Hash maps keyed by name bytes; transparent so a string_view finds without copying.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameMap = std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>>;

struct Progs {
    std::vector<ProgsStatement> statements;
    std::vector<ProgsDef> global_defs;
    std::vector<ProgsDef> field_defs; // the file's definitions, then those the loader added
    std::vector<ProgsFunction> functions;
    std::vector<uint8_t> strings; // lump plus one zero byte (and the names of added fields)
    std::vector<uint32_t> globals;
    NameMap field_map, global_map, function_map;
    uint32_t entity_fields = 0;
    uint32_t declared_field_defs = 0; // field_defs below this index came from the file
    int32_t version = 0;
    int32_t system_crc = 0;
    uint16_t file_crc = 0;
};

VmResult<Progs> progs_load(std::span<const uint8_t> bytes, bool check_system_crc);
VmResult<void> progs_validate(const Progs& progs);

// The header word i of the file, or none when the file ends before it.
std::optional<int32_t> progs_header_word(std::span<const uint8_t> bytes, size_t i);

// The bytes of one lump from its header word pair, or the loader's error naming the offset word.
VmResult<std::span<const uint8_t>> progs_lump(std::span<const uint8_t> bytes, size_t offset_word,
                                              size_t element_size);

// A loader error: "progs.dat: " and the reason, with no trace.
VmError progs_error(std::string_view reason);

const ProgsDef* progs_find_field(const Progs& progs, std::string_view name);
// Like progs_find_field, but none for the fields the loader added for a program that lacks them: the
// server's optional-field flags say what the program defines, while the VM still reads the added words.
const ProgsDef* progs_find_declared_field(const Progs& progs, std::string_view name);
const ProgsDef* progs_find_global(const Progs& progs, std::string_view name);
std::optional<uint32_t> progs_find_function(const Progs& progs, std::string_view name);

std::string_view progs_string_bytes(const Progs& progs, int32_t offset);
std::string vm_function_name(const Progs& progs, uint32_t function);

} // namespace zvm
