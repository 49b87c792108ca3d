// Builtin tables and binding.
//
//   BuiltinEntry / kVmBuiltins              the VM's own builtins {name, number, operation}
//   HostBuiltin numbers, builtin_name       the classic host builtins 1..80 (67 numbers)
//   ExtBuiltinEntry / kExtBuiltins          extension builtins the host serves by name
//   vm_bind_builtins(progs)                 one BuiltinBinding per function
//   builtin_number_by_name(name)            classic number of a name (and the five ex_ aliases), or 0
//   builtin_host_number(n)                  n when it is a classic host number, else none
//   vm_builtin_table()                      the VM's table, in table order
//
// Operations of the VM's own builtins are declared in zvm/builtin_ops.h; groups written in their own
// files (strings, formatted text, tokens) define the functions declared there.
#pragma once

#include "zvm/vm.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zvm {

struct BuiltinEntry {
    std::string_view name;
    int32_t number;
    VmBuiltinFn op;
};

struct ExtBuiltinEntry {
    std::string_view name;
    int32_t number;
};

std::span<const BuiltinEntry> vm_builtin_table();
std::span<const ExtBuiltinEntry> ext_builtin_table();

std::vector<BuiltinBinding> vm_bind_builtins(const Progs& progs);
uint16_t builtin_number_by_name(std::string_view name);
std::optional<uint16_t> builtin_host_number(int32_t number);
// The classic name of a host builtin number; empty for numbers that are not classic host builtins.
std::string_view builtin_name(uint16_t number);

} // namespace zvm
