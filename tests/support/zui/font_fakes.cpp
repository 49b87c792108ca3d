/*
 * Supplies font faces with predictable numbers, texture doubles, and a small software painter with
 * a PNG writer. The fake faces feed an atlas, drawing code produces commands from it, and the
 * painter turns those commands into pixels without a graphics device. Glyph numbers come from the
 * order in which code points were added to a face, so kerning, bounds and lookups all depend on
 * that order.
 */
#include "tests/support/zui/font_fakes.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zsupport {

// Glyph numbers are positions plus one, which leaves 0 for a missing character: with chars "AB",
// 'B' gives 2 and 'C' gives 0. A code point added twice keeps its first number.
uint32_t FakeFace::glyph_index(char32_t c) const {
    auto it = std::find(chars.begin(), chars.end(), c);
    return it == chars.end() ? 0 : static_cast<uint32_t>(it - chars.begin()) + 1;
}

// The key is an ordered pair of glyph numbers, not code points, so (l, r) says nothing about (r,
// l).
double FakeFace::kerning(uint32_t l, uint32_t r) const {
    auto it = kerns.find({l, r});
    return it == kerns.end() ? 0 : it->second;
}

std::optional<zui::OutlineBounds> FakeFace::outline_bounds(uint32_t glyph) const {
    // The test for 0 must come first, because glyph - 1 would wrap around. Glyph 0 and numbers
    // past the list still get the box.
    if (glyph > 0 && glyph <= chars.size() && chars[glyph - 1] == U' ') return std::nullopt;
    return box;
}

// Fills the whole w by h area with full coverage, whatever the glyph, scale or offset, so out must
// have room for w * h floats. The counter is mutable because the method is const.
bool FakeFace::render_coverage(uint32_t, double, double, int, int, int w, int h, float* out) const {
    ++renders;
    std::fill(out, out + static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 1.0f);
    return true;
}

// Covers printable ASCII and the upper half of Latin-1, leaving out the control codes between. The
// first range has 95 characters, so U+00A0 is glyph 96.
std::shared_ptr<FakeFace> fake_latin_face() {
    auto f = std::make_shared<FakeFace>();
    f->add_range(U' ', U'~');
    f->add_range(0xA0, 0xFF);
    return f;
}

zui::FontFaces fake_faces() {
    zui::FontFaces faces;
    auto inter = fake_latin_face();
    inter->add_range(0x0370, 0x03FF); // Greek
    inter->add_range(0x0400, 0x04FF); // Cyrillic
    faces.ui[0] = inter;
    for (int i = 1; i < 4; ++i) faces.ui[static_cast<std::size_t>(i)] = fake_latin_face();
    faces.mono = fake_latin_face();
    // The same object serves as the first UI face and the first fallback, so its render count and
    // any later change are shared by both.
    faces.fallback[0] = inter;
    // Entry i is the range for fallback i. Entry 0 is only a placeholder, since that slot is
    // filled above and the loop starts at 1.
    const std::pair<char32_t, char32_t> ranges[zui::kFallbackCount] = {
        {0, 0},           {0x0530, 0x058F}, {0x10A0, 0x10FF}, {0x0600, 0x06FF}, {0x0590, 0x05FF},
        {0x0900, 0x097F}, {0x0980, 0x09FF}, {0x0A00, 0x0A7F}, {0x0A80, 0x0AFF}, {0x0B80, 0x0BFF},
        {0x0C00, 0x0C7F}, {0x0E00, 0x0E7F}, {0x1780, 0x17FF}, {0x1200, 0x137F}};
    for (std::size_t i = 1; i < zui::kFallbackCount; ++i) {
        auto f = std::make_shared<FakeFace>();
        f->add_range(ranges[i].first, ranges[i].second);
        // The space goes in last so that the range's own glyphs still start at 1. For 0x0530 to
        // 0x058F, 96 code points, the space is glyph 97.
        f->chars.push_back(U' ');
        faces.fallback[i] = f;
    }
    // Arabic: a taller face, so that em-matching shows.
    auto* arabic = static_cast<FakeFace*>(faces.fallback[3].get());
    // Ascent to descent is 1500 units on a 1000-unit em here, against 1000 in the other fakes.
    arabic->asc = 1100;
    arabic->desc = -400;
    arabic->upem = 1000;
    // All CJK faces cover the same 17 code points, so coverage alone can't tell which one was
    // picked.
    for (std::size_t i = 0; i < zui::kCjkCount; ++i) {
        auto f = std::make_shared<FakeFace>();
        f->add_range(0x4E00, 0x4E10);
        faces.cjk[i] = f;
    }
    return faces;
}

zcore::Result<zframe::TextureId> RecordingTextures::create_texture(uint32_t, uint32_t,
                                                                   std::span<const uint8_t>) {
    // Counted before the failure check, so refused attempts show in the count too; update_texture
    // does the same.
    ++creates;
    if (fail_create) return zcore::Error{"no texture today"};
    return kFakeAtlasTexture;
}

zcore::Result<void> RecordingTextures::update_texture(zframe::TextureId, std::span<const uint8_t>) {
    ++updates;
    if (fail_update) return zcore::Error{"device lost"};
    return zcore::ok();
}

std::shared_ptr<zui::FontAtlas> atlas_with_fakes() {
    auto atlas = zui::font_atlas_new(fake_faces());
    // The id is set by hand, so the atlas has a texture without any upload having taken place.
    atlas->texture = kFakeAtlasTexture;
    return atlas;
}

std::shared_ptr<zui::FontAtlas> atlas_with_builtin() {
    // The faces are loaded once, on the first call, and reused by later atlases. If loading fails,
    // the set is empty and stays so for the rest of the run.
    static const zui::FontFaces faces = [] {
        auto f = zui::font_faces_builtin();
        return f ? std::move(*f) : zui::FontFaces{};
    }();
    auto atlas = zui::font_atlas_new(faces);
    atlas->texture = kFakeAtlasTexture;
    return atlas;
}

