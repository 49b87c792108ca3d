// What differs between the platforms the program builds for, kept in one place so the rest stays portable.
//
//   kCaseFoldingDisk                 whether the disk matches names without regard to letter case
//   platform_os() / platform_arch()  the platform and processor the program was built for ("windows",
//                                    "linux"; "x86_64", ...), as the statistics file records them
//   wide_from_utf8(text)             UTF-8 as wide characters (UTF-16 on Windows, UTF-32 elsewhere);
//                                    invalid bytes become U+FFFD
//   utf8_from_wide(text)             the reverse; an unpaired surrogate becomes U+FFFD
//   env_get(name)                    an environment variable as UTF-8, or absent when it is not set
//
// Every wide-character Windows call takes its text through wide_from_utf8 and utf8_from_wide, so paths
// and names are UTF-8 everywhere above (path_text and path_from_text in zcore/path.h use them).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zcore {

#ifdef _WIN32
inline constexpr bool kCaseFoldingDisk = true;
#else
inline constexpr bool kCaseFoldingDisk = false;
#endif

std::string_view platform_os();
std::string_view platform_arch();

std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

std::optional<std::string> env_get(std::string_view name);

} // namespace zcore
