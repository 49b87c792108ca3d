// Block-structured particle configs: finding a config by name, reading its commands and effect blocks.
#include "zpart/effects.h"
#include "zpart/numbers.h"
#include "zpart/scripts.h"
#include "zpart/textures.h"

#include "zcore/ascii.h"
#include "zcore/cmd.h"
#include "zcore/game_text.h"

#include <algorithm>
#include <fmt/format.h>

namespace zpart {

// Cuts the next line off the cursor, newline included, and moves past it. "a\nb" gives "a\n", then
// "b", then nothing; an empty line still comes back as "\n", so it isn't mistaken for the end.
std::optional<std::string_view> part_next_line(LineCursor& c) {
    if (c.rest.empty()) return std::nullopt;
    std::size_t nl = c.rest.find('\n');
    std::size_t len = nl == std::string_view::npos ? c.rest.size() : nl + 1;
    std::string_view line = c.rest.substr(0, len);
    c.rest.remove_prefix(len);
    return line;
}

// Only the text before the first newline is split, and the old contents of `out` are dropped.
// Words past the argument limit are left out.
void part_tokenize_line(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t nl = line.find('\n');
    std::string_view rest = nl == std::string_view::npos ? line : line.substr(0, nl);
    while (out.size() < zcore::kCmdMaxArgs) {
        auto token = zcore::cmd_parse_token(rest);
        if (!token) break;
        out.push_back(token->token);
        rest = token->rest;
    }
}

// Accepts 1 to 63 letters, digits, '_', '+' or '-'. Dots and slashes are refused, so the name
// can't lead to another directory when it becomes part of a path.
bool part_config_name_ok(std::string_view name) {
    if (name.empty() || name.size() > 63) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '+' || c == '-';
    });
}

