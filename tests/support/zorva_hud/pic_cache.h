// A picture cache for HUD tests: palette pictures held as LMP bytes, read with lmp_read on first use;
// each picture gets the next texture number, and every request is recorded.
#pragma once

#include "src/hud/draw.h"

#include <cstdint>
#include <map>
#include <span>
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
    // Every lump of a picture archive, by its name.
    static LmpPicCache from_wad(std::span<const uint8_t> wad);
    // A "gfx.wad" of the classic status bar's pictures, built with build_wad: the bars "ibar", "sbar",
    // "scorebar" (320 x 24), the num_ and anum_ digits, the faces, armour and ammo icons (24 x 24), the
    // weapon icons of every prefix (inv_, inv2_, inva1_ .. inva5_; 24 x 16), the items (16 x 16) and sigils
    // (8 x 16), and the mission packs' own pictures.
    static std::vector<uint8_t> status_bar_wad();
    std::optional<zui::Pic> get(std::string_view name) override;
    // The name of a texture this cache handed out, or "" for one it did not.
    std::string name_of(zframe::TextureId id) const;
    std::vector<std::string> requests;

private:
    std::map<std::string, std::vector<uint8_t>, std::less<>> bytes_;
    std::map<std::string, zui::Pic, std::less<>> loaded_;
};

// The commands as short lines: pictures by name ("pic face1 112 24 24 24 a1"), fills with their colour,
// characters by code ("char 18 10 0 8 a1") and lines with their ends and width.
std::vector<std::string> draw_lines(const zui::DrawContext& ctx, const LmpPicCache& pics);

} // namespace zsupport
