/*
 * Picks a texture slot for each defined effect that lacks one, and turns picture files or
 * procedural kinds into RGBA8 pixels. Picking a slot only finds a file that loads; decoding is a
 * separate step, where part_load_image reads the file and part_decode_image chooses the reader by
 * extension. Effects refer to entries of library.texture_slots by index, so slots are appended and
 * existing ones keep their place. Picture sizes are tested twice, from the header before a reader
 * runs and again on the decoded result.
 */
#include "zpart/textures.h"

#include "zcore/ascii.h"
#include "zcore/path.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zpart {

namespace {

// Alpha levels indexed [y][x]. They must stay within 0 to 9, because the blob texture scales them
// by 255 / 9 and a larger digit would wrap in the byte cast.
constexpr uint8_t kBlobDigits[16][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0},
    {0, 0, 0, 0, 1, 1, 0, 2, 2, 2, 1, 1, 2, 0, 0, 0}, {0, 0, 1, 1, 1, 5, 1, 1, 4, 2, 2, 1, 1, 0, 0, 0},
    {0, 1, 1, 1, 6, 6, 6, 7, 6, 3, 4, 7, 1, 0, 0, 0}, {0, 0, 1, 1, 5, 7, 8, 7, 8, 5, 1, 8, 5, 1, 0, 0},
    {0, 0, 1, 1, 5, 5, 9, 9, 9, 6, 8, 1, 1, 1, 0, 0}, {0, 0, 1, 4, 8, 6, 9, 9, 9, 8, 7, 6, 3, 1, 0, 0},
    {0, 1, 3, 4, 6, 8, 9, 9, 9, 9, 8, 7, 4, 1, 1, 0}, {0, 0, 1, 4, 8, 8, 9, 9, 9, 8, 8, 5, 3, 1, 0, 0},
    {0, 0, 1, 5, 3, 8, 4, 5, 8, 8, 6, 4, 1, 0, 0, 0}, {0, 1, 2, 4, 6, 3, 6, 3, 6, 4, 5, 7, 1, 0, 0, 0},
    {0, 0, 1, 2, 3, 3, 3, 1, 1, 4, 4, 1, 0, 0, 0, 0}, {0, 0, 0, 1, 2, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0},
    {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Opaque white. Most procedural kinds overwrite only the alpha and rely on the white colour set
// here.
zformats::RgbaImage blank(uint32_t w, uint32_t h) {
    zformats::RgbaImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(std::size_t{w} * h * 4, 255);
    return img;
}

uint8_t clamp_byte(double v) {
    // Written as a negated comparison so that NaN also gives 0. Both limits are needed because
    // casting an out-of-range double to a byte is undefined. Fractions are cut, so 254.9 gives
    // 254.
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v);
}

// No bounds check here or in le32: the caller must have made sure that the last byte read exists.
uint16_t le16(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t le32(std::span<const uint8_t> b, std::size_t at) {
    // Each byte is widened before its shift; a top byte of 128 or more would otherwise be shifted
    // into the sign bit of an int.
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// The sides are compared first, so the product is only formed from values up to 4096 and cannot
// overflow 64 bits. A zero side passes.
bool within_cap(uint64_t w, uint64_t h) {
    return w <= kMaxParticleImageSide && h <= kMaxParticleImageSide &&
           w * h * 4 <= uint64_t{kMaxParticleImageSide} * kMaxParticleImageSide * 4;
}

// The size a picture's header claims, checked against the cap before its reader allocates anything.
bool header_within_cap(std::span<const uint8_t> b, std::string_view ext) {
    // True means the reader may go ahead, not that the header is valid: a file too short to hold
    // its size fields is left for the reader to judge.
    if (ext == "tga") return b.size() < 16 || within_cap(le16(b, 12), le16(b, 14));
    if (ext == "pcx") {
        if (b.size() < 12) return true;
        // PCX stores inclusive corners, hence the + 1: corners 0 and 319 give a width of 320.
        // Signed 64-bit arithmetic keeps reversed corners negative instead of wrapping to a huge
        // width.
        int64_t w = int64_t{le16(b, 8)} - le16(b, 4) + 1, h = int64_t{le16(b, 10)} - le16(b, 6) + 1;
        return w <= 0 || h <= 0 || within_cap(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
    }
    if (ext == "lmp") return b.size() < 8 || within_cap(le32(b, 0), le32(b, 4));
    // PNG and JPEG arrive here unchecked, since their decoders apply the size cap themselves.
    return true;
}

std::optional<zformats::RgbaImage> checked(zformats::RgbaImage img) {
    if (!within_cap(img.width, img.height)) return std::nullopt;
    // From here on, code may index pixels by width and height, as the buffer holds exactly four
    // bytes per pixel.
    if (img.pixels.size() != uint64_t{img.width} * img.height * 4) return std::nullopt;
    return img;
}

} // namespace

zformats::RgbaImage part_procedural_texture(uint8_t kind) {
    switch (kind) {
    case kTexBeam: {
        auto img = blank(64, 64);
        for (uint32_t y = 0; y < 64; ++y) {
            // Alpha is a parabola over the rows and constant along x. Row 0 falls just below zero
            // and clamps to 0, row 32 reaches 256 and clamps to 255, and row 63 has d = 1 and
            // gives 0.
            double d = (static_cast<double>(y) - 32.0) / 31.0;
            double a = (1.0 - d * d) * 256.0;
            uint8_t v = clamp_byte(a);
            for (uint32_t x = 0; x < 64; ++x) img.pixels[(y * 64 + x) * 4 + 3] = v;
        }
        return img;
    }
    case kTexSparkfan: {
        auto img = blank(64, 64);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                // Fades from the corner at (0, 0) and is black and clear once x + y reaches 31.
                // Colour fades along with alpha: x = 10, y = 5 gives v = 132 and alpha 66.
                uint8_t v = clamp_byte((1.0 - (x / 31.0 + y / 31.0)) * 256.0);
                uint8_t* p = &img.pixels[(y * 64 + x) * 4];
                p[0] = p[1] = p[2] = v;
                p[3] = static_cast<uint8_t>(v / 2);
            }
        return img;
    }
    case kTexSoftDisc: {
        auto img = blank(64, 64);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                // The cast comes before the subtraction because x and y are unsigned and would
                // wrap below 32.
                double dx = (static_cast<double>(x) - 32.0) / 31.0,
                       dy = (static_cast<double>(y) - 32.0) / 31.0;
                img.pixels[(y * 64 + x) * 4 + 3] = clamp_byte((1.0 - (dx * dx + dy * dy)) * 255.0);
            }
        return img;
    }
    case kTexFuzzyBlob: {
        auto img = blank(16, 16);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                img.pixels[(y * 16 + x) * 4 + 3] = static_cast<uint8_t>(kBlobDigits[y][x] * 255 / 9);
        return img;
    }
    case kTexClassic: {
        auto img = blank(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // The disc is centred at (16, 16) and fills only the top left quarter, which is
                // why part_load_textures halves the texture coordinates for this kind. Alpha stays
                // 255 up to s = 223, is 120 at s = 240 and reaches 0 at s = 255.
                int s = (x - 16) * (x - 16) + (y - 16) * (y - 16);
                int a = std::min(255, 2040 - 8 * std::min(s, 255));
                img.pixels[(y * 64 + x) * 4 + 3] = static_cast<uint8_t>(std::max(a, 0));
            }
        return img;
    }
    // kTexSpark has no case of its own and lands here with unknown kinds: a 4 by 4 opaque white
    // square.
    default:
        return blank(4, 4);
    }
}

std::vector<uint8_t> part_indexed_to_rgba(std::span<const uint8_t> indices,
                                          std::span<const RgbEntry> entries) {
    std::vector<uint8_t> out(indices.size() * 4);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        uint8_t c = indices[i];
        uint8_t* p = &out[i * 4];
        // Entries may be shorter than 256; an index past their end becomes black rather than
        // reading outside the span.
        if (c < entries.size()) {
            p[0] = entries[c][0];
            p[1] = entries[c][1];
            p[2] = entries[c][2];
        } else {
            p[0] = p[1] = p[2] = 0;
        }
        // Index 255 is transparent whatever the entries hold, but its colour is still written.
        p[3] = c == 255 ? 0 : 255;
    }
    return out;
}

