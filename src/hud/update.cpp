/*
 * Runs the HUD's per-frame update: it settles which layout text is in force, parses and measures
 * it, places the elements and collects the values they show. The hud_layout cvar holds the layout,
 * and HudState keeps the parsed elements, sizes and rectangles so that unchanged input is not
 * worked out again. The steps in hud_update depend on each other in order, since sizes need the
 * layout, rectangles need the sizes, and the message areas need both. The older per-item cvars are
 * turned into a layout only when hud_layout is empty. Separate functions record when each
 * element's watched value last changed, for the result handed out at the end.
 */
#include "src/hud/update.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zorva::hud {

namespace {

// An unknown cvar reads as 0, so callers that want another default call cvar_value themselves.
float cvar_num(const zcore::CvarRegistry& cvars, std::string_view name) {
    return zcore::cvar_value(cvars, name).value_or(0);
}

// Drops the fraction, so 2.9 gives 2 and -0.9 gives 0. The clamp keeps the value inside int32_t
// and the finite test turns NaN and infinity into 0, because casting either kind out of range is
// undefined.
int32_t trunc_int(float v) {
    return std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -2e9f, 2e9f)) : 0;
}

// The view points at the cvar's own text, so it must not be used after that cvar is set. An
// unknown cvar gives an empty view.
std::string_view cvar_text(const zcore::CvarRegistry& cvars, std::string_view name) {
    const zcore::Cvar* c = zcore::cvar_get(cvars, name);
    return c ? std::string_view(c->text) : std::string_view();
}

// Does nothing when the cvar does not exist.
void set_text(zcore::CvarRegistry& cvars, std::string_view name, std::string_view text) {
    if (auto i = zcore::cvar_find(cvars, name)) zcore::cvar_set_index(cvars, *i, text);
}

// Anchors number a 3 by 3 grid, row * 3 + column from the top left. Code 0 is anchor 6, bottom
// left, and code 5 is anchor 2, top right; no code reaches the centre, anchor 4.
constexpr HudAnchor kPositionAnchors[8] = {6, 7, 8, 0, 1, 2, 3, 5};

// Codes outside the table go to its nearest end: -1 acts as 0 and 9 as 7.
HudAnchor position_anchor(float code) {
    return kPositionAnchors[std::clamp(trunc_int(code), 0, 7)];
}

HudMeasureInfo measure_of(const HudHost& host, const zui::DrawContext& ctx) {
    HudMeasureInfo m;
    m.weapon_count = host.weapon_count;
    // The width in HUD units. The lower bound on the scale avoids a division by zero.
    m.width = ctx.width / std::max(ctx.scale, 1e-6f);
    m.status_kind = host.mission_kind;
    const float pb = host.cvars ? cvar_num(*host.cvars, "hud_pb_100") : 0;
    static constexpr uint8_t kTypes[4] = {0, 2, 1, 3};
    const float r = std::round(pb);
    // Values 1 and 2 trade places on the way to pb_type. NaN fails both comparisons and so gives
    // 0, like anything else outside 0 to 3.
    m.pb_type = r >= 0 && r <= 3 ? kTypes[static_cast<int>(r)] : 0;
    return m;
}

// Built anew on each call, because the stacked offsets depend on element heights measured with
// this context.
std::string builtin_text(bool classic, zui::DrawContext& ctx, const HudMeasureInfo& m) {
    return hud_layout_stack_write(classic ? hud_layout_classic_builtin() : hud_layout_default_builtin(), ctx,
                                  m);
}

