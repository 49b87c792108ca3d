// The drawing builtins: virtual coordinates scaled to pixel draw commands, coloured text and the picture
// cache over the game's files and gfx.wad.
#include "src/cszc/host.h"

#include "zcore/ascii.h"
#include "zformats/picture.h"

#include <algorithm>
#include <cmath>

namespace zorva::cszc {

namespace {

using zvm::Vm;
using zvm::VmResult;

// Red, green and blue for the digit after a caret. scan_text gives digit 7 the caller's own colour
// instead of this row, and draws 8 and 9, which share one grey, at half alpha.
constexpr std::array<std::array<float, 3>, 10> kDigitColours{{{0, 0, 0},
                                                              {1, 0, 0},
                                                              {0, 1, 0},
                                                              {1, 1, 0},
                                                              {0, 0, 1},
                                                              {0, 1, 1},
                                                              {1, 0, 1},
                                                              {1, 1, 1},
                                                              {0.5f, 0.5f, 0.5f},
                                                              {0.5f, 0.5f, 0.5f}}};

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, so scan_text can test all
// three digits of a ^x code before it uses them.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The one parser behind both drawing and measuring, so a measured width agrees with the glyphs
// drawn. It calls emit once per visible character with the colour in force. "^1A^^B^x0F0C" emits
// A, ^ and B in red, then C in green: four glyphs from twelve bytes.
template <typename Emit>
void scan_text(std::string_view b, bool codes, std::array<float, 3> colour, float alpha, Emit&& emit) {
    std::array<float, 4> current{colour[0], colour[1], colour[2], alpha};
    for (std::size_t i = 0; i < b.size();) {
        // A caret that is the last byte has nothing to select, so it skips this block and is drawn
        // as it stands.
        if (codes && b[i] == '^' && i + 1 < b.size()) {
            const char c = b[i + 1];
            if (c >= '0' && c <= '9') {
                const int d = c - '0';
                const auto& rgb = d == 7 ? colour : kDigitColours[static_cast<std::size_t>(d)];
                // The half is taken from the caller's alpha, not from the current one, so repeated
                // codes do not fade further: at alpha 0.8, "^8^9" still gives 0.4.
                current = {rgb[0], rgb[1], rgb[2], d >= 8 ? alpha * 0.5f : alpha};
                i += 2;
                continue;
            }
            // All three digits must exist and be valid. Otherwise no branch takes the code and its
            // bytes come out as text: "^x0" draws three glyphs.
            if ((c == 'x' || c == 'X') && i + 4 < b.size() && hex_digit(b[i + 2]) >= 0 &&
                hex_digit(b[i + 3]) >= 0 && hex_digit(b[i + 4]) >= 0) {
                // One hex digit per channel, with f reaching exactly 1. Alpha becomes 1 here
                // whatever the caller passed, until a later digit code sets it again.
                current = {static_cast<float>(hex_digit(b[i + 2])) / 15.0f,
                           static_cast<float>(hex_digit(b[i + 3])) / 15.0f,
                           static_cast<float>(hex_digit(b[i + 4])) / 15.0f, 1.0f};
                i += 5;
                continue;
            }
            // The caret, the ampersand and the two bytes after them are skipped unread and draw
            // nothing. With fewer than two bytes left the sequence is drawn as text.
            if (c == '&' && i + 3 < b.size()) {
                i += 4;
                continue;
            }
            if (c == '^') {
                emit(static_cast<uint8_t>('^'), current);
                i += 2;
                continue;
            }
        }
        // Reached by plain bytes and by a caret that starts no known code. Only this one byte is
        // consumed, so the byte after such a caret is scanned afresh.
        emit(static_cast<uint8_t>(b[i]), current);
        ++i;
    }
}

struct Scale {
    float fx = 1, fy = 1;
};

// Pixels per virtual unit on each axis: a 1280 by 720 window over a 320 by 240 screen gives 4 and
// 3. Raising both sizes to at least 1 keeps a zero screen size from dividing by zero.
Scale draw_scale(const CszcCallContext& ctx) {
    const auto pw = static_cast<float>(std::max(ctx.window_size[0], 1u));
    const auto ph = static_cast<float>(std::max(ctx.window_size[1], 1u));
    return {pw / std::max(ctx.screen_size[0], 1.0f), ph / std::max(ctx.screen_size[1], 1.0f)};
}

// Without a draw list the command is dropped, and the builtins still return their values.
void push(const CszcCallContext& ctx, const zframe::DrawCmd& cmd) {
    if (ctx.draw) zui::draw_push(*ctx.draw, cmd);
}

std::array<float, 3> colour_of(Vec3 v) {
    return {v.x, v.y, v.z};
}

// Lays the text out on one line from pos, converting to pixels once and then stepping x. Each
// glyph is a square of the smaller scaled side while the step follows the width alone: size 8 by 8
// at scales 4 and 3 steps 32 pixels with 24 pixel cells.
void draw_glyphs(const CszcCallContext& ctx, Vec3 pos, std::string_view bytes, bool codes, Vec3 size,
                 Vec3 colour, float alpha) {
    // NaN has to be replaced first, because std::clamp would hand it through.
    alpha = std::clamp(std::isnan(alpha) ? 0.0f : alpha, 0.0f, 1.0f);
    // The tests are negated so that a NaN size is turned away together with zero and negative
    // ones.
    if (!(size.x > 0) || !(size.y > 0) || !(alpha > 0)) return;
    const Scale s = draw_scale(ctx);
    const float advance = size.x * s.fx;
    float cell = std::min(size.x * s.fx, size.y * s.fy);
    if (std::isnan(cell)) cell = size.x * s.fx;
    // Tiny text keeps a cell of at least one pixel, but the step between glyphs is not raised with
    // it.
    cell = std::max(cell, 1.0f);
    float x = pos.x * s.fx;
    const float y = pos.y * s.fy;
    scan_text(bytes, codes, colour_of(colour), alpha, [&](uint8_t code, const std::array<float, 4>& c) {
        // A space costs no command, only the step.
        if (code != ' ') push(ctx, zframe::DrawCharacter{code, x, y, cell, c});
        x += advance;
    });
}

// One file candidate made a texture: TGA and PCX as colour images, anything else as an indexed picture.
std::optional<CszcPicInfo> decode(const CszcCallContext& ctx, std::string_view path,
                                  std::span<const uint8_t> bytes) {
    CszcPorts* ports = ctx.ports;
    if (!ports) return std::nullopt;
    const std::string lower = zcore::ascii_lower(path);
    auto ends = [&](std::string_view ext) {
        return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ext) == 0;
    };
    // A .tga or .pcx file that cannot be read, has a zero side or gets no texture is not given up
    // here: control falls to the indexed picture reader at the end.
    if (ends(".tga")) {
        if (auto img = zformats::tga_read(bytes); img && img->width && img->height)
            if (auto t = ports->create_texture(img->width, img->height, img->pixels, 3))
                return CszcPicInfo{true, *t, img->width, img->height};
    } else if (ends(".pcx")) {
        if (auto img = zformats::pcx_read(bytes); img && img->width && img->height) {
            // The buffer starts as all zeros, so skipping a pixel is enough to leave its four
            // bytes clear.
            std::vector<uint8_t> rgba(img->pixels.size() * 4);
            for (std::size_t i = 0; i < img->pixels.size(); ++i) {
                const uint8_t index = img->pixels[i];
                if (index == 255) continue; // transparent black
                // The palette holds three bytes per colour, so index 2 reads bytes 6, 7 and 8.
                rgba[i * 4] = img->palette[index * 3u];
                rgba[i * 4 + 1] = img->palette[index * 3u + 1];
                rgba[i * 4 + 2] = img->palette[index * 3u + 2];
                rgba[i * 4 + 3] = 255;
            }
            if (auto t = ports->create_texture(img->width, img->height, rgba, 1))
                return CszcPicInfo{true, *t, img->width, img->height};
        }
    }
    if (auto img = zformats::lmp_read(bytes); img && img->width && img->height)
        if (auto t = ports->create_picture(img->width, img->height, img->pixels))
            return CszcPicInfo{true, *t, img->width, img->height};
    return std::nullopt;
}

// The texture of a resolved path: the host's table first, so that one path makes one texture.
std::optional<CszcPicInfo> texture_for(CszcPicTable& table, const CszcCallContext& ctx,
                                       const std::string& key, std::span<const uint8_t> bytes,
                                       std::string_view path) {
    // The lookup comes before the cap test, so a path already in a full table is still answered.
    // Without a host table each call decodes again.
    if (table.textures)
        if (auto it = table.textures->by_path.find(key); it != table.textures->by_path.end())
            return it->second;
    if (table.textures && table.textures->by_path.size() >= kMaxPictures) return std::nullopt;
    auto info = decode(ctx, path, bytes);
    // Only successes are kept by path. Failures are remembered by name instead, in cszc_picture.
    if (info && table.textures) table.textures->by_path.emplace(key, *info);
    return info;
}

// Tries files before the wad, and the name as written before other extensions. "foo" tries foo,
// foo.tga, foo.lmp, foo.pcx, then the last three again under gfx/, and at the end the lump foo. A
// default result, returned when nothing fits, is what callers see as not loaded.
CszcPicInfo load_picture(CszcPicTable& table, const CszcCallContext& ctx, std::string_view name) {
    if (!ctx.fs) return {};
    if (!table.wad_tried) {
        // Set before the load, so a missing or unreadable gfx.wad is tried once per table and not
        // again for every picture.
        table.wad_tried = true;
        if (auto bytes = zcore::fs_load_file(*ctx.fs, "gfx.wad"))
            if (auto wad = zformats::wad_read(*bytes)) table.wad = std::move(*wad);
    }
    std::string norm(name);
    std::replace(norm.begin(), norm.end(), '\\', '/');
    std::string stem = norm;
    // At most one extension is cut, and the match is case sensitive: "a.tga.lmp" leaves the stem
    // "a.tga".
    for (std::string_view ext : {".tga", ".lmp", ".pcx"})
        if (stem.size() >= 4 && stem.compare(stem.size() - 4, 4, ext) == 0) {
            stem.resize(stem.size() - 4);
            break;
        }
    std::vector<std::string> candidates{norm, stem + ".tga", stem + ".lmp", stem + ".pcx"};
    if (norm.find('/') == std::string::npos)
        for (std::string_view ext : {".tga", ".lmp", ".pcx"})
            candidates.push_back("gfx/" + stem + std::string(ext));
    for (const std::string& path : candidates) {
        auto bytes = zcore::fs_load_file(*ctx.fs, path);
        if (!bytes) continue;
        // A file that exists but makes no texture does not end the search. The prefix keeps a file
        // and a lump of the same name from sharing an entry in the host's table.
        if (auto info = texture_for(table, ctx, "file:" + path, *bytes, path)) return *info;
    }
    if (table.wad) {
        const std::size_t slash = stem.rfind('/');
        // Lumps are looked up by the last path part alone, so "gfx/foo.lmp" looks for the lump
        // foo.
        const std::string_view last =
            slash == std::string::npos ? std::string_view(stem) : std::string_view(stem).substr(slash + 1);
        for (const zformats::WadLump& lump : table.wad->lumps)
            if (zcore::ascii_iequals(lump.name, last)) {
                // A lump is always the picture format, whatever its name says.
                if (auto info =
                        texture_for(table, ctx, "wad:" + zcore::ascii_lower(last), lump.data, "wad.lmp"))
                    return *info;
                // The first lump with a matching name decides, even when it makes no texture;
                // later duplicates are not tried.
                break;
            }
    }
    return {};
}

// NaN becomes 0 and the top is capped at 1. Negative values pass through, and the callers' alpha >
// 0 tests drop them.
float alpha_param(const Vm& vm, uint32_t k) {
    const float a = zvm::vm_parm_float(vm, k);
    return std::isnan(a) ? 0.0f : std::min(a, 1.0f);
}

// Scales position and size to pixels. st holds the left, top, right and bottom edges of the source
// area as fractions of the picture.
void quad(const CszcCallContext& ctx, Vec3 pos, Vec3 size, const CszcPicInfo& pic, std::array<float, 4> st,
          Vec3 colour, float alpha) {
    // Only an exact zero size is refused, so a negative size still goes out as a command, unlike
    // in drawfill.
    if (size.x == 0 || size.y == 0 || !(alpha > 0)) return;
    const Scale s = draw_scale(ctx);
    push(ctx, zframe::DrawPicture{pos.x * s.fx,
                                  pos.y * s.fy,
                                  size.x * s.fx,
                                  size.y * s.fy,
                                  pic.texture,
                                  st[0],
                                  st[1],
                                  st[2],
                                  st[3],
                                  {colour.x, colour.y, colour.z, alpha}});
}

// Parameters are position, name, size, colour and alpha. Each zero axis of the size takes the
// picture's own: '64 0' on a picture 128 by 32 draws 64 by 32.
VmResult<void> drawpic(CszcHost& h, Vm& vm) {
    ZCORE_TRY(std::string name, cszc_text(vm, 1));
    const CszcPicInfo pic = cszc_picture(h.state.pictures, h.context, name);
    if (pic.loaded) {
        Vec3 size = zvm::vm_parm_vector(vm, 2);
        if (size.x == 0) size.x = static_cast<float>(pic.width);
        if (size.y == 0) size.y = static_cast<float>(pic.height);
        quad(h.context, zvm::vm_parm_vector(vm, 0), size, pic, {0, 0, 1, 1}, zvm::vm_parm_vector(vm, 3),
             alpha_param(vm, 4));
    }
    // The result tells whether the picture loaded, not whether anything was drawn: alpha 0 still
    // returns 1.
    zvm::vm_return_float(vm, pic.loaded ? 1.0f : 0.0f);
    return zvm::vm_ok();
}

// The name is parameter 2 here, after position and size. The source comes as origin and extent and
// is turned into edges: origin 0.5 0 with extent 0.5 1 gives 0.5, 0, 1, 1. A zero draw size has no
// fallback to the picture's size.
VmResult<void> drawsubpic(CszcHost& h, Vm& vm) {
    ZCORE_TRY(std::string name, cszc_text(vm, 2));
    const CszcPicInfo pic = cszc_picture(h.state.pictures, h.context, name);
    if (pic.loaded) {
        const Vec3 src = zvm::vm_parm_vector(vm, 3), src_size = zvm::vm_parm_vector(vm, 4);
        quad(h.context, zvm::vm_parm_vector(vm, 0), zvm::vm_parm_vector(vm, 1), pic,
             {src.x, src.y, src.x + src_size.x, src.y + src_size.y}, zvm::vm_parm_vector(vm, 5),
             alpha_param(vm, 6));
    }
    zvm::vm_return_float(vm, pic.loaded ? 1.0f : 0.0f);
    return zvm::vm_ok();
}

VmResult<void> drawstring(CszcHost& h, Vm& vm, bool codes) {
    ZCORE_TRY(std::string_view bytes, cszc_bytes(vm, 1));
    // With codes and fewer than five arguments, parameter 3 is the alpha and the text is white.
    // Otherwise parameter 3 is the colour and 4 the alpha; raw strings always use this longer
    // form.
    const bool coloured_form = vm.argc >= 5 || !codes;
    const Vec3 colour = coloured_form ? zvm::vm_parm_vector(vm, 3) : Vec3{1, 1, 1};
    const float alpha = zvm::vm_parm_float(vm, coloured_form ? 4 : 3);
    draw_glyphs(h.context, zvm::vm_parm_vector(vm, 0), bytes, codes, zvm::vm_parm_vector(vm, 2), colour,
                alpha);
    zvm::vm_return_float(vm, 1);
    return zvm::vm_ok();
}

} // namespace

