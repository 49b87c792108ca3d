// Block configs and effectinfo scripts from bytes: the first byte picks the dialect (and whether a
// particlefont.txt comes first, up to a zero byte), the rest is the text. After the load, a few
// lookups run with names taken from the text.
#include "zpart/effects.h"
#include "zpart/resolve.h"
#include "zpart/scripts.h"

#include "tests/support/fuzz.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace {

// Lays a seed out the way the entry point reads it back: the mode byte at index 0, the text from
// index 1. An empty text still gives one byte, which passes the size check there.
std::vector<uint8_t> input(uint8_t mode, std::string_view s) {
    // Sized once and filled: GCC's bounds warning misreads an insert after a one-element vector.
    std::vector<uint8_t> out(s.size() + 1);
    out[0] = mode;
    std::copy(s.begin(), s.end(), out.begin() + 1);
    return out;
}

// First bytes 0 to 3 reach each of the four modes. Being below 4 they leave the higher bits clear,
// so all these seeds start with render options -1, false, false, 1.
zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        input(
            0,
            "r_part foo\n{\ntexture t\ncount 3\nassoc bar\natlas 4 5 9\nsound a.wav vol=1\n}\n"
            "r_part +foo\n{\nstep 0\n}\nr_part namespace x 1\nr_partredirect a foo\nr_effect m.mdl foo 1\n"),
        input(0, "r_part a\n{\nshader\n{\n{\n}\n}\nrampindex 300\nrampmode lerp\nunderwater lava goo\n}\n"),
        input(1, "effect foo\ncount 1\ntex -3 9\nalpha 0 256 64\neffect foo\ntype decal\ntrailspacing 0\n"),
        input(2, "9 0.5 0.25 0.75 0.5\n"
                 "\0effect a\ntex 9 12\ncolor 0xff0000 0x0000ff\n/* c */ effect b\ntype blood\n"),
        input(3, "r_part TE_EXPLOSION2\n{\nassoc TE_EXPLOSION2_1_1\n}\n"),
    };
});

// Lists the messages the library may leave. Where a message quotes script text, only its fixed
// start, end or middle is compared; the others must match whole. A message that fits no entry
// fails the run, so new or reworded wording in the loader or the lookups needs a change here too.
bool known_message(std::string_view m) {
    auto pre = [&](std::string_view p) { return m.starts_with(p); };
    auto post = [&](std::string_view p) { return m.ends_with(p); };
    auto has = [&](std::string_view p) { return m.find(p) != std::string_view::npos; };
    return pre("Warning: Couldn't find particle description ") || post(".txt not found") ||
           (pre("Unknown particle command ") && post("\"")) || m == "No name for particle effect" ||
           m == "This is a multiline command and should be used within config files" ||
           m == "Too many duplicate names, gave up" ||
           (pre("warning: assoc on particle chain ") && post(" overridden")) ||
           pre("Unexpected end of buffer with effect ") || has(": unknown flag ") ||
           (pre("Sorry: Not allowed to attach effects to model ") && post("\"")) ||
           post(": Particle has a ramp mode but no ramp") || post(": Particle has a ramp but no ramp mode") ||
           (pre("Assosiation of ") && post(" would cause infinate loop")) ||
           (pre("effect ") && post(" wraps across an atlased line")) || pre("Bad named argument: ") ||
           post(": both over and under water") || has(": unknown contents: ") || m == "Bad effectinfo file" ||
           pre("Particle effect token not recognised, or invalid args: ") ||
           (pre("effectinfo type ") && post(" not supported")) ||
           (pre("effectinfo 'blend ") && post("' not supported")) ||
           (pre("effectinfo 'orientation ") && post("' not supported"));
}

// One NaN or infinity among the visited fields fails the run.
void check_floats(const zpart::EffectDef& d) {
    zpart::part_visit_floats(d, [](const float& f) { ZORVA_FUZZ_CHECK(std::isfinite(f)); });
}

} // namespace

// The order is load, lookups, then checks, so the limits are tested on the library as the lookups
// leave it, not just as the loader built it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0] % 4;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    zpart::EffectLibrary lib;
    // The byte that gives the mode also gives the options. For 0x46 (70) the mode is 70 % 4 = 2,
    // the first option is 70 / 4 % 3 - 1 = 1, bit 0x40 turns the second on and bit 0x80 leaves the
    // third off.
    lib.render_options = {static_cast<float>(data[0] / 4 % 3) - 1, (data[0] & 0x40) != 0,
                          (data[0] & 0x80) != 0, 1};
    zpart::MemoryFileSource files;
    files.add("textures/t.png", std::string_view("x"));
    if (mode == 0 || mode == 3) {
        files.add("particles/fz.cfg", rest);
        // Modes 0 and 3 load the same file with the same text; only this third argument tells them
        // apart.
        zpart::part_load_config(lib, "fz", mode == 3, true, files);
    } else {
        std::string_view font, text = rest;
        if (mode == 2) {
            // The text "ab", zero, "cd" splits into font "ab" and script "cd". With no zero byte
            // the whole rest is the font and the script is empty; a zero in last place also gives
            // an empty script, since substr accepts a start equal to the size.
            std::size_t zero = rest.find('\0');
            font = rest.substr(0, zero);
            text = zero == std::string_view::npos ? std::string_view{} : rest.substr(zero + 1);
            files.add("particles/particlefont.txt", font);
        }
        files.add("effectinfo.txt", text);
        zpart::part_load_config(lib, "effectinfo", false, true, files);
    }
    // Names from the text, looked up as a server would send them.
    for (std::size_t i = 0, n = 0; i < lib.effects.size() && n < 8; ++i, ++n) {
        // A copy, so the name stays valid if a lookup grows lib.effects and moves its elements.
        // The loop rereads the size each time but stops after eight names.
        std::string name = lib.effects[i].name;
        zpart::part_find_effect(lib, name, files);
        zpart::part_find_effect(lib, "TE_EXPLOSION2_" + std::to_string(i) + "_3", files);
        zpart::part_find_effect(lib, lib.effects[i].namespace_ + "." + name, files);
    }
    zpart::part_model_effects(lib, "m.mdl", files);

    // Memory in proportion to the text: a line makes a few definitions and one message at most.
    ZORVA_FUZZ_CHECK(lib.effects.size() <= 4 * size + 64);
    std::size_t message_bytes = 0;
    for (const std::string& m : lib.messages) {
        ZORVA_FUZZ_CHECK(known_message(m));
        message_bytes += m.size();
    }
    // Both limits have a fixed part for tiny inputs: 100 bytes of input allow 464 effects and
    // 13696 message bytes.
    ZORVA_FUZZ_CHECK(message_bytes <= 96 * size + 4096);
    for (const auto& d : lib.effects) {
        for (const auto* link : {&d.assoc, &d.clip_effect, &d.inwater_effect, &d.emit_effect})
            if (*link) ZORVA_FUZZ_CHECK(**link < lib.effects.size());
        if (d.texture_slot) ZORVA_FUZZ_CHECK(*d.texture_slot < lib.texture_slots.size());
        if (d.state != zpart::kUndefined) check_floats(d);
        // Every assoc chain ends.
        std::optional<zpart::EffectId> at = d.assoc;
        std::size_t steps = 0;
        while (at) {
            // A walk with more steps than there are effects must have met one of them twice. With
            // three effects and a loop a, b, a the fourth step fails, so a cycle ends the run
            // instead of hanging it.
            ZORVA_FUZZ_CHECK(++steps <= lib.effects.size());
            at = lib.effects[*at].assoc;
        }
    }
    return 0;
}
