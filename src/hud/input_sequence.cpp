/*
 * Keeps a short queue of recent key presses and stick directions and draws it as a row of badges.
 * Both input functions add through push, which holds the queue to its length by dropping the
 * oldest entry. The stick function also keeps the last direction of each axis in the sequence, so
 * a held stick is recorded once. The draw function measures the whole queue first to choose one
 * badge height, then draws from the newest entry at the right edge towards the left.
 */
#include "src/hud/input_sequence.h"

#include "zcore/lang.h"

#include <fmt/format.h>

#include <cmath>

namespace zorva::hud {

namespace {

// A stick records a direction at this deflection, and forgets it once it falls back below the release.
constexpr float kStickPush = 0.55f, kStickRelease = 0.35f;
// The stick width belongs to a badge 14 high, 1.55 * 14 = 21.7, and must agree with the 1.55 * H
// box drawn below.
constexpr float kBadgeHeight = 14, kStickWidth = 21.7f;

void push(InputSequence& seq, InputSequenceEntry e) {
    seq.entries.push_back(std::move(e));
    while (seq.entries.size() > kInputSequenceLength) seq.entries.pop_front();
}

} // namespace

void input_sequence_push_key(InputSequence& seq, uint32_t key, uint8_t style) {
    push(seq, InputSequenceEntry{0, style, key, {}});
}

void input_sequence_stick(InputSequence& seq, uint8_t axis, float value) {
    if (axis >= seq.stick.size() || !std::isfinite(value)) return;
    int8_t& last = seq.stick[axis];
    // The product is the deflection along the recorded direction. With last at 1, 0.4 keeps it and
    // 0.3 clears it; a flip to -0.6 clears it too, so the opposite arrow is recorded in the same
    // call.
    if (last != 0 && value * static_cast<float>(last) < kStickRelease) last = 0;
    const int8_t dir = value >= kStickPush ? 1 : value <= -kStickPush ? -1 : 0;
    if (dir == 0 || dir == last) return;
    last = dir;
    // Axes 0, 1 are the left stick and 2, 3 the right; an odd axis is vertical, positive downward.
    static constexpr const char* kArrows[2][2] = {{"\u2190", "\u2192"}, {"\u2191", "\u2193"}};
    push(seq, InputSequenceEntry{1, static_cast<uint8_t>(axis >= 2 ? 1 : 0), 0, kArrows[axis % 2][dir > 0]});
}

InputSequence hud_input_sequence_preview() {
    InputSequence s;
    // These entries bypass push, so the count here has to stay within the queue length: five keys,
    // one arrow and two more keys make eight.
    for (uint32_t key : {119u, 97u, 32u, 200u, 205u}) s.entries.push_back({0, 0, key, {}});
    s.entries.push_back({1, 0, 0, "\u2192"});
    for (uint32_t key : {217u, 222u}) s.entries.push_back({0, 0, key, {}});
    return s;
}

void hud_draw_input_sequence(zui::DrawContext& ctx, const HudElement& e, float w, float h,
                             const InputSequence* seq, float style, zui::KeyNameFn key_name) {
    const InputSequence preview = seq ? InputSequence{} : hud_input_sequence_preview();
    const InputSequence& s = seq ? *seq : preview;
    if (s.entries.empty()) return;
    if (e.background) zui::draw_fill(ctx, 0, 0, w, h, {0, 0, 0, 0.45f});
    // NaN is tested first because converting it to an integer is undefined. Style 2 forces family
    // 1, while 0 gives -1 and leaves each entry its own style.
    const int32_t forced = std::isnan(style) ? -1 : static_cast<int32_t>(std::trunc(style)) - 1;
    auto family = [&](const InputSequenceEntry& entry) {
        const uint8_t f = forced >= 0 && forced <= 2 ? static_cast<uint8_t>(forced) : entry.style;
        return zui::GlyphFamily{f, key_name};
    };
    zui::FontAtlas* font = ctx.font.get();
    auto width_of = [&](const InputSequenceEntry& entry, float height) {
        if (entry.tag == 0)
            return zui::glyph_badge_width(font, ctx.scale, static_cast<int32_t>(entry.key), family(entry),
                                          height);
        return entry.tag == 1 ? kStickWidth * height / kBadgeHeight : 0.0f;
    };
    float natural = 0;
    for (const InputSequenceEntry& entry : s.entries) natural += width_of(entry, kBadgeHeight);
    // A sequence wider than the element shrinks every badge alike.
    const float H = w - 6 < natural ? (w - 10) / natural * kBadgeHeight : kBadgeHeight;
    // A width of 10 or less that needs shrinking gives no positive height, so nothing more is
    // drawn.
    if (!(H > 0)) return;
    const float y0 = (h - H) / 2;
    float x = w - 3;
    for (auto it = s.entries.rbegin(); it != s.entries.rend(); ++it) {
        if (it->tag == 2) continue;
        if (it->tag == 0) {
            x -= width_of(*it, H);
            // Older entries lie further left, so the first one that does not fit ends the row.
            if (x < 2) break;
            zui::draw_glyph_badge(family(*it), ctx, x, y0, static_cast<int32_t>(it->key), H);
            continue;
        }
        const float box = 1.55f * H;
        x -= box;
        if (x < 2) break;
        zui::draw_panel(ctx, x + 1, y0 + 1, box - 2, H - 2, 2, {0.36f, 0.36f, 0.4f, 0.95f}, std::nullopt);
        const std::string text = zcore::tr(fmt::format("{}{}", it->style & 1 ? "RS" : "LS", it->text));
        const float size = 0.52f * H;
        const float tw = zui::draw_text_width(font, ctx.scale, text, size);
        zui::draw_text(ctx, x + 0.775f * H - tw / 2, y0 + 0.5f * H - 0.435f * size, text, size, {1, 1, 1, 1});
    }
}

} // namespace zorva::hud
