/*
 * Turns a string into glyphs placed along a horizontal pen. text_layout chooses the path: text
 * without complex-script characters goes straight to layout_simple, other text is looked up in the
 * atlas cache and, if absent, built by layout_shaped. That function splits the text into
 * paragraphs, then runs of one bidi level, then runs of one face, and hands runs that have no
 * shaper back to layout_simple. Both append to one TextLayout, whose width carries the pen between
 * them. The result also depends on the global current language.
 */
#include "zui/text_layout.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"

#include <fribidi.h>
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zui {

namespace {

std::u32string decode(std::string_view text, std::vector<std::size_t>* offsets = nullptr) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (offsets) offsets->push_back(pos);
        out.push_back(zcore::utf8_next(text, pos));
    }
    if (offsets) offsets->push_back(text.size());
    return out;
}

// Decides which characters must choose their own face in layout_shaped; the others may stay in the
// shaping face before them.
bool alphabetic_or_numeric(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MC: // spacing vowel signs are Alphabetic
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

bool rtl_language(uint8_t language) {
    const auto table = zcore::lang_table();
    if (language >= table.size()) return false;
    const std::string_view k = table[language].key;
    return k == "arabic" || k == "hebrew" || k == "persian" || k == "urdu";
}

// Each of these ends a paragraph by itself, so a CR LF pair makes two paragraphs, the second
// holding only the LF.
bool paragraph_separator(char32_t c) {
    return c == 0x0A || c == 0x0D || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

// A half-open range that is drawn with one face.
struct FaceRun {
    std::size_t begin, end; // code point indices
    FaceChoice face;
};

// A half-open range of code points with one embedding level; an odd level reads right to left.
struct Run {
    std::size_t begin, end;
    int level;
};

} // namespace

// Direction marks and joiners count too, so a single U+200F is enough to send otherwise Latin text
// down the shaped path.
bool is_complex_script(char32_t c) {
    return (c >= 0x0590 && c <= 0x0E7F) || (c >= 0x1780 && c <= 0x17FF) || (c >= 0x19E0 && c <= 0x19FF) ||
           (c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           (c >= 0xA8E0 && c <= 0xA8FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Partly overlaps the set above: U+200D asks for shaping, but gives no item when it reaches
// layout_simple.
bool is_invisible_format(char32_t c) {
    return c == 0x00AD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool has_complex_script(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size())
        if (is_complex_script(zcore::utf8_next(text, pos))) return true;
    return false;
}

void layout_simple(FontAtlas& atlas, TextLayout& layout, const FontFace& primary, std::string_view text,
                   float size, CjkOrder order, bool reverse) {
    // Continues from the width already there, so a caller can append a run behind earlier ones.
    double pen = layout.width;
    layout.items.reserve(layout.items.size() + text.size()); // one allocation per text, not per glyph
    bool prev_primary = false;
    uint32_t prev_glyph = 0;
    auto step = [&](char32_t c) {
        if (is_invisible_format(c)) return;
        // Reversed runs swap paired characters, so that '(' still opens towards its text once the
        // order is turned round.
        if (reverse) {
            FriBidiChar mirrored = 0;
            if (fribidi_get_mirror_char(static_cast<FriBidiChar>(c), &mirrored))
                c = static_cast<char32_t>(mirrored);
        }
        const FaceChoice choice = font_face_for_char(atlas, primary, c, order);
        const FontFace& face = font_face_of(atlas, primary, choice);
        const double px = font_face_size(atlas, choice, primary, size);
        const uint32_t g = face.glyph_index(c);
        const double extent = face.ascent() - face.descent();
        // Scales font units to pixels. With ascent 800, descent -200 and px 20, k is 20 / 1000 =
        // 0.02 and an advance of 500 becomes 10 pixels. A face without extent gets 0 instead of a
        // division by zero.
        const double k = extent > 0 ? px / extent : 0.0;
        const bool is_primary = choice.kind == 0;
        // Kerning needs two glyph numbers of the same face, so it applies only between neighbours
        // in the primary face. Invisible characters return before this point and leave the
        // previous glyph in place, so a pair is kerned across a soft hyphen.
        if (is_primary && prev_primary) pen += face.kerning(prev_glyph, g) * k;
        // Only the stored position is rounded, while the pen keeps its fraction, so errors do not
        // add up: advances of 5.4 place glyphs at 0, 5, 11, 16 and not at 0, 5, 10, 15.
        const double x = std::round(pen);
        layout.items.push_back({0, 0, static_cast<uint32_t>(c), static_cast<float>(x), 0.0f});
        // Measured from the rounded position of the last glyph, so it can differ from the pen by
        // up to half a pixel.
        layout.width = static_cast<float>(x + face.advance(g) * k);
        pen += face.advance(g) * k;
        prev_primary = is_primary;
        prev_glyph = g;
    };
    if (!reverse) {
        std::size_t pos = 0;
        while (pos < text.size()) step(zcore::utf8_next(text, pos));
    } else {
        const std::u32string cps = decode(text);
        for (auto it = cps.rbegin(); it != cps.rend(); ++it) step(*it);
    }
}

TextLayout layout_shaped(FontAtlas& atlas, const FontFace& primary, std::string_view text, float size,
                         CjkOrder order) {
    TextLayout layout;
    const uint8_t lang = zcore::lang_current();
    std::vector<std::size_t> offsets;
    const std::u32string cps = decode(text, &offsets);

    bool force_rtl = false;
    // In a right-to-left language, one right-to-left character anywhere makes every paragraph
    // right to left, even one that starts with a Latin word. Purely left-to-right text keeps
    // automatic direction.
    if (rtl_language(lang))
        force_rtl = std::any_of(cps.begin(), cps.end(), [](char32_t c) {
            return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
                   (c >= 0xFE70 && c <= 0xFEFF);
        });

    const auto table = zcore::lang_table();
    std::string lang_code = lang < table.size() ? std::string(table[lang].code) : std::string("en");
    for (char& ch : lang_code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

    double pen = 0;
    auto lay_face_run = [&](const FaceRun& fr, bool rtl) {
        const std::string_view run_text = text.substr(offsets[fr.begin], offsets[fr.end] - offsets[fr.begin]);
        // Only fallback faces 3 to 12 with a loaded shaper are shaped; everything else is placed
        // character by character.
        const bool shaped = fr.face.kind == 1 && fr.face.index >= 3 && fr.face.index <= 12 &&
                            atlas.faces.shaping[fr.face.index] != nullptr;
        if (!shaped) {
            // layout_simple starts at layout.width and leaves its end there, so the pen is stored
            // before the call and read back after it.
            layout.width = static_cast<float>(pen);
            layout_simple(atlas, layout, primary, run_text, size, order, rtl);
            pen = layout.width;
            return;
        }
        const FontFace& face = *atlas.faces.fallback[fr.face.index];
        const double px = font_em_matched_size(face, primary, size);
        const double extent = face.ascent() - face.descent();
        const double k = extent > 0 ? px / extent : 0.0;
        uint32_t script = 0;
        // The first character with a nonzero script decides for the whole run, so leading
        // punctuation without a script does not.
        for (std::size_t i = fr.begin; i < fr.end && script == 0; ++i) script = char_script(cps[i]);
        for (const ShapedGlyph& g :
             atlas.faces.shaping[fr.face.index]->shape(run_text, rtl, lang_code, script)) {
            // The offsets shift this glyph alone; the pen moves on by the advance only. Here x
            // keeps its fraction and y is rounded, unlike the simple path, which rounds x.
            layout.items.push_back({1, fr.face.index, std::min<uint32_t>(g.glyph, 0xFFFF),
                                    static_cast<float>(pen + g.x_offset * k),
                                    static_cast<float>(-std::round(g.y_offset * k))});
            pen += g.x_advance * k;
        }
        layout.width = static_cast<float>(pen);
    };

    std::size_t para_begin = 0;
    while (para_begin < cps.size()) {
        std::size_t para_end = para_begin;
        while (para_end < cps.size() && !paragraph_separator(cps[para_end])) ++para_end;
        // This also guarantees progress: a paragraph that is only a separator still has length 1.
        if (para_end < cps.size()) ++para_end; // the separator belongs to its paragraph
        const auto n = static_cast<FriBidiStrIndex>(para_end - para_begin);
        std::vector<FriBidiCharType> types(static_cast<std::size_t>(n));
        std::vector<FriBidiBracketType> brackets(static_cast<std::size_t>(n));
        std::vector<FriBidiLevel> levels(static_cast<std::size_t>(n));
        const auto* chars = reinterpret_cast<const FriBidiChar*>(cps.data() + para_begin);
        fribidi_get_bidi_types(chars, n, types.data());
        fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
        // FRIBIDI_PAR_ON leaves the direction to the first strong character. The call below writes
        // the resolved direction back into base, which the line reordering then needs.
        FriBidiParType base = force_rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_ON;
        // A result of 0 means failure; with all levels 0 the paragraph is laid out left to right
        // in text order.
        if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0)
            std::fill(levels.begin(), levels.end(), FriBidiLevel{0});
        else
            // Rule L1: trailing white space and separators return to the paragraph level.
            (void)!fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), n, 0, base, levels.data(),
                                        nullptr, nullptr);

        // Runs of one level in text order, then rule L2: reverse from the highest level down to the lowest
        // odd.
        std::vector<Run> runs;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            const int lv = levels[i];
            if (runs.empty() || runs.back().level != lv)
                runs.push_back({para_begin + i, para_begin + i + 1, lv});
            else
                runs.back().end = para_begin + i + 1;
        }
        // If no run has an odd level, low_odd stays 255 and the reversal loop does not start.
        int high = 0, low_odd = 255;
        for (const Run& r : runs) {
            high = std::max(high, r.level);
            if (r.level & 1) low_odd = std::min(low_odd, r.level);
        }
        // Runs A0 B1 C2 D1 E0 show the steps: level 2 reverses C alone, level 1 reverses B C D,
        // and the visual order becomes A D C B E.
        for (int lv = high; lv >= low_odd && lv > 0; --lv) {
            std::size_t i = 0;
            while (i < runs.size()) {
                if (runs[i].level < lv) {
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j < runs.size() && runs[j].level >= lv) ++j;
                std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                             runs.begin() + static_cast<std::ptrdiff_t>(j));
                i = j;
            }
        }

        // The runs are in visual order from here on, but the characters inside each are still in
        // text order.
        for (const Run& run : runs) {
            std::vector<FaceRun> face_runs;
            for (std::size_t i = run.begin; i < run.end; ++i) {
                const char32_t c = cps[i];
                if (face_runs.empty()) {
                    face_runs.push_back({i, i + 1, font_face_for_char(atlas, primary, c, order)});
                    continue;
                }
                FaceRun& cur = face_runs.back();
                // Joiners and marks stay with the character before them; a face change here would
                // cut the run and the shaper would no longer see both sides.
                if (is_invisible_format(c)) {
                    cur.end = i + 1;
                    continue;
                }
                const bool cur_shaping = cur.face.kind == 1 && cur.face.index < kFallbackCount &&
                                         atlas.faces.shaping[cur.face.index] != nullptr;
                // Blanks and punctuation stay in the shaping face if it has a glyph for them, so a
                // phrase is shaped in one call.
                if (cur_shaping && !alphabetic_or_numeric(c) &&
                    atlas.faces.fallback[cur.face.index]->glyph_index(c) != 0) {
                    cur.end = i + 1;
                    continue;
                }
                const FaceChoice f = font_face_for_char(atlas, primary, c, order);
                // The index counts only for fallback faces; all primary choices are the same face.
                if (f.kind == cur.face.kind && (f.kind == 0 || f.index == cur.face.index))
                    cur.end = i + 1;
                else
                    face_runs.push_back({i, i + 1, f});
            }
            const bool rtl = (run.level & 1) != 0;
            // Pieces are placed from left to right, so in a right-to-left run the last one in the
            // text comes first. The order inside a piece is left to the shaper or to
            // layout_simple's reverse mode.
            if (rtl) std::reverse(face_runs.begin(), face_runs.end());
            for (const FaceRun& fr : face_runs) lay_face_run(fr, rtl);
        }
        para_begin = para_end;
    }
    layout.width = static_cast<float>(pen);
    return layout;
}

