/*
 * Fills entities and globals from key/value text and runs the program's spawn functions.
 * ed_load_entities parses the whole text, gives each block after the first a new entity, lets
 * ED_ParseEdict store its pairs, applies the skill and mode filters and then executes the function
 * named by the classname. Both ED_ParseEdict and ED_ParseGlobals store through ed_parse_value,
 * which converts by definition type and writes raw words. The time global is set before the first
 * spawn function runs, and self before each one.
 */
#include "zvm/spawn.h"

#include "zvm/edict.h"

#include "zcore/game_text.h"
#include "zformats/entity_text.h"

#include <cstring>
#include <fmt/format.h>

namespace zvm {

namespace {

// A text in double quotation marks with quotes, backslashes and control characters escaped.
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case 0:
            out += "\\0";
            break;
        default:
            if (c < 0x20 || c == 0x7F)
                out += fmt::format("\\u{{{:x}}}", c);
            else
                out.push_back(ch);
        }
    }
    out.push_back('"');
    return out;
}

// Finds the first word of a value in an entity, or in the globals when no entity is given. Null
// means that the whole width does not fit; ed_parse_value then skips the store but still reports
// success for a value that parses.
uint32_t* target_words(Vm& vm, std::optional<uint32_t> entity, uint32_t offset, uint32_t width) {
    if (entity) {
        if (*entity >= vm.edicts.slot_count() ||
            static_cast<uint64_t>(offset) + width > vm.edicts.entity_fields)
            return nullptr;
        return &vm.edicts.word(*entity, offset);
    }
    if (static_cast<uint64_t>(offset) + width > vm.globals.size()) return nullptr;
    return vm.globals.data() + offset;
}

// Words hold the bit pattern of a float, not a converted number: 1.0 is stored as 0x3F800000.
uint32_t float_bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

} // namespace

namespace {

// The first 1023 characters as a view into the text. A text of at most 1023 bytes has at most that many
// characters, so the common short key or value needs no walk.
std::string_view ed_cut_view(std::string_view text) {
    if (text.size() <= 1023) return text;
    size_t pos = 0, count = 0;
    // Steps over whole characters, so the cut does not split one, and 1023 two-byte characters
    // keep all their 2046 bytes.
    while (pos < text.size() && count < 1023) {
        zcore::utf8_next(text, pos);
        ++count;
    }
    return text.substr(0, pos);
}

} // namespace

std::string ed_cut_text(std::string_view text) {
    return std::string(ed_cut_view(text));
}

bool ed_parse_value(Vm& vm, std::optional<uint32_t> entity, const ProgsDef& def, std::string_view value) {
    const auto type = static_cast<ProgsDefType>(def.type_bits());
    const uint32_t width = type == ProgsDefType::Vector ? 3 : 1;
    switch (type) {
    case ProgsDefType::String:
    case ProgsDefType::Float:
    case ProgsDefType::Vector:
    case ProgsDefType::Entity:
    case ProgsDefType::Field:
    case ProgsDefType::Function:
        break;
    // Void, pointer and unknown types are accepted, and the target stays as it was.
    default:
        return true;
    }
    uint32_t* w = target_words(vm, entity, def.offset, width);
    switch (type) {
    case ProgsDefType::String: {
        // The handle that comes back is negative, so a stored string word is nonzero even for an
        // empty value. ed_load_entities relies on this when it takes a zero classname word to mean
        // that no classname was given.
        int32_t h = strings_unescape_entity(vm.strings, zcore::utf8_to_latin1(value));
        if (w) *w = static_cast<uint32_t>(h);
        return true;
    }
    case ProgsDefType::Float:
        if (w) *w = float_bits(vm_atof(value));
        return true;
    case ProgsDefType::Vector: {
        float v[3] = {0, 0, 0};
        size_t start = 0;
        // Splits at single spaces, and missing parts stay 0: "10 20" ends its first part at 2 and
        // its second at 5, giving 10, 20, 0. Two spaces in a row make an empty part that still
        // uses up a component.
        for (int k = 0; k < 3 && start <= value.size(); ++k) {
            size_t end = value.find(' ', start);
            if (end == std::string_view::npos) end = value.size();
            v[k] = vm_atof(value.substr(start, end - start));
            if (end == value.size()) break;
            start = end + 1;
        }
        if (w)
            for (int k = 0; k < 3; ++k) w[k] = float_bits(v[k]);
        return true;
    }
    case ProgsDefType::Entity:
        // Stored as an integer, unlike the float case: the text "5" becomes the word 5, not the
        // bits of 5.0.
        if (w) *w = static_cast<uint32_t>(zcore::float_to_int(vm_atof(value)));
        return true;
    case ProgsDefType::Field: {
        const ProgsDef* f = progs_find_field(vm.progs, value);
        if (!f) return false;
        if (w) *w = vm_gint(vm, f->offset);
        return true;
    }
    case ProgsDefType::Function: {
        auto fn = progs_find_function(vm.progs, value);
        if (!fn) return false;
        if (w) *w = *fn;
        return true;
    }
    default:
        return true;
    }
}

