/*
 * Decodes, filters and re-encodes text one character at a time.
 */
#include "zcore/display_name.h"

#include "zcore/game_text.h"

namespace zcore {

std::string display_name_clip(std::string_view text, std::size_t n) {
    std::string out;
    std::size_t pos = 0, count = 0;
    while (pos < text.size() && count < n) {
        char32_t c = utf8_next(text, pos);
        // Tested after decoding: U+0085 arrives as two bytes, C2 85, yet becomes one '?'.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = U'?';
        utf8_append(out, c);
        ++count;
    }
    return out;
}

} // namespace zcore
