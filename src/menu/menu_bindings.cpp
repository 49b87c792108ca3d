/*
 * Turns menu key presses into queued bind and unbind lines, and writes the same change into the
 * menu's binding snapshot so later lookups see it at once. A capture goes through
 * addon_bind_request, which either binds immediately or parks the key and command in the state's
 * conflict until conflict_prompt_key answers. The snapshot is indexed by key number, so the
 * results of keys_bound_to serve directly as keys. Keyboard and controller keys are handled as two
 * separate classes throughout, each with its own limit, column and lock-on default.
 */
#include "src/menu/menu_bindings.h"

#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_items.h"

#include "zcore/lang.h"
#include "zcore/semicolon_list.h"
#include "zinput/keys.h"
#include "zui/widgets.h"

#include <fmt/format.h>

#include <algorithm>

namespace zorva::menu {

namespace {

// A key's name for a bind line, when it has one that reads back as the same key: a key without a name
// would otherwise be written as the lookup's placeholder text and bind or unbind nothing, or the wrong key.
std::optional<std::string> key_word(int32_t key) {
    if (key < 0 || key > 255) return std::nullopt;
    std::string name = zinput::key_name(static_cast<zinput::KeyNum>(key));
    if (name.empty() || zinput::key_from_name(name) != key) return std::nullopt;
    // The name is placed between quotes in a console line, so a quote inside it would end the
    // argument early.
    if (name.find_first_of("\";") != std::string::npos) return std::nullopt;
    return name;
}

// Indexes the snapshot without a range check, so key must come from keys_bound_to on this same
// snapshot.
void unbind(BindingSnapshot& snapshot, uint32_t key, MenuActions& out) {
    const auto name = key_word(static_cast<int32_t>(key));
    if (!name) return; // kept: the snapshot stays what the bindings are
    out.push_back(MenuAction::command(fmt::format("unbind \"{}\"\n", *name)));
    snapshot[key].reset();
}

// An entry that is missing, out of range or an empty string counts as a free key. The negative
// test must come before the cast to size_t.
bool present(const BindingSnapshot& snapshot, int32_t key) {
    return key >= 0 && static_cast<std::size_t>(key) < snapshot.size() && snapshot[key] &&
           !snapshot[key]->empty();
}

} // namespace

std::vector<uint32_t> keys_bound_to(const BindingSnapshot& snapshot, std::string_view command) {
    return zcore::list_find_all_ci(snapshot, command);
}

// A third key replaces the earlier two instead of joining them: with keys 119 and 120 on the
// command, binding 121 unbinds both and leaves only 121. Binding 120 again clears nothing, because
// it is already one of the two. Keys of the other class don't count towards the limit.
void addon_bind_key(BindingSnapshot& snapshot, int32_t key, std::string_view command, MenuActions& out) {
    const auto name = key_word(key);
    if (!name) return;
    std::vector<uint32_t> same;
    for (uint32_t k : keys_bound_to(snapshot, command))
        if (key_is_pad(static_cast<int32_t>(k)) == key_is_pad(key)) same.push_back(k);
    const bool already = std::find(same.begin(), same.end(), static_cast<uint32_t>(key)) != same.end();
    if (same.size() >= 2 && !already)
        for (uint32_t k : same) unbind(snapshot, k, out);
    out.push_back(MenuAction::command(fmt::format("bind \"{}\" \"{}\"\n", *name, command)));
    // The snapshot may be shorter than the key range, in which case only the queued line carries
    // the bind. The new command replaces the key's whole earlier binding.
    if (static_cast<std::size_t>(key) < snapshot.size()) snapshot[key] = std::string(command);
    out.push_back(MenuAction::sound(kSoundMove));
}

void addon_bind_request(MenuState& s, int32_t key, std::string_view command, MenuActions& out) {
    // The comparison is exact and covers the whole binding, so a key that runs this command along
    // with others still raises the prompt.
    if (present(s.binding_snapshot, key) && *s.binding_snapshot[key] != command) {
        s.conflict = {key, std::string(command), true};
        return;
    }
    addon_bind_key(s.binding_snapshot, key, command, out);
}

void addon_unbind_class(BindingSnapshot& snapshot, std::string_view command, bool pad, MenuActions& out) {
    // The keys are collected into their own vector first, so clearing snapshot entries inside the
    // loop doesn't disturb the iteration.
    for (uint32_t k : keys_bound_to(snapshot, command))
        if (key_is_pad(static_cast<int32_t>(k)) == pad) unbind(snapshot, k, out);
}

void binding_cells_draw(const MenuState& s, zui::DrawContext& ctx, std::string_view command, float y,
                        const BindingColumns& columns, bool capture, bool prompt_shown) {
    const auto bound = keys_bound_to(s.binding_snapshot, command);
    const auto family = menu_glyphs(s);
    for (const bool pad : {false, true}) {
        const float x0 = pad ? columns.pad_x0 : columns.keyboard_x0;
        const float x1 = pad ? columns.pad_x1 : columns.keyboard_x1;
        // While capturing, the column of the device in use shows the prompt in place of its
        // badges, and stays blank when prompt_shown is false. The other column is drawn as usual.
        if (capture && pad == s.gamepad_hints) {
            if (prompt_shown)
                zui::draw_text(ctx, x0, y + 2, zcore::tr(pad ? "Press button..." : "Press key..."), 8,
                               MENU_ACCENT);
            continue;
        }
        float x = x0;
        bool drawn = false;
        for (uint32_t k : bound) {
            if (key_is_pad(static_cast<int32_t>(k)) != pad) continue;
            const float w =
                zui::glyph_badge_width(ctx.font.get(), ctx.scale, static_cast<int32_t>(k), family, 10);
            // A badge that would reach x1 is skipped, not the rest of the row, so a narrower one
            // later may still fit. If none fits, the column shows the dashes as though nothing
            // were bound.
            if (!(x + w < x1)) continue;
            x += zui::draw_glyph_badge(family, ctx, x, y, static_cast<int32_t>(k), 10) + 3;
            drawn = true;
        }
        if (!drawn) zui::draw_text(ctx, x0, y + 1, zcore::tr("---"), 9, MENU_DIM);
    }
}

bool controls_row_binds(const MenuState& s, std::string_view command, uint32_t row) {
    const auto item = menu_row_item(s, 1, row);
    return item && item->kind == MenuItemKind::KeyBinding && item->command == command;
}

// Each class that has no "+lockon" key yet gets its default key if that is free. If the default
// runs something else it is left alone and listed in lockon_keys. The list is rebuilt on each
// call.
void lockon_binding_check(MenuState& s, MenuActions& out) {
    s.lockon_keys.clear();
    const auto bound = keys_bound_to(s.binding_snapshot, "+lockon");
    for (const bool pad : {false, true}) {
        const int32_t key = pad ? 221 : keys::MOUSE2; // LTRIGGER, MOUSE2
        const bool has = std::any_of(bound.begin(), bound.end(),
                                     [&](uint32_t k) { return key_is_pad(static_cast<int32_t>(k)) == pad; });
        if (has) continue;
        if (present(s.binding_snapshot, key)) {
            s.lockon_keys.push_back(key);
            continue;
        }
        const auto name = key_word(key);
        if (!name) continue;
        if (static_cast<std::size_t>(key) < s.binding_snapshot.size()) s.binding_snapshot[key] = "+lockon";
        out.push_back(MenuAction::command(fmt::format("bind \"{}\" \"+lockon\"\n", *name)));
    }
}

namespace {
// The upper bound is excluded, so x = 320 in the prompts belongs to the right-hand button only.
bool in(float v, float lo, float hi) {
    return v >= lo && v < hi;
}
} // namespace

// Enter means No here, so replacing a binding takes Y, the A button or a click on the left half.
// Other keys leave the prompt open.
void conflict_prompt_key(MenuState& s, int32_t key, MenuActions& out) {
    const bool on_row = s.pointer_known && in(s.pointer_y, 214, 239);
    const bool yes = key == 'y' || key == 'Y' || key == keys::ABUTTON ||
                     (key == keys::MOUSE1 && on_row && in(s.pointer_x, 180, 320));
    const bool no = key == keys::ENTER || key == keys::KP_ENTER || key == keys::ESCAPE || key == 'n' ||
                    key == 'N' || key == keys::MOUSE2 || key == keys::BBUTTON ||
                    (key == keys::MOUSE1 && on_row && in(s.pointer_x, 320, 460));
    if (!yes && !no) return;
    // The conflict is copied before it is cleared because addon_bind_key receives a view of the
    // command text, which has to outlive the reset.
    const auto conflict = s.conflict;
    s.conflict = {};
    if (yes) addon_bind_key(s.binding_snapshot, conflict.key, conflict.command, out);
}

void addon_capture_key(MenuState& s, const std::string& command, int32_t key, MenuActions& out) {
    if (key == keys::ESCAPE) return;
    addon_bind_request(s, key, command, out);
}

void controls_capture_key(MenuState& s, uint32_t row, int32_t key, MenuActions& out) {
    // The row is looked up again at the moment of the key press, so a changed page or a row that
    // is no longer a binding cancels the capture.
    const auto item = s.page == 1 ? menu_row_item(s, 1, row) : std::nullopt;
    if (key == keys::ESCAPE || !item || item->kind != MenuItemKind::KeyBinding) {
        out.push_back(MenuAction::sound(kSoundBack));
        return;
    }
    addon_bind_request(s, key, item->command, out);
}

void lockon_dialog_key(MenuState& s, int32_t key, zcore::CvarRegistry& reg, MenuActions& out) {
    if (key == keys::LEFTARROW || key == keys::RIGHTARROW || key == keys::DPAD_LEFT ||
        key == keys::DPAD_RIGHT) {
        s.lockon_dialog_focus = !s.lockon_dialog_focus;
        return;
    }
    if (key == keys::MOUSE1) {
        if (!s.pointer_known || !in(s.pointer_x, 215, 425) || !in(s.pointer_y, 214, 248)) return;
        // A click sets the focus and then acts as Enter: x = 300 focuses Yes and accepts it, x =
        // 320 focuses No.
        s.lockon_dialog_focus = s.pointer_x < 320;
        key = keys::ENTER;
    }
    const bool accept = key == keys::ENTER || key == keys::KP_ENTER || key == keys::ABUTTON;
    const bool yes = key == 'y' || key == 'Y' || (accept && s.lockon_dialog_focus);
    const bool no = key == 'n' || key == 'N' || key == keys::ESCAPE || key == keys::MOUSE2 ||
                    key == keys::BBUTTON || (accept && !s.lockon_dialog_focus);
    if (!yes && !no) return;
    // The dialog is closed before the No branch sends Escape through menu_key_dispatch, so that
    // call runs with it already shut.
    s.lockon_dialog_open = false;
    s.lockon_keys.clear();
    if (yes) {
        s.return_page = kNoReturn;
        s.page = 1;
        s.option_cursor = 1;
        s.option_first_row = 0;
        return;
    }
    // No leaves the page as Back would; the emptied list keeps the dialog from opening again.
    const MenuActions back = menu_key_dispatch(s, keys::ESCAPE, reg, false);
    out.insert(out.end(), back.begin(), back.end());
}

} // namespace zorva::menu