VmResult<ParseEdictResult> ED_ParseEdict(Vm& vm, VmHost& host, uint32_t e, const EntityPairs& pairs) {
    if (e >= vm.edicts.slot_count()) return vm_error(fmt::format("ED_ParseEdict: bad entity {}", e));
    // Entity 0 keeps the values it already holds; another entity starts from zero, so nothing of
    // the slot's former use shows through.
    if (e != 0) {
        auto row = vm.edicts.fields(e);
        std::fill(row.begin(), row.end(), 0u);
    }
    ParseEdictResult result;
    if (pairs.empty()) {
        ed_free(vm, e);
        return result;
    }
    result.had_keys = true;
    for (const auto& [raw_key, raw_value] : pairs) {
        std::string_view key = ed_cut_view(raw_key);
        std::string_view value = ed_cut_view(raw_value);
        bool angle_rewrite = false;
        // These exact names are matched before trailing spaces are dropped, so "angle " with a
        // space is looked up as the field angle and its value is not rewritten.
        if (key == "angle") {
            key = "angles";
            angle_rewrite = true;
        } else if (key == "light") {
            key = "light_lev";
        } else {
            while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
            if (!key.empty() && key[0] == '_') continue;
        }
        if (key == "alpha") {
            result.alpha_seen = true;
            result.alpha = vm_atof(value);
        }
        if (key == "emiteffect" || key == "traileffect") {
            const ProgsDef* num =
                progs_find_field(vm.progs, key == "emiteffect" ? "emiteffectnum" : "traileffectnum");
            if (num) {
                // The effect's name is stored as its number in the num field. If that field is
                // missing or the host has no number for the name, the pair goes on to the ordinary
                // lookup under its own key.
                if (auto effect = host.particle_effect_num(value)) {
                    if (!ed_parse_value(vm, e, *num, fmt::format("{}", *effect)))
                        return vm_error("ED_ParseEdict: parse error");
                    continue;
                }
            }
        }
        const ProgsDef* def = progs_find_field(vm.progs, key);
        if (!def) {
            bool silent =
                (key.size() >= 3 && key.compare(0, 3, "sky") == 0) || key == "alpha" || key == "fog";
            if (!silent) host.developer_print(fmt::format("\"{}\" is not a field\n", key));
            continue;
        }
        // Declared outside the branch because value becomes a view into it and must stay valid
        // through ed_parse_value. An angle of 90 becomes "0 90 0".
        std::string rewritten;
        if (angle_rewrite) {
            rewritten = fmt::format("0 {} 0", value);
            value = rewritten;
        }
        if (!ed_parse_value(vm, e, *def, value)) return vm_error("ED_ParseEdict: parse error");
    }
    return result;
}

// Unlike ED_ParseEdict, this takes keys and values as they stand, without the 1023-character cut
// or the key rewriting. Globals stored before a failure keep their new values.
VmResult<void> ED_ParseGlobals(Vm& vm, VmHost& host, const EntityPairs& pairs) {
    for (const auto& [key, value] : pairs) {
        const ProgsDef* def = progs_find_global(vm.progs, key);
        if (!def) {
            host.print(fmt::format("'{}' is not a global\n", key));
            continue;
        }
        if (!ed_parse_value(vm, std::nullopt, *def, value)) return vm_error("ED_ParseGlobals: parse error");
    }
    return vm_ok();
}

