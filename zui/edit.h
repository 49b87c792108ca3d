// Console line editing and input: the classic and modern key maps, history, reverse search, paste.
//
//   console_key(host, key)              one key press while the console holds the keyboard
//   console_char_input(con, cp)         one typed character
//   console_paste(con, text)            inserts clipboard text at the cursor, filtered
//   console_submit(host, from_search)   echoes, stores and queues the edit line
//   console_search_step(con, older)     one reverse-search step
//   word_start_back / word_end_forward  word motion; delete_word_back / delete_word_forward
//   clipboard_copy(port, text)          sets the clipboard when a window exists
//   cmd_is_automap(binding)             the binding that closes the automap
//   history_from_file(text)             the history as console_history.txt stores it, last 1000 kept
//   history_to_file(history)            the file text: the last 1000 entries, one a line
#pragma once

#include "zui/exec.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zui {

void console_key(ConsoleHost& host, KeyNum key);
void console_char_input(Console& con, char32_t code_point);
void console_paste(Console& con, std::string_view text);
void console_submit(ConsoleHost& host, bool from_search);
void console_search_step(Console& con, bool older);
std::size_t word_start_back(std::string_view text, std::size_t cursor);
std::size_t word_end_forward(std::string_view text, std::size_t cursor);
void delete_word_back(Console& con);
void delete_word_forward(Console& con);
void clipboard_copy(ClipboardPort* clipboard, std::string_view text);
bool cmd_is_automap(std::string_view binding);

inline constexpr std::size_t kHistoryFileEntries = 1000;
std::vector<std::string> history_from_file(std::string_view text);
std::string history_to_file(const std::vector<std::string>& history);

} // namespace zui
