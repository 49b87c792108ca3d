/*
 * Translates platform events into flat, fixed-size input records that can be queued. input_records
 * walks a list and calls input_records_next, which picks a handler by the event's type and appends
 * zero, one or several records to the caller's vector. Keyboard events pass through
 * key_from_scancode, which tries a position table before the layout's key code. Small helpers fill
 * in the tag and payload; fields a record does not use keep their defaults, so a reader must go by
 * the tag first. No state is kept between calls.
 */
#include "zinput/records.h"

#include "zcore/game_text.h"

#include <algorithm>
#include <array>

namespace zinput {
namespace {

// Named keys follow the physical position; scancodes not listed here fall back to the layout's key code.
constexpr std::array<int16_t, 232> make_scancode_table() {
    std::array<int16_t, 232> t{};
    // Zero would pass the >= 0 test in key_from_scancode, so unlisted scancodes must hold -1 to
    // reach the key code fallback.
    for (auto& v : t) v = -1;
    t[40] = 13;
    t[41] = 27;
    t[42] = 127;
    t[43] = 9;
    t[44] = 32;
    t[53] = 96;
    t[57] = 171;
    // A straight run: scancode 58 gives 135 and 69 gives 146.
    for (int sc = 58; sc <= 69; ++sc) t[sc] = static_cast<int16_t>(sc + 77);
    t[70] = 173;
    t[71] = 172;
    t[72] = 249;
    t[73] = 147;
    t[74] = 151;
    t[75] = 150;
    t[76] = 148;
    t[77] = 152;
    t[78] = 149;
    t[79] = 131;
    t[80] = 130;
    t[81] = 129;
    t[82] = 128;
    t[83] = 153;
    t[84] = 154;
    t[85] = 155;
    t[86] = 156;
    t[87] = 160;
    t[88] = 167;
    t[89] = 164;
    t[90] = 165;
    t[91] = 166;
    t[92] = 161;
    t[93] = 162;
    t[94] = 163;
    t[95] = 157;
    t[96] = 158;
    t[97] = 159;
    t[98] = 168;
    t[99] = 169;
    // Two scancodes share one key number on each of these four lines, so the records cannot tell
    // the pair apart.
    t[224] = t[228] = 133;
    t[225] = t[229] = 134;
    t[226] = t[230] = 132;
    t[227] = t[231] = 170;
    return t;
}
constexpr auto kScancodeKeys = make_scancode_table();

InputRecord player(InputEvent e) {
    InputRecord r;
    r.tag = RecordTag::player;
    r.event = e;
    return r;
}

// event.kind stays at its default, key, in a pointer record. Nothing but the tag marks it as a
// position.
InputRecord pointer(float x, float y) {
    InputRecord r;
    r.tag = RecordTag::pointer;
    r.event.x = x;
    r.event.y = y;
    return r;
}

InputRecord pad_input(uint32_t instance, InputEvent e) {
    InputRecord r;
    r.tag = RecordTag::pad_input;
    r.instance = instance;
    r.event = e;
    return r;
}

InputRecord bare(RecordTag tag) {
    InputRecord r;
    r.tag = tag;
    return r;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

} // namespace

// The table wins over the key code. Scancode 4 with key code 'a' finds -1 in the table and falls
// back to 97; 'A' is folded to the same 97, so one letter has one number. Key codes of 0 or above
// 126 give -1 unless the table knows the scancode.
int32_t key_from_scancode(uint32_t scancode, uint32_t keycode) {
    if (scancode < kScancodeKeys.size() && kScancodeKeys[scancode] >= 0) return kScancodeKeys[scancode];
    if (keycode >= 1 && keycode <= 126) {
        if (keycode >= 'A' && keycode <= 'Z') return static_cast<int32_t>(keycode - 'A' + 'a');
        return static_cast<int32_t>(keycode);
    }
    return -1;
}

// The reported type decides first, then the vendor number, and the name is searched last. A pad
// whose type is recognised therefore keeps that family whatever its name says.
uint8_t gamepad_family(int type, uint16_t vendor, std::string_view name) {
    if (type == PAD_TYPE_PS3 || type == PAD_TYPE_PS4 || type == PAD_TYPE_PS5) return GLYPHS_PLAYSTATION;
    if (type == PAD_TYPE_SWITCH_PRO || type == PAD_TYPE_JOYCON_LEFT || type == PAD_TYPE_JOYCON_RIGHT ||
        type == PAD_TYPE_JOYCON_PAIR)
        return GLYPHS_NINTENDO;
    if (vendor == 0x054C) return GLYPHS_PLAYSTATION;
    if (vendor == 0x057E) return GLYPHS_NINTENDO;
    std::string lower(name);
    // Folds ASCII letters by hand, so the result does not depend on the locale and bytes of UTF-8
    // sequences stay as they are.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    // This list is tried before the next one, so a name holding words from both gets the family
    // returned here.
    for (std::string_view word : {"dualsense", "dualshock", "playstation", "sony", "ps4", "ps5"})
        if (contains(lower, word)) return GLYPHS_PLAYSTATION;
    for (std::string_view word : {"nintendo", "pro controller", "joy-con", "switch"})
        if (contains(lower, word)) return GLYPHS_NINTENDO;
    return GLYPHS_GENERIC;
}

// Appends to out without clearing it, so records of earlier events stay in front.
void input_records_next(const PlatformEvent& event, std::vector<InputRecord>& out) {
    // std::visit needs an overload for each alternative of PlatformEvent; a new event type does
    // not compile until it is handled here.
    struct Visitor {
        std::vector<InputRecord>& out;
        void operator()(const pe::Quit&) { out.push_back(bare(RecordTag::quit)); }
        void operator()(const pe::PixelSizeChanged&) { out.push_back(bare(RecordTag::pixel_size)); }
        void operator()(const pe::FocusGained&) { out.push_back(bare(RecordTag::focus)); }
        // Same record as for focus gained: it says that focus changed, not which way.
        void operator()(const pe::FocusLost&) { out.push_back(bare(RecordTag::focus)); }
        void operator()(const pe::Key& k) {
            int32_t key = key_from_scancode(k.scancode, k.keycode);
            // A key without a number leaves no record. The repeat flag is not looked at, so a
            // repeated press gives another record with down = 1.
            if (key < 0) return;
            InputEvent e;
            e.kind = InputEventKind::key;
            e.down = k.down ? 1 : 0;
            e.key = key;
            out.push_back(player(e));
        }
        void operator()(const pe::Text& t) {
            // SDL hands over UTF-8; a stray invalid byte becomes one U+FFFD rather than being lost.
            std::size_t pos = 0;
            // utf8_next moves pos forward, which is what ends the loop. Empty text gives no
            // record, and three characters give three.
            while (pos < t.text.size()) {
                InputEvent e;
                e.kind = InputEventKind::text;
                e.key = static_cast<int32_t>(zcore::utf8_next(t.text, pos));
                out.push_back(player(e));
            }
        }
        void operator()(const pe::MouseMotion& m) {
            // The absolute position goes ahead of the relative motion, so a reader working in
            // order knows where the pointer is before it handles the movement.
            out.push_back(pointer(m.x, m.y));
            InputEvent e;
            e.kind = InputEventKind::mouse_motion;
            e.x = m.dx;
            e.y = m.dy;
            out.push_back(player(e));
        }
        void operator()(const pe::MouseButton& b) {
            out.push_back(pointer(b.x, b.y));
            InputEvent e;
            e.kind = InputEventKind::mouse_button;
            // SDL counts middle as 2 and right as 3, the records the other way round; 1, 4 and 5
            // pass unchanged.
            e.code = b.button == 2 ? 3 : (b.button == 3 ? 2 : b.button);
            e.down = b.down ? 1 : 0;
            out.push_back(player(e));
        }
        void operator()(const pe::MouseWheel& w) {
            InputEvent e;
            e.kind = InputEventKind::wheel;
            // The vertical amount travels in x. Horizontal scrolling is dropped.
            e.x = w.y;
            out.push_back(player(e));
        }
        void operator()(const pe::GamepadAxis& a) {
            if (a.axis > 5) return;
            InputEvent e;
            e.kind = InputEventKind::pad_axis;
            e.code = a.axis;
            // The int16 range is lopsided: -32768 / 32767 is just below -1, so the clamp is needed
            // to keep the promised range.
            e.x = std::clamp(static_cast<float>(a.value) / 32767.0f, -1.0f, 1.0f);
            out.push_back(pad_input(a.instance, e));
        }
        void operator()(const pe::GamepadButton& b) {
            if (b.button > 20) return;
            InputEvent e;
            e.kind = InputEventKind::pad_button;
            e.code = b.button;
            e.down = b.down ? 1 : 0;
            out.push_back(pad_input(b.instance, e));
        }
        void operator()(const pe::GamepadAdded& a) {
            InputEvent e;
            e.kind = InputEventKind::pad_connection;
            e.down = 1;
            // The player-level connection event comes before the record that carries the instance
            // and family.
            out.push_back(player(e));
            InputRecord r = bare(RecordTag::pad_added);
            r.family = a.family;
            r.instance = a.instance;
            out.push_back(r);
        }
        void operator()(const pe::GamepadRemoved& a) {
            InputEvent e;
            e.kind = InputEventKind::pad_connection;
            e.down = 0;
            out.push_back(player(e));
            InputRecord r = bare(RecordTag::pad_removed);
            r.instance = a.instance;
            out.push_back(r);
        }
        void operator()(const pe::GamepadGyro& g) {
            InputEvent e;
            e.kind = InputEventKind::gyro;
            e.x = g.rates[0];
            e.y = g.rates[1];
            e.z = g.rates[2];
            out.push_back(pad_input(g.instance, e));
        }
        void operator()(const pe::Touch& t) {
            // event.z stays 0, because the platform event carries no window aspect to put there.
            InputRecord r = bare(RecordTag::touch);
            r.event.kind = InputEventKind::touch;
            r.event.code = t.phase;
            r.event.x = t.x;
            r.event.y = t.y;
            r.event.finger = t.finger;
            out.push_back(r);
        }
    };
    std::visit(Visitor{out}, event);
}

std::vector<InputRecord> input_records(const std::vector<PlatformEvent>& events) {
    std::vector<InputRecord> out;
    // Two records is the most an event gives, except for text, which may give more and then makes
    // the vector grow.
    out.reserve(events.size() * 2);
    for (const PlatformEvent& e : events) input_records_next(e, out);
    return out;
}

} // namespace zinput