EntityLoadReport ed_load_entities(Vm& vm, VmHost& host, std::string_view text, const EntityLoadFlags& flags) {
    EntityLoadReport report;
    // Parsing comes first, so malformed text ends the load before anything in the VM has changed.
    auto lump = zformats::entities_parse(text);
    if (!lump) {
        const zformats::FormatError& err = lump.error();
        report.error = vm_error(fmt::format("ED_LoadFromFile: Error {{ format: {}, msg: {} }}",
                                            debug_quoted(err.format), debug_quoted(err.message)));
        return report;
    }
    vm_set_gfloat(vm, vm.ofs_time, static_cast<float>(vm.vm_time));
    const ProgsDef* spawnflags_def = progs_find_field(vm.progs, "spawnflags");
    EntityLoadCounts& counts = report.counts;
    for (uint32_t index = 0; index < lump->entities.size(); ++index) {
        const zformats::EntityKeys& block = lump->entities[index];
        // Moves the report out, so its result must be returned at once. The counts of the blocks
        // before the failure go with it.
        auto stop = [&](VmError error) {
            report.error = std::move(error);
            report.failed_entity = index;
            report.failed_line = zformats::entity_text_line(text, block.offset);
            return std::move(report);
        };
        uint32_t e = 0;
        if (index > 0) {
            auto a = ED_Alloc(vm);
            if (!a) return stop(std::move(a).take_error());
            e = *a;
        }
        auto parsed = ED_ParseEdict(vm, host, e, block.pairs);
        if (!parsed) return stop(std::move(parsed).take_error());

        if (vm.edicts.word(e, vm.field_classname) == 0) {
            host.print("No classname for:" + ed_print(vm, e));
            ed_free(vm, e);
            ++counts.no_classname;
            continue;
        }
        // The field holds a float, which has to become an integer before its bits can be tested.
        int32_t spawnflags =
            spawnflags_def ? zcore::float_to_int(vm.edicts.word_float(e, spawnflags_def->offset)) : 0;
        auto classname_bytes = ed_get_string(vm, e, vm.field_classname);
        std::string_view cls = classname_bytes ? *classname_bytes : std::string_view();
        bool inhibit = false;
        // Deathmatch looks at bit 2048 alone. Otherwise the skill picks the bit: spawnflags 768 is
        // 256 + 512, so the entity is dropped at skill 0 and 1 and stays from skill 2 up.
        if (flags.deathmatch) {
            inhibit = (spawnflags & 2048) != 0;
        } else {
            inhibit = (flags.skill == 0 && (spawnflags & 256)) || (flags.skill == 1 && (spawnflags & 512)) ||
                      (flags.skill >= 2 && (spawnflags & 1024));
        }
        if (flags.no_monsters && cls.size() >= 8 && cls.substr(0, 8) == "monster_") inhibit = true;
        if (inhibit) {
            ed_free(vm, e);
            ++counts.inhibited;
            continue;
        }
        auto fn = progs_find_function(vm.progs, ed_classname(vm, e));
        if (!fn) {
            host.print("No spawn function for:" + ed_print(vm, e));
            ed_free(vm, e);
            ++counts.no_spawn_function;
            continue;
        }
        vm_set_gint(vm, vm.ofs_self, e);
        // An error in one spawn function ends the whole load, and its block is not counted as
        // spawned.
        if (auto r = PR_ExecuteProgram(vm, host, *fn); !r) return stop(std::move(r).take_error());
        ++counts.spawned;
    }
    host.developer_print(fmt::format("{} entities inhibited\n", counts.inhibited));
    return report;
}

VmResult<EntityLoadCounts> ed_load_from_file(Vm& vm, VmHost& host, std::string_view text,
                                             const EntityLoadFlags& flags) {
    EntityLoadReport report = ed_load_entities(vm, host, text, flags);
    if (report.error) return std::move(*report.error);
    return report.counts;
}

} // namespace zvm
