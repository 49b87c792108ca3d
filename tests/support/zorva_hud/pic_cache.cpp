/*
 * Builds flat test pictures in code and serves them to the HUD as a picture cache, then turns the
 * resulting draw commands into text a test can compare. Encoded bytes wait in one map; get decodes
 * them on demand and keeps the result in a second map with a texture number. draw_lines goes the
 * other way, from texture number back to name, so it needs the same cache that served the drawing.
 */
#include "tests/support/zorva_hud/pic_cache.h"

#include "tests/support/format_builders.h"
#include "zformats/picture.h"
#include "zformats/wad.h"

#include <fmt/format.h>

namespace zsupport {

LmpPicCache& LmpPicCache::add(const std::string& name, uint32_t width, uint32_t height) {
    // The width is widened before the multiplication, so the product is not cut to 32 bits. A name
    // added twice keeps the later bytes, but a picture already handed out by get stays as it was.
    bytes_[name] = build_lmp(width, height, std::vector<uint8_t>(std::size_t{width} * height, 15));
    return *this;
}

LmpPicCache LmpPicCache::hud_set() {
    LmpPicCache c;
    for (const char* prefix : {"num_", "anum_"}) {
        // The digit is a char, so it is appended as text: "num_" and '7' give "num_7".
        for (char d = '0'; d <= '9'; ++d) c.add(std::string(prefix) + d, 24, 24);
        c.add(std::string(prefix) + "minus", 24, 24);
    }
    for (const char* n :
         {"sb_shells", "sb_nails", "sb_rocket", "sb_cells", "sb_armor1", "sb_armor2", "sb_armor3", "disc",
          "face1", "face2", "face3", "face4", "face5", "face_p1", "face_quad"})
        c.add(n, 24, 24);
    c.add("backtile", 64, 16);
    return c;
}

// An archive that can't be read gives an empty cache rather than an error, so later requests find
// nothing. If two lumps share a name, the later one wins.
LmpPicCache LmpPicCache::from_wad(std::span<const uint8_t> wad) {
    LmpPicCache c;
    if (auto w = zformats::wad_read(wad))
        for (auto& lump : w->lumps) c.bytes_[lump.name] = std::move(lump.data);
    return c;
}

std::vector<uint8_t> LmpPicCache::status_bar_wad() {
    std::vector<WadEntrySpec> entries;
    auto add = [&](const std::string& name, uint32_t w, uint32_t h) {
        WadEntrySpec e;
        e.name = name;
        e.type = 0x42;
        e.data = build_lmp(w, h, std::vector<uint8_t>(std::size_t{w} * h, 15));
        entries.push_back(std::move(e));
    };
    for (const char* bar : {"ibar", "sbar", "scorebar", "vs_invbar1", "vs_invbar2"}) add(bar, 320, 24);
    // Two prefixes with ten digits and a minus each make 22 pictures.
    for (const char* prefix : {"num_", "anum_"}) {
        for (char d = '0'; d <= '9'; ++d) add(std::string(prefix) + d, 24, 24);
        add(std::string(prefix) + "minus", 24, 24);
    }
    for (int i = 1; i <= 5; ++i) {
        add(fmt::format("face{}", i), 24, 24);
        add(fmt::format("face_p{}", i), 24, 24);
    }
    for (const char* n : {"face_invis", "face_invul2", "face_quad", "face_inv2", "disc", "sb_armor1",
                          "sb_armor2", "sb_armor3", "sb_shells", "sb_nails", "sb_rocket", "sb_cells",
                          "vs_ammolava", "vs_ammomulti", "vs_ammoplasma", "vs_teambord"})
        add(n, 24, 24);
    // Seven prefixes, inv_, inv2_ and inva1_ to inva5_, are crossed with twelve weapon names,
    // which makes 84 icons such as "inva3_rlaunch".
    std::vector<std::string> prefixes{"inv_", "inv2_"};
    for (int i = 1; i <= 5; ++i) prefixes.push_back(fmt::format("inva{}_", i));
    for (const std::string& p : prefixes)
        for (const char* w : {"shotgun", "sshotgun", "nailgun", "snailgun", "rlaunch", "srlaunch", "lightng",
                              "laser", "mjolnir", "gren_prox", "prox_gren", "prox"})
            add(p + w, 24, 16);
    for (const char* n : {"vs_lava", "vs_superlava", "vs_gren", "vs_multirock", "vs_plasma"}) add(n, 24, 16);
    for (const char* n : {"sb_key1", "sb_key2", "sb_invis", "sb_invuln", "sb_suit", "sb_quad", "sb_wsuit",
                          "sb_eshld", "vs_shield1", "vs_agrav1"})
        add(n, 16, 16);
    for (int i = 1; i <= 4; ++i) add(fmt::format("sb_sigil{}", i), 8, 16);
    return build_wad("WAD2", entries);
}

// The request is noted before any lookup, so repeats and misses show up in the list too. A picture
// already decoded comes back with its old texture number. A name without bytes, or with bytes that
// don't decode, gives nullopt and is not remembered, so it can still succeed after a later add.
std::optional<zui::Pic> LmpPicCache::get(std::string_view name) {
    requests.emplace_back(name);
    if (auto it = loaded_.find(name); it != loaded_.end()) return it->second;
    auto it = bytes_.find(name);
    if (it == bytes_.end()) return std::nullopt;
    auto image = zformats::lmp_read(it->second);
    if (!image) return std::nullopt;
    // Numbers follow the count of decoded pictures: the first gets 100, the second 101. They stay
    // unique because entries are never removed from loaded_.
    zui::Pic pic{static_cast<zframe::TextureId>(100 + loaded_.size()), image->width, image->height};
    loaded_.emplace(std::string(name), pic);
    return pic;
}

std::string LmpPicCache::name_of(zframe::TextureId id) const {
    for (const auto& [name, pic] : loaded_)
        if (pic.texture == id) return name;
    return "";
}

// Lines keep the order of the commands, so a test can check what is drawn over what. A command of
// a kind not handled here adds no line, and a picture from another source shows an empty name
// unless its number happens to match one in this cache.
std::vector<std::string> draw_lines(const zui::DrawContext& ctx, const LmpPicCache& pics) {
    std::vector<std::string> out;
    for (const auto& cmd : ctx.commands) {
        if (const auto* p = std::get_if<zframe::DrawPicture>(&cmd))
            out.push_back(fmt::format("pic {} {} {} {} {} a{}", pics.name_of(p->texture), p->x, p->y, p->w,
                                      p->h, p->colour[3]));
        else if (const auto* f = std::get_if<zframe::DrawFill>(&cmd))
            out.push_back(fmt::format("fill {} {} {} {} {} {} {} a{}", f->x, f->y, f->w, f->h, f->colour[0],
                                      f->colour[1], f->colour[2], f->colour[3]));
        else if (const auto* c = std::get_if<zframe::DrawCharacter>(&cmd))
            out.push_back(fmt::format("char {} {} {} {} a{}", c->code, c->x, c->y, c->size, c->colour[3]));
        else if (const auto* l = std::get_if<zframe::DrawLine>(&cmd))
            out.push_back(fmt::format("line {} {} {} {} w{} {} {} {} a{}", l->x0, l->y0, l->x1, l->y1,
                                      l->width, l->colour[0], l->colour[1], l->colour[2], l->colour[3]));
    }
    return out;
}

} // namespace zsupport
