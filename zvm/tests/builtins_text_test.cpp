// The string, sprintf, token and info-string builtins, called directly on a Vm built from a minimal
// program.
#include "zvm/builtins.h"
#include "zvm/builtins_text.h"

#include "tests/support/program_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <variant>

namespace {

using namespace zvm;

// Host calls succeed and do nothing, and extensions are off. print and developer_print append to
// the same list, so a test can count and read messages but not tell which of the two was used.
struct QuietHost : VmHost {
    std::vector<std::string> prints;
    VmResult<void> call_builtin_by_number(Vm&, uint16_t, uint32_t) override { return vm_ok(); }
    VmResult<void> call_builtin_by_name(Vm&, std::string_view) override { return vm_ok(); }
    std::optional<uint32_t> particle_effect_num(std::string_view) override { return std::nullopt; }
    bool has_extension(std::string_view) override { return false; }
    bool checkextension_enabled() override { return false; }
    void developer_print(std::string_view text) override { prints.emplace_back(text); }
    void print(std::string_view text) override { prints.emplace_back(text); }
    VmResult<bool> on_damage_enter(Vm&) override { return false; }
    VmResult<void> on_damage_exit(Vm&) override { return vm_ok(); }
};

// Marks a word to be stored as raw bits, such as a handle, an entity number or an integer. A
// separate type keeps it apart from float in the variant.
struct Bits {
    uint32_t v;
};
using Arg = std::variant<float, std::string, zcore::Vec3, Bits>;

// Builds a new VM and host for each test. call writes the arguments and runs one builtin; str, num
// and bits wrap it, expect success and read the same return word as a string handle, a float or an
// integer. Printed messages and tokens stay from one call to the next within a test.
class TextBuiltins : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can use vm_ without
    // checking it.
    void SetUp() override {
        zsupport::ProgramBuilder b;
        b.add_system_defs();
        auto bytes = b.build();
        auto progs = progs_load(bytes, false);
        ASSERT_TRUE(progs) << progs.error().message;
        auto vm = vm_new(std::move(*progs), 64, 1);
        ASSERT_TRUE(vm) << vm.error().message;
        vm_ = std::move(*vm);
    }

    // String arguments go through strings_zone, not strings_temp, which would cut them to 1023
    // bytes; the tests with 1500 and 2000 bytes rely on the full length. They are not released
    // afterwards. argc is the number of arguments, so leaving out an optional one is visible to
    // the builtin.
    VmResult<void> call(std::string_view name, std::vector<Arg> args) {
        for (size_t k = 0; k < args.size(); ++k) {
            const uint32_t at = vm_parm_index(static_cast<uint32_t>(k));
            if (auto* f = std::get_if<float>(&args[k])) vm_set_gfloat(*vm_, at, *f);
            if (auto* s = std::get_if<std::string>(&args[k]))
                vm_set_gint(*vm_, at, static_cast<uint32_t>(strings_zone(vm_->strings, *s)));
            if (auto* v = std::get_if<zcore::Vec3>(&args[k])) {
                vm_set_gfloat(*vm_, at, v->x);
                vm_set_gfloat(*vm_, at + 1, v->y);
                vm_set_gfloat(*vm_, at + 2, v->z);
            }
            if (auto* b = std::get_if<Bits>(&args[k])) vm_set_gint(*vm_, at, b->v);
        }
        vm_->argc = static_cast<uint32_t>(args.size());
        for (const auto& entry : vm_builtin_table())
            if (entry.name == name) return entry.op(*vm_, host_);
        // An unknown name is recorded as a failure but returns success, so the helper that called
        // goes on and reads whatever the return word holds.
        ADD_FAILURE() << "no builtin " << name;
        return vm_ok();
    }
    // Copies the bytes at once, because the view from PR_GetString is only good until the string
    // table changes.
    std::string result_string() {
        auto s = PR_GetString(vm_->strings, static_cast<int32_t>(vm_gint(*vm_, 1)));
        EXPECT_TRUE(s);
        return s ? std::string(*s) : std::string();
    }
    // The error text is read only when the call failed, since gtest evaluates the streamed part
    // only then.
    std::string str(std::string_view name, std::vector<Arg> args) {
        auto r = call(name, std::move(args));
        EXPECT_TRUE(r) << r.error().message;
        return result_string();
    }
    float num(std::string_view name, std::vector<Arg> args) {
        auto r = call(name, std::move(args));
        EXPECT_TRUE(r) << r.error().message;
        return vm_gfloat(*vm_, 1);
    }
    int32_t bits(std::string_view name, std::vector<Arg> args) {
        auto r = call(name, std::move(args));
        EXPECT_TRUE(r) << r.error().message;
        return static_cast<int32_t>(vm_gint(*vm_, 1));
    }

