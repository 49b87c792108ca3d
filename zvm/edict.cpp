/*
 * Creates, clears, releases and prints entities, whose fields are rows of 32-bit words in
 * vm.edicts. The zpool functions keep the slots and the free queue, while the code here adds what
 * depends on the loaded program, such as finding fields by name and decoding values by type.
 * Allocation first obtains the slot, then sizes the word storage, and only then zeroes the row.
 * Release clears its chosen fields before handing the slot back with vm_time, the clock that
 * allocation also passes to the pool. For a dump, ed_print walks the field definitions and has
 * ed_value_text format each value.
 */
#include "zvm/edict.h"
#include "zvm/builtins_text.h"

#include "zcore/game_text.h"

#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace zvm {

VmResult<uint32_t> ED_Alloc(Vm& vm) {
    auto e = zpool::edict_pool_take(vm.edicts, vm.vm_time);
    if (!e) return vm_error(fmt::format("ED_Alloc: no free edicts (max_edicts is {})", vm.edicts.max_edicts));
    zpool::edict_pool_size_words(vm.edicts);
    auto row = vm.edicts.fields(*e);
    // A reused row can still hold old values, because ed_free clears only a few fields.
    std::fill(row.begin(), row.end(), 0u);
    return *e;
}

void ed_free(Vm& vm, uint32_t e) {
    EdictStore& st = vm.edicts;
    // Keeps an entity that is already free from being released a second time.
    if (!st.in_use(e)) return;
    const uint32_t E = st.entity_fields;
    auto clear = [&](std::string_view name, uint32_t words) {
        const ProgsDef* d = progs_find_field(vm.progs, name);
        // A field the program lacks, or one that would run past the row, is skipped. The sum is
        // taken in 64 bits so that a large offset cannot wrap.
        if (!d || static_cast<uint64_t>(d->offset) + words > E) return;
        for (uint32_t k = 0; k < words; ++k) st.word(e, d->offset + k) = 0;
    };
    for (std::string_view name : {"model", "takedamage", "modelindex", "colormap", "skin", "frame", "solid"})
        clear(name, 1);
    clear("origin", 3);
    clear("angles", 3);
    if (vm.field_nextthink < E) st.set_word_float(e, vm.field_nextthink, -1.0f);
    zpool::edict_pool_release(st, e, vm.vm_time);
}

VmResult<void> ed_alloc_at(Vm& vm, uint32_t e) {
    // Checked before the claim, so a bad number leaves the pool unchanged. With max_edicts 600,
    // the numbers 0 to 599 pass.
    if (e >= vm.edicts.max_edicts) return vm_error(fmt::format("ED_Alloc: edict {} beyond max_edicts", e));
    zpool::edict_pool_claim(vm.edicts, e);
    zpool::edict_pool_size_words(vm.edicts);
    auto row = vm.edicts.fields(e);
    std::fill(row.begin(), row.end(), 0u);
    return vm_ok();
}

void ed_reset(Vm& vm) {
    EdictStore& st = vm.edicts;
    st.slots.clear();
    st.free_queue.clear();
    st.field_words.clear();
    for (uint32_t e = 0; e < st.reserved; ++e) zpool::edict_pool_claim(st, e);
    // Multiplied as size_t so that the product is not limited to 32 bits: 2 reserved entities of
    // 100 fields give 200 zero words.
    st.field_words.assign(static_cast<size_t>(st.reserved) * st.entity_fields, 0);
}

std::span<uint32_t> ed_fields(Vm& vm, uint32_t e) {
    return vm.edicts.fields(e);
}

VmResult<std::string_view> ed_get_string(const Vm& vm, uint32_t e, uint32_t field) {
    if (e >= vm.edicts.slot_count() || field >= vm.edicts.entity_fields)
        return vm_error(fmt::format("bad entity field {} of entity {}", field, e));
    return PR_GetString(vm.strings, static_cast<int32_t>(vm.edicts.word(e, field)));
}

std::string ed_classname(const Vm& vm, uint32_t e) {
    auto s = ed_get_string(vm, e, vm.field_classname);
    // A failed lookup gives an empty text instead of an error, so callers can use this freely in
    // messages.
    return s ? zcore::utf8_lossy(*s) : std::string();
}

namespace {

float word_float(uint32_t bits) {
    float f;
    // Copies the bits instead of converting the number: 0x3F800000 becomes 1.0.
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

std::string ed_value_text(const Vm& vm, uint16_t type, std::span<const uint32_t> words) {
    // The top bit is masked off, so 0x8002 is treated like 2. Numbers outside the enum match no
    // case and reach the "bad type" text at the end.
    uint16_t t = static_cast<uint16_t>(type & 0x7FFF);
    uint32_t w = words.empty() ? 0 : words[0];
    switch (static_cast<ProgsDefType>(t)) {
    case ProgsDefType::Void:
        return "void";
    case ProgsDefType::String:
        return strings_text_or_empty(vm.strings, static_cast<int32_t>(w));
    case ProgsDefType::Float:
        return vm_general_text(word_float(w));
    case ProgsDefType::Vector: {
        float v[3] = {};
        for (size_t k = 0; k < 3 && k < words.size(); ++k) v[k] = word_float(words[k]);
        // The same one-decimal form as vtos, so NaN and the infinities stay right-aligned too.
        return "'" + vm_one_decimal_text(v[0]) + " " + vm_one_decimal_text(v[1]) + " " +
               vm_one_decimal_text(v[2]) + "'";
    }
    case ProgsDefType::Entity:
        return fmt::format("entity {}", static_cast<int32_t>(w));
    case ProgsDefType::Field:
        for (const ProgsDef& d : vm.progs.field_defs)
            if (d.offset == w)
                return fmt::format(".{}", zcore::utf8_lossy(progs_string_bytes(vm.progs, d.name)));
        return fmt::format(".{}", zcore::utf8_lossy(progs_string_bytes(vm.progs, 0)));
    case ProgsDefType::Function:
        return fmt::format("{}()", vm_function_name(vm.progs, w));
    case ProgsDefType::Pointer:
        return fmt::format("pointer {}", static_cast<int32_t>(w));
    }
    return fmt::format("bad type {}", t);
}

std::string ed_print(const Vm& vm, uint32_t e) {
    const EdictStore& st = vm.edicts;
    if (!st.in_use(e)) return "FREE\n";
    std::string out = fmt::format("\nEDICT {}:\n", e);
    const auto row = st.fields(e);
    for (size_t i = 1; i < vm.progs.field_defs.size(); ++i) {
        const ProgsDef& d = vm.progs.field_defs[i];
        std::string_view name = progs_string_bytes(vm.progs, d.name);
        // Skips names whose second-last character is an underscore, such as origin_x, whose value
        // already shows in the vector origin.
        if (name.size() >= 2 && name[name.size() - 2] == '_') continue;
        uint32_t width = d.type_bits() == static_cast<uint16_t>(ProgsDefType::Vector) ? 3 : 1;
        if (static_cast<uint64_t>(d.offset) + width > row.size()) continue;
        auto words = row.subspan(d.offset, width);
        bool all_zero = true;
        // Tests bits, not numbers, so a float of -0.0 (0x80000000) is still printed.
        for (uint32_t w : words) all_zero = all_zero && w == 0;
        if (all_zero) continue;
        out += fmt::format("{:<15} {}\n", zcore::utf8_lossy(name), ed_value_text(vm, d.type, words));
    }
    return out;
}

} // namespace zvm
