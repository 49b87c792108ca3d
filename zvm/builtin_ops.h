// Operations of the VM's own builtins, one function per table row (rows sharing an operation point at
// the same function). Each reads its parameters and writes its result by the calling convention of
// zvm/vm.h: parameter k at global 4 + 3k, the result at global 1.
//
//   builtins_math.cpp      vectors, random, rounding, C maths, min/max/bound, mod, bit shifts
//   builtins_entity.cpp    entity searches and copies, dprint, break, trace flags
//   builtins.cpp           checkextension, checkbuiltin, builtin_find
//   builtins_string.cpp    number and string conversions, string operations
//   builtins_sprintf.cpp   sprintf
//   builtins_token.cpp     tokenizing and info strings
#pragma once

#include "zvm/vm.h"

namespace zvm::ops {

#define ZVM_BUILTIN(name) VmResult<void> name(Vm& vm, VmHost& host)

// Mathematics and vectors.
ZVM_BUILTIN(makevectors);
ZVM_BUILTIN(vectorvectors);
ZVM_BUILTIN(normalize);
ZVM_BUILTIN(vlen);
ZVM_BUILTIN(vectoyaw);
ZVM_BUILTIN(vectoangles);
ZVM_BUILTIN(crossproduct);
ZVM_BUILTIN(random);
ZVM_BUILTIN(rint);
ZVM_BUILTIN(floor);
ZVM_BUILTIN(ceil);
ZVM_BUILTIN(fabs);
ZVM_BUILTIN(sin);
ZVM_BUILTIN(cos);
ZVM_BUILTIN(sqrt);
ZVM_BUILTIN(pow);
ZVM_BUILTIN(asin);
ZVM_BUILTIN(acos);
ZVM_BUILTIN(atan);
ZVM_BUILTIN(atan2);
ZVM_BUILTIN(tan);
ZVM_BUILTIN(log);
ZVM_BUILTIN(min);
ZVM_BUILTIN(max);
ZVM_BUILTIN(bound);
ZVM_BUILTIN(mod);
ZVM_BUILTIN(anglemod);
ZVM_BUILTIN(bitshift);
ZVM_BUILTIN(ftoi);
ZVM_BUILTIN(itof);

// Entities and program control.
ZVM_BUILTIN(findfloat);
ZVM_BUILTIN(findflags);
ZVM_BUILTIN(edict_num);
ZVM_BUILTIN(num_for_edict);
ZVM_BUILTIN(wasfreed);
ZVM_BUILTIN(copyentity);
ZVM_BUILTIN(dprint);
ZVM_BUILTIN(break_);
ZVM_BUILTIN(traceon);
ZVM_BUILTIN(traceoff);

// Table queries.
ZVM_BUILTIN(checkextension);
ZVM_BUILTIN(checkbuiltin);
ZVM_BUILTIN(builtin_find);

// Strings (builtins_string.cpp).
ZVM_BUILTIN(ftos);
ZVM_BUILTIN(vtos);
ZVM_BUILTIN(etos);
ZVM_BUILTIN(stof);
ZVM_BUILTIN(strlen);
ZVM_BUILTIN(strcat);
ZVM_BUILTIN(substring);
ZVM_BUILTIN(stov);
ZVM_BUILTIN(strzone);
ZVM_BUILTIN(strunzone);
ZVM_BUILTIN(strstrofs);
ZVM_BUILTIN(str2chr);
ZVM_BUILTIN(chr2str);
ZVM_BUILTIN(strconv);
ZVM_BUILTIN(strpad);
ZVM_BUILTIN(strncmp);
ZVM_BUILTIN(strcmp);
ZVM_BUILTIN(strcasecmp);
ZVM_BUILTIN(strncasecmp);
ZVM_BUILTIN(strtrim);
ZVM_BUILTIN(stoi);
ZVM_BUILTIN(itos);
ZVM_BUILTIN(stoh);
ZVM_BUILTIN(htos);
ZVM_BUILTIN(strtolower);
ZVM_BUILTIN(strtoupper);
ZVM_BUILTIN(strreplace);
ZVM_BUILTIN(strireplace);

// Formatted text (builtins_sprintf.cpp).
ZVM_BUILTIN(sprintf);

// Tokens and info strings (builtins_token.cpp).
ZVM_BUILTIN(infoadd);
ZVM_BUILTIN(infoget);
ZVM_BUILTIN(tokenize);
ZVM_BUILTIN(argv);
ZVM_BUILTIN(argc);
ZVM_BUILTIN(tokenize_console);

#undef ZVM_BUILTIN

} // namespace zvm::ops
