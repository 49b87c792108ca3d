/*
 * Turns the bytes of a compiled program into a Progs and answers lookups by name on it. progs_load
 * reads the header, cuts each table out through progs_lump, decodes the little-endian records and
 * has progs_validate check their indices. Only then does it append the optional fields and build
 * the name maps, because validation measures the declared fields against the file's own field
 * count and the maps must include the added ones. The maps hold indices into the definition and
 * function vectors, so those vectors must keep their order after loading.
 */
#include "zvm/progs.h"

#include "zcore/crc.h"
#include "zcore/game_text.h"
#include "zcore/le_bytes.h"
#include "zvm/strings.h"

#include <cstring>
#include <fmt/format.h>

namespace zvm {

namespace {

// Version, system crc, six offset and count pairs in words 2 to 13, then the entity field count in
// word 14.
constexpr size_t kHeaderWords = 15;

int32_t read_i32(const uint8_t* p) {
    return static_cast<int32_t>(zcore::le_u32(p));
}
using zcore::le_u16;

void read_defs(std::span<const uint8_t> lump, std::vector<ProgsDef>& out) {
    out.resize(lump.size() / 8);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = lump.data() + 8 * i;
        out[i] = ProgsDef{le_u16(p), le_u16(p + 2), read_i32(p + 4)};
    }
}

// Places the field just past the current entity words and grows entity_fields by its width. A
// vector also gets three float definitions over the same words: with entity_fields at 105,
// colormod and colormod_x both sit at 105, colormod_y at 106 and colormod_z at 107, and the count
// becomes 108.
void add_optional_field(Progs& progs, std::string_view name, ProgsDefType type) {
    auto add = [&](std::string_view n, ProgsDefType t, uint32_t ofs) {
        // The name's offset is the table size before the append. progs_load has already ended the
        // table with a zero byte, so the new name cannot run on from the string before it.
        auto at = static_cast<int32_t>(progs.strings.size());
        progs.strings.insert(progs.strings.end(), n.begin(), n.end());
        progs.strings.push_back(0);
        progs.field_defs.push_back(ProgsDef{static_cast<uint16_t>(t), static_cast<uint16_t>(ofs), at});
    };
    uint32_t count = progs.entity_fields;
    add(name, type, count);
    if (type == ProgsDefType::Vector) {
        const char axes[3] = {'x', 'y', 'z'};
        for (uint32_t k = 0; k < 3; ++k)
            add(fmt::format("{}_{}", name, axes[k]), ProgsDefType::Float, count + k);
        progs.entity_fields += 3;
    } else {
        progs.entity_fields += 1;
    }
}

void progs_optional_fields(Progs& progs) {
    static constexpr std::pair<std::string_view, ProgsDefType> kOptional[] = {
        {"alpha", ProgsDefType::Float},         {"scale", ProgsDefType::Float},
        {"emiteffectnum", ProgsDefType::Float}, {"traileffectnum", ProgsDefType::Float},
        {"tag_entity", ProgsDefType::Float},    {"tag_index", ProgsDefType::Float},
        {"modelflags", ProgsDefType::Float},    {"colormod", ProgsDefType::Vector},
    };
    for (const auto& [name, type] : kOptional) {
        bool found = false;
        // field_map is still empty at this point, so the names are compared one by one. Only the
        // name counts: a program that declares scale with another type keeps its own definition.
        for (const ProgsDef& d : progs.field_defs)
            if (progs_string_bytes(progs, d.name) == name) {
                found = true;
                break;
            }
        if (!found) add_optional_field(progs, name, type);
    }
}

// emplace leaves an existing key alone, so of several records with the same name the one with the
// lowest index is found.
void build_map(const Progs& progs, NameMap& map, std::span<const int32_t> names) {
    map.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        map.emplace(std::string(progs_string_bytes(progs, names[i])), static_cast<uint32_t>(i));
}

} // namespace

VmError progs_error(std::string_view reason) {
    return vm_error(fmt::format("progs.dat: {}", reason));
}

std::optional<int32_t> progs_header_word(std::span<const uint8_t> bytes, size_t i) {
    if (4 * static_cast<uint64_t>(i) + 3 >= bytes.size()) return std::nullopt;
    return read_i32(bytes.data() + 4 * i);
}

