// The two effect-script dialects and the config loader.
//
//   effectinfo_parse(lib, ns, text, protected_load, font)   the flat "effect NAME" dialect
//   effectinfo_finalize_effect(lib, def, blood)             its fix-ups, then the common finalization
//   CellTable, part_cell_table(font)                        particlefont.txt cells over the 8 x 8 grid
//   BlockFlags, part_parse_block_line(...)                  one keyword line of an effect block
//   LineCursor, part_next_line(cursor)                      lines of a text, each with its line feed
//   part_tokenize_line(line, out)                           the command tokens of one line, as views
//   part_load_config(lib, name, on_demand, warn_missing, files)   one config by name
//   part_config_name_ok(name)                               what a config name may hold
//   part_parse_redirect(lib, argv) / part_bind_model_effect(lib, argv)   the one-line commands
#pragma once

#include "zpart/file_source.h"
#include "zpart/records.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zpart {

using CellTable = std::array<Vec4, 256>; // left, right, bottom, top
CellTable part_cell_table(std::optional<std::string_view> font);

void effectinfo_parse(EffectLibrary& library, std::string_view ns, std::string_view text, bool protected_load,
                      std::optional<std::string_view> font);
void effectinfo_finalize_effect(EffectLibrary& library, EffectId def, bool blood);

struct LineCursor {
    std::string_view rest;
};
std::optional<std::string_view> part_next_line(LineCursor& cursor);

// The tokens of one line as cmd_tokenize makes them (at most kCmdMaxArgs, the tokenizer's quotes and
// comments), as views into the line, without copying each into a string.
void part_tokenize_line(std::string_view line, std::vector<std::string_view>& out);

struct BlockFlags {
    bool type_given = false, alpha_delta_given = false, beam_step_given = false;
};

// Answers a line only when `shader` looked one line ahead and did not use it.
std::optional<std::string_view> part_parse_block_line(EffectLibrary& library, EffectId def,
                                                      std::string_view ns, std::string_view line,
                                                      LineCursor& lines, BlockFlags& given);

bool part_config_name_ok(std::string_view name);
bool part_load_config(EffectLibrary& library, std::string_view name, bool on_demand, bool warn_missing,
                      FileSource& files);
void part_read_config_text(EffectLibrary& library, std::string_view name, std::string_view text,
                           bool on_demand);

std::vector<std::string> part_parse_redirect(EffectLibrary& library, const std::vector<std::string>& args);
void part_bind_model_effect(EffectLibrary& library, const std::vector<std::string>& argv);

} // namespace zpart