    std::unique_ptr<Vm> vm_;
    QuietHost host_;
};

using S = std::string;

TEST_F(TextBuiltins, NumberTexts) {
    // Whole numbers print as integers, others with one decimal in at least five columns. The large
    // rows fit a round trip through a saturating int32_t: 2147483648 stops at 2147483647, which as
    // a float equals the input, so the integer prints; 1e10 does not come back equal and takes the
    // decimal form. 2.25 is an exact tie and goes to the even digit, 2.2.
    struct Case {
        float v;
        const char* text;
    } cases[] = {{5, "5"},
                 {-0.0f, "0"},
                 {0.5f, "  0.5"},
                 {2.25f, "  2.2"},
                 {1e10f, "10000000000.0"},
                 {2147483648.0f, "2147483647"},
                 {3.14159f, "  3.1"},
                 {-1.5f, " -1.5"},
                 {1234.56f, "1234.6"}};
    for (const auto& c : cases) EXPECT_EQ(str("ftos", {c.v}), c.text) << c.v;
    // vtos uses the decimal form for whole components too, and so keeps the sign of -0 that ftos
    // drops.
    EXPECT_EQ(str("vtos", {zcore::Vec3{0, -0.0f, 1.5f}}), "'  0.0  -0.0   1.5'");
    EXPECT_EQ(str("etos", {Bits{7}}), "entity 7");
    EXPECT_EQ(str("itos", {Bits{static_cast<uint32_t>(-12)}}), "-12");
    EXPECT_EQ(str("htos", {Bits{0xFFFFFFFFu}}), "ffffffff");
    EXPECT_EQ(str("htos", {Bits{255}}), "000000ff");
}

TEST_F(TextBuiltins, TextToNumbers) {
    // Leading space is skipped and reading stops at the first character that does not fit, so x is
    // ignored and an exponent without digits is dropped. The lone byte 0x80 is invalid UTF-8 and
    // turns the whole result into 0, even after a digit.
    EXPECT_EQ(num("stof", {S(" -1.5e2x")}), -150.0f);
    EXPECT_EQ(num("stof", {S("1e")}), 1.0f);
    EXPECT_EQ(num("stof", {S(".5")}), 0.5f);
    EXPECT_EQ(num("stof", {S("abc")}), 0.0f);
    EXPECT_EQ(num("stof", {S("1\x80")}), 0.0f);
    // Numbers past a double's range: underflow gives zero and overflow an infinity, whichever way the
    // size is written.
    const float inf = std::numeric_limits<float>::infinity();
    // The size is judged from digits and exponent together: 0.001e400 is 1e397 and overflows,
    // 1000e-330 is 1e-327 and underflows. A zero mantissa stays 0 whatever its exponent. The last
    // row starts with an em space, which counts as white space.
    struct Range {
        std::string text;
        float v;
    } ranges[] = {{"0." + std::string(400, '0') + "1", 0.0f},
                  {"1" + std::string(400, '0'), inf},
                  {"1e-400", 0.0f},
                  {"-1e400", -inf},
                  {"0.001e400", inf},
                  {"1000e-330", 0.0f},
                  {"0e999999", 0.0f},
                  {"\xe2\x80\x83 2.5", 2.5f}};
    for (const auto& r : ranges) EXPECT_EQ(num("stof", {r.text}), r.v) << r.text.substr(0, 12);
    // A value that needs more than 32 bits gives 0, but leading zeros do not count, so 000000001
    // is 1. After 0x, stoi takes a plus sign but not a minus, and 0xFFFFFFFF comes back as -1
    // because the 32 bits are kept as they are.
    struct Case {
        const char* name;
        const char* text;
        int32_t v;
    } cases[] = {{"stoi", "0x1F", 31},       {"stoi", "0x-1", 0},   {"stoi", "  42.9abc", 42},
                 {"stoi", "0xFFFFFFFF", -1}, {"stoi", "0x", 0},     {"stoi", "0x+10", 16},
                 {"stoi", "0x100000000", 0}, {"stoh", "1fz", 31},   {"stoh", "100000000", 0},
                 {"stoh", "000000001", 1},   {"stoh", "0xff", 255}, {"stoh", "zz", 0}};
    for (const auto& c : cases) EXPECT_EQ(bits(c.name, {S(c.text)}), c.v) << c.name << " " << c.text;

    ASSERT_TRUE(call("stov", {S("'1 2 3'")}));
    EXPECT_EQ(vm_gfloat(*vm_, 1), 0.0f);
    EXPECT_EQ(vm_gfloat(*vm_, 2), 1.0f);
    EXPECT_EQ(vm_gfloat(*vm_, 3), 2.0f);
    ASSERT_TRUE(call("stov", {S("1 2")}));
    EXPECT_EQ(vm_gfloat(*vm_, 2), 2.0f);
    // The call before left 2 in this word, so 0 shows that a missing component is written and not
    // skipped.
    EXPECT_EQ(vm_gfloat(*vm_, 3), 0.0f);
}

