/*
 * Checks which magic and version pairs the lit and dlit readers accept, what they return and the
 * exact error text for the rest. The inputs come from build_lit, which puts a magic and a version
 * before the payload, or are short byte lists that end inside that header. lit_read returns a
 * variant holding either plain bytes or 32-bit words, while dlit_read returns direction bytes;
 * both report errors through display().
 */
#include "zformats/lit.h"

#include "tests/support/format_builders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zsupport;
using zformats::dlit_read;
using zformats::lit_read;
using Bytes = std::vector<uint8_t>;

TEST(LitRead, AcceptedForms) {
    struct Case {
        // hdr says which variant is expected, and so whether words or rgb is compared; the other
        // field is ignored.
        const char* name;
        Bytes file;
        bool hdr;
        Bytes rgb;
        std::vector<uint32_t> words;
    };
    // Three little-endian words: 1, 2 and 0xFFFFFFFF.
    const Bytes twelve = {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // The single sample byte shows that plain data need not be a multiple of three bytes, unlike
    // dlit data.
    const std::vector<Case> cases = {
        {"empty rgb", build_lit("ZLIT", 1, {}), false, {}, {}},
        {"one sample byte", build_lit("ZLIT", 1, {9}), false, {9}, {}},
        {"ZLIT 2", build_lit("ZLIT", 2, twelve), true, {}, {1, 2, 0xFFFFFFFF}},
        {"ZLIT 65537", build_lit("ZLIT", 65537, twelve), true, {}, {1, 2, 0xFFFFFFFF}},
        {"LIT2 1", build_lit("LIT2", 1, twelve), true, {}, {1, 2, 0xFFFFFFFF}},
        {"LIT2 2", build_lit("LIT2", 2, {}), true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = lit_read(c.file);
        ASSERT_TRUE(r) << r.error().display();
        if (c.hdr) {
            // The alternative is checked first because std::get throws on the wrong one.
            ASSERT_TRUE(std::holds_alternative<zformats::LitHdr>(*r));
            EXPECT_EQ(std::get<zformats::LitHdr>(*r).words, c.words);
        } else {
            ASSERT_TRUE(std::holds_alternative<zformats::LitRgb>(*r));
            EXPECT_EQ(std::get<zformats::LitRgb>(*r).bytes, c.rgb);
        }
    }
}

TEST(LitRead, Failures) {
    struct Case {
        Bytes file;
        std::string want;
    };
    // Offset 8 is just after magic and version. Even the bad magic is reported there, so lit_read
    // reads both before it judges either. A read that runs out of data reports where it began, 4
    // for the version and 0 for the magic. Versions are printed as signed, so 0xFFFFFFFF shows as
    // -1.
    const std::vector<Case> cases = {
        {build_lit("ZLIT", 65537, Bytes(14)), "lit: HDR lit size 14 not multiple of 4 (at offset 8)"},
        {build_lit("LIT2", 3, {}), "lit: unsupported version 3 (at offset 8)"},
        {build_lit("LIT2", 0xFFFFFFFF, {}), "lit: unsupported version -1 (at offset 8)"},
        {build_lit("ZLIT", 0, {}), "lit: unsupported version 0 (at offset 8)"},
        {build_lit("QLIT", 1, {}), "lit: bad magic (at offset 8)"},
        {Bytes{'Z', 'L', 'I', 'T', 1, 0}, "lit: unexpected end of data reading 4 bytes (at offset 4)"},
        {Bytes{'Z', 'L'}, "lit: unexpected end of data reading 4 bytes (at offset 0)"},
    };
    for (const auto& c : cases) {
        auto r = lit_read(c.file);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.want);
    }
}

TEST(DlitRead, DirectionsAndFailures) {
    auto ok = dlit_read(build_lit("ZLIT", 1, {1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(ok) << ok.error().display();
    EXPECT_EQ(ok->directions, (Bytes{1, 2, 3, 4, 5, 6}));
    // No directions at all is valid, since 0 is a multiple of 3.
    auto empty = dlit_read(build_lit("ZLIT", 1, {}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->directions.empty());

    struct Case {
        Bytes file;
        std::string want;
    };
    // Here a bad magic is reported at offset 4, so dlit_read refuses it before it reads the
    // version. LIT2 is not accepted in this format, nor is version 2.
    const std::vector<Case> cases = {
        {build_lit("LIT2", 1, {}), "dlit: bad magic (at offset 4)"},
        {build_lit("ZLIT", 2, {}), "dlit: unsupported version 2 (at offset 8)"},
        {build_lit("ZLIT", 1, {1, 2, 3, 4, 5}), "dlit: dlit size 5 not multiple of 3 (at offset 8)"},
        {Bytes{'Z', 'L', 'I', 'T'}, "dlit: unexpected end of data reading 4 bytes (at offset 4)"},
    };
    for (const auto& c : cases) {
        auto r = dlit_read(c.file);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.want);
    }
}

TEST(BytesToU32Vec, DropsTrailingPart) {
    // Eleven bytes give two words, the second being 0x100 = 256, and the three bytes left over are
    // dropped without an error.
    EXPECT_EQ(zformats::bytes_to_u32_vec(Bytes{1, 0, 0, 0, 0, 1, 0, 0, 7, 7, 7}),
              (std::vector<uint32_t>{1, 256}));
    EXPECT_TRUE(zformats::bytes_to_u32_vec(Bytes{1, 2, 3}).empty());
}

} // namespace
