// Fake font faces and atlas doubles for the 2D layer's tests, fuzz harnesses and benchmarks.
//
//   FakeFace              chosen metrics, code points, square outlines and kerning pairs
//   fake_faces()          a FontFaces set of fakes: Latin UI faces, per-script fallbacks, CJK faces
//   RecordingTextures     counts texture creations and updates, and can be told to fail
//   atlas_with_fakes()    an atlas over fake_faces() with a texture, ready to draw
//   atlas_with_builtin()  the same over the program's own fonts
//   CpuPainter            paints a DrawCmd list into an RGBA image, as the renderer's 2D pass draws it
//   write_png(path, ...)  an RGBA image as a PNG file to look at
#pragma once

#include "zframe/render_types.h"
#include "zui/font_atlas.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zsupport {

class FakeFace final : public zui::FontFace {
public:
    std::optional<uint32_t> upem = 1000;
    double asc = 800, desc = -200;
    std::vector<char32_t> chars; // glyph i + 1 is chars[i]; glyph 0 the missing glyph
    double advance_units = 500;
    zui::OutlineBounds box{50, 0, 450, 500}; // every glyph but the space and ' ' has this square
    std::map<std::pair<uint32_t, uint32_t>, double> kerns;
    mutable int renders = 0;

    FakeFace() = default;
    FakeFace(std::u32string_view covered) : chars(covered.begin(), covered.end()) {}
    void add_range(char32_t first, char32_t last) {
        for (char32_t c = first; c <= last; ++c) chars.push_back(c);
    }

    std::optional<uint32_t> units_per_em() const override { return upem; }
    double ascent() const override { return asc; }
    double descent() const override { return desc; }
    uint32_t glyph_index(char32_t c) const override;
    double advance(uint32_t) const override { return advance_units; }
    double kerning(uint32_t l, uint32_t r) const override;
    std::optional<zui::OutlineBounds> outline_bounds(uint32_t glyph) const override;
    bool render_coverage(uint32_t glyph, double k, double fx, int left, int top, int w, int h,
                         float* out) const override;
};

std::shared_ptr<FakeFace> fake_latin_face();
zui::FontFaces fake_faces();

class RecordingTextures final : public zui::AtlasTextures {
public:
    int creates = 0, updates = 0;
    bool fail_create = false, fail_update = false;
    zcore::Result<zframe::TextureId> create_texture(uint32_t, uint32_t, std::span<const uint8_t>) override;
    zcore::Result<void> update_texture(zframe::TextureId, std::span<const uint8_t>) override;
};

std::shared_ptr<zui::FontAtlas> atlas_with_fakes();
std::shared_ptr<zui::FontAtlas> atlas_with_builtin();

inline constexpr zframe::TextureId kFakeAtlasTexture = 77;

struct RgbaImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Textures by id; the atlas texture reads the atlas pixels, the character set is drawn as solid cells
// of a colour made from the code, so that a test can tell one cell from another.
struct CpuPainter {
    std::map<zframe::TextureId, const RgbaImage*> textures;
    RgbaImage paint(const std::vector<zframe::DrawCmd>& cmds, uint32_t width, uint32_t height) const;
};

bool write_png(const std::string& path, const RgbaImage& image);

} // namespace zsupport