// Settles the layout in three ways. The words default and classic are replaced in the cvar by the
// full built-in text; any other text is used as it stands; an empty cvar is filled from the older
// cvars. That last step waits while commands are pending, since they may still set those cvars,
// and until then the cached layout stays in use.
void choose_layout(HudState& st, HudHost& host, zui::DrawContext& ctx, const HudMeasureInfo& m) {
    zcore::CvarRegistry& cvars = *host.cvars;
    const std::string_view text = cvar_text(cvars, "hud_layout");
    if (text == "default" || text == "classic") {
        const std::string built = builtin_text(text == "classic", ctx, m); // before `text` goes stale
        set_text(cvars, "hud_layout", built);
        hud_layout_cache_update(st, built);
        return;
    }
    if (!text.empty()) {
        hud_layout_cache_update(st, text);
        // Checked once, and not before pending commands have run. If hud_preset names a built-in
        // (0 default, 1 classic) but the layout text differs from it, the preset becomes 2, the
        // value for a layout that matches neither.
        if (!st.migrated && !host.commands_pending) {
            st.migrated = true;
            const int32_t n = trunc_int(cvar_num(cvars, "hud_preset"));
            if ((n == 0 || n == 1) && builtin_text(n == 1, ctx, m) != text) {
                set_text(cvars, "hud_preset", "2");
                st.preset.seen = true;
                st.preset.value = 2;
            }
        }
        return;
    }
    // Leaves migrated unset, so a later frame tries again.
    if (host.commands_pending) return;
    const bool classic = !zcore::cvar_find(cvars, "scr_hudstyle") || cvar_num(cvars, "scr_hudstyle") == 0;
    // Stacked by the same function as the built-ins, so the texts can be compared directly to find
    // the preset number.
    const std::string t1 = hud_layout_stack_write(hud_layout_build_legacy(&cvars, classic), ctx, m);
    const char* number = t1 == builtin_text(false, ctx, m)  ? "0"
                         : t1 == builtin_text(true, ctx, m) ? "1"
                                                            : "2";
    set_text(cvars, "hud_preset", number);
    st.preset.seen = true;
    // Read back instead of assumed, so the stored value is 0 if the cvar does not exist.
    st.preset.value = zcore::cvar_value(cvars, "hud_preset").value_or(0);
    st.migrated = true;
    // From the next frame the cvar is no longer empty, so the conversion is not repeated.
    set_text(cvars, "hud_layout", t1);
    hud_layout_cache_update(st, t1);
}

// Fills st.rects, skipping the work when size, text, element sizes and selection all match the
// last placement. A drag is placed anew on each call.
void place(HudState& st, const HudHost& host, float W, float H) {
    const HudEditorView& ed = host.editor;
    if (ed.open && ed.drag) {
        st.rects = hud_layout_place_drag(st.layout, st.sizes, W, H, ed.drag->first, ed.drag->second);
        // Mode 2 never equals the 0 or 1 compared below, so the first frame after a drag always
        // places afresh.
        st.key.mode = 2;
        return;
    }
    const bool selecting = ed.open && ed.selected.has_value();
    const uint8_t mode = selecting ? 1 : 0;
    const std::size_t select = selecting ? *ed.selected : 0;
    HudState::PlaceKey& k = st.key;
    // The selected index matters only in mode 1. The count test also forces a placement when the
    // rectangles do not match the layout one to one.
    if (k.mode == mode && (mode == 0 || k.select == select) && k.width == W && k.height == H &&
        k.text == st.layout_text && k.sizes == st.sizes && st.rects.size() == st.layout.size())
        return;
    st.rects = hud_layout_place(st.layout, st.sizes, W, H, selecting ? ed.selected : std::nullopt);
    k.mode = mode;
    k.select = select;
    k.width = W;
    k.height = H;
    k.text = st.layout_text;
    k.sizes = st.sizes;
}

// Turns the placed rectangles back into element offsets and saves them in hud_layout if any offset
// changed, so what the editor shows is what gets stored.
void write_back(HudState& st, HudHost& host, float W, float H) {
    bool changed = false;
    const std::size_t n = std::min(st.layout.size(), st.rects.size());
    for (std::size_t i = 0; i < n; ++i) {
        HudElement& e = st.layout[i];
        const HudRect& r = st.rects[i];
        const auto [ax, ay] = hud_anchor_point(e.anchor, W, H);
        const float c = static_cast<float>(e.anchor % 3), row = static_cast<float>(e.anchor / 3);
        // The offset runs from the anchor point to the matching point of the rectangle: its left
        // edge, middle or right edge for columns 0, 1 and 2, and likewise for rows. With the
        // anchor point at 640, a right-column rectangle at 600 that is 30 wide gives 600 - 640 +
        // 30 = -10.
        const float x = std::round(r.x - ax + c * r.w / 2), y = std::round(r.y - ay + row * r.h / 2);
        if (e.x != x || e.y != y) {
            e.x = x;
            e.y = y;
            changed = true;
        }
    }
    if (!changed) return;
    const std::string text = hud_layout_write(st.layout);
    set_text(*host.cvars, "hud_layout", text);
    // The cached text and the placement key both take the new text; otherwise the next frame would
    // parse and place again a layout that is already current.
    st.layout_text = text;
    st.key.text = text;
}

