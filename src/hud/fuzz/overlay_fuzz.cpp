// Any client state through the status bar, the score bar, the ranking and the inventory elements of every
// mission-pack kind (only the pictures of the game's own tables are asked for), and any numbers, not a
// number and the infinities included, through the crosshair, the hit marker, the damage glows, the
// bullet-time meter and the movement sample: no draw command ever carries a value that is not a number.
#include "src/hud/crosshair.h"
#include "src/hud/draw.h"
#include "src/hud/movement.h"
#include "src/hud/sbar.h"
#include "src/hud/screens.h"

#include "tests/support/fuzz.h"
#include "tests/support/zorva_hud/pic_cache.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The bytes 0xff read as NaN floats and as -1, and 0x7f as huge finite floats. The scoreboard
// count differs too: 255 % 17 is 0 players and 127 % 17 is 8. The third seed mixes the byte
// values.
zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs out;
    std::vector<uint8_t> a(200, 0xff), b(200, 0x7f), c(200);
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(i * 37);
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
    return out;
});

// Bytes read in order; zeros once they run out.
struct Reader {
    const uint8_t* data;
    size_t size, pos = 0;
    // Copies with memcpy because the position need not be aligned for T. A value that does not fit
    // whole is zero, and the position still moves past the end, so later smaller reads give zero
    // as well.
    template <typename T> T get() {
        T v{};
        if (pos + sizeof v <= size) std::memcpy(&v, data + pos, sizeof v);
        pos += sizeof v;
        return v;
    }
};

// Looks for NaN alone; an infinity passes. The requires tests are settled per command type at
// compile time, so a command is checked for just the members it has.
bool finite_command(const zframe::DrawCmd& cmd) {
    return std::visit(
        [](const auto& c) {
            bool ok = true;
            if constexpr (requires { c.colour; })
                for (float v : c.colour) ok = ok && !std::isnan(v);
            if constexpr (requires { c.w; })
                ok = ok && !std::isnan(c.x) && !std::isnan(c.y) && !std::isnan(c.w);
            if constexpr (requires { c.x0; }) ok = ok && !std::isnan(c.x0) && !std::isnan(c.y1);
            return ok;
        },
        cmd);
}

} // namespace

