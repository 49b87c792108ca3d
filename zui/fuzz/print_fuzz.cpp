// Printing and line editing on arbitrary bytes: escape sequences cut anywhere, invalid UTF-8, control
// characters, and key presses in both key maps.
#include "tests/support/fuzz.h"
#include "tests/support/zui/console_fakes.h"
#include "zcore/linebreak.h"
#include "zui/console.h"
#include "zui/edit.h"
#include "zui/wrap.h"

#include <string>
#include <string_view>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("\x02\x1b[1;31mred\x1b[38;5;196m\x1b]0;t\x07\x1b\\\tx\n\x1b[48;2;300;1;2m\x1b"),
        text("\xc3\xa9\xe4\xb8\xad\xff\x8f\x92\x10\x11\x1b[?m\b\r\x1b[38;5m"),
        text("\x01\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    zui::Console con;
    zsupport::RecordingSink err;
    con.error_sink = &err;
    // Byte 0xFF picks the largest possible width and any other first byte gives 0 to 99. Widths
    // under 10 are wanted too, because console_print raises them to 10, which the checks below
    // repeat.
    con.line_width = size > 0 ? (data[0] == 0xFF ? UINT64_MAX : data[0] % 100) : 78;
    zui::console_print(con, input);
    // The second print starts from the style and the half-filled row that the first one left
    // behind.
    zui::console_print(con, input);
    ZORVA_FUZZ_CHECK(con.modern_lines.size() <= zui::kScrollbackLines);
    ZORVA_FUZZ_CHECK(con.notify_lines.size() <= zui::kNotifyLines);
    const uint64_t width = std::max<uint64_t>(con.line_width, 10);
    // A row is moved out as soon as it reaches the width, so the unfinished one stays strictly
    // shorter.
    ZORVA_FUZZ_CHECK(con.modern_current.size() < width);
    ZORVA_FUZZ_CHECK(con.classic_current.size() < width);
    for (char c : err.text) ZORVA_FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 || c == '\n');
    ZORVA_FUZZ_CHECK(zui::strip_escape_sequences(input).find('\x1b') == std::string::npos);

    zui::console_centerprint(con, input, 1, size > 1 ? data[1] % 50 : 0);
    for (std::size_t cols : {1, 7, 30})
        ZORVA_FUZZ_CHECK(zcore::text_display_width(zui::text_fit_width(input, cols)) <= cols);
    (void)zui::text_wrap_lines(input.substr(0, 512), 5);
    (void)zui::text_wrap_paragraphs(input.substr(0, 512));

    // The bytes as key presses and typed characters, in both key maps.
    for (const char* modern : {"1", "0"}) {
        // A fresh rig for each key map keeps the input line and history of one from reaching the
        // other.
        zsupport::ConsoleRig rig;
        zcore::cvar_register(rig.cvars, "con_modern", modern, 0);
        rig.clipboard.text = std::string(input.substr(0, 64));
        zui::Console& c = rig.host->console;
        c.history = {"map e1m1", "echo \xc3\xa9", ""};
        // One past the last entry, the highest position the check below allows.
        c.history_pos = 3;
        for (std::size_t i = 0; i < size && i < 400; ++i) {
            auto b = static_cast<uint8_t>(data[i]);
            // Odd bytes are key presses, with bits 1 and 2 as Ctrl and Shift; even bytes are typed
            // characters. Byte 0x1F becomes key 128, the up arrow, with both held.
            if (b & 1) {
                rig.keys.held = {};
                if (b & 2) rig.keys.held.insert(zui::key::CTRL);
                if (b & 4) rig.keys.held.insert(zui::key::SHIFT);
                zui::console_key(*rig.host,
                                 b < 0x40 ? static_cast<zui::KeyNum>(b) + 97 : static_cast<zui::KeyNum>(b));
            } else {
                // Tripling takes the values up to 762, so characters that need two UTF-8 bytes
                // also move the cursor.
                zui::console_char_input(c, static_cast<char32_t>(b) * 3);
            }
            ZORVA_FUZZ_CHECK(c.cursor <= c.input_line.size());
            ZORVA_FUZZ_CHECK(c.history_pos <= c.history.size());
        }
    }
    return 0;
}
