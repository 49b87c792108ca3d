// The UI font atlas: faces, the face chosen for each character, the glyph cache and the 1024 x 1024 atlas.
//
//   FontFaces, font_faces_builtin()      the built-in UI, mono, fallback, shaping and CJK faces
//   GlyphEntry, ShapeKind, GlyphKey      a bitmap in the atlas; the three kinds of cache key
//   CjkOrder, cjk_order(language)        the order the CJK faces are tried in
//   TextLayout, LayoutGlyph, LayoutKey   laid-out text (zui/text_layout.h lays it out)
//   FontAtlas, font_atlas_new()          the one atlas of the program
//   font_usable(atlas)                   whether text can be drawn (a face and a texture)
//   font_primary_face / font_face_for_char / font_face_size     the face choice and the scale rule
//   font_char_glyph / font_rasterize_glyph / atlas_pack_coverage  glyphs into the atlas
//   font_shape_glyph                     procedural shapes (panel corners, badge symbols, arrows)
//   AtlasTextures                        the renderer's side: create and update the atlas texture
//   font_apply_settings / font_atlas_upload   the frame's calls before and after its 2D drawing
//   font_game_files(sp) / font_read_system_file   where a `ui_fontfile` text is read from
#pragma once

#include "zcore/fs.h"
#include "zframe/render_types.h"
#include "zui/font_face.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zui {

struct Console;

inline constexpr uint32_t kAtlasSize = 1024;
inline constexpr std::size_t kFallbackCount = 14;
inline constexpr std::size_t kCjkCount = 4;
inline constexpr std::size_t kLayoutCacheLimit = 2047; // cleared when more than this many are held

struct FontFaces {
    std::array<std::shared_ptr<FontFace>, 4> ui; // Inter, Rajdhani, Titillium, Kreon
    std::shared_ptr<FontFace> mono;
    std::array<std::shared_ptr<FontFace>, kFallbackCount> fallback;   // 0 Inter ... 13 Ethiopic
    std::array<std::shared_ptr<ShapingFace>, kFallbackCount> shaping; // present for 3..12
    std::array<std::shared_ptr<FontFace>, kCjkCount> cjk;             // JP, KR, SC, TC
};

// Parses the embedded faces; they are part of the program, so a failure is an internal fault.
zcore::Result<FontFaces> font_faces_builtin();

struct GlyphEntry {
    uint16_t x = 0, y = 0, width = 0, height = 0;
    int16_t left = 0, top = 0;
    bool operator==(const GlyphEntry&) const = default;
};

enum class Shape : uint8_t {
    rounded_fill = 0,
    rounded_border = 1,
    cross = 2,
    circle = 3,
    square = 4,
    triangle = 5,
    arrow_down = 6,
    arrow_up = 7,
    arrow_right = 8,
};

struct ShapeKind {
    Shape kind = Shape::rounded_fill;
    uint16_t radius = 0;    // kinds 0, 1
    uint16_t thickness = 0; // kinds 1..5
    bool operator==(const ShapeKind&) const = default;
};

using CjkOrder = std::array<uint8_t, 4>;
CjkOrder cjk_order(uint8_t language);

// Fields a kind does not use stay zero, so keys compare and hash as whole records.
struct GlyphKey {
    uint8_t kind = 0; // 0 character, 1 shaped glyph, 2 shape
    uint8_t mono = 0, not_primary = 0, face = 0, subpixel = 0;
    uint16_t size = 0;
    CjkOrder order{};
    uint32_t code = 0; // code point (kind 0) or glyph index (kind 1)
    uint16_t width = 0, height = 0;
    ShapeKind shape{};
    bool operator==(const GlyphKey&) const = default;
};
GlyphKey glyph_key_char(bool mono, bool not_primary, uint16_t size, CjkOrder order, char32_t c);
GlyphKey glyph_key_shaped(uint8_t face, uint8_t subpixel, bool not_primary, uint16_t glyph, uint16_t size);
GlyphKey glyph_key_shape(ShapeKind shape, uint16_t w, uint16_t h);

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const;
};

struct LayoutGlyph {
    uint8_t tag = 0;   // 0 character, 1 shaped glyph
    uint8_t face = 0;  // fallback face of a shaped glyph
    uint32_t code = 0; // code point, or glyph index
    float x = 0, y = 0;
    bool operator==(const LayoutGlyph&) const = default;
};