namespace {

std::string text_of(const std::vector<uint8_t>& bytes) {
    return zcore::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Index of the first character of code 33 or more, or the size when there is none.
std::size_t first_visible(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && static_cast<uint8_t>(line[i]) < 33) ++i;
    return i;
}

bool starts_with_prefix_plus(const EffectDef& d) {
    return !d.name.empty() && d.name[0] == '+';
}

// Reads one effect block whose `r_part` line named `block_name`; false when the rest of the file is not read.
bool read_block(EffectLibrary& lib, LineCursor& lines, std::string_view ns, bool protect,
                std::string_view block_name) {
    auto first = part_next_line(lines);
    if (!first) return false;
    std::size_t v = first_visible(*first);
    if (part_is_blank(*first) || v >= first->size() || (*first)[v] != '{') {
        lib.messages.emplace_back("This is a multiline command and should be used within config files");
        return true;
    }
    // A leading '+' means the block adds a further effect to the base instead of redefining it.
    // The '+' is removed so that both forms look up the same base.
    bool chain = !block_name.empty() && block_name[0] == '+';
    std::string name(chain ? block_name.substr(1) : block_name);
    EffectId base = part_lookup_or_add_effect(lib, ns, name);

    // An on-demand config may not replace a protected effect. Its block is skipped by counting
    // braces, and returning true lets the rest of the file be read.
    if (protect && lib.effects[base].state == kProtected) {
        int depth = 1;
        while (auto line = part_next_line(lines)) {
            std::size_t b = first_visible(*line);
            if (b < line->size() && (*line)[b] == '}')
                --depth;
            else if (b < line->size() && (*line)[b] == '{')
                ++depth;
            if (depth == 0) return true;
        }
        return false;
    }

    EffectId target = base;
    if (!chain) {
        // A redefined base drops its old chain. Linked effects whose names start with '+' were
        // made by earlier chain blocks and become undefined, which frees their names for reuse.
        // The walk stops at the first other name, since that is an effect in its own right, and
        // the step limit ends it if the links form a ring.
        if (lib.effects[base].state != kUndefined && lib.effects[base].assoc) {
            std::optional<EffectId> at = lib.effects[base].assoc;
            for (std::size_t steps = 0; at && steps <= lib.effects.size(); ++steps) {
                EffectDef& linked = lib.effects[*at];
                if (!starts_with_prefix_plus(linked)) break;
                linked.state = kUndefined;
                at = linked.assoc;
            }
        }
    } else if (lib.effects[base].state != kUndefined) {
        EffectId current = base;
        std::optional<EffectId> free;
        // Each name is built from the one before: for "fire" the tries are "+0fire", then
        // "+1+0fire". Defined links are stepped over until an undefined one is found, so `current`
        // ends as the last effect in use, to which the new one is attached.
        for (int i = 0; i < 64; ++i) {
            EffectId next =
                part_lookup_or_add_effect(lib, ns, fmt::format("+{}{}", i, lib.effects[current].name));
            if (lib.effects[next].state == kUndefined) {
                free = next;
                break;
            }
            current = next;
        }
        // All 64 names are taken; the false result also stops the reading of the rest of the
        // config.
        if (!free) {
            lib.messages.emplace_back("Too many duplicate names, gave up");
            return false;
        }
        if (lib.effects[current].assoc)
            lib.messages.push_back(fmt::format("warning: assoc on particle chain {} overridden", name));
        lib.effects[current].assoc = *free;
        target = *free;
    }

    // Kept to put back should the text end inside the block: the definition stays in its old state.
    uint8_t old_state = lib.effects[target].state;
    part_effect_reset(lib.effects[target]);
    BlockFlags given;
    std::optional<std::string_view> pending;
    for (;;) {
        // A line handed back by the keyword parser goes first; taking a new one from the cursor
        // would skip it.
        std::optional<std::string_view> line = pending ? pending : part_next_line(lines);
        pending.reset();
        if (!line) {
            lib.messages.push_back(
                fmt::format("Unexpected end of buffer with effect {}", lib.effects[target].name));
            lib.effects[target].state = old_state;
            part_sanitize_floats(lib.effects[target]);
            lib.changed = true;
            return false;
        }
        std::string_view rest = line->substr(first_visible(*line));
        if (!rest.empty() && rest[0] == '}') break;
        pending = part_parse_block_line(lib, target, ns, rest, lines, given);
    }

    // The reference is taken only now because keyword lines can add effects, and growing the
    // library could leave an older reference dangling.
    EffectDef& d = lib.effects[target];
    // Blocks read on demand end as defined, others as protected, which is the state the check near
    // the top refuses to overwrite.
    d.state = protect ? kDefined : kProtected;
    if (d.clip_count < 1) d.clip_count = 1;
    // With no explicit type, one is derived from texture and scale. An effect without a texture
    // becomes a spark when its scale is 0 and a spark fan otherwise.
    if (!given.type_given) {
        if (d.type == kTypeNormal && d.texture.empty())
            d.type = d.scale == 0 ? kTypeSpark : kTypeSparkfan;
        else if (d.type == kTypeSpark && !d.texture.empty())
            d.type = kTypeTexturedSpark;
        else if (d.type == kTypeSpark && d.scale != 0)
            d.type = kTypeSparkfan;
    }
    // Turns the total change into a rate over the lifetime: a change of 1 with alpha 0.5 and die 2
    // gives -0.25, which takes the alpha to 0 in exactly that time.
    if (!given.alpha_delta_given) d.alpha_delta = -d.alpha_delta / d.die * d.alpha;
    part_finalize_effect(d, lib.render_options, lib.messages);
    // The default is 1/128, the same as writing "beamtexstep 128".
    if (d.type == kTypeBeam && !given.beam_step_given) d.rotation_start = 0.0078125f;
    // Collects each sound name once for the whole library; unnamed sounds are passed over.
    for (const SoundSpec& s : d.sounds)
        if (!s.name.empty() &&
            std::find(lib.sound_names.begin(), lib.sound_names.end(), s.name) == lib.sound_names.end())
            lib.sound_names.push_back(s.name);
    lib.changed = true;
    return true;
}

} // namespace

// Takes one command per line and lets read_block consume the lines of an effect from the same
// cursor, so the loop continues after the closing brace.
void part_read_config_text(EffectLibrary& lib, std::string_view config_name, std::string_view text,
                           bool on_demand) {
    LineCursor lines{text};
    std::string ns(config_name);
    // On-demand reading starts out protective, but a namespace line with a fourth word can switch
    // this for the blocks after it.
    bool protect = on_demand;
    std::vector<std::string_view> a;
    a.reserve(16);
    while (auto line = part_next_line(lines)) {
        part_tokenize_line(*line, a);
        if (a.empty()) continue;
        if (a[0] == "r_part") {
            if (a.size() == 2) {
                // False means the text ended inside a block or no chain name was free, so the
                // remaining lines are given up.
                if (!read_block(lib, lines, ns, protect, a[1])) return;
            } else if (a.size() > 2 && a[1] == "namespace") {
                ns = std::string(a[2]);
                if (a.size() > 3) protect = part_parse_int(a[3]) != 0;
            } else {
                lib.messages.emplace_back("No name for particle effect");
            }
        } else if (a[0] == "r_effect" || a[0] == "r_trail") {
            part_bind_model_effect(lib, std::vector<std::string>(a.begin(), a.end()));
        } else if (a[0] == "r_partredirect") {
            (void)part_parse_redirect(lib, std::vector<std::string>(a.begin() + 1, a.end()));
        } else {
            lib.messages.push_back(fmt::format("Unknown particle command {}\"", a[0]));
        }
    }
}

