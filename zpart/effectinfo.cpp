/*
 * Reads the effectinfo text dialect into an effect library. effectinfo_parse goes through the text
 * line by line: an "effect" line finishes the open effect and starts the next from
 * effectinfo_defaults, and every other line goes to apply_property, which stores values mostly as
 * written. effectinfo_finalize_effect then converts the filled definition once, because stretch,
 * lifetime and fade depend on several properties that may come in any order. Texture cells come
 * from part_cell_table, built once per parse. Problems are added to the library's messages.
 */
#include "zpart/effects.h"
#include "zpart/numbers.h"
#include "zpart/scripts.h"

#include "zcore/cmd.h"

#include <cmath>
#include <fmt/format.h>

namespace zpart {

namespace {

constexpr float kDegToRad = 0.017453292f;

// Returns the line starting at `at`, without its newline, and moves `at` past it. For "ab\ncd" the
// calls give "ab" with at = 3, then "cd" with at = 5, the text size, which ends the callers'
// loops. A carriage return stays in the line.
std::string_view line_of(std::string_view text, std::size_t& at) {
    std::size_t nl = text.find('\n', at);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(at, end - at);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
    return line;
}

// Cells are stored as left, right, bottom, top, while texcoords are left, bottom, right, top, so
// the middle two change places.
Vec4 cell_as_texcoords(const Vec4& c) {
    return {c[0], c[2], c[1], c[3]};
}

// What a "type" word sets in one go. "snow" and "blood" set further fields in apply_property.
struct TypeWord {
    std::string_view word;
    uint8_t type, blend, premultiplied;
};
constexpr TypeWord kTypes[] = {
    {"beam", 4, 7, 2},   {"spark", 3, 7, 2},  {"smoke", 0, 7, 2},       {"static", 0, 7, 2},
    {"bubble", 0, 7, 2}, {"snow", 0, 7, 2},   {"alphastatic", 0, 7, 1}, {"blood", 0, 6, 2},
    {"decal", 5, 6, 2},  {"cdecal", 5, 6, 2}, {"udecal", 6, 6, 2},
};

} // namespace

// Starts with a regular grid of eight cells to a row, each 1/8 wide and high; cell 63 (column 7,
// row 7) is {0.875, 1, 1, 0.875}. Lines of the optional font text then replace single cells, and
// cells it does not name keep their grid place.
CellTable part_cell_table(std::optional<std::string_view> font) {
    CellTable cells;
    for (int i = 0; i < 256; ++i) {
        float col = static_cast<float>(i % 8), row = static_cast<float>(i / 8);
        cells[i] = {col / 8, (col + 1) / 8, (row + 1) / 8, row / 8};
    }
    if (!font) return cells;
    std::size_t at = 0;
    while (at < font->size()) {
        std::string_view line = line_of(*font, at);
        // line_of splits at newlines only, so text with CRLF endings would otherwise leave a
        // carriage return on the last value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        zcore::CmdArgs a = zcore::cmd_tokenize(line);
        // A cell line needs an index and four edges. Shorter lines and indices outside 0 to 255
        // are skipped without a message.
        if (a.argv.size() < 5) continue;
        int32_t index = part_parse_int(a.argv[0]);
        if (index < 0 || index > 255) continue;
        float left = part_parse_float(a.argv[1]), top = part_parse_float(a.argv[2]);
        float right = part_parse_float(a.argv[3]), bottom = part_parse_float(a.argv[4]);
        // The text gives left, top, right, bottom; the table wants left, right, bottom, top.
        cells[index] = {left, right, bottom, top};
    }
    return cells;
}

// Must run exactly once per filled effect, since it multiplies scale and stretch in place and a
// second run would multiply them again.
void effectinfo_finalize_effect(EffectLibrary& library, EffectId id, bool blood) {
    EffectDef& d = library.effects[id];
    uint8_t type = d.type;
    float& s = d.stretch_factor[0];
    if (type == kTypeNormal) {
        // The stretch is folded into the sizes and then set to 1, so it is not applied twice. With
        // stretch 1, a size of 4 becomes 8 and a growth of 3 becomes 12.
        d.scale *= 2 * s;
        d.scale_rand *= 2 * s;
        d.scale_delta *= 4 * s;
        s = 1;
    }
    if (type == kTypeDecal) {
        // 9999 marks an effect without a "time" line. The fade is then set to use up the alpha
        // over the whole life: alpha 1 over 20 gives -0.05. This replaces the rate from an "alpha"
        // line.
        if (d.die == 9999) d.die = 20;
        d.alpha_delta = -d.alpha / d.die;
    }
    if (type == kTypeUnclippedDecal) {
        d.scale *= s * 0.70710677f;
        d.scale_rand *= s * 0.70710677f;
        d.scale_delta *= s * 0.70710677f;
        s = 1;
    }
    // Comes after all properties, so it overrides a "bounce" line wherever that stood in the
    // block.
    if (blood) d.clip_bounce = -2;
    if (type == kTypeTexturedSpark) {
        s *= 0.04f;
        if (s < 0) s = 0.000001f;
    }
    // Without a "time" line the effect lives until its highest starting alpha has faded to 0:
    // alpha 1, rand 0 and delta -0.25 give 4. With no fade there is nothing to derive it from, and
    // 15 is used. Decals were already given their 20 above.
    if (d.die == 9999) d.die = d.alpha_delta != 0 ? (d.alpha + d.alpha_rand) / -d.alpha_delta : 15;
    d.stretch_factor[1] = 0.5f;
    // Last, so the general step sees the converted values.
    part_finalize_effect(d, library.render_options, library.messages);
}

namespace {

// `cells` is the reader's cell table: an effect with no `tex` line draws cell 63, not the whole sheet.
void effectinfo_defaults(EffectDef& d, bool protected_load, const CellTable& cells) {
    // The reset comes first; the lines below then replace only those values for which this dialect
    // has its own default.
    part_effect_reset(d);
    d.state = protected_load ? kDefined : kProtected;
    d.scale = 1;
    d.alpha = 0;
    d.alpha_rand = 1;
    d.alpha_delta = -1;
    // A marker for "no time given", which effectinfo_finalize_effect replaces. With the default
    // alpha of 0, rand 1 and delta -1, the life becomes 1.
    d.die = 9999;
    d.texture = "particles/particlefont";
    d.rgb = {1, 1, 1};
    d.color_index = -1;
    d.spawn_chance = 1;
    d.scale_factor = 2;
    d.scale_falloff = 0;
    d.blend = kBlendPremultiplied;
    d.premultiplied = 1;
    d.type = kTypeNormal;
    d.stretch_factor[0] = 1;
    d.light_time = 0;
    d.texcoords = cell_as_texcoords(cells[63]);
    d.atlas_step = 0;
    d.atlas_frames = 1;
}

std::string joined(const std::vector<std::string>& t, std::size_t most) {
    std::string out;
    for (std::size_t i = 0; i < t.size() && i < most; ++i) {
        if (i) out += ' ';
        out += t[i];
    }
    return out;
}

// One property line; false when the keyword or its count is not one the dialect knows.
bool apply_property(EffectLibrary& lib, EffectId id, const std::vector<std::string>& t,
                    const CellTable& cells, bool& blood) {
    // The reference stays valid because nothing in this function adds an effect to the library.
    EffectDef& d = lib.effects[id];
    const std::size_t k = t.size();
    const std::string_view kw = t[0];
    auto f = [&](std::size_t i) { return part_parse_float(t[i]); };
    // The count includes the keyword and must match exactly, so a line with too few or too many
    // words falls through to the final return false.
    auto is = [&](std::string_view word, std::size_t count) { return kw == word && k == count; };
    // An unknown word after a known keyword adds its own message and still returns true, so the
    // caller does not report the line again. The type also sets the blend, so a "blend" line takes
    // effect only if it comes later.
    if (is("type", 2)) {
        for (const TypeWord& w : kTypes)
            if (t[1] == w.word) {
                d.type = w.type;
                d.blend = w.blend;
                d.premultiplied = w.premultiplied;
                if (w.word == "snow") d.flurry = 32;
                if (w.word == "blood") {
                    d.gravity = 800;
                    blood = true;
                }
                return true;
            }
        lib.messages.push_back(fmt::format("effectinfo type {} not supported", t[1]));
    } else if (is("orientation", 2)) {
        if (t[1] == "beam")
            d.type = kTypeBeam;
        else if (t[1] == "spark")
            d.type = kTypeTexturedSpark;
        else if (t[1] == "oriented") {
            // A type that is already a decal stays one; other types become the unclipped kind.
            if (d.type != kTypeDecal) d.type = kTypeUnclippedDecal;
        } else if (t[1] == "billboard")
            d.type = kTypeNormal;
        else
            lib.messages.push_back(fmt::format("effectinfo 'orientation {}' not supported", t[1]));
    } else if (is("blend", 2)) {
        if (t[1] == "add")
            d.blend = 7, d.premultiplied = 2;
        else if (t[1] == "alpha")
            d.blend = 7, d.premultiplied = 1;
        else if (t[1] == "invmod")
            d.blend = 6, d.premultiplied = 2;
        else
            lib.messages.push_back(fmt::format("effectinfo 'blend {}' not supported", t[1]));
    } else if (is("tex", 3)) {
        // Euclidean, so a negative first cell never reads before the table.
        int64_t first = ((int64_t{part_parse_int(t[1])} % 256) + 256) % 256;
        int64_t last = part_parse_int(t[2]);
        d.texcoords = cell_as_texcoords(cells[first]);
        // The step is the distance between the left edges of the first cell and the next: 0.125
        // for neighbours in one row of the grid.
        d.atlas_step = cells[(first + 1) % 256][0] - cells[first][0];
        // The last cell is exclusive: "tex 40 48" gives 8 frames and "tex 5 5" gives 1. The 64-bit
        // difference cannot overflow, and it is capped before it is narrowed.
        int64_t frames = last - first;
        d.atlas_frames = frames < 2 ? 1 : static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX));
    } else if (is("size", 3)) {
        d.scale = f(1);
        // Stored as a start and a span: "size 2 6" becomes 2 with a random part of 4. In reverse
        // order the span is negative and covers the same range.
        d.scale_rand = f(2) - f(1);
    } else if (is("sizeincrease", 2)) {
        d.scale_delta = f(1);
    } else if (is("time", 3)) {
        float a = f(1), b = f(2);
        // The longer time is kept and the random part is taken off it, as part_spawn_decal does:
        // "time 3 5" gives die 5 and die_rand 2, so lives of 3 to 5.
        d.die = std::max(a, b);
        d.die_rand = std::max(a, b) - std::min(a, b);
    } else if (is("count", 2)) {
        d.count = f(1);
    } else if (is("countabsolute", 2)) {
        d.count_extra = f(1);
    } else if (is("trailspacing", 2)) {
        d.step = f(1);
        // The count is the inverse of the spacing: one particle every 8 units is 0.125 per unit.
        d.count = 1 / f(1);
    } else if (is("color", 3)) {
        auto a = static_cast<uint32_t>(part_parse_int_prefix(t[1], 0).value);
        auto b = static_cast<uint32_t>(part_parse_int_prefix(t[2], 0).value);
        for (int c = 0; c < 3; ++c) {
            // Shifts of 16, 8 and 0 pick red, green and blue: 0xFF8000 gives 255, 128 and 0. The
            // random part is the signed way to the second colour and may be negative.
            int shift = 16 - 8 * c;
            int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
            d.rgb[c] = static_cast<float>(ca) / 255;
            d.rgb_rand[c] = static_cast<float>(cb - ca) / 255;
        }
        // Full sync moves all channels by one random number, so the colours lie on the line
        // between the two given ones.
        d.rgb_rand_sync = {1, 1, 1};
    } else if (is("alpha", 4)) {
        float a = f(1), b = f(2), c = f(3);
        // "alpha 64 256 128" gives 0.25, a random part of 0.75 and a fade of -0.5; with no "time"
        // line the life is then (0.25 + 0.75) / 0.5 = 2.
        d.alpha = std::min(a, b) / 256;
        d.alpha_rand = std::abs(a - b) / 256;
        d.alpha_delta = -c / 256;
    } else if (is("gravity", 2)) {
        d.gravity = f(1) * 800;
    } else if (is("bounce", 2)) {
        d.clip_bounce = f(1);
        // A negative bounce names the effect itself as its clip effect.
        if (f(1) < 0) d.clip_effect = id;
    } else if (is("airfriction", 2)) {
        d.friction = {f(1), f(1), f(1)};
    } else if (is("stretchfactor", 2)) {
        d.stretch_factor[0] = f(1);
    } else if (is("originoffset", 4)) {
        d.org_bias = {f(1), f(2), f(3)};
    } else if (is("originjitter", 4)) {
        d.org_wrand = {f(1), f(2), f(3)};
    } else if (is("velocityoffset", 4)) {
        d.vel_bias = {f(1), f(2), f(3)};
    } else if (is("velocityjitter", 4)) {
        d.vel_wrand = {f(1), f(2), f(3)};
    } else if (is("velocitymultiplier", 2)) {
        d.vel_add = f(1);
    } else if (is("rotate", 5)) {
        // The extra 0.7853982 is 45 degrees and belongs to the start angle only; the random part
        // and the speeds are differences or rates and are just converted to radians.
        d.rotation_start = f(1) * kDegToRad + 0.7853982f;
        d.rotation_start_rand = (f(2) - f(1)) * kDegToRad;
        d.rotation_speed = f(3) * kDegToRad;
        d.rotation_speed_rand = (f(4) - f(3)) * kDegToRad;
    } else if (is("underwater", 1)) {
        d.flags |= kFlagUnderwater;
    } else if (is("notunderwater", 1)) {
        d.flags |= kFlagNotUnderwater;
    } else if (is("lightradius", 2)) {
        d.light_radius = f(1);
        d.light_radius_rand = 0;
    } else if (is("lightradiusfade", 2)) {
        d.light_radius_fade = f(1);
    } else if (is("lightcolor", 4)) {
        d.light_rgb = {f(1), f(2), f(3)};
    } else if (is("lighttime", 2)) {
        d.light_time = f(1);
    } else if (is("lightshadow", 2)) {
        // The property says whether to cast shadows and the flag says not to, so 0 sets the flag
        // and any other number clears it.
        if (part_parse_int(t[1]) == 0)
            d.flags |= kFlagNoShadows;
        else
            d.flags &= ~uint32_t{kFlagNoShadows};
    } else if (is("lightcorona", 3) || is("lightcubemapnum", 2) || is("liquidfriction", 2) ||
               is("stainless", 2) || is("staintex", 3) || is("stainsize", 3) || is("staincolor", 3) ||
               is("stainalpha", 3)) {
        // Read by other engines; nothing here draws stains or coronas from effectinfo.
    } else {
        return false;
    }
    return true;
}

} // namespace

