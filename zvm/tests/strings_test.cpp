/*
 * Checks the string handles a program sees: from 0 up they are offsets into the program's strings,
 * -1 to -1024 are a ring of temporary slots, and lower ones are allocated slots, which can be
 * released if zoned. table_of builds a table, and get turns a lookup into text or an error to
 * compare.
 */
#include "zvm/strings.h"

#include <gtest/gtest.h>

using namespace zvm;

namespace {
StringTable table_of(std::string_view program) {
    std::vector<uint8_t> bytes(program.begin(), program.end());
    bytes.push_back(0);
    return strings_new(bytes);
}
std::string get(const StringTable& t, int32_t h) {
    auto s = PR_GetString(t, h);
    return s ? std::string(*s) : "error: " + s.error().message;
}
} // namespace

TEST(StringTable, Handles) {
    StringTable t = table_of(std::string_view("\0hello\0world", 12));
    struct Case {
        int32_t handle;
        std::string text;
    };
    // Twelve bytes plus the added zero make offsets 0 to 12 valid, and an offset may start inside
    // a word. Unused temporary slots read as empty. INT32_MIN has no positive counterpart, so it
    // must be refused without being negated.
    std::vector<Case> cases = {
        {0, ""},
        {1, "hello"},
        {3, "llo"},
        {7, "world"},
        {12, ""}, // the appended zero byte
        {13, "error: PR_GetString: invalid string offset 13"},
        {-1, ""},
        {-1024, ""},
        {-1025, "error: PR_GetString: invalid string offset -1025"},
        {INT32_MIN, "error: PR_GetString: invalid string offset -2147483648"},
    };
    for (const Case& c : cases) EXPECT_EQ(get(t, c.handle), c.text) << c.handle;
}

TEST(StringTable, TemporaryRingWraps) {
    StringTable t = table_of("");
    // Call n gets handle -1 - n % 1024: the first gives -2, call 1024 gives -1, and call 1025
    // takes -2 again, replacing "first".
    EXPECT_EQ(strings_temp(t, "first"), -2);
    for (int i = 2; i < 1024; ++i) strings_temp(t, "x");
    EXPECT_EQ(strings_temp(t, "1024th"), -1);
    EXPECT_EQ(strings_temp(t, "1025th"), -2);
    EXPECT_EQ(get(t, -2), "1025th");
    EXPECT_EQ(get(t, -1), "1024th");
    std::string big(2000, 'q');
    int32_t h = strings_temp(t, big);
    EXPECT_EQ(get(t, h).size(), 1023u);
    // Zero bytes are part of engine strings.
    h = strings_temp(t, std::string_view("a\0b", 3));
    EXPECT_EQ(get(t, h), std::string("a\0b", 3));
}

TEST(StringTable, ZoneReleaseAndReuse) {
    StringTable t = table_of("");
    int32_t z = strings_zone(t, "zoned");
    EXPECT_EQ(z, -1025);
    EXPECT_EQ(get(t, z), "zoned");
    int32_t e = strings_alloc_entity(t, "ent");
    // Entity strings, temporary slots and program offsets cannot be released, nor can a zoned
    // string twice.
    EXPECT_FALSE(strings_release_zoned(t, e));
    EXPECT_FALSE(strings_release_zoned(t, -1)); // a temporary slot
    EXPECT_FALSE(strings_release_zoned(t, 5));
    EXPECT_TRUE(strings_release_zoned(t, z));
    EXPECT_FALSE(strings_release_zoned(t, z));
    EXPECT_EQ(get(t, z), "error: PR_GetString: attempt to get a non-existant string -1025");
    int32_t i = vm_intern_string(t, "shared");
    EXPECT_EQ(i, z); // the freed slot is taken first
    EXPECT_EQ(vm_intern_string(t, "shared"), i);
    size_t slots = t.slots.size();
    vm_intern_string(t, "shared");
    EXPECT_EQ(t.slots.size(), slots);
}

TEST(StringTable, EntityUnescape) {
    StringTable t = table_of("");
    struct Case {
        std::string in, out;
    };
    // A backslash and n become a newline; with another character the pair becomes one backslash
    // and that character is lost. A backslash at the end stays.
    std::vector<Case> cases = {
        {"a\\nb", "a\nb"}, {"\\t", "\\"}, {"end\\", "end\\"}, {"\\\\n", "\\n"}, {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(get(t, strings_unescape_entity(t, c.in)), c.out) << c.in;
}

TEST(StringTable, TextOfAHandleReplacesEachBrokenSequenceOnce) {
    StringTable t = strings_new({0});
    // The literal is split after \xff because b would be read as another hex digit. E0 80 gives
    // two replacements since 80 cannot follow E0, so the two bytes are broken separately.
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {{"ok", "ok"},
                 {"a\xff"
                  "b",
                  "a\xEF\xBF\xBD"
                  "b"},
                 {"\xC3\xA9", "\xC3\xA9"},
                 // A cut-off four-byte sequence is one broken sequence, not three.
                 {"\xF0\x9F\x98 x", "\xEF\xBF\xBD x"},
                 {"\xE0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"}};
    for (const auto& c : cases)
        EXPECT_EQ(strings_text_or_empty(t, strings_zone(t, c.bytes)), c.text) << c.bytes;
}
