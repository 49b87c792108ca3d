// The 2D list: the frame's DrawCmds as vertices in clip batches, with rows of characters as text runs.
#include "zrender/draw_list_build.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zrender {

namespace {

constexpr float kGlyphInset = 1.0f / 2048.0f;
constexpr uint8_t kSpace = 32;

void corners_push(std::vector<UiVertex>& out, float x0, float y0, float x1, float y1,
                  const std::array<float, 4>& uv, uint32_t colour, uint32_t slot) {
    auto v = [&](float px, float py, float u, float t) { out.push_back({px, py, u, t, colour, slot}); };
    v(x0, y0, uv[0], uv[1]);
    v(x1, y0, uv[2], uv[1]);
    v(x1, y1, uv[2], uv[3]);
    v(x0, y0, uv[0], uv[1]);
    v(x1, y1, uv[2], uv[3]);
    v(x0, y1, uv[0], uv[3]);
}

void glyph_push(std::vector<UiVertex>& out, const DrawCharacter& c, uint32_t colour, uint32_t slot) {
    float column = float(c.code & 15), row = float(c.code >> 4);
    std::array<float, 4> uv = {column / 16 + kGlyphInset, row / 16 + kGlyphInset,
                               (column + 1) / 16 - kGlyphInset, (row + 1) / 16 - kGlyphInset};
    quad2d_push(out, c.x, c.y, c.size, c.size, uv, colour, slot);
}

// Where a cell edge inside a run lies near a pixel centre, the device's snapping of a separate quad's edge
// could give that pixel column to either neighbour (at least 4 bits of sub-pixel precision: a sixteenth),
// so the run ends there and the edge stays a rasterized one.
bool edge_clear_of_pixel_centres(float x) {
    float fraction = x - std::floor(x);
    return std::fabs(fraction - 0.5f) > 1.0f / 16.0f;
}

// Whether every pixel centre of a cell from `origin` samples its glyph away from the glyph texture's texel
// edges (`texels` across the texture). A run's shader works each sample position out itself, where a glyph
// quad has it interpolated, and the two round differently: only at a texel edge could that pick another
// texel. Big cells are left to glyph quads (a few triangles, and a bounded test).
bool samples_clear_of_texel_edges(float origin, float size, uint32_t texels) {
    // Far off the screen a step of one pixel would be lost in the rounding (and the loop never end).
    if (texels == 0 || texels % 16 != 0 || !(size <= 64.0f) || !(std::fabs(origin) < 1048576.0f))
        return false;
    const double inset = texels / 2048.0, span = texels / 16.0 - texels / 1024.0;
    const double first = std::floor(double(origin)) + 0.5;
    for (int k = 0; k <= 65; ++k) {
        const double centre = first + k;
        if (centre > double(origin) + size) break;
        double s = inset + span * (centre - origin) / size;
        if (std::fabs(s - std::round(s)) < 1.0 / 64.0) return false;
    }
    return true;
}

// Consecutive characters on one row, each one cell to the right of the one before, with one size, colour
// and glyph texture, drawn as one quad whose fragments pick their cell's glyph from the run's words. The
// CPU device sets up triangles one at a time, so a console row costs two triangles instead of 160.
class TextRun {
public:
    explicit TextRun(GlyphImage glyphs) : glyphs_(glyphs) {}

    bool open() const { return !cells_.empty(); }

    // A character that can begin a run: its row and its cell sample the glyphs clear of texel edges.
    bool can_start(const DrawCharacter& c) const {
        return std::isfinite(c.x) && std::isfinite(c.y) && c.size > 0.0f &&
               samples_clear_of_texel_edges(c.y, c.size, glyphs_.height) &&
               samples_clear_of_texel_edges(c.x, c.size, glyphs_.width);
    }

    bool extends(const DrawCharacter& c, uint32_t colour) const {
        const DrawCharacter& last = cells_.back();
        return c.y == last.y && c.size == last.size && colour == colour_ && c.x == last.x + last.size &&
               edge_clear_of_pixel_centres(c.x) && samples_clear_of_texel_edges(c.x, c.size, glyphs_.width);
    }

    void start(const DrawCharacter& c, uint32_t colour, uint32_t slot) {
        colour_ = colour;
        slot_ = slot;
        cells_.push_back(c);
    }
    void add(const DrawCharacter& c) { cells_.push_back(c); }

    // Spaces at either end draw nothing; a lone character stays an ordinary glyph quad.
    void close(UiList& out) {
        auto first =
            std::find_if(cells_.begin(), cells_.end(), [](const auto& c) { return c.code != kSpace; });
        auto last =
            std::find_if(cells_.rbegin(), cells_.rend(), [](const auto& c) { return c.code != kSpace; });
        if (first != cells_.end()) {
            auto end = last.base();
            if (end - first == 1) {
                glyph_push(out.vertices, *first, colour_, slot_);
            } else {
                words_push(out, first, end);
            }
        }
        cells_.clear();
    }

private:
    using Cells = std::vector<DrawCharacter>;
    void words_push(UiList& out, Cells::const_iterator first, Cells::const_iterator end) {
        const auto count = static_cast<uint32_t>(end - first);
        const auto at = static_cast<uint32_t>(out.run_words.size());
        const DrawCharacter& last = *(end - 1);
        out.run_words.insert(out.run_words.end(),
                             {std::bit_cast<uint32_t>(first->x), std::bit_cast<uint32_t>(first->y),
                              std::bit_cast<uint32_t>(first->size), slot_, count});
        for (uint32_t i = 0; i < count; i += 4) {
            uint32_t word = 0;
            for (uint32_t k = 0; k < 4 && i + k < count; ++k) word |= uint32_t{first[i + k].code} << (8 * k);
            out.run_words.push_back(word);
        }
        // The outer edges are the first and last glyph quads' own, so the run covers exactly their pixels.
        corners_push(out.vertices, first->x, first->y, last.x + last.size, first->y + first->size,
                     {0, 0, 0, 0}, colour_, kTextRunBit | at);
    }

