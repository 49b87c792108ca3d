/*
 * Tests the registry of console variables and the conversion between their text and float values.
 * Code registers a cvar with a default and flags, while user text may set it before or after that,
 * and either call finds an existing entry by a hash of the name with ASCII case folded. The
 * entry's index is its lasting handle, and the flags decide whether it is written to the
 * configuration and who may change it. Each test fills a registry of its own, so none depends on
 * another.
 */
#include "zcore/cvar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace zcore;

TEST(CvarRegistry, LookupIgnoresAsciiCaseOnly) {
    CvarRegistry reg;
    EXPECT_FALSE(cvar_find(reg, "volume"));
    // The registered spelling is what cvar_get reports later, even when the lookup used another
    // one.
    uint32_t vol = cvar_register(reg, "Volume", "0.7", CVAR_ARCHIVE);
    uint32_t utf = cvar_register(reg, "\xc3\x89t\xc3\xa9", "1", 0); // Été
    for (const char* name : {"Volume", "VOLUME", "volume"}) EXPECT_EQ(cvar_find(reg, name), vol) << name;
    // One byte too few and one too many: the whole name must match, not a prefix of it.
    EXPECT_FALSE(cvar_find(reg, "volum"));
    EXPECT_FALSE(cvar_find(reg, "volumee"));
    // Only the 't' in the middle is changed here, and it folds as an ASCII letter. The check after
    // the next one changes a byte of the first accented letter instead, and that must not match.
    EXPECT_EQ(cvar_find(reg, "\xc3\x89T\xc3\xa9"), utf);
    EXPECT_FALSE(cvar_find(reg, "\xc3\xa9t\xc3\xa9")); // non-ASCII letters keep their case
    EXPECT_EQ(cvar_get(reg, "VOLUME")->name, "Volume");
    EXPECT_FLOAT_EQ(*cvar_value(reg, "volume"), 0.7f);
    EXPECT_EQ(cvar_get(reg, "nothing"), nullptr);
    EXPECT_FALSE(cvar_value(reg, "nothing"));
}