struct TextLayout {
    std::vector<LayoutGlyph> items;
    float width = 0;
};

struct LayoutKey {
    std::string text;
    uint16_t size = 0;
    uint8_t language = 0;
    bool operator==(const LayoutKey&) const = default;
};
struct LayoutKeyHash {
    std::size_t operator()(const LayoutKey& k) const;
};

class AtlasTextures {
public:
    virtual ~AtlasTextures() = default;
    virtual zcore::Result<zframe::TextureId> create_texture(uint32_t width, uint32_t height,
                                                            std::span<const uint8_t> rgba) = 0;
    virtual zcore::Result<void> update_texture(zframe::TextureId id, std::span<const uint8_t> rgba) = 0;
};

struct FontAtlas {
    FontFaces faces;
    std::vector<uint8_t> pixels; // 1024 x 1024 RGBA, rows top to bottom
    int32_t last_menu_font = 0;
    std::string last_font_file;
    std::optional<zframe::TextureId> texture;
    std::shared_ptr<FontFace> primary;
    std::unordered_map<GlyphKey, std::optional<GlyphEntry>, GlyphKeyHash> glyphs;
    uint32_t cursor_x = 1, shelf_y = 1, shelf_height = 0;
    std::unordered_map<LayoutKey, TextLayout, LayoutKeyHash> layouts;
    uint16_t language_memo = 0xFFFF;
    bool dirty = true;
    bool full = false;
    bool upload_error_shown = false; // the upload error is printed once until an upload succeeds
    uint64_t uploads = 0;            // successful uploads, for tests and the frame profile
};

std::shared_ptr<FontAtlas> font_atlas_new(FontFaces faces);
zcore::Result<std::shared_ptr<FontAtlas>> font_atlas_new();

bool font_usable(const FontAtlas& atlas);

// Clears pixels, glyph and layout caches and the packer together (a settings change or a full atlas).
void font_atlas_reset(FontAtlas& atlas);

const FontFace* font_primary_face(FontAtlas& atlas);

struct FaceChoice {
    uint8_t kind = 0; // 0 primary, 1 fallback, 2 CJK
    uint8_t index = 0;
    bool operator==(const FaceChoice&) const = default;
};
FaceChoice font_face_for_char(const FontAtlas& atlas, const FontFace& primary, char32_t c, CjkOrder order);
const FontFace& font_face_of(const FontAtlas& atlas, const FontFace& primary, FaceChoice choice);
// The pixel size a face is drawn at for text of size s: em-matched to `reference` for fallback faces 3 and
// up.
double font_face_size(const FontAtlas& atlas, FaceChoice choice, const FontFace& reference, double s);
double font_em_matched_size(const FontFace& face, const FontFace& reference, double s);

std::optional<GlyphEntry> font_char_glyph(FontAtlas& atlas, char32_t c, uint16_t size, bool mono);
std::optional<GlyphEntry> font_rasterize_glyph(FontAtlas& atlas, const GlyphKey& key, const FontFace& face,
                                               uint32_t glyph, double size, double x_offset);
std::optional<std::array<uint16_t, 2>> atlas_pack_coverage(FontAtlas& atlas, uint32_t w, uint32_t h,
                                                           std::span<const float> coverage);
std::optional<GlyphEntry> font_shape_glyph(FontAtlas& atlas, ShapeKind shape, uint16_t w, uint16_t h);

// Coverage of one shape over a w x h bitmap, 4 x 4 samples per pixel.
std::vector<float> shape_coverage(ShapeKind shape, uint32_t w, uint32_t h);

// Reads the `ui_fontfile` text as a game path first (none: no such game file), then as a file of the system.
using GameFileLoader = std::function<std::optional<zcore::Result<std::vector<uint8_t>>>(std::string_view)>;

struct FontSettings {
    int32_t menu_font = 0;
    std::string font_file;
};

// The loader over the game's search path (kept by reference): a missing game file is none.
GameFileLoader font_game_files(const zcore::SearchPath& sp);

// A regular file of at most 64 MiB, or why not.
zcore::Result<std::vector<uint8_t>> font_read_system_file(std::string_view path);

void font_apply_settings(FontAtlas& atlas, AtlasTextures& textures, const FontSettings& settings,
                         const GameFileLoader& game_files, Console& con);
void font_atlas_upload(FontAtlas& atlas, AtlasTextures& textures, Console& con);

} // namespace zui