std::vector<RgbEntry> part_palette_colors(const Palette& palette) {
    std::vector<RgbEntry> out(256, RgbEntry{0, 0, 0});
    if (palette)
        for (std::size_t i = 0; i < 256; ++i)
            out[i] = {(*palette)[i * 3], (*palette)[i * 3 + 1], (*palette)[i * 3 + 2]};
    return out;
}

std::optional<zformats::RgbaImage> part_decode_image(std::span<const uint8_t> bytes, std::string_view ext,
                                                     const Palette& palette, bool premultiply) {
    std::optional<zformats::RgbaImage> img;
    // Must come before the readers, which allocate from the size in the header. The extension is
    // matched exactly, so callers pass it in lower case and without the dot; an unknown one ends
    // with no image.
    if (!header_within_cap(bytes, ext)) return std::nullopt;
    if (ext == "tga") {
        auto r = zformats::tga_read(bytes);
        if (r) img = std::move(r).value();
    } else if (ext == "png") {
        img = part_decode_png(bytes);
    } else if (ext == "jpg" || ext == "jpeg") {
        img = part_decode_jpeg(bytes);
    } else if (ext == "pcx") {
        auto r = zformats::pcx_read(bytes);
        if (r) {
            // A PCX picture brings its own palette and ignores the one passed in, whereas an LMP
            // picture has none and uses the caller's.
            std::vector<RgbEntry> entries(256);
            for (std::size_t i = 0; i < 256; ++i)
                entries[i] = {r->palette[i * 3], r->palette[i * 3 + 1], r->palette[i * 3 + 2]};
            zformats::RgbaImage out;
            out.width = r->width;
            out.height = r->height;
            out.pixels = part_indexed_to_rgba(r->pixels, entries);
            img = std::move(out);
        }
    } else if (ext == "lmp") {
        auto r = zformats::lmp_read(bytes);
        if (r) {
            auto entries = part_palette_colors(palette);
            zformats::RgbaImage out;
            out.width = r->width;
            out.height = r->height;
            out.pixels = part_indexed_to_rgba(r->pixels, entries);
            img = std::move(out);
        }
    }
    if (!img) return std::nullopt;
    img = checked(std::move(*img));
    // Works in place on colour only and rounds down: colour 200 with alpha 128 becomes 100.
    if (img && premultiply)
        for (std::size_t i = 0; i + 3 < img->pixels.size(); i += 4) {
            unsigned a = img->pixels[i + 3];
            for (int k = 0; k < 3; ++k)
                img->pixels[i + k] = static_cast<uint8_t>(img->pixels[i + k] * a / 255);
        }
    return img;
}

