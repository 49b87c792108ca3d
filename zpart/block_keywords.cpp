// The keyword set of effect blocks: one line sets fields of the block's definition.
#include "zpart/effects.h"
#include "zpart/numbers.h"
#include "zpart/scripts.h"

#include "zcore/cmd.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace zpart {

namespace {

// One degree in radians (pi / 180), so an angle of 90 is stored as about 1.5708.
constexpr float kDegToRad = 0.017453292f;

// True when following `assoc` from `from` reaches `self` or walks longer than the library.
bool assoc_loops(const EffectLibrary& lib, EffectId from, EffectId self) {
    // The walk starts on `from` itself, so an effect that names itself is caught on the first
    // step.
    std::optional<EffectId> at = from;
    // The step count covers a ring that does not contain `self`: after more steps than there are
    // effects, some effect must have been visited twice, so the walk ends and reports a loop.
    for (std::size_t steps = 0; at; ++steps) {
        if (*at == self || steps > lib.effects.size()) return true;
        at = lib.effects[*at].assoc;
    }
    return false;
}

// Turns the written cell count into a whole number of at least 1, because the atlas keyword
// divides by it and takes remainders. NaN gives 1, 0.5 is cut to 0 and then raised to 1, 4.9 gives
// 4, and -3 gives 1.
int32_t atlas_cells(float a) {
    if (std::isnan(a)) return 1;
    // As a float this literal rounds to 2147483648, the first value past the int32 range. Both
    // range tests must come before the cast, since casting an out-of-range float to an integer is
    // undefined.
    if (a >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    auto n = a <= -2147483648.0f ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(a);
    return std::max(n, 1);
}

// Builds one ramp entry from a palette index. Index 300 takes colour 44 (300 & 255) at half alpha,
// while index 44 gives the same colour at full alpha.
RampEntry palette_ramp(const EffectLibrary& lib, int32_t i, float alpha_mult, bool has_mult, float scale) {
    RampEntry r;
    if (lib.palette) {
        // Going through uint32_t makes a negative index wrap: -1 becomes colour 255, bytes 765 to
        // 767. The palette must therefore hold 768 bytes.
        std::size_t e = static_cast<std::size_t>(static_cast<uint32_t>(i) & 0xFF) * 3;
        r.r = (*lib.palette)[e] / 255.0f;
        r.g = (*lib.palette)[e + 1] / 255.0f;
        r.b = (*lib.palette)[e + 2] / 255.0f;
    } else {
        // Without a palette every index gives white, while alpha and scale are still worked out as
        // usual.
        r.r = r.g = r.b = 1;
    }
    r.alpha = i > 255 ? 0.5f : 1.0f;
    // The multiplier works on top of the halving: index 300 with 0.5 ends at 0.25.
    if (has_mult) r.alpha *= alpha_mult;
    r.scale = scale;
    return r;
}

// Handles both water keywords: `flag` says which side of the surface is wanted, and the words
// after the keyword say which contents count.
void water_keyword(EffectDef& d, const std::vector<std::string_view>& a, uint32_t flag,
                   std::vector<std::string>& messages) {
    d.flags |= flag;
    if ((d.flags & kFlagNotUnderwater) && (d.flags & kFlagUnderwater)) {
        // When both flags are set, the underwater one is dropped whichever line came first, so the
        // two are not left set together.
        d.flags &= ~uint32_t{kFlagUnderwater};
        messages.push_back(fmt::format("{}.{}: both over and under water", d.namespace_, d.name));
    }
    if (a.size() < 2) {
        d.water_contents = kAnyLiquidOrSky;
        return;
    }
    // The mask is rebuilt from zero, so a second water line replaces the contents of the first
    // instead of adding to them.
    d.water_contents = 0;
    for (std::size_t i = 1; i < a.size(); ++i) {
        std::string_view w = a[i];
        // Each word adds its bits, so "water lava" gives 2 + 8 = 10. "fluid" is 30, the sum of
        // water, slime, lava and sky. "none" and "playerclip" are accepted and add no bit, so
        // "none" alone leaves the mask at 0.
        if (w == "sky")
            d.water_contents |= 16;
        else if (w == "lava")
            d.water_contents |= 8;
        else if (w == "water")
            d.water_contents |= 2;
        else if (w == "slime")
            d.water_contents |= 4;
        else if (w == "fluid")
            d.water_contents |= 30;
        else if (w == "solid")
            d.water_contents |= 1;
        else if (w == "none" || w == "playerclip") {
        } else
            messages.push_back(fmt::format("{}.{}: unknown contents: {}", d.namespace_, d.name, w));
    }
}

// Reads a sound line in one of two forms: values by position, or key and value pairs after the
// name. Each line appends one more sound, so a block can hold several.
void sound_keyword(EffectDef& d, const std::vector<std::string_view>& a, std::vector<std::string>& messages) {
    auto arg = [&](std::size_t i) -> std::string_view { return i < a.size() ? std::string_view(a[i]) : ""; };
    SoundSpec s;
    s.name = std::string(arg(1));
    // A line with only a name takes the positional path, where the missing values become 1.
    bool positional = a.size() < 3;
    if (!positional) {
        // An integer with nothing after it ("0.5" is not one: it reads as 0 with ".5" left over).
        auto p = part_parse_int_prefix(a[2], 0);
        // The first value decides the form for the whole line. The size test requires that some
        // digits were read: "1" leaves nothing over and is positional, whereas "vol=1" has no
        // leading number and is read as named.
        positional = p.rest.size() != a[2].size() && part_is_blank(p.rest);
    }
    if (positional) {
        s.volume = part_parse_float(arg(2));
        s.attenuation = part_parse_float(arg(3));
        // Weight is the sixth value after the keyword; the two between attenuation and weight are
        // not read here.
        s.weight = part_parse_float(arg(6));
        // Zero stands for "not given" in this form, so an attenuation of 0 can't be written by
        // position; the named form can do it with attn=none.
        if (s.volume == 0) s.volume = 1;
        if (s.attenuation == 0) s.attenuation = 1;
        if (s.weight == 0) s.weight = 1;
    } else {
        s.volume = 1;
        s.attenuation = 1;
        s.weight = 0;
        for (std::size_t i = 2; i < a.size(); ++i) {
            auto kv = part_split_key_value(a[i]);
            if (!kv) {
                messages.push_back(fmt::format("Bad named argument: {}", a[i]));
                // A bad argument is reported and skipped, and the rest of the line still counts.
                continue;
            }
            auto [key, value] = *kv;
            if (key == "vol" || key == "volume")
                s.volume = part_parse_float(value);
            else if (key == "attn" || key == "atten" || key == "attenuation")
                s.attenuation = value == "normal" ? 1.0f : value == "none" ? 0.0f : part_parse_float(value);
            else if (key == "weight")
                s.weight = part_parse_float(value);
            else if (key == "pitch" || key == "delay") {
            } else
                messages.push_back(fmt::format("Bad named argument: {}", a[i]));
        }
        // A weight of 0 means it was missing or written as zero; both become 1. Volume and
        // attenuation are left alone here, so a named 0 stays 0.
        if (s.weight == 0) s.weight = 1;
    }
    d.sounds.push_back(std::move(s));
}

} // namespace

// Splits the line into words, picks a branch by the first one and writes straight into the
// definition of `id`. Values missing from the line are passed to the number parsers as empty text.
// The result is a line that was read ahead but belongs to the caller, who must process it before
// taking another from `lines`.
std::optional<std::string_view> part_parse_block_line(EffectLibrary& lib, EffectId id, std::string_view ns,
                                                      std::string_view line, LineCursor& lines,
                                                      BlockFlags& given) {
    std::vector<std::string_view> a;
    a.reserve(16);
    part_tokenize_line(line, a);
    if (a.empty()) return std::nullopt;
    // The helpers report into this local list, and it is moved to lib.messages once the line has
    // been handled.
    std::vector<std::string> messages;
    std::optional<std::string_view> handed_back;
    const std::size_t k = a.size();
    // Yields empty text past the last word, so the branches can ask for any argument without
    // checking the count first.
    auto s = [&](std::size_t i) -> std::string_view { return i < k ? std::string_view(a[i]) : ""; };
    auto f = [&](std::size_t i) { return part_parse_float(s(i)); };
    auto other = [&](std::size_t i) { return part_lookup_or_add_effect(lib, ns, s(i)); };
    const std::string_view kw = a[0]; // compared as a view: lengths first, then bytes
    // Looking another effect up may grow the library, so the definition is reached afresh after it.
    auto def = [&]() -> EffectDef& { return lib.effects[id]; };
    // With fewer than three numbers the first one fills all three channels: "rgb 128" is a grey of
    // about 0.5, and in "rgb 255 0" the 0 is ignored. `div` is 255 for byte-style colours and 1
    // for fractions.
    auto colour3 = [&](Vec3& v, float div) {
        if (k < 4)
            v = {f(1) / div, f(1) / div, f(1) / div};
        else
            v = {f(1) / div, f(2) / div, f(3) / div};
    };
    // A time of 0 counts as not set and takes the lifetime known so far. The order of lines
    // matters: a `die` line further down does not change a time already filled in here.
    auto delta_time = [&] {
        if (def().rgb_delta_time == 0) def().rgb_delta_time = def().die;
    };

    if (kw == "emit") {
        EffectId e = other(1);
        def().emit_effect = e;
    } else if (kw == "cliptype") {
        EffectId e = other(1);
        def().clip_effect = e;
    } else if (kw == "assoc" || kw == "inwater") {
        // The lookup may add a new effect, and that effect stays in the library even if the link
        // is refused below.
        EffectId e = other(1);
        // For both keywords the check follows `assoc` links from the named effect. If they lead
        // back to this one, the link is not stored and the former value stays.
        if (assoc_loops(lib, e, id))
            messages.push_back(fmt::format("Assosiation of {} would cause infinate loop", s(1)));
        else if (kw == "assoc")
            def().assoc = e;
        else
            def().inwater_effect = e;
    } else if (kw == "rgb") {
        colour3(def().rgb, 255);
    } else if (kw == "rgbf") {
        colour3(def().rgb, 1);
    } else if (kw == "red" || kw == "green" || kw == "blue") {
        def().rgb[kw == "red" ? 0 : kw == "green" ? 1 : 2] = f(1) / 255;
    } else if (kw == "rgbrand") {
        colour3(def().rgb_rand, 255);
    } else if (kw == "rgbrandf") {
        colour3(def().rgb_rand, 1);
    } else if (kw == "redrand" || kw == "greenrand" || kw == "bluerand") {
        def().rgb_rand[kw == "redrand" ? 0 : kw == "greenrand" ? 1 : 2] = f(1) / 255;
    } else if (kw == "rgbrandsync") {
        // The sync variants take plain fractions, for the whole colour and for single channels
        // alike; nothing is divided by 255.
        colour3(def().rgb_rand_sync, 1);
    } else if (kw == "redrandsync" || kw == "greenrandsync" || kw == "bluerandsync") {
        def().rgb_rand_sync[kw == "redrandsync" ? 0 : kw == "greenrandsync" ? 1 : 2] = f(1);
    } else if (kw == "rgbdelta") {
        colour3(def().rgb_delta, 255);
        delta_time();
    } else if (kw == "rgbdeltaf") {
        colour3(def().rgb_delta, 1);
        delta_time();
    } else if (kw == "reddelta" || kw == "greendelta" || kw == "bluedelta") {
        def().rgb_delta[kw == "reddelta" ? 0 : kw == "greendelta" ? 1 : 2] = f(1) / 255;
        delta_time();
    } else if (kw == "rgbdeltatime") {
        def().rgb_delta_time = f(1);
    } else if (kw == "alpha") {
        def().alpha = f(1);
    } else if (kw == "alpharand") {
        def().alpha_rand = f(1);
    } else if (kw == "alphadelta") {
        def().alpha_delta = f(1);
        // Tells read_block that the value is final, so it skips its conversion at the end of the
        // block.
        given.alpha_delta_given = true;
    } else if (kw == "alphachange") {
        // Same field as `alphadelta` but without the flag, so the number is turned into a rate
        // from die and alpha when the block closes. If an `alphadelta` line came earlier in the
        // block, the flag is already set and this number stays as written.
        def().alpha_delta = f(1);
    } else if (kw == "colorindex") {
        // The spread is written only when a second number is present; otherwise a `colorrand` from
        // an earlier line survives.
        def().color_index = part_parse_int_prefix(s(1), 0).value;
        if (k >= 3) def().color_index_rand = part_parse_int_prefix(s(2), 0).value;
    } else if (kw == "colorrand") {
        def().color_index_rand = part_parse_int(s(1));
    } else if (kw == "ramp") {
        RampEntry r;
        if (k < 4)
            r.r = r.g = r.b = f(1) / 255;
        else
            r.r = f(1) / 255, r.g = f(2) / 255, r.b = f(3) / 255;
        // A missing alpha is copied from the block as it stands now, so an `alpha` line has to
        // come before the ramp lines that rely on it.
        r.alpha = k >= 5 ? f(4) : def().alpha;
        r.scale = k >= 6 ? f(5) : def().scale_delta;
        def().ramp.push_back(r);
    } else if (kw == "rampindex") {
        int32_t i = part_parse_int(s(1));
        // The third word is an alpha multiplier. The k >= 3 flag keeps a missing one from being
        // applied as a number.
        def().ramp.push_back(palette_ramp(lib, i, f(2), k >= 3, k >= 4 ? f(3) : def().scale));
    } else if (kw == "rampindexlist") {
        // Adds one entry for each index on the line, without a multiplier and with the scale set
        // so far.
        for (std::size_t j = 1; j < k; ++j)
            def().ramp.push_back(palette_ramp(lib, part_parse_int(s(j)), 1, false, def().scale));
    } else if (kw == "rampmode") {
        std::string_view w = s(1);
        // Any other word, or none at all, selects the delta mode.
        def().ramp_mode = w == "none"                           ? kRampNone
                          : w == "lerp"                         ? kRampLerp
                          : (w == "nearest" || w == "absolute") ? kRampNearest
                                                                : kRampDelta;
    } else if (kw == "scale") {
        def().scale = f(1);
        // Two numbers are a range: "scale 2 5" stores scale 2 and spread 3. With one number an
        // earlier `scalerand` is kept.
        if (k >= 3) def().scale_rand = f(2) - f(1);
    } else if (kw == "scalerand") {
        def().scale_rand = f(1);
    } else if (kw == "scaledelta") {
        def().scale_delta = f(1);
    } else if (kw == "scalefactor") {
        def().scale_factor = f(1);
    } else if (kw == "stretchfactor") {
        def().stretch_factor = {f(1), k >= 3 ? f(2) : 0.0f};
    } else if (kw == "die") {
        if (k >= 3) {
            float x = f(1), y = f(2);
            // The two lifetimes may come in either order: "die 1 3" and "die 3 1" both store die 3
            // and spread 2.
            def().die = std::max(x, y);
            def().die_rand = std::max(x, y) - std::min(x, y);
        } else {
            def().die = f(1);
        }
    } else if (kw == "diesubrand") {
        def().die_rand = f(1);
    } else if (kw == "veladd") {
        def().vel_add = f(1);
        // Unlike `scale`, a single number here clears the spread left by an earlier line.
        def().vel_add_rand = k >= 3 ? f(2) - f(1) : 0;
    } else if (kw == "orgadd") {
        def().org_add = f(1);
        def().org_add_rand = k >= 3 ? f(2) - f(1) : 0;
    } else if (kw == "spawnvel") {
        def().spawn_vel = {f(1), k >= 3 ? f(2) : f(1)};
    } else if (kw == "offsetspread") {
        def().spawn_vel[0] = f(1);
    } else if (kw == "offsetspreadvert") {
        def().spawn_vel[1] = f(1);
    } else if (kw == "spawnorg") {
        def().spawn_org = {f(1), k >= 3 ? f(2) : f(1)};
    } else if (kw == "areaspread") {
        def().spawn_org[0] = f(1);
    } else if (kw == "areaspreadvert") {
        def().spawn_org[1] = f(1);
    } else if (kw == "orgbias") {
        def().org_bias = {f(1), f(2), f(3)};
    } else if (kw == "velbias") {
        def().vel_bias = {f(1), f(2), f(3)};
    } else if (kw == "up") {
        def().org_bias[2] = f(1);
    } else if (kw == "orgwrand") {
        def().org_wrand = {f(1), f(2), f(3)};
    } else if (kw == "velwrand") {
        def().vel_wrand = {f(1), f(2), f(3)};
    } else if (kw == "randomvel") {
        EffectDef& d = def();
        // The horizontal axes get the same spread and no bias; the branches below differ only in
        // how the vertical axis is filled.
        d.vel_bias[0] = d.vel_bias[1] = 0;
        d.vel_wrand[0] = d.vel_wrand[1] = f(1);
        if (k <= 2) {
            d.vel_wrand[2] = f(1);
            d.vel_bias[2] = 0;
        } else if (k == 3) {
            d.vel_wrand[2] = f(2);
            d.vel_bias[2] = 0;
        } else {
            // Three numbers give the vertical axis as a range, stored as centre and half width:
            // "randomvel 10 -5 15" gives a half width of 10 and a bias of 5, which spans -5 to 15.
            float half = (f(3) - f(2)) * 0.5f;
            d.vel_wrand[2] = half;
            d.vel_bias[2] = f(2) + half;
        }
    } else if (kw == "gravity") {
        def().gravity = f(1);
    } else if (kw == "flurry") {
        def().flurry = f(1);
    } else if (kw == "stains") {
        def().stains = f(1);
    } else if (kw == "friction") {
        if (k <= 2)
            def().friction = {f(1), f(1), f(1)};
        else if (k == 3)
            def().friction = {f(1), f(1), f(2)};
        else
            def().friction = {f(1), f(2), f(3)};
    } else if (kw == "bounce") {
        // An effect whose clip effect is itself is how bouncing is expressed; this replaces any
        // `cliptype` given before.
        def().clip_effect = id;
        def().clip_bounce = f(1);
    } else if (kw == "clipbounce") {
        def().clip_bounce = f(1);
        // A negative bounce also selects the effect itself, but only if no clip effect has been
        // set, so an earlier `cliptype` wins.
        if (f(1) < 0 && !def().clip_effect) def().clip_effect = id;
    } else if (kw == "clipcount") {
        def().clip_count = f(1);
    } else if (kw == "rainfrequency") {
        def().rain_frequency = f(1);
    } else if (kw == "count") {
        // `count` and `step` exclude each other: a count clears the step, and a step below derives
        // the count from its own value.
        def().step = 0;
        def().count = f(1);
        if (k >= 3) def().count_rand = f(2);
        if (k >= 4) def().count_extra = f(3);
    } else if (kw == "step") {
        def().step = f(1);
        // The count is the inverse of the distance, so "step 4" gives 0.25. The random part is
        // inverted in the same way, but the extra count is taken as written.
        def().count = 1 / f(1);
        if (k >= 3) def().count_rand = 1 / f(2);
        if (k >= 4) def().count_extra = f(3);
    } else if (kw == "emitinterval") {
        def().emit_interval = f(1);
    } else if (kw == "emitintervalrand") {
        def().emit_interval_rand = f(1);
    } else if (kw == "emitstart") {
        def().emit_start = f(1);
    } else if (kw == "spawntime") {
        def().spawn_time = f(1);
    } else if (kw == "spawnchance") {
        def().spawn_chance = f(1);
    } else if (kw == "spawnparam1") {
        def().spawn_param[0] = f(1);
    } else if (kw == "spawnparam2") {
        def().spawn_param[1] = f(1);
    } else if (kw == "spawnmode") {
        static constexpr std::pair<std::string_view, uint8_t> kModes[] = {
            {"circle", 1},     {"ball", 2},          {"spiral", 3},    {"tracer", 4},  {"telebox", 5},
            {"lavasplash", 6}, {"uniformcircle", 7}, {"syncfield", 8}, {"distball", 9}};
        EffectDef& d = def();
        // The box mode is set first, so a missing or unknown word falls back to it.
        d.spawn_mode = kSpawnBox;
        for (auto [w, m] : kModes)
            if (s(1) == w) d.spawn_mode = m;
        // The sync field has default parameters. They must be written before the two lines below,
        // so that numbers on the line can replace them.
        if (d.spawn_mode == kSpawnSyncField) d.spawn_param = {16, 0};
        if (k >= 4) d.spawn_param[1] = f(3);
        if (k >= 3) d.spawn_param[0] = f(2);
    } else if (kw == "rotation") {
        // The numbers are start from, start to, speed from and speed to, in degrees: "rotation 0
        // 90 10 30" stores a start of 0 with a spread of 90 and a speed of 10 with a spread of 20,
        // all converted to radians.
        EffectDef& d = def();
        d.rotation_start = f(1) * kDegToRad;
        d.rotation_start_rand = k >= 3 ? (f(2) - f(1)) * kDegToRad : 0;
        d.rotation_speed = f(3) * kDegToRad;
        d.rotation_speed_rand = k >= 5 ? (f(4) - f(3)) * kDegToRad : 0;
    } else if (kw == "rotationstart") {
        def().rotation_start = f(1) * kDegToRad;
        def().rotation_start_rand = k >= 3 ? (f(2) - f(1)) * kDegToRad : 0;
    } else if (kw == "rotationspeed") {
        def().rotation_speed = f(1) * kDegToRad;
        def().rotation_speed_rand = k >= 3 ? (f(2) - f(1)) * kDegToRad : 0;
    } else if (kw == "beamtexstep") {
        // Beams reuse the rotation fields for their texture: the step is stored inverted, so 64
        // becomes 0.015625, and the spread is cleared. The flag stops read_block from putting its
        // default over it.
        def().rotation_start = 1 / f(1);
        def().rotation_start_rand = 0;
        given.beam_step_given = true;
    } else if (kw == "beamtexspeed") {
        // Stored as written, with no conversion from degrees, since for a beam this field is a
        // texture speed.
        def().rotation_speed = f(1);
    } else if (kw == "texture" || kw == "linear_texture") {
        def().texture = std::string(s(1));
        def().nearest_filter = false;
    } else if (kw == "nearesttexture" || kw == "nearest_texture") {
        def().texture = std::string(s(1));
        def().nearest_filter = true;
    } else if (kw == "shader") {
        // The shader body is not interpreted: the effect's own name becomes the texture name, and
        // the code below only moves the cursor past the body.
        def().texture = def().name;
        if (auto next = part_next_line(lines)) {
            std::size_t first = 0;
            while (first < next->size() && static_cast<uint8_t>((*next)[first]) < 33) ++first;
            if (first < next->size() && (*next)[first] == '{') {
                // The opening brace has just been consumed, hence a depth of 1. Only the first
                // visible character of a line is looked at, so a brace further along a line does
                // not change the depth.
                int depth = 1;
                for (;;) {
                    auto body = part_next_line(lines);
                    if (!body) {
                        // The text ended inside the body. The cursor is now empty, so read_block
                        // finds no further line either and reports the unfinished effect itself.
                        messages.push_back(
                            fmt::format("Unexpected end of buffer with effect {}", def().name));
                        break;
                    }
                    std::size_t b = 0;
                    while (b < body->size() && static_cast<uint8_t>((*body)[b]) < 33) ++b;
                    if (b < body->size() && (*body)[b] == '{') ++depth;
                    if (b < body->size() && (*body)[b] == '}' && --depth == 0) break;
                }
            } else {
                // No body followed, so this line is the next keyword or the closing brace of the
                // effect. The cursor is already past it, and it would be lost if it were not
                // handed back.
                handed_back = *next;
            }
        }
    } else if (kw == "type") {
        static constexpr std::pair<std::string_view, uint8_t> kKinds[] = {
            {"beam", 4},          {"spark", 1}, {"linespark", 1}, {"sparkfan", 2}, {"trianglefan", 2},
            {"texturedspark", 3}, {"decal", 5}, {"cdecal", 5},    {"udecal", 6}};
        // An unknown word gives the normal type, yet it still counts as given, so read_block will
        // not guess a type from texture and scale.
        uint8_t type = kTypeNormal;
        for (auto [w, t] : kKinds)
            if (s(1) == w) type = t;
        def().type = type;
        given.type_given = true;
    } else if (kw == "isbeam") {
        def().type = kTypeBeam;
        given.type_given = true;
    } else if (kw == "clippeddecal") {
        def().type = kTypeDecal;
        given.type_given = true;
    } else if (kw == "blend") {
        // One row of the table: the word in the config, the blend mode it selects and the
        // premultiplied setting stored with it.
        struct Blend {
            std::string_view word;
            uint8_t blend, premultiplied;
        };
        static constexpr Blend kBlends[] = {{"add", 2, 0},
                                            {"adda", 2, 0},
                                            {"addc", 3, 0},
                                            {"subtract", 4, 0},
                                            {"invmod", 5, 0},
                                            {"invmoda", 5, 0},
                                            {"invmodc", 6, 0},
                                            {"blendcolor", 1, 0},
                                            {"blendcolour", 1, 0},
                                            {"blendalpha", 0, 0},
                                            {"premul_add", 7, 2},
                                            {"premul_blend", 7, 1},
                                            {"premul_subtract", 6, 1}};
        EffectDef& d = def();
        // Both fields are reset first, so an unknown word means plain alpha blending, and a
        // premultiplied setting from an earlier line does not linger.
        d.premultiplied = 0;
        d.blend = kBlendAlpha;
        for (const Blend& b : kBlends)
            if (s(1) == b.word) {
                d.blend = b.blend;
                d.premultiplied = b.premultiplied;
            }
    } else if (kw == "atlas") {
        EffectDef& d = def();
        // The cells form an n by n grid numbered row by row. "atlas 8 9 20" starts in column 1 of
        // row 1; that row ends at cell 15, so 20 is reported and cut to 15. The texture
        // coordinates run from 0.125 to 0.25 on both axes, with 7 frames and a step of 0.125.
        int32_t n = atlas_cells(f(1));
        // Kept in 64 bits because adding n to a large first cell could overflow 32 bits.
        int64_t first = part_parse_int(s(2)), last = part_parse_int(s(3));
        int64_t row_end = first - (first % n) + n - 1;
        if (last > row_end) {
            messages.push_back(fmt::format("effect {} wraps across an atlased line", d.name));
            last = row_end;
        }
        float fn = static_cast<float>(n);
        d.texcoords = {static_cast<float>(first % n) / fn, static_cast<float>(first / n) / fn,
                       static_cast<float>(first % n + 1) / fn, static_cast<float>(first / n + 1) / fn};
        // A last cell before the first, or one left out, still gives a single frame.
        int64_t frames = std::max(last, first) - first + 1;
        d.atlas_frames = static_cast<int32_t>(std::min<int64_t>(frames, std::numeric_limits<int32_t>::max()));
        d.atlas_step = 1 / fn;
    } else if (kw == "tcoords") {
        EffectDef& d = def();
        float size = k >= 6 ? f(5) : 1;
        // Written as a negated test so that NaN is replaced too, not just zero and negative sizes.
        if (!(size > 0)) size = 1;
        // Coordinates are given in units of `size`: "tcoords 0 0 32 32 64" stores 0, 0, 0.5 and
        // 0.5, and the step defaults to 1/64.
        d.texcoords = {f(1) / size, f(2) / size, f(3) / size, f(4) / size};
        d.atlas_frames = k >= 7 ? part_parse_int(s(6)) : 0;
        d.atlas_step = k >= 8 ? f(7) : 1 / size;
        // A step of 0 can't move to another cell, so it is treated as a single frame, just like a
        // frame count below 1.
        if (d.atlas_frames < 1 || d.atlas_step == 0) d.atlas_frames = 1;
    } else if (kw == "sound") {
        sound_keyword(def(), a, messages);
    } else if (kw == "underwater") {
        water_keyword(def(), a, kFlagUnderwater, messages);
    } else if (kw == "notunderwater") {
        water_keyword(def(), a, kFlagNotUnderwater, messages);
    } else if (kw == "lightradius") {
        def().light_radius = f(1);
        def().light_radius_rand = k >= 3 ? f(2) - f(1) : 0;
    } else if (kw == "lightradiusfade") {
        def().light_radius_fade = f(1);
    } else if (kw == "lighttime") {
        def().light_time = f(1);
    } else if (kw == "lightrgb") {
        def().light_rgb = {f(1), f(2), f(3)};
    } else if (kw == "lightshadows") {
        // The stored flag has the opposite sense: 0 sets "no shadows", and any other number clears
        // it again.
        if (f(1) == 0)
            def().flags |= kFlagNoShadows;
        else
            def().flags &= ~uint32_t{kFlagNoShadows};
    } else if (kw == "citracer") {
        def().flags |= kFlagCiTracer;
    } else if (kw == "perframe") {
        def().flags |= kFlagPerFrame;
    } else if (kw == "averageout") {
        def().flags |= kFlagAverageOut;
    } else if (kw == "nostate") {
        def().flags |= kFlagNoState;
    } else if (kw == "nospreadfirst") {
        def().flags |= kFlagNoSpreadFirst;
    } else if (kw == "nospreadlast") {
        def().flags |= kFlagNoSpreadLast;
    }
    // Anything else (model, spawnstain, viewspace, lightrgbfade, lightcorona, lightscales, lightcubemap,
    // and unknown words) is accepted without effect.
    for (std::string& m : messages) lib.messages.push_back(std::move(m));
    // Empty for every keyword except a `shader` line that had no body.
    return handed_back;
}

} // namespace zpart
