// Entity operations that need the program: allocation with cleared rows, freeing, dumps.
//
//   ED_Alloc(vm)                 a fresh entity number, all fields 0, or "ED_Alloc: no free edicts ..."
//   ed_free(vm, e)               clear the visible fields, mark free, queue for reuse
//   ed_alloc_at(vm, e)           make exactly e exist and be in use (saved games)
//   ed_reset(vm)                 only the reserved entities, all fields 0
//   ed_fields(vm, e)             the E words of e (e below the slot count)
//   ed_get_string / ed_classname field strings
//   ed_print(vm, e)              the text dump of an entity ("FREE\n" when free)
//   ed_value_text(vm, type, w)   one value as text
#pragma once

#include "zvm/vm.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zvm {

VmResult<uint32_t> ED_Alloc(Vm& vm);
void ed_free(Vm& vm, uint32_t e);
VmResult<void> ed_alloc_at(Vm& vm, uint32_t e);
void ed_reset(Vm& vm);
std::span<uint32_t> ed_fields(Vm& vm, uint32_t e);
VmResult<std::string_view> ed_get_string(const Vm& vm, uint32_t e, uint32_t field);
std::string ed_classname(const Vm& vm, uint32_t e);
std::string ed_print(const Vm& vm, uint32_t e);
std::string ed_value_text(const Vm& vm, uint16_t type, std::span<const uint32_t> words);

} // namespace zvm
