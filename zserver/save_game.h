// Saved games: the text of the running server and the load that rebuilds a running server from it.
//
//   save_game_write(sv)                  the whole save text ("" with no map running), add-on block included
//   save_game_load(sv, text)             loads a save text; the error text for the caller to print. What
//                                        can be told from the text is checked before anything changes;
//                                        a load that fails after that leaves the running game as it was
//   save_text_check(text, game)          whether the loader takes a text's front (add-on block, version,
//                                        game line): the file check before a running game is given up
//   save_replace_comment(text, comment)  a copy of a save text with its comment line replaced
//   save_comment(sv)                     the comment line: level title, kill counts, no spaces
//   save_float_text / save_double_text   "{:.6f}" when it reads back the same, else the shortest fixed
//                                        text that does
//   save_value_text(vm, type, words)     one field or global value as text
//   SaveLineReader                       the header lines one at a time (save_next_line)
//   SaveBlock, save_parse_blocks(text, line)   the brace blocks of globals and entities; `line` is the
//                                        file line number the text starts on, for the messages
//   vm_error_text, split_count_clamp, bytes_eq_ignore_case   small helpers of the load
//
// The add-on block in front of the classic text lives in zserver/addon_block.h.
#pragma once

#include "zcore/result.h"
#include "zserver/records.h"
#include "zvm/spawn.h"
#include "zvm/vm.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zserver {

inline constexpr int32_t kSaveVersion = 5;
inline constexpr int32_t kSaveVersionWithGame = 6;
inline constexpr size_t kSaveCommentTitle = 22;
inline constexpr size_t kSaveCommentMax = 39;
inline constexpr int32_t kOldFragsResend = -999999;
// A level's clock runs in the program as a 32-bit float: from 2^21 s on, a 0.1 s think interval added to
// it no longer changes it and the level stands still. A saved time must lie in [0, this).
inline constexpr double kSaveTimeLimit = 2097152.0;

std::string save_game_write(const Server& sv);
zcore::Result<void> save_game_load(Server& sv, std::string_view text);
zcore::Result<void> save_text_check(std::string_view text, std::string_view current_game);
std::string save_replace_comment(std::string_view text, std::string_view comment);

std::string save_comment(const Server& sv);
std::string save_float_text(float v);
std::string save_double_text(double v);
std::string save_value_text(const zvm::Vm& vm, uint16_t type, std::span<const uint32_t> words);

class SaveLineReader {
public:
    explicit SaveLineReader(std::string_view text) : rest_(text) {}
    // The next line without its trailing CRs, or "unexpected end of savegame".
    zcore::Result<std::string_view> save_next_line();
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

struct SaveBlock {
    zvm::EntityPairs pairs;
};

zcore::Result<std::vector<SaveBlock>> save_parse_blocks(std::string_view text, uint64_t first_line = 1);

std::string vm_error_text(const zvm::VmError& err);
uint64_t split_count_clamp(uint64_t split, uint64_t slots);
bool bytes_eq_ignore_case(std::string_view a, std::string_view b);

} // namespace zserver