void editor_geometry(HudState& st, const zui::DrawContext& ctx) {
    HudEditorGeometry& g = st.editor;
    const float W = ctx.width, H = ctx.height;
    // A whole-number scale from 1 to 8, based on a 640 by 360 page. At 2560 by 1080 the ratios are
    // 4 and 3, so it is 3.
    g.ui_scale = std::clamp(std::floor(std::min(W / 640, H / 360)), 1.0f, 8.0f);
    const float s = g.ui_scale;
    // The origin centres the 640 by 360 page in the scaled window. At 2560 by 1080 and scale 3 the
    // window is about 853 wide, so x is 106; it goes negative when the window is smaller than the
    // page.
    g.area = {std::floor((W / s - 640) / 2), std::floor((H / s - 360) / 2), W / s, H / s};
    const float hs = std::max(ctx.scale, 1e-6f);
    g.hud_width = W / hs;
    g.hud_height = H / hs;
    // Until the panel has a position it starts near the top right corner. A stored position is
    // clamped again on each call, so it follows a window that shrinks; the inner max keeps the
    // upper bound from falling below 0.
    std::array<float, 2> p = g.panel.value_or(std::array<float, 2>{W / s - 248, 8});
    p[0] = std::clamp(p[0], 0.0f, std::max(W / s - 240, 0.0f));
    p[1] = std::clamp(p[1], 0.0f, std::max(H / s - 40, 0.0f));
    g.panel = p;
}

// The first element of the kind wins, and a layout without one gives a default area.
HudMessageArea area_of(const HudState& st, uint8_t kind) {
    for (std::size_t i = 0; i < st.layout.size() && i < st.rects.size(); ++i)
        if (st.layout[i].kind == kind) return hud_message_area(st.layout[i], st.rects[i]);
    return {};
}

// A made-up player for the editor's preview. Only the time comes from the live client, when there
// is one.
zclient::ClientState preview_client(const zclient::ClientState* live, bool alert) {
    zclient::ClientState c = zclient::client_state_new();
    if (live) c.time = live->time;
    c.max_clients = 1;
    // In order: health, armour, current ammo, then shells, nails, rockets and cells, matching the
    // stats that watched_value reads for those elements.
    const std::array<int32_t, 7> sample{100, 150, 25, 25, 120, 15, 60}, low{18, 0, 5, 5, 10, 2, 0};
    const auto& v = alert ? low : sample;
    c.stats[0] = v[0];
    c.stats[4] = v[1];
    c.stats[3] = v[2];
    c.stats[6] = v[3];
    c.stats[7] = v[4];
    c.stats[8] = v[5];
    c.stats[9] = v[6];
    c.stats[10] = 2;
    c.items = alert ? 0x305e117fu : 0x3046517fu;
    return c;
}

// Written into the string of the last frame, which keeps its storage.
template <typename... Args>
void perf_text(std::string& out, bool known, fmt::format_string<Args...> format, Args&&... args) {
    out.clear();
    if (known)
        fmt::format_to(std::back_inserter(out), format, std::forward<Args>(args)...);
    else
        out.assign("n/a");
}

// Rounds to the nearest megabyte, halves upward: 1.5 MB is 1572864 bytes, and (786432 + 262144) /
// 524288 = 2.
uint64_t mb(uint64_t bytes) {
    return (bytes / 2 + 262144) / 524288; // (bytes + 524288) / 1048576 without overflow
}

