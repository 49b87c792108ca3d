// Token and info-string builtins.
#include "zvm/builtin_ops.h"
#include "zvm/builtins_text_impl.h"

#include "zcore/cmd.h"

#include <algorithm>

namespace zvm {
namespace {

using namespace text_builtins_impl;

// Caps tokenize only; tokenize_console keeps whatever cmd_tokenize returns.
constexpr size_t kMaxTokens = 64;
constexpr size_t kInfoMax = 1023;

VmResult<void> pf_tokenize(Vm& vm, VmHost&) {
    ZCORE_TRY(auto text, parm_text(vm, 0));
    // The old list goes only after the argument was read, so a failed read leaves the earlier
    // tokens for argv and argc. Both tokenizers replace this same list.
    vm.tokens.clear();
    std::string_view rest = text;
    while (vm.tokens.size() < kMaxTokens) {
        auto tok = zcore::cmd_parse_token(rest);
        if (!tok) break;
        vm.tokens.emplace_back(tok->token);
        rest = tok->rest;
    }
    vm_return_float(vm, static_cast<float>(vm.tokens.size()));
    return vm_ok();
}

VmResult<void> pf_tokenize_console(Vm& vm, VmHost&) {
    ZCORE_TRY(auto text, parm_text(vm, 0));
    vm.tokens = zcore::cmd_tokenize(text).argv;
    vm_return_float(vm, static_cast<float>(vm.tokens.size()));
    return vm_ok();
}

VmResult<void> pf_argv(Vm& vm, VmHost&) {
    int64_t i = zcore::float_to_int(vm_parm_float(vm, 0));
    const int64_t count = static_cast<int64_t>(vm.tokens.size());
    // With three tokens, -1 becomes 2, the last one; -4 becomes -1, fails the range test and
    // returns 0.
    if (i < 0) i += count;
    if (i >= 0 && i < count) {
        // Copied because the token is passed on as a view while the result is stored.
        const std::string token = vm.tokens[static_cast<size_t>(i)];
        vm_return_temp_string(vm, std::string_view(token).substr(0, kTempStringMax));
    } else {
        vm_return_int(vm, 0);
    }
    return vm_ok();
}

VmResult<void> pf_argc(Vm& vm, VmHost&) {
    vm_return_float(vm, static_cast<float>(vm.tokens.size()));
    return vm_ok();
}

// One pair of an info string: \key\value, where the value runs to the next backslash or the end.
struct InfoPair {
    // Views into the caller's info string, which must outlive them. whole includes the leading
    // backslash, so its size is the step to the next pair.
    std::string_view key, value, whole;
};

// The pair at `pos`, or none where the walk ends: no backslash there, or a key without its closing one.
std::optional<InfoPair> info_pair_at(std::string_view info, size_t pos) {
    // In \a\1\b\2 the pair at 0 has key a and value 1; whole is 4 bytes, so the next pair starts
    // at 4.
    if (pos >= info.size() || info[pos] != '\\') return std::nullopt;
    const size_t key_end = info.find('\\', pos + 1);
    if (key_end == std::string_view::npos) return std::nullopt;
    size_t value_end = info.find('\\', key_end + 1);
    if (value_end == std::string_view::npos) value_end = info.size();
    return InfoPair{info.substr(pos + 1, key_end - pos - 1),
                    info.substr(key_end + 1, value_end - key_end - 1), info.substr(pos, value_end - pos)};
}

// Rebuilds the string without key and then appends the new pair, so an updated key moves to the
// end: setting a to 3 in \a\1\b\2 gives \b\2\a\3. An empty value only removes the key.
VmResult<void> pf_infoadd(Vm& vm, VmHost&) {
    ZCORE_TRY(auto info, parm_bytes(vm, 0));
    ZCORE_TRY(auto key, parm_bytes(vm, 1));
    ZCORE_TRY(auto value, vm_var_string(vm, 2));
    if (key.empty()) {
        vm_set_gint(vm, kOfsReturn, vm_gint(vm, vm_parm_index(0)));
        return vm_ok();
    }
    std::string out;
    size_t pos = 0;
    while (auto pair = info_pair_at(info, pos)) {
        // This must come before the continue below, or a matching key would be read again forever.
        pos += pair->whole.size();
        if (pair->key == key) continue;
        if (out.size() + pair->whole.size() < kInfoMax) out += pair->whole;
    }
    // A backslash inside the key or value would be read back as a separator.
    const bool clean = key.find('\\') == std::string::npos && value.find('\\') == std::string::npos;
    // The 2 counts the new pair's backslashes. Kept pairs and the new one obey the same bound of
    // 1022 bytes.
    if (!value.empty() && clean && key.size() + value.size() + out.size() + 2 <= 1022)
        out += "\\" + key + "\\" + value;
    vm_return_temp_string(vm, out);
    return vm_ok();
}

VmResult<void> pf_infoget(Vm& vm, VmHost&) {
    ZCORE_TRY(auto info, parm_bytes(vm, 0));
    ZCORE_TRY(auto key, parm_bytes(vm, 1));
    size_t pos = 0;
    // The first pair with the key wins; an absent key returns 0.
    while (auto pair = info_pair_at(info, pos)) {
        if (pair->key == key) {
            vm_return_temp_string(vm, pair->value.substr(0, kTempStringMax));
            return vm_ok();
        }
        pos += pair->whole.size();
    }
    vm_return_int(vm, 0);
    return vm_ok();
}

} // namespace

// Defined by qualified name, so the compiler rejects a wrapper that builtin_ops.h does not declare
// with this signature.
VmResult<void> ops::tokenize(Vm& vm, VmHost& host) {
    return pf_tokenize(vm, host);
}
VmResult<void> ops::tokenize_console(Vm& vm, VmHost& host) {
    return pf_tokenize_console(vm, host);
}
VmResult<void> ops::argv(Vm& vm, VmHost& host) {
    return pf_argv(vm, host);
}
VmResult<void> ops::argc(Vm& vm, VmHost& host) {
    return pf_argc(vm, host);
}
VmResult<void> ops::infoadd(Vm& vm, VmHost& host) {
    return pf_infoadd(vm, host);
}
VmResult<void> ops::infoget(Vm& vm, VmHost& host) {
    return pf_infoget(vm, host);
}

} // namespace zvm
