/*
 * Maps key numbers to names and back, and parses the key number that a button command carries.
 * Both directions read the same two tables: kKeyNames lists number and name, while in kPadKeyNames
 * the row gives the number. Most printable characters need no row, as the character itself is the
 * name. Both parsers return -1 on failure.
 */
#include "zinput/keys.h"

#include <charconv>
#include <iterator>

namespace zinput {
namespace {

struct NamedKey {
    std::string_view name;
    KeyNum key;
};

// Lookups by name run through this table in order; a number's name is its first row.
constexpr NamedKey kKeyNames[] = {
    {"TAB", 9},
    {"ENTER", 13},
    {"ESCAPE", 27},
    {"SPACE", 32},
    {"BACKSPACE", 127},
    {"UPARROW", 128},
    {"DOWNARROW", 129},
    {"LEFTARROW", 130},
    {"RIGHTARROW", 131},
    {"ALT", 132},
    {"CTRL", 133},
    {"SHIFT", 134},
    {"KP_NUMLOCK", 153},
    {"KP_SLASH", 154},
    {"KP_STAR", 155},
    {"KP_MINUS", 156},
    {"KP_HOME", 157},
    {"KP_UPARROW", 158},
    {"KP_PGUP", 159},
    {"KP_PLUS", 160},
    {"KP_LEFTARROW", 161},
    {"KP_5", 162},
    {"KP_RIGHTARROW", 163},
    {"KP_END", 164},
    {"KP_DOWNARROW", 165},
    {"KP_PGDN", 166},
    {"KP_ENTER", 167},
    {"KP_INS", 168},
    {"KP_DEL", 169},
    {"F1", 135},
    {"F2", 136},
    {"F3", 137},
    {"F4", 138},
    {"F5", 139},
    {"F6", 140},
    {"F7", 141},
    {"F8", 142},
    {"F9", 143},
    {"F10", 144},
    {"F11", 145},
    {"F12", 146},
    {"INS", 147},
    {"DEL", 148},
    {"PGDN", 149},
    {"PGUP", 150},
    {"HOME", 151},
    {"END", 152},
    {"COMMAND", 170},
    {"CAPSLOCK", 171},
    {"SCROLLLOCK", 172},
    {"NUMLOCK", 153},
    {"PRINTSCREEN", 173},
    {"MOUSE1", 200},
    {"MOUSE2", 201},
    {"MOUSE3", 202},
    {"MOUSE4", 203},
    {"MOUSE5", 204},
    {"PAUSE", 249},
    {"BACK", 208},
    {"MWHEELUP", 205},
    {"MWHEELDOWN", 206},
    {"SEMICOLON", 59},
    {"BACKQUOTE", 96},
    {"TILDE", 126},
};
static_assert(std::size(kKeyNames) == 64);

// Row i is key 209 + i; with "_ALT" it is 229 + i.
constexpr std::string_view kPadKeyNames[] = {
    "LTHUMB",     "RTHUMB",  "LSHOULDER", "RSHOULDER", "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT",
    "DPAD_RIGHT", "ABUTTON", "BBUTTON",   "XBUTTON",   "YBUTTON", "LTRIGGER",  "RTRIGGER",
    "MISC1",      "PADDLE1", "PADDLE2",   "PADDLE3",   "PADDLE4", "TOUCHPAD",
};
// key_name's ranges 209..228 and 229..248 rest on exactly 20 rows; one more would make the plain
// numbers run into the _ALT ones.
static_assert(std::size(kPadKeyNames) == 20);

// Folds ASCII only and ignores the locale; other bytes pass unchanged.
constexpr char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The row sets the number: DPAD_UP is row 4, so it gives 213.
KeyNum pad_key_from_name(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kPadKeyNames); ++i)
        if (equal_folded(name, kPadKeyNames[i])) return 209 + static_cast<KeyNum>(i);
    return -1;
}

} // namespace

std::string key_name(KeyNum key) {
    // The table comes first, so 59 prints as SEMICOLON, and 153 as KP_NUMLOCK because that row
    // precedes NUMLOCK.
    for (const NamedKey& row : kKeyNames)
        if (row.key == key) return std::string(row.name);
    // The gaps at 59 and 96 have names in the table, while 34, the double quote, has none and ends
    // as unknown. Number 65 prints as "A", but key_from_name folds "A" to 97.
    if (key == 33 || (key >= 35 && key <= 58) || (key >= 60 && key <= 95) || (key >= 97 && key <= 125))
        return std::string(1, static_cast<char>(key));
    if (key >= 209 && key <= 228) return std::string(kPadKeyNames[key - 209]);
    if (key >= 229 && key <= 248) return std::string(kPadKeyNames[key - 229]) + "_ALT";
    if (key == -1) return "<KEY NOT FOUND>";
    return "<UNKNOWN KEYNUM>";
}

KeyNum key_from_name(std::string_view name) {
    if (name.empty()) return -1;
    // The cast keeps bytes above 127 positive: 0xE9 becomes 233 instead of a negative number.
    if (name.size() == 1) return static_cast<uint8_t>(fold(name[0]));
    for (const NamedKey& row : kKeyNames)
        if (equal_folded(name, row.name)) return row.key;
    if (KeyNum pad = pad_key_from_name(name); pad >= 0) return pad;
    // More than four characters means that something precedes the suffix. LTRIGGER_ALT is 221 + 20
    // = 241.
    if (name.size() > 4 && equal_folded(name.substr(name.size() - 4), "_ALT")) {
        KeyNum pad = pad_key_from_name(name.substr(0, name.size() - 4));
        if (pad >= 0) return pad + 20;
    }
    return -1;
}

KeyNum button_key_arg(const std::vector<std::string>& argv) {
    if (argv.size() < 2) return -1;
    std::string_view text = argv[1];
    // One optional sign: from_chars takes a '-' but not a '+'; a lone sign leaves no digits and fails.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        // Without this, "+-5" would lose its plus and then parse as -5.
        if (!text.empty() && (text[0] == '+' || text[0] == '-')) return -1;
    }
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters as in "12x" and values too large for int32 both give -1. The range is
    // otherwise unchecked, so touch numbers such as 1003 pass and "-5" returns -5.
    if (ec != std::errc{} || end != text.data() + text.size()) return -1;
    return value;
}

} // namespace zinput