TEST_F(TextBuiltins, Substring) {
    // A negative start counts from the end: -3 in hello is offset 2. A negative length sets the
    // end, with -1 meaning the end of the string: start 1 and length -2 stop before offset 4 and
    // give ell. A start before the string is moved to 0.
    struct Case {
        float start, length;
        const char* out;
    } cases[] = {{1, 3, "ell"},   {-3, 2, "ll"}, {0, -1, "hello"},   {1, -2, "ell"},     {5, 1, ""},
                 {-10, 3, "hel"}, {3e9f, 1, ""}, {0, 3e9f, "hello"}, {-3e9f, -3e9f, "h"}}; // no wrap-around
                                                                                           // in the offsets
    for (const auto& c : cases)
        EXPECT_EQ(str("substring", {S("hello"), c.start, c.length}), c.out) << c.start;
    std::string big(2000, 'x');
    EXPECT_EQ(str("substring", {big, 0.0f, 1500.0f}).size(), 1023u);
    // Exactly one message, so the rows above, whose results fit, printed nothing.
    ASSERT_EQ(host_.prints.size(), 1u);
    EXPECT_EQ(host_.prints[0], "PF_substring: truncation\n");
}

TEST_F(TextBuiltins, CaseAndConversion) {
    // Only ASCII letters change; 0xE1 is the letter a with the high bit set and stays as it is.
    EXPECT_EQ(str("strtoupper", {S("abc\xE1z")}), "ABC\xE1Z");
    EXPECT_EQ(str("strtolower", {S("ABC")}), "abc");
    // The first parameter picks the letter case, 1 for lower and 2 for upper; the second and third
    // treat letters and digits. With 2 the high bit is set, a to 0xE1 and 1 to 0xB1, with 1 it is
    // cleared, and with 0 it is kept.
    EXPECT_EQ(str("strconv", {2.0f, 0.0f, 0.0f, S("abc")}), "ABC");
    EXPECT_EQ(str("strconv", {0.0f, 2.0f, 2.0f, S("a1")}), "\xE1\xB1");
    // The literal is split because a hex escape takes in each hex digit that follows, and 1 would
    // become part of it.
    EXPECT_EQ(str("strconv", {0.0f, 2.0f, 0.0f, S("a1")}), "\xE1"
                                                           "1"); // digits keep their row
    EXPECT_EQ(str("strconv", {0.0f, 0.0f, 0.0f, S("a1")}), "a1");
    // Mode 5 alternates by position: the first and third letters get the high bit, the second does
    // not.
    EXPECT_EQ(str("strconv", {0.0f, 5.0f, 0.0f, S("aaa")}), "\xE1"
                                                            "a\xE1");
    EXPECT_EQ(str("strconv", {1.0f, 1.0f, 1.0f, S("\xC1\xB2")}), "a2");
}

