// The folder browser: walking the disk to choose the folder that holds the user data.
//
//   DirBrowserOutcome                         stay, close, or switch to a chosen root (with the copy flag)
//   menu_open_folder_browser(state[, ...])    the page, opened at the user-data root
//   dir_browser_open(b, path)                 a folder shown (its nearest existing parent when it is gone)
//   dir_browser_list(b, select)               the rows read again, a folder of that name selected
//   dir_browser_parent / dir_browser_enter    one folder up; into the selected row
//   dir_browser_button(b, n) / dir_browser_select_folder(b)   the bottom buttons
//   dir_browser_key(b, key, pointer, out)     one key or button press
//   dir_browser_pointer_move(b, x, y)         hover; the sound to play when it moved something
//   dir_browser_scrollbar_drag(b, y, grab)    the scroll from a pointer height
//   dir_browser_draw(b, ctx, gamepad, glyph_style)
//   dir_browser_target(root)                  the program folder inside a root ("zorva-source-port")
//   text_clip_start / text_clip_end           a text shortened at its start or its end to a width
#pragma once

#include "src/menu/menu_state.h"

#include "zui/draw2d.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zorva::menu {

struct DirBrowserOutcome {
    enum class Kind : uint8_t { stay, close, change };
    Kind kind = Kind::stay;
    DirBrowserChoice choice;
};

void menu_open_folder_browser(MenuState& state);
void menu_open_folder_browser(MenuState& state, const std::filesystem::path& root,
                              const std::filesystem::path& user_dir,
                              const std::filesystem::path& platform_dir);

void dir_browser_open(DirBrowserState& b, const std::filesystem::path& path);
void dir_browser_list(DirBrowserState& b, std::optional<std::string> select);
bool dir_browser_parent(DirBrowserState& b);
bool dir_browser_enter(DirBrowserState& b);
DirBrowserOutcome dir_browser_button(DirBrowserState& b, std::size_t button);
DirBrowserOutcome dir_browser_select_folder(DirBrowserState& b);
DirBrowserOutcome dir_browser_key(DirBrowserState& b, int32_t key,
                                  std::optional<std::pair<float, float>> pointer, MenuActions& out);
std::optional<std::string_view> dir_browser_pointer_move(DirBrowserState& b, float x, float y);
void dir_browser_scrollbar_drag(DirBrowserState& b, float y, float grab);
void dir_browser_draw(const DirBrowserState& b, zui::DrawContext& ctx, bool gamepad, uint8_t glyph_style);

std::filesystem::path dir_browser_target(const std::filesystem::path& root);
std::string text_clip_start(const zui::DrawContext& ctx, std::string_view text, float width);
std::string text_clip_end(const zui::DrawContext& ctx, std::string_view text, float width);

} // namespace zorva::menu
