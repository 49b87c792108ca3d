/*
 * Turns one HUD element and the frame's values into at most two coloured pieces of text and draws
 * them in a row. hud_text_segments_into picks the texts by element kind; when measuring it uses
 * fixed samples instead, so an element's size does not follow its live value. While it fills the
 * segments, kWhite and kHudLabelColour act as markers, and a last pass swaps them for the colours
 * set on the element. hud_draw_text_element adds up the widths before it draws, because centred
 * and right-aligned text needs the total first.
 */
#include "src/hud/text.h"

#include "zcore/format_time.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zorva::hud {

namespace {

constexpr HudRgba kWhite{1, 1, 1, 1};

std::string_view perf_text(const HudFrame& f, uint8_t kind) {
    switch (kind) {
    case HUD_FPS:
        return f.fps_text;
    case HUD_FRAMETIME:
        return f.frametime_text;
    case HUD_CPU:
        return f.cpu_text;
    case HUD_RAM:
        return f.ram_text;
    case HUD_GPU:
        return f.gpu_text;
    default:
        return f.vram_text;
    }
}

} // namespace

// Format 2 is 24-hour with seconds, 3 and 4 are 12-hour without and with seconds, and any other
// value falls back to 24-hour without seconds.
std::string clock_text(int32_t hour, int32_t minute, int32_t second, uint8_t format) {
    switch (format) {
    case 2:
        return fmt::format("{:02}:{:02}:{:02}", hour, minute, second);
    case 3:
    case 4: {
        // Hours 0 and 12 both show as 12: 0:05 becomes 12:05 AM, 12:05 becomes 12:05 PM and 13:05
        // becomes 1:05 PM.
        const int32_t h12 = hour % 12 == 0 ? 12 : hour % 12;
        const char* half = hour < 12 ? "AM" : "PM";
        return format == 3 ? fmt::format("{}:{:02} {}", h12, minute, half)
                           : fmt::format("{}:{:02}:{:02} {}", h12, minute, second, half);
    }
    default:
        return fmt::format("{:02}:{:02}", hour, minute);
    }
}

std::string hud_pb_label(uint8_t category, uint8_t font) {
    static constexpr std::string_view kNames[] = {"no-hit", "100%", "100% no-hit"};
    // This also keeps the index category - 1 inside the three names.
    if (category == 0 || category > 3) return "PB ";
    std::string t = zcore::lang_translate(zcore::lang_current(), kNames[category - 1]);
    // The character-set font draws game bytes: the translation's bytes go through unchanged.
    if (font == HUD_FONT_CHARSET) t = zcore::latin1_to_utf8_string(t);
    return fmt::format("PB {} ", t);
}

// Only state 1 carries a time; any other state gives the dashes.
std::string time_text_or_blank(uint32_t state, float seconds, uint8_t decimals) {
    return state == 1 ? zcore::format_time(seconds, decimals) : "--:--";
}

// Keeps the length and the punctuation, so 12:59 PM becomes 88:88 PM and the measured width is the
// same whatever digits are shown later.
std::string digits_to_eights(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= '0' && c <= '9') c = '8';
    return out;
}

namespace {

// The caller resets count first and puts no more than two segments, the size of items.
void put(HudTextSegments& out, std::string_view text, const HudRgba& colour) {
    HudTextSegment& s = out.items[out.count++];
    s.text.assign(text); // keeps the storage of the last frame's text
    s.colour = colour;
}

template <typename... Args>
void put_format(HudTextSegments& out, const HudRgba& colour, fmt::format_string<Args...> f, Args&&... args) {
    // Short text is formatted in the buffer's own inline storage and then copied into the
    // segment's kept string, with no temporary std::string.
    fmt::memory_buffer buf;
    fmt::format_to(std::back_inserter(buf), f, std::forward<Args>(args)...);
    put(out, std::string_view(buf.data(), buf.size()), colour);
}

// The result points into buf or at a literal, so buf must outlive its use. In percent mode a total
// of zero or less reads 100%; otherwise 7 of 9 gives 700 / 9 = 77%, a negative count gives 0% and
// a count above the total stops at 100%.
std::string_view count_text(char (&buf)[48], int32_t count, int32_t total, bool percent) {
    fmt::format_to_n_result<char*> r{};
    if (!percent)
        r = fmt::format_to_n(buf, sizeof buf, "{}/{}", count, total);
    else if (total <= 0)
        return "100%";
    else
        // Counts come from the server: the product is taken in 64 bits so it cannot overflow.
        r = fmt::format_to_n(buf, sizeof buf, "{}%",
                             std::min<int64_t>(static_cast<int64_t>(std::max(count, 0)) * 100 / total, 100));
    // format_to_n reports the length the full text would have had, so the view is cut to what fits
    // in buf.
    return {buf, std::min(r.size, sizeof buf)};
}

} // namespace

