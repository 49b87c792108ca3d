/*
 * Fixed tables pin how key names become key numbers, how key numbers become names, and how a
 * button command's optional key argument is parsed. The two name directions are not exact mirrors,
 * so each has its own table and a loop over the key range then ties them together. A failing row
 * prints its input, which is enough to find it in the table.
 */
#include "zinput/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zinput;

// Lookup ignores case and accepts both a symbol and its word, as with ";" and "SEMICOLON". The
// empty name and an "_ALT" ending without a known stem give -1.
TEST(KeyNames, NameToNumberCases) {
    struct Case {
        const char* name;
        KeyNum key;
    } cases[] = {
        {"kp_home", 157},      {"NumLock", 153},      {"A", 97},       {";", 59},
        {"SEMICOLON", 59},     {"rtrigger_alt", 242}, {"LTHUMB", 209}, {"touchpad", 228},
        {"TOUCHPAD_ALT", 248}, {"mouse1", 200},       {"MOUSE5", 204}, {"mwheeldown", 206},
        {"BACK", 208},         {"pause", 249},        {"", -1},        {"nokey", -1},
        {"_ALT", -1},          {"x_alt", -1},         {"F12", 146},    {"tilde", 126},
    };
    for (const Case& c : cases) EXPECT_EQ(key_from_name(c.name), c.key) << c.name;
}

TEST(KeyNames, NumberToNameCases) {
    struct Case {
        KeyNum key;
        const char* name;
    } cases[] = {
        {153, "KP_NUMLOCK"},
        {242, "RTRIGGER_ALT"},
        {34, "<UNKNOWN KEYNUM>"},
        {-1, "<KEY NOT FOUND>"},
        {97, "a"},
        {65, "A"},
        {59, "SEMICOLON"},
        {96, "BACKQUOTE"},
        {126, "TILDE"},
        {200, "MOUSE1"},
        {209, "LTHUMB"},
        {228, "TOUCHPAD"},
        {229, "LTHUMB_ALT"},
        {207, "<UNKNOWN KEYNUM>"},
        {174, "<UNKNOWN KEYNUM>"},
        {250, "<UNKNOWN KEYNUM>"},
        {5, "<UNKNOWN KEYNUM>"},
        {32, "SPACE"},
        {33, "!"},
        {125, "}"},
    };
    for (const Case& c : cases) EXPECT_EQ(key_name(c.key), c.name) << c.key;
}

// Every key that has a name reads back from it, except the upper-case letters, whose names read as the
// lower-case keys (NUMLOCK is only a second name for 153).
TEST(KeyNames, EveryNamedKeyRoundTrips) {
    // Names beginning with '<' are skipped, because that is how the placeholders for unnamed
    // numbers begin.
    int named = 0;
    for (KeyNum k = 0; k < kKeyCount; ++k) {
        std::string name = key_name(k);
        if (name[0] == '<') continue;
        ++named;
        // Key 65 is named "A", which reads back as 65 - 65 + 97 = 97.
        EXPECT_EQ(key_from_name(name), k >= 'A' && k <= 'Z' ? k - 'A' + 'a' : k) << name;
    }
    // Without this floor the loop would also pass if nearly all names turned into placeholders.
    EXPECT_GT(named, 150);
}

// A missing or malformed argument gives -1, while other negative numbers pass through. The limits
// are those of a 32-bit integer: 2147483647 is kept and 2147483648 gives -1.
TEST(KeyNames, ButtonKeyArgument) {
    struct Case {
        std::vector<std::string> argv;
        KeyNum key;
    } cases[] = {
        {{"+jump"}, -1},
        {{"+jump", "-5"}, -5},
        {{"+jump", "12x"}, -1},
        {{"+jump", ""}, -1},
        {{"+jump", "+"}, -1},
        {{"+jump", "-"}, -1},
        {{"+jump", "+200"}, 200},
        {{"+attack", "1000"}, 1000},
        {{"+attack", "2147483647"}, 2147483647},
        {{"+a", "2147483648"}, -1},
        {{"+a", "-2147483648"}, INT32_MIN},
        {{"+a", "+-5"}, -1},
        {{"+a", " 5"}, -1},
        {{"+a", "0x10"}, -1},
    };
    // The first row has no argv[1], so the message must check the size before printing it.
    for (const Case& c : cases)
        EXPECT_EQ(button_key_arg(c.argv), c.key) << (c.argv.size() > 1 ? c.argv[1] : "");
}
