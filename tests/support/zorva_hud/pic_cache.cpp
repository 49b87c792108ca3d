#include "tests/support/zorva_hud/pic_cache.h"

#include "tests/support/format_builders.h"
#include "zformats/picture.h"

namespace zsupport {

LmpPicCache& LmpPicCache::add(const std::string& name, uint32_t width, uint32_t height) {
    bytes_[name] = build_lmp(width, height, std::vector<uint8_t>(std::size_t{width} * height, 15));
    return *this;
}

LmpPicCache LmpPicCache::hud_set() {
    LmpPicCache c;
    for (const char* prefix : {"num_", "anum_"}) {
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

std::optional<zui::Pic> LmpPicCache::get(std::string_view name) {
    requests.emplace_back(name);
    if (auto it = loaded_.find(name); it != loaded_.end()) return it->second;
    auto it = bytes_.find(name);
    if (it == bytes_.end()) return std::nullopt;
    auto image = zformats::lmp_read(it->second);
    if (!image) return std::nullopt;
    zui::Pic pic{static_cast<zframe::TextureId>(100 + loaded_.size()), image->width, image->height};
    loaded_.emplace(std::string(name), pic);
    return pic;
}

std::string LmpPicCache::name_of(zframe::TextureId id) const {
    for (const auto& [name, pic] : loaded_)
        if (pic.texture == id) return name;
    return "";
}

} // namespace zsupport