TEST_F(TextBuiltins, PadTrimSearch) {
    // A positive width pads on the right and a negative one on the left. A width below the length
    // leaves the text whole, and huge widths stop at the 1023 bytes of a temporary string.
    EXPECT_EQ(str("strpad", {5.0f, S("ab")}), "ab   ");
    EXPECT_EQ(str("strpad", {-5.0f, S("ab")}), "   ab");
    EXPECT_EQ(str("strpad", {1.0f, S("abc")}), "abc");
    EXPECT_EQ(str("strpad", {-3e9f, S("ab")}).size(), 1023u);
    EXPECT_EQ(str("strpad", {3e9f, S("ab")}).size(), 1023u);
    EXPECT_EQ(str("strtrim", {S(" \t\r\nab c \n")}), "ab c");
    // The result counts from the start of the text, not from the offset. An empty needle matches
    // at the offset itself, and an offset past the end gives -1.
    EXPECT_EQ(num("strstrofs", {S("abcabc"), S("c"), 3.0f}), 5.0f);
    EXPECT_EQ(num("strstrofs", {S("abc"), S(""), 2.0f}), 2.0f);
    EXPECT_EQ(num("strstrofs", {S("abc"), S("a"), 4.0f}), -1.0f);
    EXPECT_EQ(num("strstrofs", {S("abc"), S("z")}), -1.0f);
    // -1 names the last character, and positions outside the text give 0. Bytes are read as
    // unsigned, so 0xFF is 255 and not -1.
    EXPECT_EQ(num("str2chr", {S("abc"), -1.0f}), 99.0f);
    EXPECT_EQ(num("str2chr", {S("abc"), 3.0f}), 0.0f);
    EXPECT_EQ(num("str2chr", {S("abc"), -3e9f}), 0.0f);
    EXPECT_EQ(num("str2chr", {S("\xFF")}), 255.0f);
    EXPECT_EQ(str("chr2str", {72.0f, 105.0f}), "Hi");
    // 57345 is 0xE001, of which the low byte 1 is kept; 300 has no byte form here and becomes a
    // question mark.
    EXPECT_EQ(str("chr2str", {57345.0f}), std::string(1, '\x01'));
    EXPECT_EQ(str("chr2str", {300.0f}), "?");
}

TEST_F(TextBuiltins, Compare) {
    // The result is the difference of the first unequal bytes, with the end of a string counting
    // as 0: b is 98, and 98 - 0 gives 98. The tests fix the size of the result, not just its sign.
    EXPECT_EQ(num("strcmp", {S("ab"), S("a")}), 98.0f);
    EXPECT_EQ(num("strcmp", {S("a"), S("ab")}), -98.0f);
    EXPECT_EQ(num("strcmp", {S("abc"), S("abc")}), 0.0f);
    EXPECT_EQ(num("strcasecmp", {S("ABC"), S("abd")}), -1.0f);
    EXPECT_EQ(num("strncmp", {S("abc"), S("abd"), 2.0f}), 0.0f);
    EXPECT_EQ(num("strncmp", {S("abc"), S("abd"), 0.0f}), 0.0f);
    // The fourth and fifth parameters are start offsets into the first and second string, so abc
    // is compared with abd here.
    EXPECT_EQ(num("strncmp", {S("xabc"), S("abd"), 3.0f, 1.0f}), -1.0f);
    EXPECT_EQ(num("strncasecmp", {S("xABC"), S("yyabc"), 3.0f, 1.0f, 2.0f}), 0.0f);
    EXPECT_EQ(num("strncmp", {S("abc"), S("abc"), 5.0f, -1.0f}), -97.0f); // s1 starts at its end
}

TEST_F(TextBuiltins, Replace) {
    // Matches are taken from the left and do not overlap: aa uses the first two letters of aaa and
    // the third remains. An empty search text leaves the subject unchanged.
    EXPECT_EQ(str("strreplace", {S("aa"), S("b"), S("aaa")}), "ba");
    EXPECT_EQ(str("strireplace", {S("A"), S("xy"), S("bab")}), "bxyb");
    EXPECT_EQ(str("strreplace", {S(""), S("b"), S("abc")}), "abc");
    EXPECT_EQ(str("strreplace", {S("a"), S("b"), S("")}), "");
    // Three replacements of 600 bytes would make 1800; the result is cut at 1023.
    EXPECT_EQ(str("strreplace", {S("a"), std::string(600, 'z'), S("aaa")}).size(), 1023u);
}

