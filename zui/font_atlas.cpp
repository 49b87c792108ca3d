/*
 * Rasterizes glyphs on demand into one shared RGBA atlas and keeps its texture current. A
 * character request settles the primary face for the language, looks in the glyph cache, and on a
 * miss searches the fallback and CJK faces; the new pixels are packed in rows and mark the atlas
 * dirty. font_apply_settings creates the texture and picks the configured face, so it has to run
 * before the font is usable, and font_atlas_upload then sends changed pixels. Emptying a full
 * atlas voids the positions handed out before.
 */
#include "zui/font_atlas.h"

#include "zcore/lang.h"
#include "zcore/platform_fs.h"
#include "zui/console.h"
#include "zui/fonts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace zui {

namespace {

// Indexed by the menu_font setting, 0 to 3.
constexpr std::string_view kUiRoles[4] = {"ui_inter", "ui_rajdhani", "ui_titillium", "ui_kreon"};
// The order is the search order, and the indices carry meaning: entry 0 shares the first UI face,
// 3 to 12 (Arabic to Khmer) get a shaping face, and from 3 on sizes are matched by em. Inserting a
// role in the middle shifts these ranges.
constexpr std::string_view kFallbackRoles[kFallbackCount] = {
    "ui_inter",          "fallback_armenian",   "fallback_georgian", "fallback_arabic",
    "fallback_hebrew",   "fallback_devanagari", "fallback_bengali",  "fallback_gurmukhi",
    "fallback_gujarati", "fallback_tamil",      "fallback_telugu",   "fallback_thai",
    "fallback_khmer",    "fallback_ethiopic"};
// Positions must agree with JP, KR, SC and TC in cjk_order_of.
constexpr std::string_view kCjkRoles[kCjkCount] = {"cjk_jp", "cjk_kr", "cjk_sc", "cjk_tc"};

// Languages whose sample the configured face must cover to stay primary.
std::u32string_view language_sample(uint8_t language) {
    const auto table = zcore::lang_table();
    if (language >= table.size()) return {};
    const std::string_view key = table[language].key;
    if (key == "greek") return U"αβγδεζηθικλμνξοπρστυφχψωάέήίόύώ";
    if (key == "romanian") return U"ăâîșț";
    if (key == "vietnamese") return U"ơưạảấầẩẫậắằẳẵặẹẻẽếềểễệỉịọỏốồổỗộớờởỡợụủứừửữựỷỹĩũ";
    if (key == "esperanto") return U"ĉĝĥĵŝŭ";
    // An empty sample counts as covered, so these languages keep the configured face.
    return {};
}

std::size_t mix(std::size_t h, uint64_t v) {
    return h ^ (std::hash<uint64_t>{}(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

// round() of the 2D layer: halves away from zero.
uint8_t coverage_byte(float c) {
    // The negated test also sends NaN to 0. A coverage of 0.5 gives 127.5 and rounds to 128.
    if (!(c > 0)) return 0;
    return static_cast<uint8_t>(std::clamp(std::round(std::min(c, 1.0f) * 255.0f), 0.0f, 255.0f));
}

} // namespace

// One UI, mono, fallback or CJK face that is missing or does not parse fails the whole call; the
// result of making a shaping face is not checked.
zcore::Result<FontFaces> font_faces_builtin() {
    FontFaces faces;
    auto parse = [](std::string_view role) -> zcore::Result<std::shared_ptr<FontFace>> {
        auto row = embedded_font(role);
        if (!row) return zcore::Error{fmt::format("built-in font {} is missing", role)};
        return font_face_parse(row->bytes, row->face_index);
    };
    for (std::size_t i = 0; i < 4; ++i) {
        ZCORE_TRY(auto face, parse(kUiRoles[i]));
        faces.ui[i] = std::move(face);
    }
    ZCORE_TRY(auto mono, parse("mono"));
    faces.mono = std::move(mono);
    faces.fallback[0] = faces.ui[0];
    for (std::size_t i = 1; i < kFallbackCount; ++i) {
        ZCORE_TRY(auto face, parse(kFallbackRoles[i]));
        faces.fallback[i] = std::move(face);
    }
    for (std::size_t i = 3; i <= 12; ++i) {
        auto row = embedded_font(kFallbackRoles[i]);
        if (row) faces.shaping[i] = shaping_face_new(row->bytes, row->face_index);
    }
    for (std::size_t i = 0; i < kCjkCount; ++i) {
        ZCORE_TRY(auto face, parse(kCjkRoles[i]));
        faces.cjk[i] = std::move(face);
    }
    return faces;
}

namespace {

// Gives the order in which the CJK faces are tried, since a Han character found in several of them
// can have a different shape in each. Languages not named here, and an index beyond the table, get
// simplified Chinese first.
CjkOrder cjk_order_of(uint8_t language) {
    constexpr uint8_t JP = 0, KR = 1, SC = 2, TC = 3;
    const auto table = zcore::lang_table();
    const std::string_view key = language < table.size() ? table[language].key : std::string_view{};
    if (key == "japanese") return {JP, TC, SC, KR};
    if (key == "korean") return {KR, TC, SC, JP};
    if (key == "tchinese" || key == "cantonese") return {TC, SC, JP, KR};
    return {SC, TC, JP, KR};
}

} // namespace

CjkOrder cjk_order(uint8_t language) {
    // Asked for every glyph drawn: the table is made once.
    static const std::array<CjkOrder, 256> orders = [] {
        std::array<CjkOrder, 256> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = cjk_order_of(static_cast<uint8_t>(i));
        return out;
    }();
    return orders[language];
}

// The face order is part of the key because the same character may come from another CJK face
// after a language change. For mono, not_primary is dropped so that one glyph does not get two
// keys.
GlyphKey glyph_key_char(bool mono, bool not_primary, uint16_t size, CjkOrder order, char32_t c) {
    GlyphKey k;
    k.kind = 0;
    k.mono = mono ? 1 : 0;
    k.not_primary = (not_primary && !mono) ? 1 : 0;
    k.size = size;
    k.order = order;
    k.code = static_cast<uint32_t>(c);
    return k;
}

// Here code is a glyph index within the given face, not a character; kind 1 keeps it from matching
// a character key with the same number.
GlyphKey glyph_key_shaped(uint8_t face, uint8_t subpixel, bool not_primary, uint16_t glyph, uint16_t size) {
    GlyphKey k;
    k.kind = 1;
    k.face = face;
    k.subpixel = subpixel;
    k.not_primary = not_primary ? 1 : 0;
    k.code = glyph;
    k.size = size;
    return k;
}

// Two circles of one size and thickness share a key whatever their radius says. Kinds without a
// case below drop both parameters.
GlyphKey glyph_key_shape(ShapeKind shape, uint16_t w, uint16_t h) {
    GlyphKey k;
    k.kind = 2;
    k.width = w;
    k.height = h;
    // Only the parameters a kind has take part in the key.
    ShapeKind s{shape.kind, 0, 0};
    switch (shape.kind) {
    case Shape::rounded_fill:
        s.radius = shape.radius;
        break;
    case Shape::rounded_border:
        s.radius = shape.radius;
        s.thickness = shape.thickness;
        break;
    case Shape::cross:
    case Shape::circle:
    case Shape::square:
    case Shape::triangle:
        s.thickness = shape.thickness;
        break;
    default:
        break;
    }
    k.shape = s;
    return k;
}

// A collision costs only an extra comparison, but equal keys must hash alike, so nothing from
// outside the key may enter.
std::size_t GlyphKeyHash::operator()(const GlyphKey& k) const {
    std::size_t h = k.kind;
    h = mix(h, (uint64_t{k.mono} << 32) | (uint64_t{k.not_primary} << 24) | (uint64_t{k.face} << 16) |
                   (uint64_t{k.subpixel} << 8) | k.size);
    h = mix(h, (uint64_t{k.order[0]} << 24) | (uint64_t{k.order[1]} << 16) | (uint64_t{k.order[2]} << 8) |
                   k.order[3]);
    h = mix(h, (uint64_t{k.code} << 32) | (uint64_t{k.width} << 16) | k.height);
    h = mix(h, (uint64_t{static_cast<uint8_t>(k.shape.kind)} << 32) | (uint64_t{k.shape.radius} << 16) |
                   k.shape.thickness);
    return h;
}

std::size_t LayoutKeyHash::operator()(const LayoutKey& k) const {
    return mix(std::hash<std::string_view>{}(k.text), (uint64_t{k.size} << 8) | k.language);
}

// Leaves the atlas without a texture; font_apply_settings creates it, and until then font_usable
// is false.
std::shared_ptr<FontAtlas> font_atlas_new(FontFaces faces) {
    auto atlas = std::make_shared<FontAtlas>();
    atlas->faces = std::move(faces);
    atlas->primary = atlas->faces.ui[0];
    atlas->pixels.assign(std::size_t{kAtlasSize} * kAtlasSize * 4, 0);
    return atlas;
}

zcore::Result<std::shared_ptr<FontAtlas>> font_atlas_new() {
    ZCORE_TRY(auto faces, font_faces_builtin());
    return font_atlas_new(std::move(faces));
}

bool font_usable(const FontAtlas& atlas) {
    return atlas.texture.has_value() && atlas.primary != nullptr;
}

// Cached entries hold positions in the pixels, so both are cleared together, and a GlyphEntry
// fetched earlier no longer points at its glyph. Packing restarts at 1, which keeps a blank edge
// on the left and top.
void font_atlas_reset(FontAtlas& atlas) {
    std::fill(atlas.pixels.begin(), atlas.pixels.end(), uint8_t{0});
    atlas.glyphs.clear();
    atlas.cursor_x = 1;
    atlas.shelf_y = 1;
    atlas.shelf_height = 0;
    atlas.dirty = true;
    atlas.full = false;
    atlas.layouts.clear();
}

// Returns the configured face when it covers the language's sample, else fallback face 0. The memo
// holds language * 2 plus the covers bit: language 5 with full cover gives 11, and 11 >> 1 is 5
// again. 0xFFFF marks no result and cannot clash, as real values end at 511.
const FontFace* font_primary_face(FontAtlas& atlas) {
    const uint8_t lang = zcore::lang_current();
    const FontFace* configured = atlas.primary.get();
    const FontFace* inter = atlas.faces.fallback[0] ? atlas.faces.fallback[0].get() : configured;
    if (atlas.language_memo == 0xFFFF || (atlas.language_memo >> 1) != lang) {
        bool covers = configured != nullptr;
        for (char32_t c : language_sample(lang)) {
            if (!covers) break;
            covers = configured->glyph_index(c) != 0;
        }
        atlas.language_memo = static_cast<uint16_t>(lang * 2 + (covers ? 1 : 0));
    }
    return (atlas.language_memo & 1) ? configured : inter;
}

// Kind 0 is the primary face, 1 a fallback and 2 a CJK face. The first face with the character
// wins, so the language's order decides only after the primary and the fallbacks have failed.
FaceChoice font_face_for_char(const FontAtlas& atlas, const FontFace& primary, char32_t c, CjkOrder order) {
    if (primary.glyph_index(c) != 0) return {0, 0};
    for (std::size_t i = 0; i < kFallbackCount; ++i)
        if (atlas.faces.fallback[i] && atlas.faces.fallback[i]->glyph_index(c) != 0)
            return {1, static_cast<uint8_t>(i)};
    for (uint8_t i : order)
        if (i < kCjkCount && atlas.faces.cjk[i] && atlas.faces.cjk[i]->glyph_index(c) != 0) return {2, i};
    return {0, 0};
}

// A choice with a bad index or an absent face yields primary, so there is a face to return in
// every case.
const FontFace& font_face_of(const FontAtlas& atlas, const FontFace& primary, FaceChoice choice) {
    if (choice.kind == 1 && choice.index < kFallbackCount && atlas.faces.fallback[choice.index])
        return *atlas.faces.fallback[choice.index];
    if (choice.kind == 2 && choice.index < kCjkCount && atlas.faces.cjk[choice.index])
        return *atlas.faces.cjk[choice.index];
    return primary;
}

// Sizes count ascent to descent, so faces with different proportions would get different em sizes
// at the same s. With 1000 units per em in both, a face extent of 1500 and a reference extent of
// 1200, s = 16 becomes 16 * 1.5 / 1.2 = 20, and both ems come out at 13.3 pixels.
double font_em_matched_size(const FontFace& face, const FontFace& reference, double s) {
    const double ef = face.units_per_em().value_or(1000);
    const double ep = reference.units_per_em().value_or(1000);
    const double hf = face.ascent() - face.descent();
    const double hp = reference.ascent() - reference.descent();
    if (hf <= 0 || hp <= 0) return s;
    return s * (hf / ef) / (hp / ep);
}

// CJK faces and fallbacks 0 to 2 keep the requested size.
double font_face_size(const FontAtlas& atlas, FaceChoice choice, const FontFace& reference, double s) {
    if (choice.kind == 1 && choice.index >= 3 && choice.index < kFallbackCount &&
        atlas.faces.fallback[choice.index])
        return font_em_matched_size(*atlas.faces.fallback[choice.index], reference, s);
    return s;
}

std::optional<GlyphEntry> font_char_glyph(FontAtlas& atlas, char32_t c, uint16_t size, bool mono) {
    const CjkOrder order = cjk_order(zcore::lang_current());
    const FontFace* reference = mono ? atlas.faces.mono.get() : font_primary_face(atlas);
    if (!reference) return std::nullopt;
    // A language change alone does not reset the atlas, so glyphs made with the configured face
    // and with the built-in one can be cached side by side; this flag keeps their keys apart.
    const bool not_primary = !mono && reference != atlas.primary.get();
    const GlyphKey key = glyph_key_char(mono, not_primary, size, order, c);
    // A cached empty result is returned too, so a glyph that failed for good is not rasterized
    // again.
    if (auto it = atlas.glyphs.find(key); it != atlas.glyphs.end()) return it->second;
    const FaceChoice choice = font_face_for_char(atlas, *reference, c, order);
    const FontFace& face = font_face_of(atlas, *reference, choice);
    const double px = font_face_size(atlas, choice, *reference, size);
    // A character no face covers takes the primary face's missing glyph (index 0).
    return font_rasterize_glyph(atlas, key, face, face.glyph_index(c), px, 0.0);
}

std::optional<GlyphEntry> font_rasterize_glyph(FontAtlas& atlas, const GlyphKey& key, const FontFace& face,
                                               uint32_t glyph, double size, double x_offset) {
    const double extent = face.ascent() - face.descent();
    const auto bounds = face.outline_bounds(glyph);
    if (!bounds || !(extent > 0) || !std::isfinite(size)) {
        atlas.glyphs[key] = std::nullopt;
        return std::nullopt;
    }
    // k is pixels per font unit. Font y points up and atlas y down, hence the negated y bounds.
    // Floor and ceil widen the box to whole pixels: with k = 0.02 and no offset, x from 40 to 560
    // gives 0 to 12, and y from -10 to 710 gives -15 to 1, a box of 12 by 16.
    const double k = size / extent;
    const double left = std::floor(bounds->x_min * k + x_offset);
    const double top = std::floor(-bounds->y_max * k);
    const double right = std::ceil(bounds->x_max * k + x_offset);
    const double bottom = std::ceil(-bounds->y_min * k);
    const double w = std::max(0.0, right - left), h = std::max(0.0, bottom - top);
    // A box the atlas could never hold is refused before a coverage buffer exists, and so is one whose
    // corner does not fit the entry's signed offsets; such a glyph is skipped like an empty one.
    if (!std::isfinite(w) || !std::isfinite(h) || w > kMaxGlyphBox || h > kMaxGlyphBox || w == 0 || h == 0 ||
        std::fabs(left) > 1.0e6 || std::fabs(top) > 1.0e6) {
        atlas.glyphs[key] = std::nullopt;
        return std::nullopt;
    }
    const int iw = static_cast<int>(w), ih = static_cast<int>(h);
    std::vector<float> coverage(static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih), 0.0f);
    if (!face.render_coverage(glyph, k, x_offset, static_cast<int>(left), static_cast<int>(top), iw, ih,
                              coverage.data())) {
        atlas.glyphs[key] = std::nullopt;
        return std::nullopt;
    }
    auto at = atlas_pack_coverage(atlas, static_cast<uint32_t>(iw), static_cast<uint32_t>(ih), coverage);
    if (!at) return std::nullopt; // tried again after the atlas reset
    // Converting a double outside the range of int16_t is undefined, so the offsets are clamped
    // before the cast.
    GlyphEntry e{(*at)[0],
                 (*at)[1],
                 static_cast<uint16_t>(iw),
                 static_cast<uint16_t>(ih),
                 static_cast<int16_t>(std::clamp(left, -32768.0, 32767.0)),
                 static_cast<int16_t>(std::clamp(top, -32768.0, 32767.0))};
    atlas.glyphs[key] = e;
    return e;
}

// Glyphs go left to right on a shelf as high as its tallest glyph, then a new shelf starts below.
// coverage holds w * h values, row by row. The result is the glyph's top left corner.
std::optional<std::array<uint16_t, 2>> atlas_pack_coverage(FontAtlas& atlas, uint32_t w, uint32_t h,
                                                           std::span<const float> coverage) {
    if (w > kAtlasSize - 2 || h > kAtlasSize - 2 || coverage.size() < std::size_t{w} * h) {
        atlas.full = true;
        return std::nullopt;
    }
    // These are copies, so a glyph that does not fit leaves the packing state unchanged.
    uint32_t x = atlas.cursor_x, y = atlas.shelf_y, shelf = std::max(atlas.shelf_height, h);
    // One blank pixel follows each glyph and each shelf: after a shelf at 1 with height 20 the
    // next starts at 22. Without the gap, filtered sampling could pick up a neighbour's pixels.
    if (atlas.cursor_x + w >= kAtlasSize) {
        x = 1;
        y = atlas.shelf_y + atlas.shelf_height + 1;
        shelf = h;
    }
    if (y + h > kAtlasSize - 1) {
        atlas.full = true;
        return std::nullopt;
    }
    atlas.cursor_x = x + w + 1;
    atlas.shelf_y = y;
    atlas.shelf_height = shelf;
    for (uint32_t row = 0; row < h; ++row) {
        uint8_t* dst = atlas.pixels.data() + (std::size_t{y + row} * kAtlasSize + x) * 4;
        const float* src = coverage.data() + std::size_t{row} * w;
        for (uint32_t col = 0; col < w; ++col, dst += 4) {
            // The colour is constant white; the shape lives in alpha alone.
            dst[0] = dst[1] = dst[2] = 255;
            dst[3] = coverage_byte(src[col]);
        }
    }
    atlas.dirty = true;
    return std::array<uint16_t, 2>{static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
}

// The loader keeps a reference to sp, which must outlive it. An empty optional means not found,
// and font_apply_settings then tries the system path; an error means found but unusable, and ends
// the search.
GameFileLoader font_game_files(const zcore::SearchPath& sp) {
    return [&sp](std::string_view path) -> std::optional<zcore::Result<std::vector<uint8_t>>> {
        const auto hit = zcore::fs_find(sp.entries, path);
        if (!hit) return std::nullopt;
        // A file on disk is measured before it is loaded. For a hit without a disk path,
        // font_apply_settings applies the limit after the read.
        if (hit->disk_path) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(*hit->disk_path, ec);
            if (ec || size > kMaxFontBytes)
                return zcore::Result<std::vector<uint8_t>>(zcore::Error{"larger than 64 MiB"});
        }
        auto bytes = zcore::fs_load_file(sp, path);
        if (!bytes) return zcore::Result<std::vector<uint8_t>>(zcore::Error{bytes.error()});
        return zcore::Result<std::vector<uint8_t>>(std::move(*bytes));
    };
}

zcore::Result<std::vector<uint8_t>> font_read_system_file(std::string_view path) {
    std::error_code ec;
    // The char8_t view marks the path as UTF-8; a plain char path would be read in the system's
    // narrow encoding on Windows.
    const std::filesystem::path p{
        std::u8string_view(reinterpret_cast<const char8_t*>(path.data()), path.size())};
    const auto status = std::filesystem::status(p, ec);
    if (ec || !std::filesystem::exists(status)) return zcore::Error{"no such file"};
    // Devices, pipes and folders are never read: /dev/zero would never end.
    if (!std::filesystem::is_regular_file(status)) return zcore::Error{"not a regular file"};
    const auto size = std::filesystem::file_size(p, ec);
    if (ec) return zcore::Error{"unreadable"};
    if (size > kMaxFontBytes) return zcore::Error{"larger than 64 MiB"};
    return zcore::read_whole_file(p);
}

void font_apply_settings(FontAtlas& atlas, AtlasTextures& textures, const FontSettings& settings,
                         const GameFileLoader& game_files, Console& con) {
    // Stands before the return for unchanged settings, so a failed creation is tried again at the
    // next call.
    if (!atlas.texture) {
        auto id = textures.create_texture(kAtlasSize, kAtlasSize, atlas.pixels);
        if (id) {
            atlas.texture = *id;
            atlas.dirty = true;
        }
    }
    // A font file that failed to load is remembered as well, so its message is not repeated until
    // a setting changes.
    if (settings.menu_font == atlas.last_menu_font && settings.font_file == atlas.last_font_file) return;

    std::string message;
    std::shared_ptr<FontFace> chosen;
    if (!settings.font_file.empty()) {
        std::optional<zcore::Result<std::vector<uint8_t>>> bytes;
        if (game_files) bytes = game_files(settings.font_file);
        if (!bytes) bytes = font_read_system_file(settings.font_file);
        if (*bytes && bytes->value().size() <= kMaxFontBytes) {
            if (auto face = font_face_parse_owned(std::move(bytes->value()))) chosen = std::move(*face);
        }
        if (!chosen) message = fmt::format("ui_fontfile: can't load \"{}\"\n", settings.font_file);
    }
    // Out-of-range values are clamped: -1 takes face 0 and 7 takes face 3.
    if (!chosen) chosen = atlas.faces.ui[static_cast<std::size_t>(std::clamp(settings.menu_font, 0, 3))];
    atlas.primary = std::move(chosen);
    atlas.last_menu_font = settings.menu_font;
    atlas.last_font_file = settings.font_file;
    // The memo and the cached glyphs both depend on the primary face, and the glyph keys do not
    // name it. Without the reset, glyphs of the old font would be reused for the new one.
    atlas.language_memo = 0xFFFF;
    font_atlas_reset(atlas);
    if (!message.empty()) console_print(con, message);
}

void font_atlas_upload(FontAtlas& atlas, AtlasTextures& textures, Console& con) {
    if (!atlas.dirty || !atlas.texture) return;
    if (auto r = textures.update_texture(*atlas.texture, atlas.pixels); r) {
        atlas.dirty = false;
        atlas.upload_error_shown = false;
        ++atlas.uploads;
    } else if (!atlas.upload_error_shown) {
        // The pixels stay dirty, so the next frame tries again; one message until it works.
        atlas.upload_error_shown = true;
        console_print(con, fmt::format("ui text upload: {}\n", r.error()));
    }
    // Comes after the upload attempt, so a successful one leaves the glyphs placed so far in the
    // texture while the pixels here are cleared. The reset sets dirty again, and glyphs that found
    // no room are packed when next asked for.
    if (atlas.full) font_atlas_reset(atlas);
}

} // namespace zui
