/*
 * Wraps font bytes in two kinds of face: a FreeType one that answers metric queries and renders
 * outlines to float coverage, and a HarfBuzz one that turns text into positioned glyphs. Metrics
 * and shaping results stay in font units, and pixels appear only in render_coverage, through the
 * scale its caller passes. Glyph indices from shaping suit a FreeType face only when both were
 * built from the same bytes and face index. Both kinds change internal state inside const methods,
 * so one object must not be used from two threads at once.
 */
#include "zui/font_face.h"

#include "zui/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_ADVANCES_H
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace zui {

// The first entry with a matching role wins; an unknown role gives nullopt.
std::optional<EmbeddedFont> embedded_font(std::string_view role) {
    for (const EmbeddedFont& f : embedded_fonts())
        if (f.role == role) return f;
    return std::nullopt;
}

namespace {

// Each face owns its FreeType library: faces are used on one thread, and a face never outlives its own.
class FreeTypeFace final : public FontFace {
public:
    // The face goes before the library that made it. Either handle may still be null after a
    // failed open. The owned bytes are a member, so they are freed only after this body has
    // finished with the face that reads them.
    ~FreeTypeFace() override {
        if (face_) FT_Done_Face(face_);
        if (lib_) FT_Done_FreeType(lib_);
    }

    // Call once per object. A failure part way leaves the handles already made for the destructor
    // to release.
    zcore::Result<void> open(std::span<const uint8_t> bytes, uint32_t face_index) {
        if (bytes.empty()) return zcore::Error{"empty font data"};
        if (bytes.size() > kMaxFontBytes) return zcore::Error{"font data larger than 64 MiB"};
        if (FT_Init_FreeType(&lib_) != 0) return zcore::Error{"font library failed to start"};
        if (FT_New_Memory_Face(lib_, bytes.data(), static_cast<FT_Long>(bytes.size()),
                               static_cast<FT_Long>(face_index), &face_) != 0)
            return zcore::Error{"not a font"};
        if (!FT_IS_SCALABLE(face_)) return zcore::Error{"not an outline font"};
        upem_ = face_->units_per_EM;
        ascent_ = face_->ascender;
        descent_ = face_->descender;
        // Descent is negative below the baseline, so 800 and -200 give a height of 1000.
        if (ascent_ - descent_ <= 0) return zcore::Error{"font has no vertical extent"};
        return zcore::ok();
    }

    // FreeType reads this memory for as long as the face lives, without a copy. Fill it before
    // open and leave it unchanged afterwards. Empty when the caller keeps the bytes.
    std::vector<uint8_t> owned;

    // A zero em size becomes nullopt, so a caller cannot divide by it unnoticed.
    std::optional<uint32_t> units_per_em() const override {
        if (upem_ == 0) return std::nullopt;
        return upem_;
    }
    double ascent() const override { return ascent_; }
    double descent() const override { return descent_; }
    // Text asks for the same few characters and glyphs over and over: the common ones are remembered.
    uint32_t glyph_index(char32_t c) const override {
        if (c < kCachedChars) {
            if (char_glyphs_.empty()) char_glyphs_.assign(kCachedChars, UINT32_MAX);
            uint32_t& g = char_glyphs_[c];
            // UINT32_MAX marks a character not yet looked up. Index 0, the missing glyph, is a
            // real answer and is remembered too.
            if (g == UINT32_MAX) g = FT_Get_Char_Index(face_, c);
            return g;
        }
        return FT_Get_Char_Index(face_, c);
    }

    double advance(uint32_t glyph) const override {
        if (glyph >= static_cast<uint32_t>(face_->num_glyphs)) return 0;
        if (advances_.empty()) advances_.assign(static_cast<std::size_t>(face_->num_glyphs), -1.0f);
        float& a = advances_[glyph];
        if (a < 0) {
            FT_Fixed adv = 0;
            // Negative advances are clamped to 0 and failures stored as 0, which keeps -1 free to
            // mean not asked yet.
            a = FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &adv) == 0
                    ? static_cast<float>(std::max<FT_Fixed>(adv, 0))
                    : 0.0f;
        }
        return a;
    }

    double kerning(uint32_t left, uint32_t right) const override {
        if (!FT_HAS_KERNING(face_)) return 0;
        FT_Vector k{};
        if (FT_Get_Kerning(face_, left, right, FT_KERNING_UNSCALED, &k) != 0) return 0;
        return static_cast<double>(k.x);
    }

    std::optional<OutlineBounds> outline_bounds(uint32_t glyph) const override {
        if (!load(glyph)) return std::nullopt;
        FT_Outline& o = face_->glyph->outline;
        if (o.n_contours <= 0 || o.n_points <= 0) return std::nullopt;
        FT_BBox box{};
        if (FT_Outline_Get_BBox(&o, &box) != 0) return std::nullopt;
        // These are the exact extents of the curves, not of their control points, with y up.
        return OutlineBounds{static_cast<double>(box.xMin), static_cast<double>(box.yMin),
                             static_cast<double>(box.xMax), static_cast<double>(box.yMax)};
    }

    bool render_coverage(uint32_t glyph, double k, double fx, int left, int top, int w, int h,
                         float* out) const override {
        if (w <= 0 || h <= 0 || w > kMaxGlyphBox || h > kMaxGlyphBox) return false;
        // The loop below overwrites the loaded outline with scaled points, so each call has to
        // load the glyph afresh or the scale would be applied twice.
        if (!load(glyph)) return false;
        FT_Outline& o = face_->glyph->outline;
        if (o.n_contours <= 0) return false;
        // Control points may lie outside the outline's box; one far outside would overflow 26.6 numbers.
        const double limit = 4.0 * kMaxGlyphBox * 64.0;
        for (int i = 0; i < o.n_points; ++i) {
            const double x = (static_cast<double>(o.points[i].x) * k + fx - left) * 64.0;
            // The top argument counts downward, so the box's bottom edge lies at -(top + h) with y
            // up, and subtracting it puts that edge at 0. With k 0.02, top -14 and h 16, a point
            // at 700 units gives (14 - 14 + 16) * 64 = 1024, the upper edge of the box.
            const double y = (static_cast<double>(o.points[i].y) * k + top + h) * 64.0;
            if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > limit || std::fabs(y) > limit)
                return false;
            o.points[i].x = static_cast<FT_Pos>(std::lround(x));
            o.points[i].y = static_cast<FT_Pos>(std::lround(y));
        }
        // FreeType renders with y up: row 0 of its spans is the bottom row of the box.
        struct Target {
            float* out;
            int w, h;
        } target{out, w, h};
        FT_Raster_Params params{};
        // Direct mode hands spans to the callback instead of filling a bitmap, and the clip box
        // limits them to the target.
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.clip_box = {0, 0, w, h};
        params.user = &target;
        params.gray_spans = [](int y, int count, const FT_Span* spans, void* user) {
            auto* t = static_cast<Target*>(user);
            if (y < 0 || y >= t->h) return;
            // Flips to rows that run downward: with h 16, y 15 lands in row 0 and y 0 in row 15.
            // Pixels no span touches keep the caller's zeros.
            float* row = t->out + static_cast<std::size_t>(t->h - 1 - y) * static_cast<std::size_t>(t->w);
            for (int i = 0; i < count; ++i) {
                const int x0 = std::max(0, static_cast<int>(spans[i].x));
                const int x1 = std::min(t->w, static_cast<int>(spans[i].x) + static_cast<int>(spans[i].len));
                for (int x = x0; x < x1; ++x) row[x] = static_cast<float>(spans[i].coverage) / 255.0f;
            }
        };
        return FT_Outline_Render(lib_, &o, &params) == 0;
    }

private:
    // Leaves the outline in the face's single glyph slot in unscaled font units, replacing the
    // previous glyph. Glyphs that are not outlines are refused.
    bool load(uint32_t glyph) const {
        if (glyph >= static_cast<uint32_t>(face_->num_glyphs)) return false;
        return FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
               face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
    }

    static constexpr char32_t kCachedChars = 0x0600;
    // Both tables are allocated on first use.
    mutable std::vector<uint32_t> char_glyphs_;
    mutable std::vector<float> advances_;
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
    uint32_t upem_ = 0;
    double ascent_ = 0, descent_ = 0;
};

