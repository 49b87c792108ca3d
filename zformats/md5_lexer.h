// The tokenizer and typed reads shared by the MD5 mesh and animation readers.
//
//   Md5Lexer                      the text's bytes and a position
//   md5_next_token                next token or none at the end (or at a token that is not UTF-8)
//   md5_peek_token                the next token without consuming it
//   md5_expect_token / _keyword, md5_parse_int / _count / _float / _vec3, md5_read_header
//
// Every failure is a FormatError of format "md5" with a plain message (no offset).
#pragma once

#include "zformats/format_reader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zformats {

struct Md5Lexer {
    std::span<const uint8_t> input;
    size_t position = 0;

    explicit Md5Lexer(std::span<const uint8_t> bytes) : input(bytes) {}
};

inline constexpr const char* kMd5Format = "md5";

std::optional<std::string_view> md5_next_token(Md5Lexer& lx);
std::optional<std::string_view> md5_peek_token(Md5Lexer& lx);
FormatResult<std::string_view> md5_expect_token(Md5Lexer& lx);
FormatResult<bool> md5_expect_keyword(Md5Lexer& lx, std::string_view keyword);
FormatResult<int64_t> md5_parse_int(Md5Lexer& lx);
// An integer in 0..max; a max of -1 accepts nothing (an index into an empty list).
FormatResult<int64_t> md5_parse_count(Md5Lexer& lx, int64_t max);
FormatResult<float> md5_parse_float(Md5Lexer& lx);
FormatResult<zcore::Vec3> md5_parse_vec3(Md5Lexer& lx);
FormatResult<bool> md5_read_header(Md5Lexer& lx);

// The text between double quotes, as the MD5 messages show names and tokens.
std::string md5_quoted(std::string_view text);
// A plain error of format "md5".
inline FormatError md5_error(std::string message) {
    return format_error(kMd5Format, std::move(message));
}

} // namespace zformats

// Consumes an expected keyword inside a function returning a FormatResult, handing a mismatch on.
#define MD5_EXPECT(lx, keyword)                                                                              \
    do {                                                                                                     \
        auto md5_expect_result = ::zformats::md5_expect_keyword(lx, keyword);                                \
        if (!md5_expect_result) return std::move(md5_expect_result).take_error();                            \
    } while (0)

namespace zformats {} // namespace zformats