// Must run after the layout is settled, because it searches st.layout for a personal best element.
void frame_values(HudFrame& f, HudState& st, const HudHost& host) {
    const zcore::CvarRegistry& cvars = *host.cvars;
    const HudPerformance& p = host.perf;
    perf_text(f.fps_text, p.fps.has_value(), "{}", p.fps.value_or(0));
    perf_text(f.frametime_text, p.frame_ms_average && p.frame_ms_slowest, "{:.1f} ms, max {:.1f}",
              p.frame_ms_average.value_or(0), p.frame_ms_slowest.value_or(0));
    perf_text(f.cpu_text, p.cpu_percent.has_value(), "{}%", p.cpu_percent.value_or(0));
    perf_text(f.ram_text, p.ram_bytes.has_value(), "{} MB", mb(p.ram_bytes.value_or(0)));
    perf_text(f.gpu_text, p.gpu_ms.has_value(), "{:.1f} ms", p.gpu_ms.value_or(0));
    perf_text(f.vram_text, p.vram_used && p.vram_budget, "{}/{} MB", mb(p.vram_used.value_or(0)),
              mb(p.vram_budget.value_or(0)));

    const HudEditorView& ed = host.editor;
    f.in_editor = ed.open;
    f.preview_client.reset();
    if (ed.open && (ed.preview == 1 || ed.preview == 2))
        f.preview_client = preview_client(host.client, ed.preview == 2);

    // The personal best of this map, for a local game that tracks them.
    const bool wanted = ed.open || std::any_of(st.layout.begin(), st.layout.end(),
                                               [](const HudElement& e) { return e.kind == HUD_PB; });
    // Status 2 means no personal best applies, 0 that none is recorded and 1 that pb_time is
    // valid. time_text_or_blank depends on these values.
    f.pb_status = 2;
    f.pb_time = 0;
    if (wanted && host.local_game && cvar_num(cvars, "deathmatch") == 0 && !host.map_name.empty()) {
        // The record is kept between frames and read again only after a map change or when
        // pb_stale is set. An empty answer is kept too, so a map without times is not asked for
        // each frame.
        if (st.pb_stale || st.pb_map != host.map_name) {
            st.pb_record = host.stats ? host.stats->best_times(host.game_dir.empty() ? "kx1" : host.game_dir,
                                                               host.map_name)
                                      : std::nullopt;
            st.pb_map = std::string(host.map_name);
            st.pb_stale = false;
        }
        const int32_t row = std::clamp(trunc_int(cvar_num(cvars, "hud_pb_100")), 0, 3);
        f.pb_status = 0;
        // Together with the clamp on row, this test keeps both indexes within 0 to 3.
        if (st.pb_record && host.skill <= 3) {
            f.pb_time = (*st.pb_record)[static_cast<std::size_t>(row)][host.skill];
            f.pb_status = f.pb_time > 0 ? 1 : 0;
        }
    }

    // The clock: local time, or UTC when the conversion failed.
    const int64_t s = host.clock.system_seconds;
    // The second remainder makes times before 1970 work: -1 gives 86399, which is 23:59:59.
    const int64_t day = ((s % 86400) + 86400) % 86400;
    if (host.clock.local) {
        f.clock_hour = host.clock.local->hour;
        f.clock_minute = host.clock.local->minute;
    } else {
        f.clock_hour = static_cast<int32_t>(day / 3600);
        f.clock_minute = static_cast<int32_t>(day / 60 % 60);
    }
    // The UTC second also serves local time, since present-day time zones differ from UTC by whole
    // minutes.
    f.clock_second = static_cast<int32_t>(day % 60);

    if (ed.open && ed.preview == 1)
        f.speed = 320;
    else if (ed.open && ed.preview == 2)
        f.speed = 640;
    else
        f.speed = host.has_speed && host.speed > 0 ? trunc_int(host.speed) : 0;

    f.level_time = 0;
    f.level_counts = {};
    if (const zclient::ClientState* c = host.client) {
        // During an intermission the timer shows the stored time instead of the running one.
        f.level_time = c->intermission != 0 ? c->intermission_time : c->time;
        // Order: kills, total kills, secrets, total secrets, as the counters in text.cpp index
        // them.
        f.level_counts = {c->stats[14], c->stats[12], c->stats[13], c->stats[11]};
    }
    f.client_flag = false;
    float pbc = zcore::cvar_value(cvars, "hud_pb_color").value_or(2);
    // NaN must be replaced before the clamp, which would let it through to the cast. After that
    // 3.7 picks entry 3 and 9 picks entry 6.
    if (std::isnan(pbc)) pbc = 2;
    f.pb_color = kHudPalette[static_cast<std::size_t>(std::clamp(pbc, 0.0f, 6.0f))];
    const float glyphs = cvar_num(cvars, "joy_glyphs");
    f.joy_glyphs = std::isnan(glyphs) ? 0 : glyphs;
}