std::optional<zformats::RgbaImage> part_load_image(FileSource& files, std::string_view path,
                                                   const Palette& palette, bool premultiply) {
    auto bytes = files.load(path);
    if (!bytes) return std::nullopt;
    std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    // Lower case lets a name ending in .TGA match the names that part_decode_image compares.
    std::string ext = zcore::ascii_lower(path.substr(dot + 1));
    return part_decode_image(*bytes, ext, palette, premultiply);
}

std::optional<std::string> part_find_image_file(FileSource& files, std::string_view base) {
    // Texture names come from scripts that servers and mods send: they stay inside the game folders.
    if (!zcore::game_path_ok(base)) return std::nullopt;
    // The order decides when several files share a base name. Files are loaded but not decoded
    // here, so a damaged .png is still chosen ahead of a good .tga.
    for (std::string_view ext : {".png", ".tga", ".jpg", ".pcx", ".lmp"}) {
        std::string path = std::string(base) + std::string(ext);
        if (files.load(path)) return path;
    }
    return std::nullopt;
}

void part_load_textures(EffectLibrary& library, FileSource& files) {
    // Remembers failed searches as well as hits, so a missing picture shared by many effects is
    // searched for once.
    std::unordered_map<std::string, std::optional<std::string>> found;
    auto slot_index = [&](const TextureSlot& wanted) -> uint64_t {
        // Reuses an equal slot if there is one, so effects with the same needs share an index.
        for (uint64_t i = 0; i < library.texture_slots.size(); ++i)
            if (library.texture_slots[i] == wanted) return i;
        library.texture_slots.push_back(wanted);
        return library.texture_slots.size() - 1;
    };
    for (EffectDef& d : library.effects) {
        // Effects that already have a slot are left alone, so a repeated call only handles new
        // ones.
        if (d.state == kUndefined || d.texture_slot) continue;
        std::optional<std::string> path;
        if (!d.texture.empty()) {
            auto it = found.find(d.texture);
            if (it != found.end()) {
                path = it->second;
            } else {
                path = part_find_image_file(files, "textures/" + d.texture);
                if (!path) path = part_find_image_file(files, d.texture);
                found.emplace(d.texture, path);
            }
        }
        if (path) {
            // The slot holds the two flags next to the path, so they count when slots are
            // compared, not the file alone.
            d.texture_slot = slot_index(ImageSlot{*path, d.premultiplied != 0, d.nearest_filter});
            continue;
        }
        // The script's coordinates and frames describe the missing picture, so the effect is reset
        // to show the whole substitute as one frame.
        d.texcoords = {0, 0, 1, 1};
        d.atlas_frames = 1;
        uint8_t kind;
        // The texture name picks the look of a missing picture (vem_glow a soft disc, vem_puff a blob).
        std::string lower = zcore::ascii_lower(d.texture);
        // The order matters: spark, sparkfan and beam types win over the texture name, and a
        // classicparticle name wins over the textured spark type.
        if (d.type == kTypeSpark) {
            kind = kTexSpark;
        } else if (d.type == kTypeSparkfan) {
            kind = kTexSparkfan;
        } else if (d.type == kTypeBeam) {
            kind = kTexBeam;
        } else if (lower.find("classicparticle") != std::string::npos) {
            kind = kTexClassic;
            d.texcoords[2] = d.texcoords[3] = 0.5f;
        } else if (d.type == kTypeTexturedSpark) {
            kind = kTexSoftDisc;
        } else if (lower.find("glow") != std::string::npos || lower.find("ball") != std::string::npos) {
            kind = kTexSoftDisc;
        } else {
            kind = kTexFuzzyBlob;
        }
        d.texture_slot = slot_index(ProceduralSlot{kind});
    }
    bool has_spark = false;
    for (const TextureSlot& s : library.texture_slots) {
        // Compared by alternative, not against a temporary variant (which GCC's uninitialised-use
        // warning misreads).
        const auto* p = std::get_if<ProceduralSlot>(&s);
        if (p && p->kind == kTexSpark) has_spark = true;
    }
    // Guarantees a spark slot even when no effect asked for one or the library is empty.
    if (!has_spark)
        library.texture_slots.emplace_back(std::in_place_type<ProceduralSlot>, ProceduralSlot{kTexSpark});
}

} // namespace zpart
