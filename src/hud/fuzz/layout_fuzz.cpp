// Layout texts from anywhere (a server's text too): reading keeps one of each message area and every
// field in range, and what is written reads back the same; level times format from any number.
#include "src/hud/layout.h"

#include "zcore/format_time.h"

#include "tests/support/fuzz.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    std::string many;
    for (int i = 0; i < 3000; ++i) many += i % 2 ? "fps@tr,s1e38\u2028" : "health@bl,xnan ";
    return zsupport::FuzzInputs{
        text(many),
        text("health@bl,x12,y-8,fz,s1.5 armorbar@bl,l200,a0,t3 clock@tr,fm,a4 statusbar@tc,b0"),
        text("center@tl center@br notify@ml,y24\xe3\x80\x80"
             "captions@bc,y-36,z16\xc2\x85"
             "fps@tr,snan,sinf"),
        text("ammo@br,t300,k-5,s1e39,x-1e-40,o0x10 kills@tr,a1,g0.0001,,h, weapons@br,a255,i"),
        text("health@bl,x99999.999e2 pb@tc,a2,fb,fm,i face@tl,fm damageskull@mc,z1e400"),
    };
});

void check_ranges(const zorva::hud::HudElement& e) {
    using namespace zorva::hud;
    ZORVA_FUZZ_CHECK(e.kind < kHudKindCount && e.anchor < kAnchorCount);
    ZORVA_FUZZ_CHECK(e.x >= -4096 && e.x <= 4096 && e.y >= -4096 && e.y <= 4096);
    ZORVA_FUZZ_CHECK(e.scale >= 0.25f && e.scale <= 8 && e.opacity >= 0 && e.opacity <= 1);
    ZORVA_FUZZ_CHECK(e.text_size >= 2 && e.text_size <= 64 && e.bar_length >= 8 && e.bar_length <= 1024);
    ZORVA_FUZZ_CHECK(hud_kind_allows_font(e.kind, e.font));
    ZORVA_FUZZ_CHECK(!e.on_change || hud_kind_allows_on_change(e.kind));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::hud;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const HudLayout l = hud_layout_parse(input);
    std::size_t areas[3] = {0, 0, 0}, others = 0;
    for (const HudElement& e : l) {
        check_ranges(e);
        if (hud_kind_message_area(e.kind))
            ++areas[e.kind - HUD_CENTER];
        else
            ++others;
    }
    ZORVA_FUZZ_CHECK(areas[0] == 1 && areas[1] == 1 && areas[2] == 1);
    ZORVA_FUZZ_CHECK(others <= kHudMaxElements);
    // Writing rounds to three decimals (a field that rounds to its default is written once more as the
    // default); after one round trip the list is a fixed point.
    const HudLayout again = hud_layout_parse(hud_layout_write(l));
    ZORVA_FUZZ_CHECK(again.size() == l.size());
    for (std::size_t i = 0; i < l.size(); ++i) {
        ZORVA_FUZZ_CHECK(again[i].kind == l[i].kind && again[i].anchor == l[i].anchor);
        ZORVA_FUZZ_CHECK(std::fabs(again[i].x - l[i].x) <= 0.001f &&
                         std::fabs(again[i].scale - l[i].scale) <= 0.001f);
    }
    ZORVA_FUZZ_CHECK(hud_layout_parse(hud_layout_write(again)) == again);

    if (size >= 9) {
        double seconds = 0;
        std::memcpy(&seconds, data, sizeof seconds);
        const std::string t = zcore::format_time(seconds, data[8] % 3);
        ZORVA_FUZZ_CHECK(!t.empty() && t.size() < 40 && t.find(':') != std::string::npos);
    }
    return 0;
}