// Owns its HarfBuzz face, font and one buffer that every shape call reuses.
class HarfBuzzFace final : public ShapingFace {
public:
    HarfBuzzFace(hb_blob_t* blob, uint32_t index) {
        face_ = hb_face_create(blob, index);
        font_ = hb_font_create(face_);
        const int upem = static_cast<int>(hb_face_get_upem(face_));
        hb_font_set_scale(font_, upem, upem); // positions come out in font units
        buffer_ = hb_buffer_create();
    }
    ~HarfBuzzFace() override {
        hb_buffer_destroy(buffer_);
        hb_font_destroy(font_);
        hb_face_destroy(face_);
    }
    // HarfBuzz returns an empty face rather than null for data it cannot parse, so the glyph count
    // is the test.
    bool usable() const { return hb_face_get_glyph_count(face_) > 0; }

    std::vector<ShapedGlyph> shape(std::string_view text, bool right_to_left, std::string_view language,
                                   uint32_t script) const override {
        // Also resets direction, script and language, so nothing carries over from the previous
        // text.
        hb_buffer_clear_contents(buffer_);
        hb_buffer_add_utf8(buffer_, text.data(), static_cast<int>(text.size()), 0,
                           static_cast<int>(text.size()));
        hb_buffer_set_direction(buffer_, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        if (script != 0) hb_buffer_set_script(buffer_, static_cast<hb_script_t>(script));
        if (!language.empty())
            hb_buffer_set_language(
                buffer_, hb_language_from_string(language.data(), static_cast<int>(language.size())));
        // Fills in only what is still unset, so it has to follow the explicit settings and precede
        // shaping.
        hb_buffer_guess_segment_properties(buffer_);
        hb_shape(font_, buffer_, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, &n);
        std::vector<ShapedGlyph> out;
        out.reserve(n);
        for (unsigned i = 0; i < n; ++i)
            out.push_back({info[i].codepoint, static_cast<double>(pos[i].x_advance),
                           static_cast<double>(pos[i].x_offset), static_cast<double>(pos[i].y_offset)});
        return out;
    }

private:
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    hb_buffer_t* buffer_ = nullptr;
};

} // namespace

