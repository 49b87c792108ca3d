// Names from files and servers made safe to show in one line of the menus.
//
//   display_name_clip(text, n)   control characters and U+007F..U+009F as '?', then at most n characters
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zcore {

// Characters are Unicode scalar values of the UTF-8 text; bytes that do not decode count as one
// character each and show as U+FFFD, so a damaged name can never run past its line.
std::string display_name_clip(std::string_view text, std::size_t n);

} // namespace zcore
