// Game text conversions: the game's one-byte character set at the edges, UTF-8 inside.
//
//   utf8_decode / utf8_next / utf8_append   strict UTF-8 decoding and encoding helpers
//   is_valid_utf8 / utf8_lossy              whole-text check; invalid sequences replaced by U+FFFD
//   is_unicode_white_space, skip_/trim_...  the Unicode White_Space property
//   latin1_to_utf8(bytes)                   game bytes as UTF-8 (a view of the input when all are ASCII)
//   latin1_to_utf8_string(bytes)            the same, always an owned text
//   utf8_to_latin1(text)                    one game byte per character, "?" above U+00FF
//   GameTextScan / game_text_next           the item scan that finds UTF-8 typed into game text
//   game_text_glyphs(text)                  game text repaired for a Unicode font, or none
//   transliterate_to_ascii(text)            accented Latin, Cyrillic and typography approximated in ASCII
//   cyrillic_to_latin(c)                    Latin transcription of one character of U+0400..U+04FF
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zcore {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes one strict UTF-8 sequence (no overlong forms, no surrogates, nothing above U+10FFFF) at the
// start of `bytes`. Returns its length, or 0 when the bytes there are not a valid sequence.
std::size_t utf8_decode(std::string_view bytes, char32_t& out);

// The character at `pos`, advancing `pos` past it; an invalid byte yields U+FFFD and advances by one.
char32_t utf8_next(std::string_view text, std::size_t& pos);

void utf8_append(std::string& out, char32_t c);

bool is_valid_utf8(std::string_view bytes);
// `bytes` as UTF-8, each invalid sequence replaced by one U+FFFD: a lone byte, or the longest start of a
// sequence that could have been valid (so E0 80 gives two and F0 9F 98 followed by a blank gives one).
std::string utf8_lossy(std::string_view bytes);

// The Unicode White_Space property.
constexpr bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// `text` without Unicode white space at its start.
std::string_view skip_unicode_white_space(std::string_view text);
// `text` without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view text);

// Private-use plane where a Unicode font keeps the game font's special glyphs: byte b >= 0x80 is drawn
// as kGameGlyphBase + b.
inline constexpr char32_t kGameGlyphBase = 0xE000;

// UTF-8 text that is either a view of the converted input or a text of its own.
class ConvertedText {
public:
    static ConvertedText borrowed(std::string_view view) { return ConvertedText(view); }
    static ConvertedText owned(std::string text) { return ConvertedText(std::move(text)); }

    bool is_owned() const { return owned_.has_value(); }
    std::string_view view() const { return owned_ ? std::string_view(*owned_) : view_; }
    std::string to_string() const { return std::string(view()); }

private:
    explicit ConvertedText(std::string_view view) : view_(view) {}
    explicit ConvertedText(std::string text) : owned_(std::move(text)) {}
    std::string_view view_;
    std::optional<std::string> owned_;
};

ConvertedText latin1_to_utf8(std::string_view game_bytes);
std::string latin1_to_utf8_string(std::string_view game_bytes);
std::string utf8_to_latin1(std::string_view text);

struct GameTextItem {
    enum class Kind : uint8_t { raw_byte, decoded };
    Kind kind;
    char32_t value; // the byte (0..255) or the decoded character
};

// Scan state of game_text_next over the bytes of a game text.
struct GameTextScan {
    std::string_view bytes;
    std::size_t pos = 0;
    std::size_t valid_end = 0; // end of the last run of high bytes found to be valid UTF-8
};

std::optional<GameTextItem> game_text_next(GameTextScan& scan);

// A text whose characters are all U+00FF or lower is taken as game bytes; when some of them are UTF-8
// that a modern client typed, returns the text with those decoded and the remaining high bytes moved to
// the private-use glyphs. None when the text needs no repair.
std::optional<std::string> game_text_glyphs(std::string_view text);

std::string transliterate_to_ascii(std::string_view text);

// Latin transcription of a Cyrillic character ("" for the hard and soft signs, "?" for the rest of the
// block and for characters outside it).
std::string_view cyrillic_to_latin(char32_t c);

} // namespace zcore