TEST_F(TextBuiltins, ZoneAndUnzone) {
    const int32_t before = bits("strzone", {S("keep"), S(" me")});
    EXPECT_EQ(std::string(*PR_GetString(vm_->strings, before)), "keep me");
    vm_set_gint(*vm_, vm_parm_index(0), static_cast<uint32_t>(before));
    vm_->argc = 1;
    ASSERT_TRUE(call("strunzone", {Bits{static_cast<uint32_t>(before)}}));
    EXPECT_TRUE(host_.prints.empty());
    EXPECT_FALSE(PR_GetString(vm_->strings, before));
    // The handle goes in as Bits, so call allocates no string that could claim the freed slot in
    // between. This call and the next, with handle 0, both succeed, and together they print one
    // message.
    ASSERT_TRUE(call("strunzone", {Bits{static_cast<uint32_t>(before)}})); // already released
    ASSERT_TRUE(call("strunzone", {Bits{0}}));
    ASSERT_EQ(host_.prints.size(), 1u);
    EXPECT_EQ(host_.prints[0], "PF_strunzone: string wasn't strzoned\n");

    // The argument itself is stored through strings_zone, which takes this length; the limit
    // tested belongs to the builtin, and passing it is an error, not a cut.
    auto too_long = call("strzone", {std::string(kMaxZonedString + 1, 'x')});
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().message, "strzone: string too long");
}

