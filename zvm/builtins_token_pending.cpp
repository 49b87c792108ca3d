// Placeholders for the token and info-string builtins until their own file defines them: each call
// fails cleanly. The file that implements them replaces this one (delete it in the same change).
#include "zvm/builtin_ops.h"

namespace zvm::ops {

#define ZVM_PENDING(name)                                                                              \
    VmResult<void> name(Vm& vm, VmHost&) { return builtin_not_built(vm, #name); }

ZVM_PENDING(infoadd)
ZVM_PENDING(infoget)
ZVM_PENDING(tokenize)
ZVM_PENDING(argv)
ZVM_PENDING(argc)
ZVM_PENDING(tokenize_console)

#undef ZVM_PENDING

} // namespace zvm::ops
