/*
 * Checks conversions between Latin-1, UTF-8, game glyph codes and plain ASCII against tables of
 * exact bytes. The early tests cover whole-string conversion and the single-character decoder and
 * encoder. The u8 helper then uses that encoder to build inputs for the glyph repair test. The
 * later tests cover the item scanner, the ASCII approximations and the replacement of invalid
 * bytes. Malformed input has an exact expected result in each direction, so a change in how bad
 * bytes are grouped shows up here.
 */
#include "zcore/game_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Latin1ToUtf8, ViewsAsciiAndEncodesHighBytes) {
    std::string ascii = "Hi";
    auto v = zcore::latin1_to_utf8(ascii);
    EXPECT_FALSE(v.is_owned());
    // Equal pointers show that nothing was copied: ASCII is the same in both encodings, so the
    // result borrows the caller's bytes and is valid only while that string lives.
    EXPECT_EQ(v.view().data(), ascii.data());

    // A high byte becomes two: E9 is 11 101001 in bits, giving C3 and A9. The last row passes
    // explicit lengths because a plain literal would end at its NUL.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"H\xe9", "H\xc3\xa9"},
        {"\x80", "\xc2\x80"},
        {"\xff", "\xc3\xbf"},
        {std::string("a\0b\xbf", 4), std::string("a\0b\xc2\xbf", 5)},
    };
    for (const auto& c : cases) {
        auto r = zcore::latin1_to_utf8(c.in);
        EXPECT_TRUE(r.is_owned());
        EXPECT_EQ(r.view(), c.out);
        EXPECT_EQ(zcore::latin1_to_utf8_string(c.in), c.out);
    }
    EXPECT_EQ(zcore::latin1_to_utf8_string("Hi"), "Hi");
}

TEST(Utf8ToLatin1, OneBytePerCharacter) {
    // Literals such as "a\xff" "b" are cut in two because a hex escape swallows each hex digit
    // that follows. Bad input costs one '?' per byte: E6 97 gives two, while the complete E6 97 A5
    // gives one.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\xc3\xa9", "\xe9"},
        {"\xe2\x82\xac", "?"},              // euro sign
        {"\xe6\x97\xa5\xe6\x9c\xac", "??"}, // two CJK characters
        {"\xc2\x80\xc3\xbf", "\x80\xff"},
        {"a\xff"
         "b",
         "a?b"},            // an invalid byte is one unknown character
        {"\xe6\x97", "??"}, // truncated sequence
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(zcore::utf8_to_latin1(c.in), c.out) << c.in;
}

TEST(Latin1Utf8, EveryByteRoundTrips) {
    std::string all;
    // The counter is an int because an 8-bit one would wrap before reaching 256.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // The temporary result lives until the end of the full expression, so its view is still valid
    // during the outer call.
    EXPECT_EQ(zcore::utf8_to_latin1(zcore::latin1_to_utf8(all).view()), all);
}

TEST(Utf8Decode, RejectsMalformedSequences) {
    struct Case {
        std::string in;
        std::size_t len;
        char32_t c;
    } cases[] = {
        {"A", 1, 'A'},
        {"\xc3\xa9", 2, 0xE9},
        {"\xf0\x9f\x98\x80", 4, 0x1F600},
        {"\xc0\x80", 0, 0},         // overlong NUL
        {"\xe0\x80\x80", 0, 0},     // overlong
        {"\xed\xa0\x80", 0, 0},     // surrogate
        {"\xf4\x90\x80\x80", 0, 0}, // above U+10FFFF
        {"\x80", 0, 0},
        {"\xe2\x82", 0, 0},
    };
    for (const auto& c : cases) {
        char32_t got = 0;
        EXPECT_EQ(zcore::utf8_decode(c.in, got), c.len) << c.in;
        // A length of 0 means refusal; the output character is then not checked.
        if (c.len) {
            EXPECT_EQ(got, c.c);
        }
    }
    std::string out;
    zcore::utf8_append(out, 0x1F600);
    zcore::utf8_append(out, 0xD800); // not encodable: the replacement character
    EXPECT_EQ(out, "\xf0\x9f\x98\x80\xef\xbf\xbd");
}

// Encodes code points, so a row can show UTF-8 bytes that were each typed as a character: {0xC3,
// 0xA9} becomes the four bytes C3 83 C2 A9.
std::string u8(std::initializer_list<char32_t> cs) {
    std::string s;
    for (char32_t c : cs) zcore::utf8_append(s, c);
    return s;
}

