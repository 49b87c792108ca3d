// The console record and printing: the one road by which text reaches the console.
//
//   CellStyle, ConsoleCell          the style SGR sequences change, and one cell of the modern view
//   kDefaultStyle, kHighlight       the default style and the highlight colour of game text and marks
//   console_palette(i)              the 16-colour palette
//   TextSink, stderr_sink()         where the standard-error copy of every print goes
//   ConsoleTextArea                 the notify and centre-print areas the HUD places
//   Console                         scrollbacks, notify lines, centre print, input, completion, shell
//   console_print(con, text)        prints UTF-8 text into both views, the notify ring and standard error
//   console_line_finish(con)        ends the classic line being assembled
//   console_clear(con)              empties both scrollbacks
//   strip_escape_sequences(text)    the text without ESC sequences, as printing consumes them
#pragma once

#include "zui/console_view.h"
#include "zui/shell_channel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zui {

using Rgba = std::array<float, 4>;

struct CellStyle {
    uint32_t background_set = 0; // 1: the background colour applies
    Rgba background{0, 0, 0, 0};
    Rgba foreground{0.90f, 0.91f, 0.93f, 1.0f};
    uint8_t bold = 0;
    uint8_t dim = 0;
    uint8_t reverse = 0;

    bool operator==(const CellStyle&) const = default;
};

struct ConsoleCell {
    CellStyle style;
    uint32_t code_point = 32;

    bool operator==(const ConsoleCell&) const = default;
};

inline constexpr CellStyle kDefaultStyle{};
inline constexpr Rgba kDefaultForeground{0.90f, 0.91f, 0.93f, 1.0f};
inline constexpr Rgba kHighlight{0.92f, 0.72f, 0.36f, 1.0f};
inline constexpr std::size_t kScrollbackLines = 4096;
inline constexpr std::size_t kNotifyLines = 4;

Rgba console_palette(unsigned index);

// The standard-error copy of printed text. Tests and benchmarks put their own sink in its place.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void write(std::string_view text) = 0;
};
TextSink& stderr_sink();

// A screen area the HUD places every frame for the notify lines or the centre print.
struct ConsoleTextArea {
    float x = 0, y = 0, w = 0, h = 0; // virtual units; w <= 0: not placed
    Rgba colour{1, 1, 1, 1};
    uint64_t alignment = 0; // 0 left, 1 centred, 2 right
    float scale = 1.0f;
    uint8_t bottom = 0;
    uint8_t background = 0;
    uint8_t hidden = 0;
};

struct NotifyLine {
    double time = 0;
    std::string line;
};

enum class CompletionKind : uint8_t {
    command = 0,
    cvar = 1,
    alias = 2,
    map = 3,
    script = 4,
    demo = 5,
    game_dir = 6,
    saved_game = 7,
};

struct CompletionEntry {
    std::string text;
    std::string description;
    int32_t score = 0;
    CompletionKind kind = CompletionKind::command;
};

struct CvarCompletion {
    std::string name, value, default_text;
};

struct AliasCompletion {
    std::string name, text;
};

struct ShellJob {
    std::shared_ptr<ShellChannel> channel;
    bool finished = false;
};

struct Console {
    // Printing.
    std::deque<std::string> classic_lines;
    std::string classic_current;
    std::deque<NotifyLine> notify_lines;
    std::deque<std::vector<ConsoleCell>> modern_lines;
    std::vector<ConsoleCell> modern_current;
    std::optional<std::string> capture;
    CellStyle style;
    uint64_t line_width = 78;
    double console_time = 0;
    TextSink* error_sink = &stderr_sink();

    // Centre print.
    std::vector<std::string> centre_lines;
    double centre_start = 0;
    double centre_end = 0;

    // Drawing state that input and printing read between frames.
    bool open = false;
    bool forced = false;
    bool modern = true;
    uint32_t columns = 80;
    uint32_t rows = 24;
    bool selection_active = false;
    ConsoleView view; // the drawing's own values (zui/console_draw.h)
    ConsoleTextArea notify_area, centre_area;
    bool chat_active = false;
    bool chat_team = false;
    std::string chat_text;

    // Input.
    std::string input_line;
    std::size_t cursor = 0;
    std::vector<std::string> history;
    std::size_t history_pos = 0;
    std::size_t scroll = 0;
    float height_frac = 0.58f;
    bool search_active = false;
    std::string search_query;
    std::optional<std::size_t> search_match;

    // Completion.
    std::vector<std::string> complete_commands;
    std::vector<AliasCompletion> complete_aliases;
    std::vector<CvarCompletion> complete_cvars;
    std::vector<std::string> complete_maps, complete_scripts, complete_demos, complete_mods, complete_saves;
    std::vector<CompletionEntry> completions;
    std::size_t completion_start = 0;
    std::size_t completion_end = 0;
    std::size_t completion_selected = 0;
    bool completion_visible = false;
    bool completion_cycling = false;

    // Shell.
    std::string shell_basedir, shell_gamedir = "kx1", shell_userdir, shell_map;
    std::vector<ShellJob> shell_jobs;
};

void console_print(Console& con, std::string_view text);
void console_line_finish(Console& con);
void console_clear(Console& con);
std::string strip_escape_sequences(std::string_view text);

} // namespace zui