    GlyphImage glyphs_;
    Cells cells_;
    uint32_t colour_ = 0, slot_ = 0;
};

} // namespace

void quad2d_push(std::vector<UiVertex>& out, float x, float y, float w, float h,
                 const std::array<float, 4>& uv, uint32_t colour, uint32_t slot) {
    corners_push(out, x, y, x + w, y + h, uv, colour, slot);
}

void line2d_push(std::vector<UiVertex>& out, const std::array<UiVertex, 6>& vertices) {
    out.insert(out.end(), vertices.begin(), vertices.end());
}

GlyphImage glyph_image(const Renderer& r) {
    if (!r.charset || *r.charset >= r.textures.size()) return {};
    const uint32_t slot = r.textures[*r.charset].slot;
    if (slot >= r.slots.size()) return {};
    const TextureSlot& s = r.slots[slot];
    const bool nearest = s.sampler == kSamplerNearestRepeat || s.sampler == kSamplerNearestClamp;
    if (!s.image.image || s.image.levels != 1 || !nearest) return {};
    return {s.image.width, s.image.height};
}

UiList ui_list_build(std::span<const DrawCmd> commands, std::span<const TextureEntry> textures,
                     std::optional<TextureId> charset, GlyphImage glyphs) {
    UiList out;
    Batch2D open;
    TextRun run(glyphs);
    auto close = [&]() {
        open.vertex_count = static_cast<uint32_t>(out.vertices.size()) - open.first_vertex;
        if (open.vertex_count > 0) out.batches.push_back(open);
    };
    auto colour_of = [](const std::array<float, 4>& c) { return pack_rgba8(c[0], c[1], c[2], c[3]); };
    const bool have_charset = charset && *charset < textures.size();
    for (const DrawCmd& command : commands) {
        if (const auto* c = std::get_if<DrawCharacter>(&command)) {
            if (!have_charset) continue;
            uint32_t colour = colour_of(c->colour);
            if (run.open() && run.extends(*c, colour)) {
                run.add(*c);
                continue;
            }
            run.close(out);
            if (run.can_start(*c)) {
                run.start(*c, colour, textures[*charset].slot);
            } else if (c->code != kSpace) {
                glyph_push(out.vertices, *c, colour, textures[*charset].slot);
            }
            continue;
        }
        run.close(out);
        if (const auto* p = std::get_if<DrawPicture>(&command)) {
            if (p->texture >= textures.size()) continue;
            quad2d_push(out.vertices, p->x, p->y, p->w, p->h, {p->s0, p->t0, p->s1, p->t1},
                        colour_of(p->colour), textures[p->texture].slot);
        } else if (const auto* f = std::get_if<DrawFill>(&command)) {
            quad2d_push(out.vertices, f->x, f->y, f->w, f->h, {0, 0, 0, 0}, colour_of(f->colour), kNoSlot);
        } else if (const auto* t = std::get_if<DrawTiled>(&command)) {
            if (t->texture >= textures.size()) continue;
            const TextureEntry& tex = textures[t->texture];
            float scale = t->scale > 0.001f ? t->scale : 0.001f; // NaN too
            float sx = float(std::max(tex.width, 1u)) * scale, sy = float(std::max(tex.height, 1u)) * scale;
            quad2d_push(out.vertices, t->x, t->y, t->w, t->h,
                        {t->x / sx, t->y / sy, (t->x + t->w) / sx, (t->y + t->h) / sy},
                        pack_rgba8(1, 1, 1, 1), tex.slot);
        } else if (const auto* l = std::get_if<DrawLine>(&command)) {
            float dx = l->x1 - l->x0, dy = l->y1 - l->y0;
            float length = std::sqrt(dx * dx + dy * dy);
            if (!(length >= 0.01f)) continue;
            float half = (l->width > 0.5f ? l->width : 0.5f) / 2.0f;
            float nx = -dy / length * half, ny = dx / length * half;
            uint32_t colour = colour_of(l->colour);
            auto v = [&](float x, float y) { return UiVertex{x, y, 0, 0, colour, kNoSlot}; };
            UiVertex a = v(l->x0 + nx, l->y0 + ny), b = v(l->x1 + nx, l->y1 + ny);
            UiVertex c2 = v(l->x1 - nx, l->y1 - ny), d = v(l->x0 - nx, l->y0 - ny);
            line2d_push(out.vertices, {a, b, c2, a, c2, d});
        } else if (const auto* clip = std::get_if<DrawClip>(&command)) {
            close();
            open = Batch2D{clip->flags & 1u,
                           clip->x,
                           clip->y,
                           clip->w,
                           clip->h,
                           static_cast<uint32_t>(out.vertices.size()),
                           0};
        }
    }
    run.close(out);
    close();
    return out;
}

} // namespace zrender