// Replaces what out held. Spaces are listed as glyphs too, although draw_glyphs pushes no command
// for them.
void cszc_text_glyphs(std::string_view b, bool codes, std::array<float, 3> colour, float alpha,
                      std::vector<CszcGlyph>& out) {
    out.clear();
    scan_text(b, codes, colour, alpha, [&](uint8_t code, const std::array<float, 4>& c) {
        out.push_back({code, c});
    });
}

// Counts glyphs by running the drawing parser with a counter; the colour passed has no effect on
// the count. Without codes each byte is one glyph, capped at what 32 bits hold.
uint32_t cszc_visible_count(std::string_view bytes, bool codes) {
    if (!codes) return static_cast<uint32_t>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
    uint32_t n = 0;
    scan_text(bytes, true, {1, 1, 1}, 1, [&](uint8_t, const std::array<float, 4>&) { ++n; });
    return n;
}

// The key is the name exactly as given, and failures are stored as well, so a missing picture is
// searched for once until freepic forgets it.
CszcPicInfo cszc_picture(CszcPicTable& table, const CszcCallContext& ctx, std::string_view name) {
    if (name.empty()) return {};
    if (auto it = table.pictures.find(std::string(name)); it != table.pictures.end()) return it->second;
    const CszcPicInfo info = load_picture(table, ctx, name);
    // Past the cap a name is still answered, only not remembered.
    if (table.pictures.size() < kMaxPictures) table.pictures.emplace(std::string(name), info);
    return info;
}