// Packs what an element depends on into one number, so one comparison finds a change. Kinds
// without a case of their own watch the item bits.
uint64_t watched_value(const HudElement& e, const zclient::ClientState& c) {
    // Going through uint32_t stops a negative stat from extending its sign into the upper half,
    // where another value is packed.
    auto u = [](int32_t v) { return static_cast<uint64_t>(static_cast<uint32_t>(v)); };
    switch (e.kind) {
    case HUD_ARMOR:
    case HUD_ARMORBAR:
        return u(c.stats[4]) << 32 | c.items;
    case HUD_AMMO:
    case HUD_AMMOBAR:
        return u(c.stats[3]) << 32 | u(c.stats[10]);
    case HUD_AMMOLIST:
        // Four counts in 16 bits each, so a change in any one alters the result.
        return (u(c.stats[6]) & 0xFFFF) | (u(c.stats[7]) & 0xFFFF) << 16 | (u(c.stats[8]) & 0xFFFF) << 32 |
               (u(c.stats[9]) & 0xFFFF) << 48;
    case HUD_SHELLS:
    case HUD_NAILS:
    case HUD_ROCKETS:
    case HUD_CELLS:
        // The four kinds must stay consecutive, because the stat index is 6 plus the distance from
        // HUD_SHELLS.
        return u(c.stats[6 + (e.kind - HUD_SHELLS)]);
    case HUD_WEAPONS:
        return uint64_t{c.items} << 32 | u(c.stats[10]);
    case HUD_HEALTH:
    case HUD_FACE:
    case HUD_HEALTHBAR:
        return u(c.stats[0]);
    default:
        return c.items;
    }
}

} // namespace

// Stands in for the cvars when a built-in layout is made without a registry. Names not listed give
// 0, which leaves the clock, timer and counters off.
float hud_legacy_default(std::string_view name) {
    for (std::string_view n : {"hud_pb", "hud_ammo", "hud_face", "hud_armor", "hud_items", "hud_health",
                               "hud_weapons", "scr_hudstyle", "hud_ammolist", "scr_textscale"})
        if (name == n) return 1;
    for (std::string_view n : {"hud_ammo_pos", "hud_items_pos", "hud_weapons_pos", "hud_ammolist_pos"})
        if (name == n) return 2;
    for (std::string_view n : {"hud_clock_pos", "hud_timer_pos", "hud_stats_pos", "scr_metrics_pos"})
        if (name == n) return 5;
    return 0;
}