bool part_load_config(EffectLibrary& lib, std::string_view name, bool on_demand, bool warn_missing,
                      FileSource& files) {
    if (name.empty()) return false;
    if (std::find(lib.loaded_configs.begin(), lib.loaded_configs.end(), name) != lib.loaded_configs.end())
        return false;
    // Recorded before any file is opened, so a name that can't be found isn't searched for again
    // on later calls.
    lib.loaded_configs.emplace_back(name);
    // This name needs no file; being listed as loaded is enough.
    if (name == "classic") return true;
    // Config names arrive from servers and maps: only plain names become file paths.
    if (part_config_name_ok(name)) {
        auto bytes = files.load(fmt::format("particles/{}.cfg", name));
        // The particles directory has priority; the bare name is tried only when nothing is there.
        if (!bytes) bytes = files.load(fmt::format("{}.cfg", name));
        if (bytes) {
            part_read_config_text(lib, name, text_of(*bytes), on_demand);
            part_load_textures(lib, files);
            return true;
        }
        if (name == "effectinfo" || name.starts_with("effectinfo_")) {
            auto font = files.load("particles/particlefont.txt");
            auto text = files.load(fmt::format("{}.txt", name));
            if (text) {
                std::optional<std::string> font_text;
                // Held in a local string because the parser gets only a view, which must stay
                // valid during the call.
                if (font) font_text = text_of(*font);
                effectinfo_parse(lib, name, text_of(*text), false,
                                 font_text ? std::optional<std::string_view>(*font_text) : std::nullopt);
            } else {
                lib.messages.push_back(fmt::format("{}.txt not found", name));
            }
            part_load_textures(lib, files);
            return true;
        }
    }
    if (warn_missing)
        lib.messages.push_back(fmt::format("Warning: Couldn't find particle description {}", name));
    return false;
}

// With no arguments it lists the redirects, with one it shows that name's target, and with two or
// more it changes the table. Only the listing forms return text.
std::vector<std::string> part_parse_redirect(EffectLibrary& lib, const std::vector<std::string>& args) {
    std::vector<std::string> out;
    if (args.empty()) {
        for (const EffectRedirect& r : lib.redirects) out.push_back(fmt::format("{} -> {}", r.from, r.to));
        return out;
    }
    if (args.size() == 1) {
        for (const EffectRedirect& r : lib.redirects)
            if (zcore::ascii_iequals(r.from, args[0])) {
                out.push_back(fmt::format("particle {} is currently remapped to {}", r.from, r.to));
                break;
            }
        return out;
    }
    const std::string& from = args[0];
    const std::string& to = args[1];
    auto it = std::find_if(lib.redirects.begin(), lib.redirects.end(),
                           [&](const EffectRedirect& r) { return zcore::ascii_iequals(r.from, from); });
    // The old entry goes first, so a name has at most one redirect, compared without regard to
    // case. An empty target, or one equal to the name, therefore just removes it.
    if (it != lib.redirects.end()) lib.redirects.erase(it);
    if (!to.empty() && !zcore::ascii_iequals(from, to))
        lib.redirects.insert(lib.redirects.begin(), {from, to});
    lib.changed = true;
    return out;
}

void part_bind_model_effect(EffectLibrary& lib, const std::vector<std::string>& argv) {
    const std::string command = argv.empty() ? std::string() : argv[0];
    std::string model = argv.size() > 1 ? argv[1] : std::string();
    std::string effect = argv.size() > 2 ? argv[2] : std::string();
    bool is_effect = command == "r_effect";
    uint32_t flags = 0;
    // Only `r_effect` takes flag words; for `r_trail` anything after the effect name is ignored.
    if (is_effect)
        for (std::size_t i = 3; i < argv.size(); ++i) {
            const std::string& w = argv[i];
            if (w == "0") {
            } else if (w == "1" || w == "replace")
                flags |= kBindReplace;
            else if (w == "forward" || w == "forwards")
                flags |= kBindForward;
            else
                lib.messages.push_back(fmt::format("{} {}: unknown flag {}", command, model, w));
        }
    // Matches anywhere in the path, so "progs/player.mdl" is refused, and so is any model whose
    // name merely contains "flag".
    for (std::string_view refused : {"player", "eyes", "flag", "tf_stan", ".bsp", "turr"})
        if (model.find(refused) != std::string::npos) {
            lib.messages.push_back(fmt::format("Sorry: Not allowed to attach effects to model {}\"", model));
            return;
        }
    if (model.size() >= 64 || effect.size() >= 64) return;
    uint8_t kind = is_effect ? 1 : 0;
    // Model and kind together are the key: a repeated command updates its entry in place, while
    // one model can have both an effect and a trail.
    for (ModelEffectBinding& b : lib.model_bindings)
        if (b.model == model && b.kind == kind) {
            b.effect = effect;
            b.flags = flags;
            lib.changed = true;
            return;
        }
    lib.model_bindings.insert(lib.model_bindings.begin(), {model, effect, flags, kind});
    lib.changed = true;
}

} // namespace zpart
