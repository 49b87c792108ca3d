// Placeholder for the formatted-text builtin until its own file defines it: each call fails cleanly.
// The file that implements it replaces this one (delete it in the same change).
#include "zvm/builtin_ops.h"

namespace zvm::ops {

VmResult<void> sprintf(Vm& vm, VmHost&) { return builtin_not_built(vm, "sprintf"); }

} // namespace zvm::ops