TEST_F(TextBuiltins, Sprintf) {
    // Arguments are floats even for integer conversions, so %d cuts 42.9 to 42. An unknown
    // conversion prints as it stands but uses up its argument: %y takes the 1 and %d gets the 2.
    // Missing arguments read as empty text or 0, an unfinished conversion at the end is dropped,
    // and %c keeps the low byte, 361 - 256 = 105, the letter i.
    struct Case {
        const char* format;
        std::vector<Arg> args;
        const char* out;
    } cases[] = {
        {"%d%%", {42.9f}, "42%"},
        {"%+d", {5.0f}, "+5"},
        {"%+d", {-5.0f}, "-5"},
        {"%05d", {-42.0f}, "-0042"},
        {"%5.2f|%-6s|%x", {3.14159f, S("ab"), 255.0f}, " 3.14|ab    |ff"},
        {"%e", {1234.5f}, "1.234500e3"},
        {"%.0e", {1234.5f}, "1e3"},
        {"%e", {0.00012f}, "1.200000e-4"},
        {"%e", {0.0f}, "0.000000e0"},
        {"%g", {2.5f}, "2.5"},
        {"%g", {3.0f}, "3"},
        {"%.3g", {2.5f}, "2.5"},
        {"%g", {0.1f}, "0.1"},
        {"%g", {1e10f}, "10000000000"},
        {"%v", {zcore::Vec3{1, 2.5f, -3}}, "1 2.5 -3"},
        {"%.1v", {zcore::Vec3{1, 2.5f, -3}}, "1.0 2.5 -3.0"},
        {"%c%c", {72.0f, 361.0f}, "Hi"},
        {"%*d", {4.0f, 7.0f}, "   7"},
        {"%s", {}, ""},
        {"%d", {}, "0"},
        {"%y%d", {1.0f, 2.0f}, "%y2"},
        {"ab%", {}, "ab"},
        {"ab%-", {}, "ab"},
        {"%lld", {9.0f}, "9"},
        {"%u", {-1.0f}, "4294967295"},
        {"%X", {-1.0f}, "FFFFFFFF"},
        {"%.2s", {S("abcdef")}, "ab"},
        {"%f", {std::numeric_limits<float>::quiet_NaN()}, "NaN"},
        {"%08.3f", {-1.5f}, "-001.500"},
        {"%-4d|", {7.0f}, "7   |"},
        {"%s", {S("a\xFF")}, "a\xEF\xBF\xBD"},
        // Negative zero already carries its sign; the plus flag must not add a second one.
        {"%+f", {-0.0f}, "-0.000000"},
        {"%+.0e", {-0.0f}, "-0e0"},
        {"%+d", {-0.0f}, "+0"},
        {"%+f", {0.0f}, "+0.000000"},
    };
    for (auto& c : cases) {
        // The format is the first parameter, so the values start at the second and argc includes
        // the format.
        std::vector<Arg> args{S(c.format)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(str("sprintf", args), c.out) << c.format;
    }
    EXPECT_EQ(str("sprintf", {S("%2000d|"), 1.0f}).size(), 1023u);
    EXPECT_EQ(str("sprintf", {S("%99999999999999999999d"), 1.0f}), "1"); // a width too large reads as none
    EXPECT_EQ(str("sprintf", {S("%.70000f"), 1.0f}).size(), 1023u);
    EXPECT_EQ(str("sprintf", {std::string(1500, 'q')}).size(), 1023u);
}

TEST_F(TextBuiltins, Tokens) {
    // Quoted text forms one token without its quotes, and the rest of a line after // is ignored.
    EXPECT_EQ(num("tokenize", {S("say \"hello world\" // comment")}), 2.0f);
    EXPECT_EQ(vm_->tokens[1], "hello world");
    std::string many;
    for (int i = 0; i < 70; ++i) many += "w ";
    // At most 64 tokens are kept; the other six words are dropped without an error.
    EXPECT_EQ(num("tokenize", {many}), 64.0f);
    EXPECT_EQ(num("tokenize", {S("a b\nc d")}), 4.0f);
    // tokenize reads on past a line break, while tokenize_console stops there.
    EXPECT_EQ(num("tokenize_console", {S("a b\nc d")}), 2.0f);

    // Replaces the stored tokens that argv and argc read below, so it has to come before them. -1
    // asks argv for the last token, and an index past the end returns handle 0.
    EXPECT_EQ(num("tokenize", {S("a b c")}), 3.0f);
    EXPECT_EQ(str("argv", {-1.0f}), "c");
    EXPECT_EQ(bits("argv", {3.0f}), 0);
    EXPECT_EQ(num("argc", {}), 3.0f);
}

TEST_F(TextBuiltins, InfoStrings) {
    // Setting an existing key removes the old pair and appends the new one at the end, and an
    // empty value only removes it. Text that does not begin with a backslash is discarded, a value
    // containing a backslash leaves the string unchanged, and further parameters are joined to the
    // value.
    EXPECT_EQ(str("infoadd", {S("\\a\\1\\b\\2"), S("a"), S("3")}), "\\b\\2\\a\\3");
    EXPECT_EQ(str("infoadd", {S("\\a\\1\\b\\2"), S("a"), S("")}), "\\b\\2");
    EXPECT_EQ(str("infoadd", {S("junk\\a\\1"), S("k"), S("v")}), "\\k\\v");
    EXPECT_EQ(str("infoadd", {S("\\a\\1"), S("k"), S("v\\x")}), "\\a\\1");
    EXPECT_EQ(str("infoadd", {S("\\a\\1"), S("k"), S("v"), S("w")}), "\\a\\1\\k\\vw");

    // The string is stored here so that its handle is known: an empty key must return the very
    // same handle, not a copy with equal text.
    const int32_t info = strings_zone(vm_->strings, "\\a\\1");
    ASSERT_TRUE(call("infoadd", {Bits{static_cast<uint32_t>(info)}, S(""), S("x")}));
    EXPECT_EQ(static_cast<int32_t>(vm_gint(*vm_, 1)), info);

    EXPECT_EQ(str("infoget", {S("\\a\\1\\b\\2"), S("b")}), "2");
    // A key that is not found gives handle 0. Keys are case-sensitive, and a key without a value
    // counts as not found.
    EXPECT_EQ(bits("infoget", {S("\\a\\1\\b\\2"), S("c")}), 0);
    EXPECT_EQ(bits("infoget", {S("\\a\\1\\b\\2"), S("B")}), 0);
    EXPECT_EQ(bits("infoget", {S("\\a"), S("a")}), 0);
}

TEST_F(TextBuiltins, BadHandleFailsTheBuiltin) {
    // Negative handles name engine string slots, and this table has no slot for -5000. The
    // builtins have to pass the failed lookup on as an error.
    vm_set_gint(*vm_, vm_parm_index(0), static_cast<uint32_t>(-5000));
    vm_->argc = 1;
    for (const char* name : {"strlen", "sprintf", "tokenize", "strcat", "stoi"}) {
        // Starts as success, so a name missing from the table also fails the check below.
        VmResult<void> r = vm_ok();
        for (const auto& entry : vm_builtin_table())
            if (entry.name == name) r = entry.op(*vm_, host_);
        EXPECT_FALSE(r) << name;
    }
}

} // namespace