// Both words of the pair are read without a size check, so the caller must know that the header is
// complete; progs_load has read all fifteen words first.
VmResult<std::span<const uint8_t>> progs_lump(std::span<const uint8_t> bytes, size_t offset_word,
                                              size_t element_size) {
    int32_t ofs = read_i32(bytes.data() + 4 * offset_word);
    int32_t count = read_i32(bytes.data() + 4 * (offset_word + 1));
    // Has to come before the casts below, which would turn a negative value into a huge unsigned
    // one.
    if (ofs < 0 || count < 0) return progs_error(fmt::format("bad lump {}", offset_word));
    // 64-bit arithmetic: offset + count x size of 32-bit values cannot overflow it.
    uint64_t end = static_cast<uint64_t>(ofs) + static_cast<uint64_t>(count) * element_size;
    if (end > bytes.size()) return progs_error(fmt::format("lump {} past end of file", offset_word));
    return bytes.subspan(static_cast<size_t>(ofs), static_cast<size_t>(count) * element_size);
}

VmResult<Progs> progs_load(std::span<const uint8_t> bytes, bool check_system_crc) {
    int32_t header[kHeaderWords];
    for (size_t i = 0; i < kHeaderWords; ++i) {
        auto w = progs_header_word(bytes, i);
        if (!w) return progs_error("truncated header");
        header[i] = *w;
    }
    if (header[0] != kProgsVersion)
        return progs_error(fmt::format("wrong version number ({} should be {})", header[0], kProgsVersion));
    if (check_system_crc && header[1] != kProgsSystemCrc)
        return progs_error(fmt::format("system vars have been modified (crc {})", header[1]));

    Progs progs;
    progs.version = header[0];
    progs.system_crc = header[1];

    ZCORE_TRY(auto st, progs_lump(bytes, 2, 8));
    progs.statements.resize(st.size() / 8);
    for (size_t i = 0; i < progs.statements.size(); ++i) {
        const uint8_t* p = st.data() + 8 * i;
        progs.statements[i] = ProgsStatement{le_u16(p), le_u16(p + 2), le_u16(p + 4), le_u16(p + 6)};
    }

    ZCORE_TRY(auto gd, progs_lump(bytes, 4, 8));
    read_defs(gd, progs.global_defs);

    ZCORE_TRY(auto fd, progs_lump(bytes, 6, 8));
    read_defs(fd, progs.field_defs);

    ZCORE_TRY(auto fn, progs_lump(bytes, 8, 36));
    progs.functions.resize(fn.size() / 36);
    for (size_t i = 0; i < progs.functions.size(); ++i) {
        const uint8_t* p = fn.data() + 36 * i;
        ProgsFunction& f = progs.functions[i];
        f.first_statement = read_i32(p);
        f.parm_start = read_i32(p + 4);
        f.locals = read_i32(p + 8);
        // Bytes 12 to 15 of the record are not kept, hence the jump from 8 to 16.
        f.name = read_i32(p + 16);
        f.file = read_i32(p + 20);
        f.numparms = read_i32(p + 24);
        std::memcpy(f.parm_size, p + 28, 8);
    }

    ZCORE_TRY(auto sl, progs_lump(bytes, 10, 1));
    progs.strings.assign(sl.begin(), sl.end());
    // Stricter than progs_lump by one byte: strings at 900 with length 100 pass there in a
    // 1000-byte file but fail here.
    if (static_cast<uint64_t>(header[10]) + static_cast<uint64_t>(header[11]) >= bytes.size())
        return progs_error("strings go past end of file");
    // Terminates a last string that the lump leaves open.
    progs.strings.push_back(0);

    ZCORE_TRY(auto gl, progs_lump(bytes, 12, 4));
    progs.globals.resize(gl.size() / 4);
    for (size_t i = 0; i < progs.globals.size(); ++i)
        progs.globals[i] = static_cast<uint32_t>(read_i32(gl.data() + 4 * i));

    // A negative count becomes 0, and then a single field definition is enough to fail validation,
    // because each needs at least one word.
    progs.entity_fields = header[14] < 0 ? 0u : static_cast<uint32_t>(header[14]);
    progs.file_crc = zcore::crc16_ccitt(bytes);

    ZCORE_CHECK(progs_validate(progs));
    // Taken before the optional fields are appended; progs_find_declared_field tells the two
    // groups apart by this index.
    progs.declared_field_defs = static_cast<uint32_t>(progs.field_defs.size());
    progs_optional_fields(progs);

    std::vector<int32_t> names;
    names.reserve(progs.field_defs.size());
    for (const ProgsDef& d : progs.field_defs) names.push_back(d.name);
    build_map(progs, progs.field_map, names);
    names.clear();
    for (const ProgsDef& d : progs.global_defs) names.push_back(d.name);
    build_map(progs, progs.global_map, names);
    names.clear();
    for (const ProgsFunction& f : progs.functions) names.push_back(f.name);
    build_map(progs, progs.function_map, names);
    return progs;
}

