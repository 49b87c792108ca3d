/*
 * Runs arbitrary bytes through catalog parsing and merging, template formatting, line wrapping and
 * text conversion, and checks properties that must hold for whatever input. The catalog made in
 * two steps, merge then make, is the reference for the one compiled directly. The checks after
 * that share only the raw input, and calls cast to void just have to return.
 */
#include "zcore/catalog.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zcore/linebreak.h"

#include "tests/support/fuzz.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    // The literal with Stra is split before its e because a hex escape takes every hex digit after
    // it, so \x9fe would be one escape.
    return zsupport::FuzzInputs{
        text("# c\r\n@ Back\r\nfr Retour\r\nFR x\r\nfr dup\r\n@ Line\\n\\\npt-BR {} {1} {{}}\n"),
        text("fr before\n@ Loading {}...\nde Lade {}...\n"),
        text("\xe3\x80\x8c\xe3\x81\x93\xe3\x82\x93\xe3\x80\x8d abc\xe6\x97\xa5\xe2\x80\x8b(x) \xed\x95\x9c"),
        text("A\xc3\x83\xc2\xa9 \xc2\x80 Stra\xc3\x9f"
             "e \xd0\x81\xd0\xbb\xd0\xba\xd0\xb0"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    auto parsed = zcore::lang_catalog_parse("fuzz.txt", input);
    for (const auto& e : parsed.entries) {
        ZORVA_FUZZ_CHECK(e.key.size() <= size);
        for (const auto& t : e.translations) ZORVA_FUZZ_CHECK(t.first > 0 && t.first < zcore::kLangCount);
    }
    zcore::CatalogSource base[] = {{"menu.txt", input}};
    // The same bytes serve as base and as language file, so both sides of the merge hold the same
    // keys.
    zcore::CatalogSource files[] = {{"languages/pl.txt", input, 6}};
    auto merged = zcore::lang_catalog_merge(base, files);
    auto catalog = zcore::lang_catalog_make(merged.entries);
    ZORVA_FUZZ_CHECK(catalog.translation_count(0) == 0);
    // The one-time construction skips the entries; its tables must be the merge's.
    auto compiled = zcore::lang_catalog_compile(base, files);
    ZORVA_FUZZ_CHECK(compiled.key_count() == catalog.key_count());
    for (const auto& e : merged.entries)
        for (uint8_t lang = 0; lang < zcore::kLangCount; ++lang)
            ZORVA_FUZZ_CHECK(compiled.find(lang, e.key) == catalog.find(lang, e.key));

    // Formatting writes no more than the template plus every argument once per placeholder.
    std::string_view args[] = {"a", "bb"};
    std::string formatted = zcore::lang_format(input, args);
    // Both arguments fit in the two bytes that {} takes: {}{} is 4 bytes, its arguments add at
    // most 4, and the limit is 8.
    ZORVA_FUZZ_CHECK(formatted.size() <= size * 2);
    (void)zcore::lang_translate(static_cast<uint8_t>(size), input);
    (void)zcore::lang_parse(input);
    (void)zcore::lang_from_locale(input);

    std::size_t covered = 0;
    for (const auto& u : zcore::lang_wrap_lines(input)) {
        ZORVA_FUZZ_CHECK(!u.text.empty());
        // Bytes may be skipped between units but not used twice: a 4-byte unit at offset 3 sets
        // covered to 7, so the next starts at 7 or later.
        ZORVA_FUZZ_CHECK(u.text.data() >= input.data() + covered);
        covered = static_cast<std::size_t>(u.text.data() - input.data()) + u.text.size();
        ZORVA_FUZZ_CHECK(covered <= size);
    }
    ZORVA_FUZZ_CHECK(zcore::text_display_width(input) <= 2 * size);
    (void)zcore::text_has_wide_chars(input);

    // Game bytes survive the trip through UTF-8 exactly.
    ZORVA_FUZZ_CHECK(zcore::utf8_to_latin1(zcore::latin1_to_utf8(input).view()) == input);
    if (auto glyphs = zcore::game_text_glyphs(input)) ZORVA_FUZZ_CHECK(!glyphs->empty());
    std::string ascii = zcore::transliterate_to_ascii(input);
    // Without the cast, a signed char of 0x80 or above would be negative and pass.
    for (char c : ascii) ZORVA_FUZZ_CHECK(static_cast<uint8_t>(c) < 0x80);
    return 0;
}