void effectinfo_parse(EffectLibrary& library, std::string_view ns, std::string_view text, bool protected_load,
                      std::optional<std::string_view> font) {
    const CellTable cells = part_cell_table(font);
    // The effect being filled; a flag beside a plain value, since GCC's uninitialised-use warning misreads
    // an optional id here.
    bool has_open = false;
    EffectId open{};
    bool blood = false;
    // Closes the open effect, if there is one. Clearing has_open makes a second call harmless, so
    // it can run at each "effect" line and again at the end.
    auto finish = [&] {
        if (has_open) effectinfo_finalize_effect(library, open, blood);
        has_open = false;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lead = text.find_first_not_of(" \t", at);
        if (lead == std::string_view::npos) break;
        // Block comments are recognised only at the start of a line. Text after the closing mark
        // is read as a new line, and an unclosed comment ends the parse.
        if (text.compare(lead, 2, "/*") == 0) {
            std::size_t end = text.find("*/", lead + 2);
            if (end == std::string_view::npos) break;
            at = end + 2;
            continue;
        }
        std::string_view line = line_of(text, at);
        std::vector<std::string> t;
        // Stops at 8 words, more than any property takes, so an overlong line is still rejected by
        // its count.
        for (std::string_view rest = line; t.size() < 8;) {
            auto tok = zcore::cmd_parse_token(rest);
            if (!tok) break;
            t.emplace_back(tok->token);
            rest = tok->rest;
        }
        if (t.empty()) continue;
        if (t[0] == "effect") {
            // Has to come before the new block touches blood or the library, as the previous
            // effect still needs its own blood value.
            finish();
            std::string name = t.size() > 1 ? t[1] : std::string();
            EffectId target = part_lookup_or_add_effect(library, ns, name);
            if (library.effects[target].state != kUndefined) {
                EffectId last_defined = target;
                std::optional<EffectId> free;
                // A repeated name gets a numbered copy linked from the one before: a second "boom"
                // becomes "0+boom", a third "1+boom", chained through assoc as boom, 0+boom,
                // 1+boom. Ids are kept instead of references because each lookup may add a
                // definition. After 64 taken copies the rest of the text is not read.
                for (int i = 0; i < 64 && !free; ++i) {
                    EffectId dup = part_lookup_or_add_effect(library, ns, fmt::format("{}+{}", i, name));
                    if (library.effects[dup].state == kUndefined)
                        free = dup;
                    else
                        last_defined = dup;
                }
                if (!free) {
                    library.messages.emplace_back("Too many duplicate names, gave up");
                    break;
                }
                library.effects[last_defined].assoc = *free;
                target = *free;
            }
            effectinfo_defaults(library.effects[target], protected_load, cells);
            open = target;
            has_open = true;
            blood = false;
            continue;
        }
        // A property before the first "effect" line has nowhere to go, so parsing stops; a bad
        // property inside an effect only adds a message.
        if (!has_open) {
            library.messages.emplace_back("Bad effectinfo file");
            break;
        }
        if (!apply_property(library, open, t, cells, blood))
            library.messages.push_back(
                fmt::format("Particle effect token not recognised, or invalid args: {}", joined(t, 6)));
    }
    // The last effect has no following "effect" line to close it.
    finish();
    library.changed = true;
}

} // namespace zpart
