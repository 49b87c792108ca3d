// What differs between the platforms the program builds for, kept in one place so the rest stays portable.
//
//   kCaseFoldingDisk                 whether the disk matches names without regard to letter case
//   platform_os() / platform_arch()  the platform and processor the program was built for ("windows",
//                                    "linux"; "x86_64", ...), as the statistics file records them
//   wide_from_utf8(text)             UTF-8 as wide characters (UTF-16 on Windows, UTF-32 elsewhere);
//                                    invalid bytes become U+FFFD
//   utf8_from_wide(text)             the reverse; an unpaired surrogate becomes U+FFFD
//   env_get(name)                    an environment variable as UTF-8, or absent when it is not set
//   process_args(argc, argv)         the arguments after the program name, as UTF-8
//   running_program_path()           the running program's own executable file, absent when the system
//                                    cannot tell
//   args_from_command_line(line)     (Windows) a UTF-16 command line split as the C runtime splits it,
//                                    program name dropped
//
// Every wide-character Windows call takes its text through wide_from_utf8 and utf8_from_wide, so paths
// and names are UTF-8 everywhere above (path_text and path_from_text in zcore/path.h use them).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

std::optional<std::string> running_program_path();

// On Windows the narrow argv holds the ANSI code page's rendering of each argument, which loses every
// character that page lacks ("-basedir D:\Zörva" under a Cyrillic page); the arguments are read from
// the UTF-16 command line instead, and argv only when that cannot be split. Elsewhere argv is what the
// system gave: bytes, which are UTF-8 by convention and pass unchanged (a path may hold other bytes).
std::vector<std::string> process_args(int argc, char** argv);

#ifdef _WIN32
std::vector<std::string> args_from_command_line(std::wstring_view line);
#endif

} // namespace zcore
