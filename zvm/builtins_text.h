// The VM's own builtins over strings, formatted text, tokens and info strings.
//
// The operations themselves are declared in zvm/builtin_ops.h (namespace zvm::ops) and bound through the
// builtin table. Shared here:
//   kMaxZonedString, kMaxEngineStringSlots   limits of strzone
//     vm_integer_text / vm_one_decimal_text / vm_shortest_text / vm_general_text / vm_float_is_integral
#pragma once

#include "zvm/vm.h"

#include <string>
#include <string_view>

namespace zvm {

// Zoned strings are capped so that a program doubling a string in a loop fails instead of exhausting
// memory; so is the number of engine string slots a program may hold at once.
inline constexpr size_t kMaxZonedString = 1u << 20;
inline constexpr size_t kMaxEngineStringSlots = 1u << 20;

bool vm_float_is_integral(float v);
// Decimal digits of a 32-bit integer, '-' in front when negative.
std::string vm_integer_text(int32_t v);
// The nearest one-decimal text of v's exact value, right-aligned to 5 characters ("  3.1", " -0.0").
std::string vm_one_decimal_text(float v);
// The shortest decimal that reads back as v, without exponent ("0.1", "10000000000", "NaN", "-inf").
std::string vm_shortest_text(float v);
// The integer form when v is integral, else the shortest text: sprintf's %g and the entity dump.
std::string vm_general_text(float v);

} // namespace zvm
