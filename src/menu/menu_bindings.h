// Binding keys to commands from the menus: the bind and unbind lines they queue, the menu's copy of the
// bindings kept in step with them, the bound keys drawn as badges, and the lock-on keys.
//
//   key_is_pad(key)                                  a controller key (207..248)
//   keys_bound_to(snapshot, command)                 the keys that run a command, in key order
//   addon_bind_key(snapshot, key, command, out)      bind, keeping at most two keys of the key's class
//   addon_bind_request(state, key, command, out)     bind, or ask first when the key runs something else
//   addon_unbind_class(snapshot, command, pad, out)  every key of one class loses the command
//   BindingColumns, binding_cells_draw(...)          the keyboard and controller columns of a binding row
//   controls_row_binds(state, command, row)          the Controls page's capture row binds this command
//   lockon_binding_check(state, out)                 "+lockon" gets MOUSE2 and LTRIGGER when they are free
//   conflict_prompt_key / addon_capture_key / controls_capture_key / lockon_dialog_key
//                                                    the keys of the binding prompts and the lock-on dialog
#pragma once

#include "src/menu/menu_state.h"

#include "zcore/cvar.h"
#include "zui/draw2d.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::menu {

using BindingSnapshot = std::vector<std::optional<std::string>>;

inline bool key_is_pad(int32_t key) {
    return key >= keys::kFirstPadKey && key <= keys::kLastPadKey;
}
std::vector<uint32_t> keys_bound_to(const BindingSnapshot& snapshot, std::string_view command);

void addon_bind_key(BindingSnapshot& snapshot, int32_t key, std::string_view command, MenuActions& out);
void addon_bind_request(MenuState& state, int32_t key, std::string_view command, MenuActions& out);
void addon_unbind_class(BindingSnapshot& snapshot, std::string_view command, bool pad, MenuActions& out);

struct BindingColumns {
    float keyboard_x0 = 0, keyboard_x1 = 0, pad_x0 = 0, pad_x1 = 0;
};
void binding_cells_draw(const MenuState& state, zui::DrawContext& ctx, std::string_view command, float y,
                        const BindingColumns& columns, bool capture, bool prompt_shown);
bool controls_row_binds(const MenuState& state, std::string_view command, uint32_t row);
void lockon_binding_check(MenuState& state, MenuActions& out);

void conflict_prompt_key(MenuState& state, int32_t key, MenuActions& out);
void addon_capture_key(MenuState& state, const std::string& command, int32_t key, MenuActions& out);
void controls_capture_key(MenuState& state, uint32_t row, int32_t key, MenuActions& out);
void lockon_dialog_key(MenuState& state, int32_t key, zcore::CvarRegistry& reg, MenuActions& out);

} // namespace zorva::menu
