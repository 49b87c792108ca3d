// Internal to the text builtins: argument helpers.
#pragma once

#include "zvm/builtins_text.h"

namespace zvm::text_builtins_impl {

// Parameter k's string bytes, copied, so that storing a result cannot invalidate them.
VmResult<std::string> parm_bytes(const Vm& vm, uint32_t k);
// The same read as text: invalid UTF-8 replaced by U+FFFD.
VmResult<std::string> parm_text(const Vm& vm, uint32_t k);
std::string cut(std::string s, size_t n);

} // namespace zvm::text_builtins_impl
