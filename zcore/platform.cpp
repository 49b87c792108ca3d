/*
 * Gives the rest of the program its process surroundings as UTF-8: build target, environment,
 * arguments and its own executable path. On Windows the wide system calls are used, and their text
 * passes through one pair of converters, wide_from_utf8 going in and utf8_from_wide coming out.
 * Elsewhere the system's bytes are handed on unchanged. No state is kept between calls.
 */
#include "zcore/platform.h"

#include "zcore/game_text.h"

#include <cstdlib>

#ifndef _WIN32
#include <unistd.h>
#endif

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace zcore {

std::string_view platform_os() {
#if defined(_WIN32)
    return "windows";
#elif defined(__linux__)
    return "linux";
#elif defined(__APPLE__)
    return "macos";
#elif defined(__FreeBSD__)
    return "freebsd";
#else
    return "unknown";
#endif
}

std::string_view platform_arch() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#elif defined(__arm__)
    return "arm";
#else
    return "unknown";
#endif
}

std::wstring wide_from_utf8(std::string_view text) {
    // Broken bytes are replaced as utf8_lossy replaces them, so a name reads the same in either form.
    std::string repaired;
    // `repaired` is declared outside this block because `text` is pointed at it and read until the
    // function returns.
    if (!is_valid_utf8(text)) {
        repaired = utf8_lossy(text);
        text = repaired;
    }
    std::wstring out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf8_next(text, pos);
        if constexpr (sizeof(wchar_t) == 2) {
            // A 16-bit wchar_t needs two units above U+FFFF. For U+1F600, v is 0xF600: the top ten
            // bits, 0x3D, give 0xD83D and the low ten, 0x200, give 0xDE00.
            if (c >= 0x10000) {
                const char32_t v = c - 0x10000;
                out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
                out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
                continue;
            }
        }
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

std::string utf8_from_wide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            c &= 0xFFFF;
            // A high surrogate is joined only with a low one right after it: 0xD83D, 0xDE00
            // becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra ++i keeps the low half from
            // being read again.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
                const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        // Joined pairs are at least 0x10000 by now, so a value still in the surrogate range had no
        // partner.
        if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = kReplacementChar;
        utf8_append(out, c);
    }
    return out;
}

std::optional<std::string> env_get(std::string_view name) {
#ifdef _WIN32
    // The narrow getenv gives the ANSI code page's text, which loses what a user folder such as
    // C:\Users\Jörg holds.
    const std::wstring wide = wide_from_utf8(name);
    const wchar_t* value = _wgetenv(wide.c_str());
    if (!value) return std::nullopt;
    return utf8_from_wide(value);
#else
    // A string_view need not end in a NUL, which getenv requires, hence the copy. A variable set
    // to nothing comes back as an empty string, not as absent.
    const std::string owned(name);
    const char* value = std::getenv(owned.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
#endif
}

#ifdef _WIN32
namespace {

// Absent when Windows cannot split the line.
std::optional<std::vector<std::string>> split_command_line(const wchar_t* line) {
    int count = 0;
    wchar_t** split = CommandLineToArgvW(line, &count);
    if (!split) return std::nullopt;
    std::vector<std::string> out;
    // Starts at 1 to drop the program name. The strings are copied out before LocalFree, which
    // releases the whole array in one block.
    for (int i = 1; i < count; ++i) out.push_back(utf8_from_wide(split[i]));
    LocalFree(split);
    return out;
}

} // namespace

std::vector<std::string> args_from_command_line(std::wstring_view line) {
    // An empty line makes CommandLineToArgvW name the running program instead; there is nothing to split.
    if (line.empty()) return {};
    const std::wstring owned(line);
    return split_command_line(owned.c_str()).value_or(std::vector<std::string>{});
}
#endif

std::vector<std::string> process_args(int argc, char** argv) {
#ifdef _WIN32
    // A line that splits into no arguments still returns here with an empty list; argv is used
    // only when there is no line or the split fails.
    if (const wchar_t* line = GetCommandLineW(); line && *line)
        if (auto args = split_command_line(line)) return std::move(*args);
#endif
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
    return out;
}

std::optional<std::string> running_program_path() {
#ifdef _WIN32
    std::wstring buf(260, L'\0');
    for (int tries = 0; tries < 8; ++tries) {
        const DWORD got = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (got == 0) return std::nullopt;
        // A result that fills the buffer may have been cut short, so only a shorter one is
        // accepted; otherwise the buffer doubles, up to 33280 characters on the eighth try.
        if (got < buf.size()) {
            buf.resize(got);
            return utf8_from_wide(buf);
        }
        buf.resize(buf.size() * 2);
    }
    return std::nullopt;
#elif defined(__linux__)
    std::string buf(256, '\0');
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t got = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (got <= 0) return std::nullopt;
        // readlink cuts a long path without an error and adds no NUL, so a full buffer means
        // trying again with twice the room, and the count sets the final length.
        if (static_cast<size_t>(got) < buf.size()) {
            buf.resize(static_cast<size_t>(got));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
    return std::nullopt;
#else
    return std::nullopt;
#endif
}

} // namespace zcore
