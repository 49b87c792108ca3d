#include "zvm/vm.h"

#include "zvm/builtins.h"
#include "zvm/edict.h"

#include "zcore/game_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

namespace zvm {

std::string vm_error_fmt(const VmError& err) {
    return fmt::format("{}", err);
}

VmError vm_error_traced(const Vm& vm, std::string message) {
    return VmError{std::move(message), vm_stack_trace(vm)};
}

namespace {

struct SystemDefs {
    uint32_t self = 0, time = 0, nextthink = 0, frame = 0, think = 0, classname = 0;
};

// The globals and fields the interpreter and the entity code use without looking them up again.
VmResult<SystemDefs> resolve_system_defs(const Progs& progs, bool required) {
    SystemDefs d;
    struct Want {
        const char* name;
        bool field;
        uint32_t* out;
    };
    Want wants[] = {{"self", false, &d.self},  {"time", false, &d.time},  {"nextthink", true, &d.nextthink},
                    {"frame", true, &d.frame}, {"think", true, &d.think}, {"classname", true, &d.classname}};
    for (const Want& w : wants) {
        const ProgsDef* def = w.field ? progs_find_field(progs, w.name) : progs_find_global(progs, w.name);
        if (def)
            *w.out = def->offset;
        else if (required)
            return progs_error(fmt::format("missing system def {}", w.name));
    }
    return d;
}

std::unique_ptr<Vm> build_vm(Progs progs, const SystemDefs& defs, uint32_t max_edicts, uint32_t reserved) {
    auto vm = std::make_unique<Vm>();
    vm->progs = std::move(progs);
    // Builtins read up to the eighth parameter and write the return words whatever size the program
    // declared, so the live globals always cover them, plus three spare words for vector operands.
    size_t words = std::max<size_t>(vm->progs.globals.size(), kParmWords) + 3;
    vm->globals.assign(words, 0);
    std::copy(vm->progs.globals.begin(), vm->progs.globals.end(), vm->globals.begin());
    vm->strings = strings_new(vm->progs.strings);
    vm->frames.reserve(64);
    vm->local_stack.assign(kLocalStackWords, 0);
    vm->ofs_self = defs.self;
    vm->ofs_time = defs.time;
    vm->field_nextthink = defs.nextthink;
    vm->field_frame = defs.frame;
    vm->field_think = defs.think;
    vm->field_classname = defs.classname;
    vm->edicts.max_edicts = max_edicts;
    vm->edicts.reserved = reserved;
    vm->edicts.entity_fields = vm->progs.entity_fields;
    vm->builtins = vm_bind_builtins(vm->progs);
    ed_reset(*vm);
    return vm;
}

} // namespace

VmResult<std::unique_ptr<Vm>> vm_new(Progs progs, uint32_t max_edicts, uint32_t client_slots) {
    ZCORE_TRY(auto defs, resolve_system_defs(progs, true));
    uint64_t reserved = static_cast<uint64_t>(client_slots) + 1;
    uint64_t max = std::max<uint64_t>(max_edicts, reserved);
    // Pointers are byte offsets into the field words held in 32-bit words, so the whole store must stay
    // addressable by them.
    if (max * progs.entity_fields * 4 >= (uint64_t{1} << 31))
        return progs_error(fmt::format("entity field count {} too large", progs.entity_fields));
    auto vm = build_vm(std::move(progs), defs, static_cast<uint32_t>(max), static_cast<uint32_t>(reserved));
    if (auto td = progs_find_function(vm->progs, "T_Damage");
        td && vm->progs.functions[*td].first_statement > 0)
        vm->damage_function = *td;
    return vm;
}

VmResult<std::unique_ptr<Vm>> vm_new_for_client(Progs progs, uint32_t max_edicts) {
    auto defs = resolve_system_defs(progs, false);
    uint32_t max = std::max<uint32_t>(max_edicts, 256);
    if (static_cast<uint64_t>(max) * progs.entity_fields * 4 >= (uint64_t{1} << 31))
        return progs_error(fmt::format("entity field count {} too large", progs.entity_fields));
    return build_vm(std::move(progs), *defs, max, 1);
}

void vm_return_vector(Vm& vm, float x, float y, float z) {
    vm_set_gfloat(vm, 1, x);
    vm_set_gfloat(vm, 2, y);
    vm_set_gfloat(vm, 3, z);
}

VmResult<std::string_view> vm_global_string(const Vm& vm, uint32_t index) {
    auto s = PR_GetString(vm.strings, static_cast<int32_t>(vm_gint(vm, index)));
    if (!s) return vm_error_traced(vm, s.error().message);
    return *s;
}

VmResult<std::string> vm_global_text(const Vm& vm, uint32_t index) {
    ZCORE_TRY(auto s, vm_global_string(vm, index));
    return zcore::utf8_lossy(s);
}

VmResult<std::string> vm_var_string(const Vm& vm, uint32_t first) {
    std::string out;
    for (uint32_t k = first; k < vm.argc && k < 8; ++k) {
        ZCORE_TRY(auto s, vm_global_string(vm, vm_parm_index(k)));
        out.append(s);
    }
    return out;
}

void vm_return_temp_string(Vm& vm, std::string_view s) {
    // The text may be a view of a temporary slot; strings_temp copies before the slot changes only
    // when it is a different slot, so copy first.
    std::string copy(s.substr(0, kTempStringMax));
    vm_set_gint(vm, kOfsReturn, static_cast<uint32_t>(strings_temp(vm.strings, copy)));
}

FormatCount vm_format_count(const Vm& vm, std::string_view format, size_t position, uint32_t next_arg) {
    if (position < format.size() && format[position] == '*') {
        uint64_t value = 0;
        if (next_arg < vm.argc) {
            int32_t v = zcore::float_to_int(vm_parm_float(vm, next_arg));
            value = v < 0 ? 0 : static_cast<uint64_t>(v);
        }
        return {value, position + 1, next_arg + 1};
    }
    size_t end = position;
    while (end < format.size() && format[end] >= '0' && format[end] <= '9') ++end;
    if (end == position) return {std::nullopt, position, next_arg};
    uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(format.data() + position, format.data() + end, value);
    (void)ptr;
    if (ec != std::errc()) return {std::nullopt, end, next_arg};
    return {value, end, next_arg};
}

namespace {

// The size of a decimal number too large or too small for a double: its decimal exponent, from the
// position of the first significant digit and the written exponent, decides which it is.
bool decimal_below_one(std::string_view number) {
    size_t i = 0;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    int64_t magnitude = 0;
    bool significant = false;
    for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
        if (number[i] != '0') significant = true;
        if (significant) ++magnitude;
    }
    if (significant) {
        magnitude -= 1;
    } else if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && number[i] == '0'; ++i) --magnitude;
        magnitude -= 1;
    }
    while (i < number.size() && number[i] != 'e' && number[i] != 'E') ++i;
    if (i < number.size()) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
        int64_t exponent = 0;
        for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
            exponent = std::min<int64_t>(exponent * 10 + (number[i] - '0'), int64_t{1} << 40);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude < 0;
}

} // namespace

float vm_atof(std::string_view bytes) {
    // Whole-text validity first: a broken sequence anywhere makes the number 0.
    if (!zcore::is_valid_utf8(bytes)) return 0.0f;
    std::string_view s = zcore::skip_unicode_white_space(bytes);
    size_t i = 0;
    auto digits = [&] {
        size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        size_t save = i;
        ++i;
        size_t frac = digits();
        if (frac == 0 && mantissa == 0) i = save;
        mantissa += frac;
    }
    if (mantissa == 0) return 0.0f;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t save = i;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) i = save;
    }
    std::string_view prefix = s.substr(0, i);
    if (prefix[0] == '+') prefix.remove_prefix(1);
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), v);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Beyond a double either way: underflow rounds to zero, overflow to an infinity, keeping the sign.
        const bool negative = prefix[0] == '-';
        v = decimal_below_one(prefix) ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    return static_cast<float>(v);
}

} // namespace zvm