VmResult<void> cszc_draw_builtin(CszcHost& h, Vm& vm, NameId id) {
    const CszcCallContext& ctx = h.context;
    const Scale s = draw_scale(ctx);
    switch (id) {
    case NameId::drawpic:
        return drawpic(h, vm);
    case NameId::drawsubpic:
        return drawsubpic(h, vm);
    case NameId::drawcharacter: {
        // Only the low eight bits pick the glyph: 321 gives 65.
        const auto code = static_cast<char>(to_u32_sat(zvm::vm_parm_float(vm, 1)) & 0xFF);
        draw_glyphs(ctx, zvm::vm_parm_vector(vm, 0), std::string_view(&code, 1), false,
                    zvm::vm_parm_vector(vm, 2), zvm::vm_parm_vector(vm, 3), zvm::vm_parm_float(vm, 4));
        zvm::vm_return_float(vm, 1);
        return zvm::vm_ok();
    }
    case NameId::drawstring:
    case NameId::drawcolorcodedstring:
        return drawstring(h, vm, true);
    case NameId::drawrawstring:
        return drawstring(h, vm, false);
    case NameId::stringwidth: {
        ZCORE_TRY(std::string_view bytes, cszc_bytes(vm, 0));
        const bool codes = zvm::vm_parm_float(vm, 1) != 0;
        const float size = vm.argc >= 3 ? zvm::vm_parm_vector(vm, 2).x : 0.0f;
        // The width is in virtual units, not pixels, with 8 per glyph when no positive size is
        // given: four glyphs make 32.
        zvm::vm_return_float(vm,
                             static_cast<float>(cszc_visible_count(bytes, codes)) * (size > 0 ? size : 8.0f));
        return zvm::vm_ok();
    }
    case NameId::drawfill: {
        const Vec3 pos = zvm::vm_parm_vector(vm, 0), size = zvm::vm_parm_vector(vm, 1),
                   c = zvm::vm_parm_vector(vm, 2);
        const float alpha = alpha_param(vm, 3);
        if (size.x > 0 && size.y > 0 && alpha > 0)
            push(ctx, zframe::DrawFill{
                          pos.x * s.fx, pos.y * s.fy, size.x * s.fx, size.y * s.fy, {c.x, c.y, c.z, alpha}});
        zvm::vm_return_float(vm, 1);
        return zvm::vm_ok();
    }
    case NameId::drawline: {
        // The smaller scale applies, so a thickness of 2 at scales 4 and 3 becomes 6 pixels, and
        // no line is thinner than one. std::max lets a NaN in its first argument through, hence
        // the check where the command is built.
        const float thickness = std::max(zvm::vm_parm_float(vm, 0) * std::min(s.fx, s.fy), 1.0f);
        const Vec3 a = zvm::vm_parm_vector(vm, 1), b = zvm::vm_parm_vector(vm, 2),
                   c = zvm::vm_parm_vector(vm, 3);
        const float alpha = alpha_param(vm, 4);
        if (alpha > 0)
            push(ctx, zframe::DrawLine{a.x * s.fx,
                                       a.y * s.fy,
                                       b.x * s.fx,
                                       b.y * s.fy,
                                       std::isnan(thickness) ? 1.0f : thickness,
                                       {c.x, c.y, c.z, alpha}});
        return zvm::vm_ok();
    }
    case NameId::drawsetcliparea: {
        const float x = zvm::vm_parm_float(vm, 0), y = zvm::vm_parm_float(vm, 1);
        const float w = std::max(zvm::vm_parm_float(vm, 2), 0.0f),
                    hh = std::max(zvm::vm_parm_float(vm, 3), 0.0f);
        // The first field is 1 to set an area and 0 to reset it.
        push(ctx, zframe::DrawClip{1, x * s.fx, y * s.fy, w * s.fx, hh * s.fy});
        return zvm::vm_ok();
    }
    case NameId::drawresetcliparea:
        push(ctx, zframe::DrawClip{0, 0, 0, 0, 0});
        return zvm::vm_ok();
    case NameId::drawgetimagesize: {
        ZCORE_TRY(std::string name, cszc_text(vm, 0));
        const CszcPicInfo pic = cszc_picture(h.state.pictures, ctx, name);
        // The size is the picture's own, without the screen scale, and the zero vector if it
        // cannot be loaded.
        zvm::vm_return_vector(vm, pic.loaded ? static_cast<float>(pic.width) : 0.0f,
                              pic.loaded ? static_cast<float>(pic.height) : 0.0f, 0);
        return zvm::vm_ok();
    }
    case NameId::precache_pic: {
        ZCORE_TRY(std::string name, cszc_text(vm, 0));
        const bool loaded = cszc_picture(h.state.pictures, ctx, name).loaded;
        // Hands back the caller's own string handle, copied as an integer so its bits stay intact,
        // or 0 on failure.
        zvm::vm_set_gint(vm, zvm::kOfsReturn, loaded ? zvm::vm_gint(vm, zvm::vm_parm_index(0)) : 0);
        return zvm::vm_ok();
    }
    case NameId::iscachedpic: {
        ZCORE_TRY(std::string name, cszc_text(vm, 0));
        // Looks in the table directly, because cszc_picture would load the name. A name remembered
        // as a failure answers 0.
        auto it = h.state.pictures.pictures.find(name);
        zvm::vm_return_float(vm, it != h.state.pictures.pictures.end() && it->second.loaded ? 1.0f : 0.0f);
        return zvm::vm_ok();
    }
    case NameId::freepic: {
        ZCORE_TRY(std::string name, cszc_text(vm, 0));
        // Forgets the name only. An entry in the host's table by path stays, so a later draw can
        // get the same texture without decoding it again.
        h.state.pictures.pictures.erase(name);
        return zvm::vm_ok();
    }
    default:
        return zvm::vm_ok();
    }
}

} // namespace zorva::cszc
