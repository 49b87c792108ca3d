// The `inputsequence` element: a player's most recent gameplay inputs as key and button badges, newest
// on the right, with the queue it draws from.
//
//   InputSequenceEntry, InputSequence     at most eight entries, oldest first, and the sticks' last
//   directions input_sequence_push_key(seq, key, style)     a key, mouse button, wheel step, pad button or
//   trigger input_sequence_stick(seq, axis, value)       an arrow when a stick axis reaches a new direction
//   hud_input_sequence_preview()                 the fixed queue the HUD editor shows
//   hud_draw_input_sequence(ctx, e, w, h, seq, style, key_name)   the element (seq null: the preview)
#pragma once

#include "src/hud/layout.h"

#include "zui/draw2d.h"
#include "zui/widgets.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>

namespace zorva::hud {

struct InputSequenceEntry {
    uint8_t tag = 2;   // 0 a key or button, 1 a stick direction, 2 empty
    uint8_t style = 0; // a key: the glyph style of its device; a stick: bit 0 set for the right stick
    uint32_t key = 0;
    std::string text; // a stick direction's arrow
    bool operator==(const InputSequenceEntry&) const = default;
};

inline constexpr std::size_t kInputSequenceLength = 8;

struct InputSequence {
    std::deque<InputSequenceEntry> entries;
    // Stick axes 0..3: the direction last recorded (-1, 0 none, 1), forgotten once the axis falls back.
    std::array<int8_t, 4> stick{};
};

void input_sequence_push_key(InputSequence& seq, uint32_t key, uint8_t style);
void input_sequence_stick(InputSequence& seq, uint8_t axis, float value);
InputSequence hud_input_sequence_preview();
// `style` is the element drawing's input-sequence style (`joy_glyphs`): 1..3 force glyph style 0..2.
void hud_draw_input_sequence(zui::DrawContext& ctx, const HudElement& e, float w, float h,
                             const InputSequence* seq, float style, zui::KeyNameFn key_name);

} // namespace zorva::hud
