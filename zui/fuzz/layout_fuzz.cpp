// Text layout, game-charset walks and the clip of the draw list on arbitrary bytes: finite widths, a
// bounded layout cache, a cursor that always advances, runs that cover the text, output inside the clip.
#include "tests/support/fuzz.h"
#include "tests/support/zui/font_fakes.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zui/draw2d.h"
#include "zui/text_layout.h"
#include "zui/ztext.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("\x03\x10"
             "AV \xD0\x9F\xD1\x80\xD0\xB8 \xD7\xA9\xD7\x9C (\xD9\x85\xD8\xB1 123) \xE0\xB9\x84\xE0\xB8\x97 "
             "\xE6\x97\xA5"),
        text("\x1c\x01\xE2\x80\xAE\xE2\x80\xAB\xD7\x90\xE2\x81\xA6x\xE2\x80\xAC\xE2\x81\xA9\n\xD8\xA7\xE2\x80"
             "\x8F"),
        text("\x00\xC1\xC3\xA9\x80\xFF\x10\xE2\x80\xAD"),
    };
});

float finite_or(float v) {
    return std::isfinite(v) ? v : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::FuzzBytes in{data, size};
    const uint8_t lang = in.byte() % zcore::kLangCount;
    const float px = 4.0f + in.byte();
    const std::string_view rest(reinterpret_cast<const char*>(data + std::min<size_t>(size, 2)),
                                size - std::min<size_t>(size, 2));

    // Game-charset walks over the raw bytes.
    for (bool utf8 : {false, true}) {
        zui::TextCursor cur{rest, 0, 0, utf8};
        std::size_t items = 0;
        for (;;) {
            const std::size_t before = cur.position;
            const auto it = zui::text_cursor_next(cur);
            if (it.kind == zui::TextItem::Kind::end) break;
            ZORVA_FUZZ_CHECK(cur.position > before && cur.position <= rest.size());
            ZORVA_FUZZ_CHECK(++items <= rest.size());
        }
        ZORVA_FUZZ_CHECK(cur.position >= rest.size());
    }
    std::size_t cells = 0, run_bytes = 0;
    for (const auto& r : zui::ztext_runs(rest)) {
        cells += r.cell ? 1 : 0;
        run_bytes += r.text.size();
        ZORVA_FUZZ_CHECK(r.cell || zcore::is_valid_utf8(r.text));
    }
    ZORVA_FUZZ_CHECK(cells + run_bytes == rest.size());

    // Layout of the bytes as UTF-8 (with bidi controls), under a chosen language.
    zcore::lang_set_current(lang);
    static std::shared_ptr<zui::FontAtlas> atlas = zsupport::atlas_with_fakes();
    const std::string utf8 = zcore::utf8_lossy(rest.substr(0, 600));
    // The program's own faces shape and reorder for real; the fakes take the per-character path.
    static std::shared_ptr<zui::FontAtlas> real = zsupport::atlas_with_builtin();
    for (zui::FontAtlas* a : {atlas.get(), real.get()}) {
        const auto l = zui::text_layout(*a, utf8, px);
        ZORVA_FUZZ_CHECK(std::isfinite(l.width));
        for (const auto& it : l.items) ZORVA_FUZZ_CHECK(std::isfinite(it.x) && std::isfinite(it.y));
        ZORVA_FUZZ_CHECK(a->layouts.size() <= 2048);
    }

    // The clip: whatever goes in, what comes out lies inside the range.
    zui::DrawContext ctx;
    ctx.font = atlas;
    float top = finite_or(static_cast<float>(in.byte())), bottom = top + in.byte();
    ctx.clip = std::pair{top, bottom};
    ctx.scale = 1 + in.byte() % 8;
    zui::draw_text(ctx, in.byte(), in.byte(), utf8.substr(0, 100), 9, {1, 1, 1, 1});
    zui::ztext_draw(ctx, 0, in.byte(), rest.substr(0, 100), {1, 1, 1, 1});
    float v[4];
    for (float& f : v) {
        uint32_t w = in.word();
        std::memcpy(&f, &w, sizeof f);
    }
    zui::draw_push(ctx, zframe::DrawFill{v[0], v[1], v[2], v[3], {1, 1, 1, 1}});
    zui::draw_push(ctx, zframe::DrawPicture{v[0], v[1], v[2], v[3], 1, 0, 0, 1, 1, {1, 1, 1, 1}});
    zui::draw_push(ctx, zframe::DrawCharacter{65, v[0], v[1], v[2], {1, 1, 1, 1}});
    for (const auto& c : ctx.commands) {
        if (const auto* f = std::get_if<zframe::DrawFill>(&c))
            ZORVA_FUZZ_CHECK(f->y >= top && f->y + f->h <= bottom + 1e-3f);
        if (const auto* q = std::get_if<zframe::DrawPicture>(&c))
            ZORVA_FUZZ_CHECK(q->y >= top && q->y + q->h <= bottom + 1e-3f);
        if (const auto* ch = std::get_if<zframe::DrawCharacter>(&c))
            ZORVA_FUZZ_CHECK(ch->y >= top && ch->y + ch->size <= bottom);
    }
    zcore::lang_set_current(zcore::kLangEnglish);
    return 0;
}
