// Saved games: the text of the running server and the load that rebuilds a running server from it.
//
//   save_game_write(sv)                  the whole save text ("" with no map running), add-on block included
//   save_game_load(sv, text)             loads a save text; the error text for the caller to print
//   save_replace_comment(text, comment)  a copy of a save text with its comment line replaced
//   save_comment(sv)                     the comment line: level title, kill counts, no spaces
//   save_float_text / save_double_text   "{:.6f}" when it reads back the same, else the shortest fixed
//                                        text that does
//   save_value_text(vm, type, words)     one field or global value as text
//   SaveLineReader                       the header lines one at a time (save_next_line)
//   SaveBlock, save_parse_blocks(text)   the brace blocks of globals and entities
//   vm_error_text, split_count_clamp, bytes_eq_ignore_case   small helpers of the load
//
// The add-on block in front of the classic text lives in zserver/addon_block.h.
#pragma once

#include "zcore/result.h"
#include "zserver/server.h"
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

std::string save_game_write(const Server& sv);
zcore::Result<void> save_game_load(Server& sv, std::string_view text);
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

zcore::Result<std::vector<SaveBlock>> save_parse_blocks(std::string_view text);

std::string vm_error_text(const zvm::VmError& err);
uint64_t split_count_clamp(uint64_t split, uint64_t slots);
bool bytes_eq_ignore_case(std::string_view a, std::string_view b);

} // namespace zserver
