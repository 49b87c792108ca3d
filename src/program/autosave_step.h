// The death prompt and the autosave triggers of a single-player game, once a frame after the client step.
//
//   AutosaveWatch, AutosaveSwitches, AutosaveMemory   the counters of a frame, the trigger settings, and
//                                                     what the step keeps (previous watch, last trigger)
//   autosave_trigger(memory, watch, switches, entered_by_load)   the label of this frame's autosave, if any
//   autosave_text_tagged(text, label)                 a save text with its comment line made the autosave tag
//   death_prompt_autosave_step(host)                  the whole step
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorva::program {

struct Host;

struct AutosaveWatch {
    int32_t total_secrets = 0, found_secrets = 0, total_monsters = 0, killed_monsters = 0;
    double time = 0;
    uint64_t keys = 0; // key bits in the low 32 bits, two 4-bit key counters in bytes 4 and 5
};

struct AutosaveSwitches {
    bool entry = false, secret = false, monsters = false, secrets = false, key = false;
    float interval_minutes = 0;
};

struct AutosaveMemory {
    std::optional<AutosaveWatch> watch;
    double last_trigger = 0;
    bool death_prompt_shown = false;
};

// Replaces the watch with `now` whatever the answer.
std::optional<std::string_view> autosave_trigger(AutosaveMemory& memory, const AutosaveWatch& now,
                                                 const AutosaveSwitches& switches, bool entered_by_load);

std::string autosave_text_tagged(std::string_view text, std::string_view label);

void death_prompt_autosave_step(Host& host);

} // namespace zorva::program