// Turns the older per-item cvars into a layout, or makes a built-in one when cvars is null. The
// order of the adds matters: hud_layout_stack_write stacks elements that share an anchor in list
// order.
HudLayout hud_layout_build_legacy(const zcore::CvarRegistry* cvars, bool classic) {
    // The defaults apply only without a registry; a cvar missing from a given registry reads as 0.
    auto v = [&](std::string_view name) { return cvars ? cvar_num(*cvars, name) : hud_legacy_default(name); };
    // The reference points into the vector, so it is valid only until the next add.
    auto add = [](HudLayout& l, uint8_t kind, HudAnchor a) -> HudElement& {
        l.push_back(hud_element_defaults(kind, a));
        return l.back();
    };
    HudLayout l;
    if (classic) {
        add(l, HUD_STATUSBAR, 7);
    } else {
        struct Item {
            uint8_t kind;
            std::string_view on, pos;
        };
        static constexpr Item kItems[] = {{HUD_HEALTH, "hud_health", "hud_health_pos"},
                                          {HUD_ARMOR, "hud_armor", "hud_armor_pos"},
                                          {HUD_AMMO, "hud_ammo", "hud_ammo_pos"},
                                          {HUD_AMMOLIST, "hud_ammolist", "hud_ammolist_pos"},
                                          {HUD_WEAPONS, "hud_weapons", "hud_weapons_pos"},
                                          {HUD_ITEMS, "hud_items", "hud_items_pos"}};
        for (const Item& it : kItems) {
            const int32_t sw = trunc_int(v(it.on));
            if (sw == 0) continue;
            HudElement& e = add(l, it.kind, position_anchor(v(it.pos)));
            // Switch value 1 shows the item all the time in this scheme, and 2 sets on_change;
            // other non-zero values act like 1.
            e.on_change = sw == 2;
            if (it.kind == HUD_HEALTH) e.kind_option = !cvars || v("hud_face") != 0 ? 1 : 0;
        }
    }
    static constexpr std::pair<uint8_t, std::string_view> kMetrics[] = {
        {HUD_FPS, "scr_showfps"}, {HUD_FRAMETIME, "scr_showframetime"},
        {HUD_CPU, "scr_showcpu"}, {HUD_RAM, "scr_showram"},
        {HUD_GPU, "scr_showgpu"}, {HUD_VRAM, "scr_showvram"}};
    for (const auto& [kind, name] : kMetrics)
        if (v(name) != 0) add(l, kind, position_anchor(v("scr_metrics_pos")));
    // 0 is off, and 1 to 4 are passed on as the format numbers of clock_text.
    const int32_t clock = std::clamp(trunc_int(v("hud_clock")), 0, 4);
    if (clock != 0) {
        HudElement& e = add(l, HUD_CLOCK, position_anchor(v("hud_clock_pos")));
        e.kind_option = static_cast<uint8_t>(clock);
        e.background = true;
    }
    const int32_t timer = std::clamp(trunc_int(v("hud_timer")), 0, 3);
    if (timer != 0) {
        const HudAnchor a = position_anchor(v("hud_timer_pos"));
        HudElement& t = add(l, HUD_TIMER, a);
        // Timer values 1 to 3 become 0 to 2 decimals. The personal best shares them and the
        // anchor, and is added only when the timer is on.
        t.kind_option = static_cast<uint8_t>(timer - 1);
        t.background = true;
        if (v("hud_pb") != 0) {
            HudElement& p = add(l, HUD_PB, a);
            p.kind_option = static_cast<uint8_t>(timer - 1);
            p.background = true;
        }
    }
    for (const auto& [kind, name] : {std::pair<uint8_t, std::string_view>{HUD_KILLS, "hud_kills"},
                                     std::pair<uint8_t, std::string_view>{HUD_SECRETS, "hud_secrets"}}) {
        const int32_t n = std::clamp(trunc_int(v(name)), 0, 2);
        if (n == 0) continue;
        HudElement& e = add(l, kind, position_anchor(v("hud_stats_pos")));
        // 1 becomes option 0, shown as count/total, and 2 becomes option 1, shown as a percentage.
        e.kind_option = static_cast<uint8_t>(n - 1);
        e.background = true;
    }
    float scale = v("scr_textscale");
    if (std::isnan(scale)) scale = 1;
    // Gives 8, 16 or 24: a scale of 1.6 rounds to 2 and so to size 16.
    const float size = 8 * std::round(std::clamp(scale, 1.0f, 3.0f));
    const bool textbg = v("scr_textbg") != 0;
    HudElement& centre = add(l, HUD_CENTER, 4);
    centre.text_size = size;
    const float cp = v("scr_centerpos");
    // Offsets from the anchor, negative being upward. Stacking later adds to them and does not
    // replace them.
    centre.y = cp == 1 ? 0.0f : cp == 2 ? 40.0f : -24.0f;
    centre.background = textbg;
    const float np = v("con_notifypos");
    HudElement& notify = add(l, HUD_NOTIFY, np == 1 ? 1 : np == 2 ? 3 : 0);
    if (np == 2) notify.y = 24;
    notify.text_size = size;
    notify.background = textbg;
    HudElement& captions = add(l, HUD_CAPTIONS, 7);
    captions.y = -36;
    captions.text_size = size;
    return l;
}

HudLayout hud_layout_classic_builtin() {
    return hud_layout_build_legacy(nullptr, true);
}

HudLayout hud_layout_default_builtin() {
    return hud_layout_build_legacy(nullptr, false);
}

// Adds offsets so that elements sharing an anchor do not overlap, with a gap of 4, and returns the
// layout as text. The vector is taken by value, so the caller's elements stay as they were.
std::string hud_layout_stack_write(std::vector<HudElement> elements, zui::DrawContext& ctx,
                                   const HudMeasureInfo& measure) {
    const std::vector<HudSize> sizes = hud_element_sizes(ctx, elements, measure);
    for (HudAnchor a = 0; a < kAnchorCount; ++a) {
        float total = 0;
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i].anchor == a) total += sizes[i].second + 4;
        float r = 0;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (elements[i].anchor != a) continue;
            const float h = sizes[i].second;
            const int row = a / 3;
            // Top rows grow downward, bottom rows upward with the first element lowest, and the
            // middle row is centred. Two elements 8 high have a total of 24: at the top they get 0
            // and 12, at the bottom 0 and -12, and in the middle 0 - 10 + 4 = -6 and 12 - 10 + 4 =
            // 6. The last h / 2 is there because a middle-row offset refers to the element's
            // centre.
            const float off = row == 0 ? r : row == 2 ? -r : r - (total - 4) / 2 + h / 2;
            elements[i].y += std::round(off);
            r += h + 4;
        }
    }
    return hud_layout_write(elements);
}