// All the draws share one context and one reader. The order of the reads is the input format:
// adding or moving one changes what existing inputs mean from that point on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::hud;
    Reader r{data, size};
    zclient::ClientState c;
    c.items = r.get<uint32_t>();
    for (std::size_t i = 0; i < 16; ++i) c.stats[i] = r.get<int32_t>();
    c.time = r.get<double>();
    // The right side of an assignment is evaluated first, so the eight bytes of the time come
    // before the index byte.
    for (std::size_t i = 0; i < 8; ++i) c.item_times[r.get<uint8_t>() % 32] = r.get<double>();
    c.max_clients = r.get<uint8_t>() % 17;
    c.view_entity = r.get<uint8_t>();
    // Read separately from max_clients, so the two counts may disagree.
    c.scoreboard.assign(r.get<uint8_t>() % 17, {});
    for (auto& s : c.scoreboard) {
        // Zero to three copies of one character; the | 1 keeps it from being a null.
        s.name = std::string(r.get<uint8_t>() % 4, static_cast<char>(r.get<uint8_t>() | 1));
        s.frags = r.get<int32_t>();
        s.colors = r.get<int32_t>();
        s.ping = r.get<int32_t>();
    }
    c.level_name = std::string(r.get<uint8_t>() % 60, 'x');

    zsupport::LmpPicCache pics = zsupport::LmpPicCache::from_wad(zsupport::LmpPicCache::status_bar_wad());
    zui::DrawContext ctx;
    ctx.width = 640;
    ctx.height = 480;
    HudDrawInputs in;
    in.client = &c;
    in.mission_kind = r.get<uint8_t>() % 3;
    in.teamplay = r.get<float>();
    in.show_scores = r.get<uint8_t>() & 1;
    in.selected_addon = r.get<uint8_t>();
    // Braced lists evaluate from left to right, so these bytes are taken in the written order.
    const std::vector<std::array<uint8_t, 3>> addons{{r.get<uint8_t>(), r.get<uint8_t>(), r.get<uint8_t>()},
                                                     {1, r.get<uint8_t>(), r.get<uint8_t>()}};
    in.addon_weapons = addons;
    const uint8_t anchor = r.get<uint8_t>() % 9, option = r.get<uint8_t>();
    for (uint8_t kind :
         {HUD_STATUSBAR, HUD_AMMOLIST, HUD_WEAPONS, HUD_ITEMS, HUD_KEYS, HUD_POWERUPS, HUD_SIGILS}) {
        HudElement e = hud_element_defaults(kind, anchor);
        e.kind_option = option;
        hud_draw_element_body(ctx, pics, e, 320, 48, in);
    }
    sbar_draw_scorebar(ctx, pics, c, 0, 0);
    screens_draw_ranking(ctx, pics, c);
    // The remainder keeps its sign, so the last argument runs from -19 to 19.
    sbar_draw_num(ctx, pics, 0, 0, c.stats[0], c.stats[1] % 20);

    // Every picture asked for is one of the tables' (the builder's archive holds them all).
    static zsupport::LmpPicCache all =
        zsupport::LmpPicCache::from_wad(zsupport::LmpPicCache::status_bar_wad());
    // Names are looked up in a second cache, so the request list being walked is not the one the
    // lookup works on.
    for (const std::string& name : pics.requests)
        ZORVA_FUZZ_CHECK(name == "backtile" || name == "gfx/ranking.lmp" || all.get(name).has_value());
    // The cache is static and outlives this run, so its request list is emptied to keep it from
    // growing with each input.
    all.requests.clear();

    zcore::CvarRegistry cvars;
    for (const char* name : {"crosshair", "crosshair_size", "crosshair_shape", "crosshair_outline",
                             "assist_autoaim_indicator", "hitmarker_shape", "hitmarker_size"}) {
        zcore::cvar_register(cvars, name, "1", 0);
        // Sets the number directly, past the text "1", so that any bit pattern can reach the
        // drawing code, NaN included.
        cvars.cvars[*zcore::cvar_find(cvars, name)].value = r.get<float>();
    }
    const float view_h = r.get<float>(), strength = r.get<float>();
    ctx.scale = static_cast<float>(1 + r.get<uint8_t>() % 8);
    hud_draw_crosshair(ctx, view_h, cvars, true, false, {1, 1, 1, 1});
    // A finite height is reduced to within 4096 either way; NaN and the infinities are passed on
    // as they are.
    hud_draw_hitmarker(ctx, std::isfinite(view_h) ? std::fmod(view_h, 4096.0f) : view_h, cvars, strength,
                       {1, 1, 1, 1});
    const std::array<float, 4> sides{r.get<float>(), 0.5f, 0.2f, 0.85f};
    hud_draw_damage(sides, ctx, 270, true, r.get<float>());
    hud_draw_bullet_time({r.get<float>(), true, true}, ctx, true);

    // Kept across the four rounds, so whatever one player state leaves in the sample is carried
    // into the next.
    MovementSample sample;
    for (int i = 0; i < 4; ++i) {
        MovementPlayer p;
        p.health = r.get<float>();
        p.movetype = 3;
        p.flags = r.get<float>();
        p.velocity = {r.get<float>(), r.get<float>(), r.get<float>()};
        p.angles = {r.get<float>(), r.get<float>(), 0};
        p.forward_move = r.get<float>();
        p.side_move = r.get<float>();
        p.frame_time = r.get<float>();
        p.max_speed = r.get<float>();
        hud_movement_sample(sample, p, true);
        HudElement e = hud_element_defaults(HUD_STRAFE, 7);
        hud_draw_strafe(ctx, e, 172, 31, sample, 0);
        const StrafeAngles& a = sample.angles;
        // The angles must be finite unless the mode is 2, which is exempt.
        ZORVA_FUZZ_CHECK(a.mode == 2 || (std::isfinite(a.wish_angle) && std::isfinite(a.gain_start) &&
                                         std::isfinite(a.gain_best) && std::isfinite(a.gain_end)));
    }
    // The command list is not cleared between the draws above, so this one pass covers them all.
    for (const auto& cmd : ctx.commands) ZORVA_FUZZ_CHECK(finite_command(cmd));
    return 0;
}