TextLayout text_layout(FontAtlas& atlas, std::string_view text, float size) {
    const FontFace* primary = font_primary_face(atlas);
    TextLayout out;
    // Without a primary face the layout is empty, with no items.
    if (!primary) return out;
    const CjkOrder order = cjk_order(zcore::lang_current());
    if (!has_complex_script(text)) {
        layout_simple(atlas, out, *primary, text, size, order, false);
        return out;
    }
    // The clamp keeps the cast to 16 bits in range, and a size that is not finite gets key 0. The
    // key holds only the whole part of the size, so sizes are expected to be whole.
    const float clamped = std::isfinite(size) ? std::clamp(std::trunc(size), 0.0f, 65535.0f) : 0.0f;
    // The language is part of the key because paragraph direction, face order and shaping depend
    // on it.
    LayoutKey key{std::string(text), static_cast<uint16_t>(clamped), zcore::lang_current()};
    if (auto it = atlas.layouts.find(key); it != atlas.layouts.end()) return it->second;
    out = layout_shaped(atlas, *primary, text, size, order);
    // The cache is emptied as a whole once it has passed its limit, before the new entry goes in.
    // Layouts are returned by value, so those handed out earlier stay valid.
    if (atlas.layouts.size() > kLayoutCacheLimit) atlas.layouts.clear();
    atlas.layouts.insert_or_assign(std::move(key), out);
    return out;
}

} // namespace zui