// Returns false and keeps the old layout for an empty text or the two preset words, which are not
// layouts themselves. Text equal to the cached one is not parsed again.
bool hud_layout_cache_update(HudState& state, std::string_view text) {
    if (text.empty() || text == "default" || text == "classic") return false;
    if (text == state.layout_text) return true;
    state.layout = hud_layout_parse(text);
    state.layout_text = std::string(text);
    return true;
}

void hud_update(HudFrame& frame, HudState& st, HudHost& host, zui::DrawContext& ctx) {
    if (!host.cvars) return;
    frame.measure_info = measure_of(host, ctx);
    static const std::vector<HudPreset> kNoPresets;
    // Comes before choose_layout, so a layout written by the preset rules takes effect in the same
    // frame.
    if (!host.commands_pending)
        hud_preset_rules_apply(st.preset, *host.cvars, host.presets ? *host.presets : kNoPresets);
    choose_layout(st, host, ctx, frame.measure_info);
    hud_element_sizes_into(ctx, st.layout, frame.measure_info, st.sizes, &st.text_scratch);
    const float hs = std::max(ctx.scale, 1e-6f);
    const float W = ctx.width / hs, H = ctx.height / hs;
    place(st, host, W, H);
    // Follows place, whose rectangles it reads.
    if (host.editor.open) write_back(st, host, W, H);
    editor_geometry(st, ctx);
    st.centre = area_of(st, HUD_CENTER);
    st.notify = area_of(st, HUD_NOTIFY);
    frame_values(frame, st, host);
}

// Stamps each element with the time its watched value last changed. Elements are matched by
// position and kind, so moving or restyling one keeps its stamp.
void hud_entry_cache_update(HudChangeRecords& rec, const std::vector<HudElement>& elements,
                            const zclient::ClientState& client, std::span<const HudAddonWeapon> addons,
                            uint8_t selection, double time) {
    const bool same_kinds = rec.kinds.size() == elements.size() &&
                            std::equal(elements.begin(), elements.end(), rec.kinds.begin(),
                                       [](const HudElement& e, uint8_t k) { return e.kind == k; });
    // An added, removed or reordered kind breaks the match by position, so all records start over
    // and every element counts as changed now.
    if (!same_kinds) {
        rec.kinds.resize(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) rec.kinds[i] = elements[i].kind;
        rec.entries.assign(elements.size(), {});
        rec.stamps.assign(elements.size(), time);
    }
    const bool weapons_changed =
        selection != rec.addon_selection ||
        !std::equal(addons.begin(), addons.end(), rec.addons.begin(), rec.addons.end());
    if (weapons_changed) {
        rec.addons.assign(addons.begin(), addons.end());
        rec.addon_selection = selection;
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const uint64_t v = watched_value(elements[i], client);
        HudChangeEntry& entry = rec.entries[i];
        // A new addon list or selection is not part of the watched value, so it is tested
        // separately and affects only the weapons element.
        if (!entry.valid || entry.value != v || (elements[i].kind == HUD_WEAPONS && weapons_changed)) {
            entry = {true, v};
            rec.stamps[i] = time;
        }
    }
}

// The result always has one entry per element, and those without a valid record stay empty.
std::vector<std::optional<double>> hud_change_times(const HudChangeRecords& rec, std::size_t elements) {
    std::vector<std::optional<double>> out(elements);
    for (std::size_t i = 0; i < elements && i < rec.stamps.size() && i < rec.entries.size(); ++i)
        if (rec.entries[i].valid) out[i] = rec.stamps[i];
    return out;
}

HudMessageArea hud_message_area(const HudElement& e, const HudRect& rect) {
    HudMessageArea a;
    a.rect = rect;
    a.colour = hud_palette_colour(e.text_color);
    a.column = e.anchor % 3;
    // Size 16 gives scale 2, and anything outside 1 to 3 is brought to the nearer end.
    a.text_scale = std::clamp(std::round(e.text_size / 8), 1.0f, 3.0f);
    a.bottom = hud_anchor_bottom(e.anchor);
    a.background = e.background;
    a.hidden = e.hidden;
    return a;
}

HudUpdateResult hud_update_result(const HudState& st, bool editor_open) {
    HudUpdateResult r;
    r.editor_open = editor_open;
    r.elements = st.layout;
    r.rects = st.rects;
    // Sized by the layout, so its entries line up with r.elements even if the change records are
    // shorter.
    r.last_change = hud_change_times(st.changes, st.layout.size());
    return r;
}

} // namespace zorva::hud
