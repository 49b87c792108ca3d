// Placeholders for the string builtins until their own file defines them: each call fails cleanly.
// The file that implements them replaces this one (delete it in the same change).
#include "zvm/builtin_ops.h"

namespace zvm::ops {

#define ZVM_PENDING(name)                                                                              \
    VmResult<void> name(Vm& vm, VmHost&) { return builtin_not_built(vm, #name); }

ZVM_PENDING(ftos)
ZVM_PENDING(vtos)
ZVM_PENDING(etos)
ZVM_PENDING(stof)
ZVM_PENDING(strlen)
ZVM_PENDING(strcat)
ZVM_PENDING(substring)
ZVM_PENDING(stov)
ZVM_PENDING(strzone)
ZVM_PENDING(strunzone)
ZVM_PENDING(strstrofs)
ZVM_PENDING(str2chr)
ZVM_PENDING(chr2str)
ZVM_PENDING(strconv)
ZVM_PENDING(strpad)
ZVM_PENDING(strncmp)
ZVM_PENDING(strcmp)
ZVM_PENDING(strcasecmp)
ZVM_PENDING(strncasecmp)
ZVM_PENDING(strtrim)
ZVM_PENDING(stoi)
ZVM_PENDING(itos)
ZVM_PENDING(stoh)
ZVM_PENDING(htos)
ZVM_PENDING(strtolower)
ZVM_PENDING(strtoupper)
ZVM_PENDING(strreplace)
ZVM_PENDING(strireplace)

#undef ZVM_PENDING

} // namespace zvm::ops
