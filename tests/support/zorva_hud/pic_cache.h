// A picture cache for HUD tests: palette pictures held as LMP bytes, read with lmp_read on first use;
// each picture gets the next texture number, and every request is recorded.
#pragma once

#include "src/hud/draw.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zsupport {

class LmpPicCache final : public zorva::hud::HudPicCache {
public:
    // A w x h picture of one colour index under `name`.
    LmpPicCache& add(const std::string& name, uint32_t width, uint32_t height);
    // The status-bar sets the HUD draws: num_ and anum_ digits and minus (24 x 24), the sb_ icons (24 x
    // 24), the faces, "disc" and "backtile" (64 x 16).
    static LmpPicCache hud_set();
    std::optional<zui::Pic> get(std::string_view name) override;
    // The name of a texture this cache handed out, or "" for one it did not.
    std::string name_of(zframe::TextureId id) const;
    std::vector<std::string> requests;

private:
    std::map<std::string, std::vector<uint8_t>, std::less<>> bytes_;
    std::map<std::string, zui::Pic, std::less<>> loaded_;
};

} // namespace zsupport
