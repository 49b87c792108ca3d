// UI text laid out into positioned glyphs: per character with kerning and face fallback, or, for text with
// complex-script characters, through the bidirectional algorithm and the OpenType shaper (cached).
//
//   is_complex_script(c) / is_invisible_format(c)   the two character sets the layout tests
//   text_layout(atlas, text, size)                   the layout of one line at a whole pixel size
//   layout_simple(...) / layout_shaped(...)          its two paths
#pragma once

#include "zui/font_atlas.h"

#include <string_view>

namespace zui {

bool is_complex_script(char32_t c);
bool is_invisible_format(char32_t c);
bool has_complex_script(std::string_view text);

TextLayout text_layout(FontAtlas& atlas, std::string_view text, float size);
void layout_simple(FontAtlas& atlas, TextLayout& layout, const FontFace& primary, std::string_view text,
                   float size, CjkOrder order, bool reverse);
TextLayout layout_shaped(FontAtlas& atlas, const FontFace& primary, std::string_view text, float size,
                         CjkOrder order);

} // namespace zui