VmResult<void> progs_validate(const Progs& progs) {
    const uint64_t G = progs.globals.size();
    const uint64_t S = progs.statements.size();
    const uint64_t E = progs.entity_fields;
    // The whole width has to fit: with 105 entity words a vector at offset 103 would end at 106
    // and is refused, while a float at 104 passes.
    for (const ProgsDef& d : progs.field_defs)
        if (static_cast<uint64_t>(d.offset) + d.width() > E)
            return progs_error(fmt::format("field ofs {} out of range", d.offset));
    for (const ProgsDef& d : progs.global_defs)
        if (static_cast<uint64_t>(d.offset) + d.width() > G)
            return progs_error(fmt::format("global ofs {} out of range", d.offset));
    for (size_t i = 0; i < progs.functions.size(); ++i) {
        const ProgsFunction& f = progs.functions[i];
        // Zero or less is not a statement to start at, and the record's other numbers then go
        // unchecked. Code that handles such a function must not assume that they are in range.
        if (f.first_statement <= 0) continue;
        if (static_cast<uint64_t>(f.first_statement) >= S)
            return progs_error(fmt::format("function {} first_statement out of range", i));
        if (f.parm_start < 0 || f.locals < 0 ||
            static_cast<uint64_t>(f.parm_start) + static_cast<uint64_t>(f.locals) > G)
            return progs_error(fmt::format("function {} locals out of range", i));
        if (f.numparms < 0 || f.numparms > 8) return progs_error(fmt::format("function {} numparms", i));
        uint64_t sum = 0;
        bool sizes_ok = true;
        // All eight sizes are held to 3 or less, even those past numparms, but only the first
        // numparms count towards the words needed from parm_start on. Sizes 3 and 1 with numparms
        // 2 need 4 globals.
        for (int k = 0; k < 8; ++k) {
            if (f.parm_size[k] > 3) sizes_ok = false;
            if (k < f.numparms) sum += f.parm_size[k];
        }
        if (!sizes_ok || static_cast<uint64_t>(f.parm_start) + sum > G)
            return progs_error(fmt::format("function {} parm sizes", i));
    }
    for (size_t i = 0; i < progs.statements.size(); ++i) {
        const ProgsStatement& s = progs.statements[i];
        bool ok;
        // The distance is a signed 16-bit value relative to the statement itself: 0xFFFE means -2,
        // so from statement 10 it lands on 8.
        auto lands = [&](uint16_t dist) {
            int64_t t = static_cast<int64_t>(i) + static_cast<int16_t>(dist);
            return t >= 0 && static_cast<uint64_t>(t) < S;
        };
        // Here b is a jump distance, and for 61 it is a, so comparing those with the global count
        // would refuse valid backward jumps.
        if (s.op == 49 || s.op == 50)
            ok = s.a < G && lands(s.b);
        else if (s.op == 61)
            ok = lands(s.a);
        else
            ok = s.a < G && s.b < G && s.c < G;
        if (!ok) return progs_error(fmt::format("statement {} operand out of range", i));
    }
    return vm_ok();
}

// The view points into progs.strings and goes stale once that vector grows. An offset outside the
// table gives an empty view.
std::string_view progs_string_bytes(const Progs& progs, int32_t offset) {
    if (offset < 0 || static_cast<size_t>(offset) >= progs.strings.size()) return {};
    const char* base = reinterpret_cast<const char*>(progs.strings.data());
    size_t end = static_cast<size_t>(offset);
    while (end < progs.strings.size() && progs.strings[end] != 0) ++end;
    return std::string_view(base + offset, end - static_cast<size_t>(offset));
}

const ProgsDef* progs_find_field(const Progs& progs, std::string_view name) {
    auto it = progs.field_map.find(name);
    return it == progs.field_map.end() ? nullptr : &progs.field_defs[it->second];
}

const ProgsDef* progs_find_declared_field(const Progs& progs, std::string_view name) {
    auto it = progs.field_map.find(name);
    if (it == progs.field_map.end() || it->second >= progs.declared_field_defs) return nullptr;
    return &progs.field_defs[it->second];
}

const ProgsDef* progs_find_global(const Progs& progs, std::string_view name) {
    auto it = progs.global_map.find(name);
    return it == progs.global_map.end() ? nullptr : &progs.global_defs[it->second];
}

std::optional<uint32_t> progs_find_function(const Progs& progs, std::string_view name) {
    auto it = progs.function_map.find(name);
    if (it == progs.function_map.end()) return std::nullopt;
    return it->second;
}

std::string vm_function_name(const Progs& progs, uint32_t function) {
    if (function >= progs.functions.size()) return {};
    return zcore::utf8_lossy(progs_string_bytes(progs, progs.functions[function].name));
}

} // namespace zvm