TEST(GameTextGlyphs, RepairsTypedUtf8Only) {
    // Each run of non-ASCII characters is judged as a whole. In A C3 A9 space 80, the first run
    // decodes to E9 and the lone 80 becomes 0xE000 + 0x80. If no run decodes, the result is
    // nullopt, as for A 80.
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {u8({'A', 0xC3, 0xA9, 'B'}), u8({'A', 0xE9, 'B'})},
        {u8({'A', 0x80}), std::nullopt},
        {u8({0x65E5}), std::nullopt},
        {u8({'A', 0xC3, 0xA9, 0x80}), std::nullopt}, // C3 A9 80 is not valid UTF-8
        {u8({'A', 0xC3, 0xA9, ' ', 0x80}), u8({'A', 0xE9, ' ', 0xE080})},
        {u8({0xE6, 0x97, 0xA5, 0xC3}), std::nullopt},
        {u8({0xE6, 0x97, 0xA5, '!', 0xFF}), u8({0x65E5, '!', 0xE0FF})},
        {"plain", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(zcore::game_text_glyphs(c.in), c.out) << c.in;
}

TEST(GameTextNext, ItemsOfMixedRuns) {
    // Bytes: 41 C3 A9 20 80 E2 82
    zcore::GameTextScan scan{"A\xc3\xa9 \x80\xe2\x82"};
    using K = zcore::GameTextItem::Kind;
    // ASCII counts as raw_byte, and so does each byte of the cut sequence E2 82; only a complete
    // multi-byte sequence is decoded.
    struct Want {
        K kind;
        char32_t value;
    } want[] = {{K::raw_byte, 'A'},  {K::decoded, 0xE9},  {K::raw_byte, ' '},
                {K::raw_byte, 0x80}, {K::raw_byte, 0xE2}, {K::raw_byte, 0x82}};
    for (const auto& w : want) {
        auto item = zcore::game_text_next(scan);
        // Must be an ASSERT, since the item is dereferenced next.
        ASSERT_TRUE(item);
        EXPECT_EQ(item->kind, w.kind);
        EXPECT_EQ(item->value, w.value);
    }
    EXPECT_FALSE(zcore::game_text_next(scan));
}

TEST(Transliterate, AsciiApproximations) {
    // One character can give several letters (Щ gives "Shch") or none (ъ vanishes in "Obekt"). A
    // character with no approximation gives a single '?'.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Stra\xc3\x9f"
         "e",
         "Strasse"},
        {"\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0", "Yolka"},                 // Ёлка
        {"\xd0\x9e\xd0\xb1\xd1\x8a\xd0\xb5\xd0\xba\xd1\x82", "Obekt"}, // Объект
        {"\xc2\xbd", "?"},                                             // ½
        {"\xe2\x80\x9eZitat\xe2\x80\x9c", "\"Zitat\""},
        {"\xc2\xa9 \xe2\x84\xa2 \xc2\xae", "(C) (TM) (R)"},
        {"a\xe2\x80\xa6"
         "b\xe2\x80\x94"
         "c",
         "a...b-c"},
        {"\xc3\x86\xc3\xa6\xc5\x92\xc3\xbe", "AEaeOEth"},
        {"\xd0\xa9\xd1\x8e", "Shchyu"},      // Щю
        {"\xd2\x90", "?"},                   // Ґ: in the block, not in the table
        {"\xc2\xbf\xc4\xa6\xc5\xbf", "???"}, // ¿ Ħ ſ
        {"\xc2\xa0\xe2\x80\xaf", "  "},
        {"\xff", "?"},
        {"plain ascii\t", "plain ascii\t"},
    };
    for (const auto& c : cases) EXPECT_EQ(zcore::transliterate_to_ascii(c.in), c.out) << c.in;
}

TEST(CyrillicToLatin, LettersAndSigns) {
    EXPECT_EQ(zcore::cyrillic_to_latin(0x416), "Zh");
    EXPECT_EQ(zcore::cyrillic_to_latin(0x44F), "ya");
    // The hard and soft signs give an empty string, which differs from the "?" for a character
    // without an entry.
    EXPECT_EQ(zcore::cyrillic_to_latin(0x42A), "");
    EXPECT_EQ(zcore::cyrillic_to_latin(0x44C), "");
    EXPECT_EQ(zcore::cyrillic_to_latin(0x404), "?");
    EXPECT_EQ(zcore::cyrillic_to_latin('A'), "?");
}

TEST(Utf8Lossy, ReplacesEachInvalidSequence) {
    // A cut sequence that could still have become valid is replaced once. ED may be followed only
    // by 80 to 9F, so in ED A0 80 each byte is bad by itself and three replacements appear.
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x82"
         "A",
         "\xEF\xBF\xBD"
         "A"},                                    // a cut three-byte sequence is one replacement
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong forms are two bad bytes
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
        {"\xF5\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // F5 and above start nothing
        {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong three-byte form
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zcore::utf8_lossy(c.in), c.out);
        // Text is valid exactly when the replacement leaves it unchanged, so one table checks both
        // functions.
        EXPECT_EQ(zcore::is_valid_utf8(c.in), c.in == c.out);
    }
}

} // namespace