// The first value is the offset basis of 64-bit FNV-1a, which an empty name leaves untouched.
// Folding has to happen before hashing, or "A" and "a" would land in different lists and a lookup
// in another case would miss.
TEST(CvarRegistry, HashIsFnv1aOfFoldedName) {
    EXPECT_EQ(cvar_name_hash(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(cvar_name_hash("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(cvar_name_hash("A"), cvar_name_hash("a"));
}

TEST(CvarRegistry, CollidingHashesShareAList) {
    // Two names with one hash share a list and must both be found: put alpha's index into beta's list
    // before beta exists, as a collision would.
    CvarRegistry reg;
    uint32_t a = cvar_register(reg, "alpha", "1", 0);
    reg.by_hash.add(cvar_name_hash("beta"), a);
    // The list for this hash now holds alpha's index alone. The lookup has to compare names as
    // well, or it would return alpha for "beta".
    EXPECT_FALSE(cvar_find(reg, "beta"));
    uint32_t b = cvar_register(reg, "beta", "2", 0);
    EXPECT_NE(a, b);
    ASSERT_NE(reg.by_hash.find(cvar_name_hash("beta")), nullptr);
    // The planted index of alpha plus beta's own: registering adds to a list that exists and
    // doesn't replace it.
    EXPECT_EQ(reg.by_hash.find(cvar_name_hash("beta"))->size(), 2u);
    EXPECT_EQ(cvar_find(reg, "alpha"), a);
    EXPECT_EQ(cvar_find(reg, "BETA"), b);
}

TEST(CvarRegistry, ManyCvarsStayFindable) {
    // Enough names to grow the table several times.
    CvarRegistry reg;
    // Indices are handed out in order of registration, starting at 0, and growing the table must
    // not change them.
    for (uint32_t i = 0; i < 5000; ++i) EXPECT_EQ(cvar_register(reg, "cvar_" + std::to_string(i), "0", 0), i);
    EXPECT_EQ(reg.by_hash.size(), 5000u);
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(cvar_find(reg, "CVAR_" + std::to_string(i)), i);
    EXPECT_FALSE(cvar_find(reg, "cvar_5000"));
}

// A cvar created by user text has no default from code yet, so the set text serves as its default
// and CVAR_USER marks it. Registering it later keeps the index, the spelling and the user's value,
// replaces the default with the one from code, and clears the mark.
TEST(CvarRegistry, SetBeforeRegisterKeepsUserValue) {
    CvarRegistry reg;
    auto r = cvar_set_or_create(reg, "foo", "5", 0);
    EXPECT_EQ(r.status, CVAR_SET_CHANGED);
    EXPECT_EQ(r.flags, uint32_t{CVAR_USER});
    const Cvar* foo = cvar_get(reg, "foo");
    EXPECT_EQ(foo->text, "5");
    EXPECT_EQ(foo->default_text, "5");
    EXPECT_EQ(foo->value, 5.0f);

    EXPECT_EQ(cvar_register(reg, "FOO", "1", CVAR_ARCHIVE), r.index);
    foo = cvar_get(reg, "foo");
    EXPECT_EQ(foo->name, "foo");
    EXPECT_EQ(foo->text, "5");
    EXPECT_EQ(foo->value, 5.0f);
    EXPECT_EQ(foo->default_text, "1");
    EXPECT_EQ(foo->flags, uint32_t{CVAR_ARCHIVE});
}

// Registration clears CVAR_USER but merges the other flags, so an archive request made before the
// code ran isn't lost.
TEST(CvarRegistry, SetaFlagSurvivesRegistration) {
    CvarRegistry reg;
    auto r = cvar_set_or_create(reg, "bar", "2", CVAR_ARCHIVE);
    EXPECT_EQ(r.flags, uint32_t{CVAR_ARCHIVE | CVAR_USER});
    cvar_register(reg, "bar", "0", 0);
    EXPECT_EQ(cvar_get(reg, "bar")->flags, uint32_t{CVAR_ARCHIVE});
    // Unchanged text still adds the flags.
    cvar_register(reg, "baz", "1", 0);
    // The status speaks of the text alone. It is UNCHANGED here although the call has just added
    // CVAR_ARCHIVE.
    auto same = cvar_set_or_create(reg, "baz", "1", CVAR_ARCHIVE);
    EXPECT_EQ(same.status, CVAR_SET_UNCHANGED);
    EXPECT_EQ(same.flags, uint32_t{CVAR_ARCHIVE});
}

TEST(CvarRegistry, SetResults) {
    CvarRegistry reg;
    uint32_t g = cvar_register(reg, "sv_gravity", "800", CVAR_RULE);
    auto r = cvar_set(reg, "SV_GRAVITY", "100");
    EXPECT_EQ(r.status, CVAR_SET_CHANGED);
    EXPECT_EQ(r.index, g);
    EXPECT_EQ(r.flags, uint32_t{CVAR_RULE});
    EXPECT_EQ(cvar_get(reg, "sv_gravity")->value, 100.0f);
    EXPECT_EQ(cvar_set(reg, "sv_gravity", "100").status, CVAR_SET_UNCHANGED);
    // The comparison is of bytes and not of values, so "100" and "100.0" count as different
    // although both parse to 100.
    EXPECT_EQ(cvar_set(reg, "sv_gravity", "100.0").status, CVAR_SET_CHANGED); // bytes differ

    // A float is stored through its formatted text, and the default stays as registered.
    auto f = cvar_set_float(reg, "sv_gravity", 0.5f);
    EXPECT_EQ(f.status, CVAR_SET_CHANGED);
    EXPECT_EQ(cvar_get(reg, "sv_gravity")->text, "0.5");
    EXPECT_EQ(cvar_get(reg, "sv_gravity")->default_text, "800");

    // Unlike cvar_set_or_create, these setters report an unknown name or an index out of range as
    // missing and create nothing, which the unchanged count confirms.
    std::size_t count = reg.cvars.size();
    EXPECT_EQ(cvar_set(reg, "nope", "1").status, CVAR_SET_MISSING);
    EXPECT_EQ(cvar_set_float(reg, "nope", 1).status, CVAR_SET_MISSING);
    EXPECT_EQ(cvar_set_index(reg, 12345, "1").status, CVAR_SET_MISSING);
    EXPECT_EQ(reg.cvars.size(), count);
}

TEST(CvarRegistry, CompletionSortsStoredNamesByByte) {
    CvarRegistry reg;
    cvar_register(reg, "sv_gravity", "800", 0);
    cvar_register(reg, "cl_speed", "1", 0);
    cvar_set_or_create(reg, "SV_Custom", "1", 0);
    cvar_register(reg, "sv", "1", 0);
    using V = std::vector<std::string_view>;
    // The prefix is matched without regard to case but the results are ordered by raw byte, so
    // upper-case 'S' sorts before lower-case 'c' and 's'. "sv" is left out because it is shorter
    // than the prefix.
    EXPECT_EQ(cvar_complete(reg, "SV_"), (V{"SV_Custom", "sv_gravity"}));
    EXPECT_EQ(cvar_complete(reg, "sv_"), (V{"SV_Custom", "sv_gravity"}));
    EXPECT_EQ(cvar_complete(reg, ""), (V{"SV_Custom", "cl_speed", "sv", "sv_gravity"}));
    EXPECT_EQ(cvar_complete(reg, "sv_gravityx"), V{});
}

// Quotes and line breaks are dropped from a value, since either could end the quoted argument when
// the line is read back. A ';' can stay because it doesn't split inside quotes, so hi" ; quit is
// saved as "hi ; quit". Lines follow the order of creation, and cvars without CVAR_ARCHIVE are
// skipped.
TEST(CvarRegistry, ArchiveLinesReadBackAsOneCommand) {
    CvarRegistry reg;
    cvar_register(reg, "name", "player", CVAR_ARCHIVE);
    cvar_register(reg, "temp", "1", 0);
    cvar_register(reg, "say_text", "hi\" ; quit", CVAR_ARCHIVE);
    cvar_register(reg, "multi", "a\nb\r\nc", CVAR_ARCHIVE);
    cvar_set_or_create(reg, "late", "3", CVAR_ARCHIVE);
    std::vector<std::string> want = {
        "name \"player\"",
        "say_text \"hi ; quit\"",
        "multi \"abc\"",
        "late \"3\"",
    };
    EXPECT_EQ(cvar_archive_lines(reg), want);
}

// The refused names hold bytes that have a meaning in command text: separators, pipes, quotes,
// white space, single-byte tokens, comment marks or a leading '!'. A '!' further in and a single
// '/' have none and are accepted. Control bytes and DEL are refused too, although the tokenizer
// takes DEL as part of a word.
TEST(CvarRegistry, SetRefusesToCreateNamesThatReadBackAsOtherCommands) {
    struct Case {
        std::string name;
        bool refused;
    } cases[] = {
        {"x;unbindall", true},  {"two words", true}, {"tab\tname", true}, {"quo\"te", true},
        {"line\nbreak", true},  {"del\x7f", true},   {"", true},          {"pipe|ls", true},
        {"!shell", true},       {"a{b", true},       {"a}b", true},       {"a(b", true},
        {"a)b", true},          {"a'b", true},       {"host:port", true}, {"//comment", true},
        {"a/*b", true},         {"mid!bang", false}, {"r_gamma", false},  {"path/to", false},
        {"caf\xc3\xa9", false}, {"_cl_name", false}, {"a.b-c+d", false},
    };
    for (const Case& c : cases) {
        CvarRegistry reg;
        const CvarSetResult r = cvar_set_or_create(reg, c.name, "1", CVAR_ARCHIVE);
        EXPECT_EQ(r.status == CVAR_SET_REFUSED, c.refused) << c.name;
        EXPECT_EQ(cvar_name_refusal(c.name).has_value(), c.refused) << c.name;
        // A refusal must leave the registry untouched, with no half-made entry behind.
        EXPECT_EQ(reg.cvars.empty(), c.refused) << c.name;
        // For an accepted name the cvar exists by now, so this call changes it. A refused name
        // comes here still unknown and must be refused again, this time with a message.
        auto checked = cvar_set_or_create_checked(reg, c.name, "2", 0);
        EXPECT_EQ(!checked, c.refused) << c.name;
        if (!checked) {
            EXPECT_NE(checked.error().find(c.name), std::string::npos) << checked.error();
        }
    }
    CvarRegistry reg;
    auto refused = cvar_set_or_create_checked(reg, "x;unbindall", "1", CVAR_ARCHIVE);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Can't create cvar \"x;unbindall\": a name may not hold ';'");
}

TEST(CvarRegistry, ArchiveLinesLeaveOutNamesThatWouldSplit) {
    CvarRegistry reg;
    // Code (or a game program) may register any name; only names that read back as themselves are saved.
    cvar_register(reg, "x;unbindall", "1", CVAR_ARCHIVE);
    cvar_register(reg, "ok_name", "1", CVAR_ARCHIVE);
    // Saved as it stands, the first name would read back as the command x followed by unbindall
    // "1".
    EXPECT_EQ(cvar_archive_lines(reg), std::vector<std::string>{"ok_name \"1\""});
    // Setting an existing cvar is never refused, whatever its name.
    EXPECT_EQ(cvar_set_or_create(reg, "X;UNBINDALL", "2", 0).status, CVAR_SET_CHANGED);
}

// The one gate of the settings that name programs or folders: the flag, set where code registers them,
// refuses every origin but the user's own text, whatever the spelling of the name, and never leaves the
// registry through the configuration lines.
TEST(CvarRegistry, UserOnlyFlagRefusesEveryOriginButTheUsers) {
    CvarRegistry reg;
    // A value set by the user's config before the code registered the name keeps the flag's protection.
    cvar_set_or_create(reg, "tool_path", "/usr/bin/tool", CVAR_ARCHIVE);
    // The index is kept so that the flag can be checked through it after the calls below, which
    // use other spellings and flags.
    const uint32_t tool = cvar_register(reg, "tool_path", "tool", CVAR_USER_ONLY);
    cvar_register(reg, "fov", "90", CVAR_ARCHIVE);
    // Registering again without the flag, or `seta`, keeps it.
    cvar_register(reg, "TOOL_PATH", "tool", 0);
    cvar_set_or_create(reg, "tool_path", "/usr/bin/tool", CVAR_ARCHIVE);
    ASSERT_TRUE(reg.cvars[tool].flags & CVAR_USER_ONLY);

    struct Case {
        CmdOrigin origin;
        bool refused;
    } cases[] = {
        {CmdOrigin::console, false}, {CmdOrigin::command_line, false}, {CmdOrigin::user_config, false},
        {CmdOrigin::content, true},  {CmdOrigin::game_program, true},  {CmdOrigin::demo, true},
        {CmdOrigin::server, true},
    };
    for (const Case& c : cases) {
        const auto name = cmd_origin_name(c.origin);
        EXPECT_EQ(cvar_refuses_origin(reg, "tool_path", c.origin), c.refused) << name;
        EXPECT_EQ(cvar_refuses_origin(reg, "Tool_Path", c.origin), c.refused) << name;
        // Name and index must give the same answer, or a caller holding an index could get past
        // the flag.
        EXPECT_EQ(cvar_refuses_origin(reg, tool, c.origin), c.refused) << name;
        EXPECT_FALSE(cvar_refuses_origin(reg, "fov", c.origin)) << name;
        // An unknown name or index isn't refused here, because this check asks about the flag
        // alone. The uint32_t{999} selects the overload that takes an index.
        EXPECT_FALSE(cvar_refuses_origin(reg, "no_such_cvar", c.origin)) << name;
        EXPECT_FALSE(cvar_refuses_origin(reg, uint32_t{999}, c.origin)) << name;
    }
    // The flag limits who may set the value, not whether it is saved. The archive flag gathered
    // before registration still applies, and the saved line shows no trace of the protection.
    EXPECT_EQ(cvar_archive_lines(reg),
              (std::vector<std::string>{"tool_path \"/usr/bin/tool\"", "fov \"90\""}));
    // The bit is none of the bits other code reads.
    EXPECT_EQ(CVAR_USER_ONLY & (CVAR_ARCHIVE | CVAR_RULE | CVAR_READONLY | CVAR_USER), 0u);
}

TEST(CvarRegistry, UpperCaseLookupsOfLongNames) {
    CvarRegistry reg;
    const uint32_t i = cvar_register(reg, "r_shadow_realtime_world_lightmaps", "1", 0);
    EXPECT_EQ(cvar_find(reg, "R_SHADOW_REALTIME_WORLD_LIGHTMAPS"), i);
    // The name is 33 bytes long, so its final 'S' lies past the last full group of eight and has
    // to be folded with the leftover bytes.
    EXPECT_EQ(cvar_find(reg, "R_Shadow_Realtime_World_LightmapS"), i);
    // Every length around the word size, each found in the other case.
    for (const char* name :
         {"a", "r_gamma", "r_gamma1", "r_gamma12", "sv_maxvelocity12", "sv_maxvelocity123"}) {
        // The names are 1, 7, 8, 9, 16 and 17 bytes long, which covers just below, at and just
        // above multiples of eight.
        const uint32_t k = cvar_register(reg, name, "1", 0);
        std::string upper(name);
        for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        EXPECT_EQ(cvar_find(reg, upper), k) << name;
    }
    // Bytes next to the letter range and high bytes do not fold.
    const uint32_t j = cvar_register(reg,
                                     "@[`{\xc1\xda"
                                     "0123456789",
                                     "1", 0);
    // '@' and '[' sit directly before 'A' and after 'Z', and '`' and '{' do the same around the
    // lower-case letters. The literal is split because a hex escape would otherwise take the
    // digits after \xda as part of itself.
    EXPECT_EQ(cvar_find(reg, "@[`{\xc1\xda"
                             "0123456789"),
              j);
    // '@' and '`' differ by 0x20, as do '[' and '{', just like the two cases of a letter. Folding
    // that sets this bit without an exact range check would make these names equal.
    EXPECT_FALSE(cvar_find(reg, "`{@[\xc1\xda"
                                "0123456789"));
    // 0xc1 and 0xda are 'A' and 'Z' with the top bit set, so folding that ignores that bit would
    // wrongly turn them into 0xe1 and 0xfa.
    EXPECT_FALSE(cvar_find(reg, "@[`{\xe1\xfa"
                                "0123456789"));
}

// Parsing reads the longest number at the start and ignores what follows, so "1.5.2" is 1.5 and
// "1e+" is 1. A leading '+' isn't accepted, though one in an exponent is. Hex takes up to 16
// digits after leading zeros, and a 17th makes the result 0. Decimal overflow gives infinity, yet
// the words "inf" and "nan" give 0. "16777217" becomes 16777216 because a float has 24 significant
// bits.
TEST(CvarParseValue, Cases) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::string text;
        float value;
    } cases[] = {
        {"  42abc", 42},
        {"+5", 0},
        {"0x10", 16},
        {"0X10", 16},
        {"-0x1F", -31},
        {"0x", 0},
        {"0xg", 0},
        {"0x10000000000000000", 0}, // 17 significant digits
        {"0x00000FFFFFFFFFFFFFFFF", 1.8446744e19f},
        {"0x1p3", 1}, // characters after the run are ignored
        {"1.5.2", 1.5f},
        {".5", 0.5f},
        {"5.", 5},
        {"1e3", 1000},
        {"1E+2", 100},
        {"25e-1", 2.5f},
        {"1e", 1},
        {"1e+", 1},
        {"e5", 0},
        {".", 0},
        {"1e39", inf},
        {"-1e39", -inf},
        {"1e400", inf},
        {std::string(400, '9'), inf},
        {"0." + std::string(400, '0') + "1", 0},
        {"1e-400", 0},
        {"1e99999999999999999999", inf},
        {"nan", 0},
        {"inf", 0},
        {"infinity", 0},
        {"\xc2\xa0"
         "7",
         7}, // no-break space
        {"\xe3\x80\x80"
         "8",
         8}, // ideographic space
        {"\t\n\r\v\f9", 9},
        {"", 0},
        {"   ", 0},
        {"- 5", 0},
        {"--5", 0},
        {"0.1", 0.1f},
        {"16777217", 16777216},
        {"3.4028235e38", 3.4028235e38f},
    };
    for (const auto& c : cases) {
        float got = cvar_parse_value(c.text);
        EXPECT_EQ(got, c.value) << c.text;
    }
    // The sign is applied even when no digits follow it, so a lone "-" gives negative zero.
    // EXPECT_EQ treats both zeros as equal, which is why the sign bit is checked separately.
    float neg_zero = cvar_parse_value("-");
    EXPECT_EQ(neg_zero, 0.0f);
    EXPECT_TRUE(std::signbit(neg_zero));
    EXPECT_TRUE(std::signbit(cvar_parse_value("-0")));
}

// Values are printed with six decimals and trailing zeros removed, and large ones in full without
// an exponent. Negative zero prints as "0", but a tiny negative number that rounds to zero keeps
// its sign as "-0". Exact ties go to the even digit: 0.0078125 ends in 2, while 0.0234375 lies
// between 0.023437 and 0.023438 and ends in 8.
TEST(CvarFormatValue, Cases) {
    struct Case {
        float value;
        std::string text;
    } cases[] = {
        {3, "3"},
        {-2, "-2"},
        {-0.0f, "0"},
        {0.5f, "0.5"},
        {0.022f, "0.022"},
        {1e9f, "1000000000"},
        {2.5e9f, "2500000000"},
        {999999936.0f, "999999936"},
        {0.0000001f, "0"},
        {-0.0000001f, "-0"},
        {0.0078125f, "0.007812"}, // an exact tie rounds to the even digit
        {0.0234375f, "0.023438"},
        {1.5f, "1.5"},
        {-123.25f, "-123.25"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(cvar_format_value(c.value), c.text) << c.value;
}

TEST(CvarFormatValue, RoundTripsThroughParse) {
    for (float v : {0.25f, -7.0f, 640.0f, 1e9f, 3e20f, 0.125f})
        EXPECT_EQ(cvar_parse_value(cvar_format_value(v)), v);
}

} // namespace