namespace {

// Mixes c over dst by c's alpha, with colour not premultiplied. White at alpha 0.5 over black
// gives 127.5, rounded to 128. The result is opaque whatever the alpha was.
void blend(uint8_t* dst, const float c[4]) {
    const float a = std::clamp(c[3], 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
        const float v = dst[i] / 255.0f * (1 - a) + std::clamp(c[i], 0.0f, 1.0f) * a;
        dst[i] = static_cast<uint8_t>(std::lround(v * 255));
    }
    dst[3] = 255;
}

// Visits the pixels whose centres lie in the rectangle, left and top edges included, right and
// bottom not, so rectangles sharing an edge don't paint a pixel twice. For x = 1.5 and w = 2 these
// are columns 1 and 2, with u = 0 and 0.5. The fractions are measured from the unclipped
// rectangle, so cutting at the image border doesn't shift a texture.
template <typename F> void each_pixel(const RgbaImage& img, float x, float y, float w, float h, F f) {
    const int x0 = std::max(0, static_cast<int>(std::ceil(x - 0.5f)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(y - 0.5f)));
    const int x1 = std::min(static_cast<int>(img.width), static_cast<int>(std::ceil(x + w - 0.5f)));
    const int y1 = std::min(static_cast<int>(img.height), static_cast<int>(std::ceil(y + h - 0.5f)));
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) f(px, py, (px + 0.5f - x) / w, (py + 0.5f - y) / h);
}

} // namespace

// Commands are painted in list order, later ones over earlier ones, on an opaque black ground.
RgbaImage CpuPainter::paint(const std::vector<zframe::DrawCmd>& cmds, uint32_t width, uint32_t height) const {
    RgbaImage img{width, height, std::vector<uint8_t>(std::size_t{width} * height * 4, 0)};
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    auto at = [&](int px, int py) {
        return img.pixels.data() + (std::size_t(py) * width + std::size_t(px)) * 4;
    };
    for (const zframe::DrawCmd& cmd : cmds) {
        if (const auto* f = std::get_if<zframe::DrawFill>(&cmd)) {
            each_pixel(img, f->x, f->y, f->w, f->h,
                       [&](int px, int py, float, float) { blend(at(px, py), f->colour.data()); });
        } else if (const auto* q = std::get_if<zframe::DrawPicture>(&cmd)) {
            auto it = textures.find(q->texture);
            // A texture id that isn't in the map leaves tex null, and the picture is drawn as a
            // plain rectangle of its colour.
            const RgbaImage* tex = it == textures.end() ? nullptr : it->second;
            each_pixel(img, q->x, q->y, q->w, q->h, [&](int px, int py, float u, float v) {
                float c[4] = {q->colour[0], q->colour[1], q->colour[2], q->colour[3]};
                if (tex && tex->width > 0 && tex->height > 0) {
                    const float s = q->s0 + (q->s1 - q->s0) * u, t = q->t0 + (q->t1 - q->t0) * v;
                    // Nearest-texel lookup, held inside the texture: on a width of 8, s = 1.0
                    // gives 8 and is cut to 7.
                    const auto tx = std::min<uint32_t>(static_cast<uint32_t>(std::max(0.0f, s * tex->width)),
                                                       tex->width - 1);
                    const auto ty = std::min<uint32_t>(static_cast<uint32_t>(std::max(0.0f, t * tex->height)),
                                                       tex->height - 1);
                    const uint8_t* texel = tex->pixels.data() + (std::size_t{ty} * tex->width + tx) * 4;
                    for (int k = 0; k < 4; ++k) c[k] *= texel[k] / 255.0f;
                }
                blend(at(px, py), c);
            });
        } else if (const auto* ch = std::get_if<zframe::DrawCharacter>(&cmd)) {
            if (ch->code == 32) continue;
            // The low three bits of the code scale red, the next three green and the rest blue.
            // The added 1 keeps code 0 visible. Code 65 gives factors 2/8, 1/8 and 2/4.
            const float c[4] = {ch->colour[0] * ((ch->code & 7) + 1) / 8.0f,
                                ch->colour[1] * (((ch->code >> 3) & 7) + 1) / 8.0f,
                                ch->colour[2] * ((ch->code >> 6) + 1) / 4.0f, ch->colour[3]};
            each_pixel(img, ch->x, ch->y, ch->size, ch->size,
                       [&](int px, int py, float, float) { blend(at(px, py), c); });
        }
    }
    return img;
}

// Builds the whole file in memory before opening the path, so a failed compression leaves an
// existing file alone. pixels must hold width * height * 4 bytes.
bool write_png(const std::string& path, const RgbaImage& image) {
    std::vector<uint8_t> raw;
    raw.reserve((std::size_t{image.width} * 4 + 1) * image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        // Each PNG row starts with a filter byte; 0 means the row is stored unfiltered.
        raw.push_back(0);
        const uint8_t* row = image.pixels.data() + std::size_t{y} * image.width * 4;
        raw.insert(raw.end(), row, row + std::size_t{image.width} * 4);
    }
    // zlen is first the worst-case room and then, after compress, the true length, to which the
    // buffer is cut.
    uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(zlen);
    if (compress(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
    z.resize(zlen);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        be32(static_cast<uint32_t>(data.size()));
        // Taken after the length field, because the CRC covers the type and the data but not the
        // length.
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        be32(static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
    };
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {image.width, image.height})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<uint8_t>(v >> s));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered bytes may only be written then.
    return std::fclose(f) == 0 && ok;
}

} // namespace zsupport