zcore::Result<std::shared_ptr<FontFace>> font_face_parse(std::span<const uint8_t> bytes,
                                                         uint32_t face_index) {
    auto face = std::make_shared<FreeTypeFace>();
    if (auto r = face->open(bytes, face_index); !r) return zcore::Error{r.error()};
    return std::shared_ptr<FontFace>(std::move(face));
}

zcore::Result<std::shared_ptr<FontFace>> font_face_parse_owned(std::vector<uint8_t> bytes) {
    auto face = std::make_shared<FreeTypeFace>();
    face->owned = std::move(bytes);
    // Opens the vector already stored in the face, so the pointer FreeType keeps stays valid.
    if (auto r = face->open(face->owned, 0); !r) return zcore::Error{r.error()};
    return std::shared_ptr<FontFace>(std::move(face));
}

std::shared_ptr<ShapingFace> shaping_face_new(std::span<const uint8_t> bytes, uint32_t face_index) {
    // The size limit also keeps the casts to unsigned here and to FT_Long in open within range.
    if (bytes.empty() || bytes.size() > kMaxFontBytes) return nullptr;
    // The bytes stay alive for the program's life (embedded) or the caller's; no copy.
    hb_blob_t* blob =
        hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    auto face = std::make_shared<HarfBuzzFace>(blob, face_index);
    // Drops only this function's reference; the HarfBuzz face holds its own.
    hb_blob_destroy(blob);
    if (!face->usable()) return nullptr;
    return face;
}

// The result can go straight to shape as its script, where 0 means guess. The letter A gives the
// tag Latn, 0x4C61746E, while a space or a digit 1 gives 0.
uint32_t char_script(char32_t c) {
    const hb_script_t s = hb_unicode_script(hb_unicode_funcs_get_default(), c);
    if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN || s == HB_SCRIPT_INVALID)
        return 0;
    return static_cast<uint32_t>(s);
}

} // namespace zui
