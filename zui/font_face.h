// One parsed font face, as the atlas and the text layout use it.
//
//   FontFace                    metrics, character map, advances, kerning, outline box and coverage
//   font_face_parse(bytes, i)   a FreeType face over bytes the caller keeps alive, or why not
//   font_face_parse_owned(...)  the same over bytes the face keeps
//   ShapedGlyph, ShapingFace    an OpenType shaper over the same bytes (HarfBuzz), font units out
//   shaping_face_new(bytes, i)  a shaping face, or none when the bytes do not parse
//   kMaxGlyphBox                the largest glyph box in pixels that is ever given a coverage buffer
#pragma once

#include "zcore/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zui {

// A glyph must fit the 1024-pixel atlas with its border; a larger box is refused before any buffer exists.
inline constexpr int kMaxGlyphBox = 1022;
// Font bytes are read whole; a font larger than this is refused.
inline constexpr std::size_t kMaxFontBytes = 64u << 20;

struct OutlineBounds {
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0; // font units, y up
};

class FontFace {
public:
    virtual ~FontFace() = default;
    virtual std::optional<uint32_t> units_per_em() const = 0;
    virtual double ascent() const = 0;
    virtual double descent() const = 0; // negative below the baseline
    virtual uint32_t glyph_index(char32_t c) const = 0;
    virtual double advance(uint32_t glyph) const = 0;
    virtual double kerning(uint32_t left, uint32_t right) const = 0;
    // Absent for glyphs without contours (the space).
    virtual std::optional<OutlineBounds> outline_bounds(uint32_t glyph) const = 0;
    // Coverage 0..1 of the outline scaled by k (y flipped to grow downward) and moved right by fx, over the
    // w x h pixel box whose top-left pixel is (left, top); `out` holds w * h floats, zeroed by the caller.
    virtual bool render_coverage(uint32_t glyph, double k, double fx, int left, int top, int w, int h,
                                 float* out) const = 0;
};

zcore::Result<std::shared_ptr<FontFace>> font_face_parse(std::span<const uint8_t> bytes, uint32_t face_index);
zcore::Result<std::shared_ptr<FontFace>> font_face_parse_owned(std::vector<uint8_t> bytes);

struct ShapedGlyph {
    uint32_t glyph = 0;
    double x_advance = 0, x_offset = 0, y_offset = 0; // font units, y up
};

class ShapingFace {
public:
    virtual ~ShapingFace() = default;
    // Shapes UTF-8 text; language is a lower-case code, script an ISO 15924 tag or 0 to let the shaper guess.
    virtual std::vector<ShapedGlyph> shape(std::string_view text, bool right_to_left,
                                           std::string_view language, uint32_t script) const = 0;
};

std::shared_ptr<ShapingFace> shaping_face_new(std::span<const uint8_t> bytes, uint32_t face_index);

// The script of a character (an ISO 15924 tag; 0 for common, inherited and unknown).
uint32_t char_script(char32_t c);

} // namespace zui