// On false, out holds no segments, since each early return comes before the first put. Drawing
// needs a frame, while measuring also works with null inputs.
bool hud_text_segments_into(const HudElement& e, const HudDrawInputs* in, bool measuring,
                            HudTextSegments& out) {
    out.count = 0;
    if (!measuring && (!in || !in->frame)) return false;
    static const HudFrame kNoFrame;
    const HudFrame& f = in && in->frame ? *in->frame : kNoFrame;
    const bool editing = in && in->editing;
    const bool hide = !editing && f.client_flag;
    const uint8_t decimals = std::min<uint8_t>(e.kind_option, 2);
    switch (e.kind) {
    case HUD_CLOCK: {
        const uint8_t format = std::clamp<uint8_t>(e.kind_option, 1, 4);
        put(out,
            measuring ? digits_to_eights(clock_text(12, 59, 59, format))
                      : clock_text(f.clock_hour, f.clock_minute, f.clock_second, format),
            kWhite);
        break;
    }
    case HUD_TIMER:
        put(out,
            measuring ? digits_to_eights(zcore::format_time(3599.99, decimals))
                      : zcore::format_time(f.level_time, decimals),
            kWhite);
        break;
    case HUD_PB: {
        std::string time;
        if (measuring) {
            time = digits_to_eights(zcore::format_time(3599.99, decimals));
        } else {
            if (hide) return false;
            // Status 2 means that no personal best applies. In play the element then vanishes, but
            // in the editor it is treated as status 0 and shows dashes, so it stays visible there.
            if (editing)
                time = time_text_or_blank(f.pb_status == 2 ? 0 : f.pb_status, f.pb_time, decimals);
            else if (f.pb_status == 2)
                return false;
            else
                time = time_text_or_blank(f.pb_status, f.pb_time, decimals);
        }
        const HudRgba colour = measuring || !in ? kWhite : in->pb_colour;
        put(out, hud_pb_label(measuring || !in ? 0 : in->pb_category, e.font), colour);
        put(out, time, colour);
        break;
    }
    case HUD_KILLS:
    case HUD_SECRETS: {
        if (!measuring && hide) return false;
        const bool percent = e.kind_option == 1;
        const bool kills = e.kind == HUD_KILLS;
        put(out, kills ? "K " : "S ", kHudLabelColour);
        // Declared outside the call because count_text may return a view into it, which put then
        // copies.
        char buf[48];
        put(out,
            measuring
                ? std::string_view(percent ? "100%" : "888/888")
                : count_text(buf, f.level_counts[kills ? 0 : 2], f.level_counts[kills ? 1 : 3], percent),
            kWhite);
        break;
    }
    case HUD_SPEED:
        if (e.kind_option != 0) put(out, "SPD ", kHudLabelColour);
        if (measuring)
            put(out, "8888", kWhite);
        else
            put_format(out, kWhite, "{}", f.speed);
        break;
    case HUD_FPS:
    case HUD_FRAMETIME:
    case HUD_CPU:
    case HUD_RAM:
    case HUD_GPU:
    case HUD_VRAM: {
        static constexpr std::string_view kLabels[] = {"FPS ", "Frame ", "CPU ", "RAM ", "GPU ", "VRAM "};
        static constexpr std::string_view kSamples[] = {"8888",    "88.8 ms, max 888.8", "888%", "88888 MB",
                                                        "88.8 ms", "88888/88888 MB"};
        // Both tables are indexed by distance from HUD_FPS, so the six kinds must stay consecutive
        // and in the order of the labels.
        const std::size_t i = static_cast<std::size_t>(e.kind - HUD_FPS);
        put(out, kLabels[i], kHudLabelColour);
        const std::string_view value = measuring ? kSamples[i] : perf_text(f, e.kind);
        if (!value.empty()) put(out, value, kWhite);
        break;
    }
    default:
        return false;
    }
    // Runs after the switch because the markers are compared by value: a personal best colour
    // equal to kWhite is also replaced by the element's text colour, while other colours pass
    // through.
    for (std::size_t i = 0; i < out.count; ++i) {
        HudTextSegment& s = out.items[i];
        if (s.colour == kWhite)
            s.colour = hud_element_colour(e.text_color, kWhite);
        else if (s.colour == kHudLabelColour)
            s.colour = hud_element_colour(e.label_color, kHudLabelColour);
    }
    return true;
}

std::optional<std::vector<HudTextSegment>> hud_text_segments(const HudElement& e, const HudDrawInputs* in,
                                                             bool measuring) {
    HudTextSegments segs;
    if (!hud_text_segments_into(e, in, measuring, segs)) return std::nullopt;
    return std::vector<HudTextSegment>(segs.begin(), segs.end());
}

void hud_draw_text_element(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, float w, float h,
                           const HudDrawInputs& in) {
    HudTextSegments local;
    // The scratch segments keep their strings between frames; the local ones are the fallback when
    // the caller gives none.
    HudTextSegments& segs = in.scratch ? *in.scratch : local;
    if (!hud_text_segments_into(e, &in, false, segs)) return;
    const float z = e.text_size;
    // Padding and top offset grow with the text: size 8 gives 3 and 2, size 16 gives 6 and 4.
    const float p = std::round(3 * z / 8);
    const float t = std::round(z / 4);
    float total = 0;
    for (const HudTextSegment& s : segs) total += hud_text_width(ctx, e.font, z, s.text);
    const uint8_t column = e.anchor % 3;
    if (e.background) {
        const float panel = std::min(2 * p + total, w);
        const float px = column == 0 ? 0 : column == 1 ? std::floor((w - panel) / 2) : w - panel;
        zui::draw_fill(ctx, px, 0, panel, h, {0, 0, 0, 0.45f});
    }
    // Same alignment as the panel, with the padding counted in. For w 100, total 50 and p 3,
    // centred text has its panel at 22 and starts at 25.
    float x = column == 0 ? 0 : column == 1 ? std::floor((w - 2 * p - total) / 2) : w - 2 * p - total;
    x += p;
    for (const HudTextSegment& s : segs)
        x += hud_draw_text(ctx, pics, e.font, z, x, t, s.text, s.colour, false);
}

} // namespace zorva::hud
