// Hit and kill feedback sounds: short recipes of tone and noise voices, shaped by the player's settings
// (the s_hit_* and s_kill_* cvars) and turned into an Sfx at the output rate.
//
//   FeedbackKind, feedback_kind_name(kind)     Click .. Coin
//   FeedbackParams, feedback_params_sanitize   ranges, and defaults for values that are not finite
//   feedback_synth(params, rate)               "combat/<Kind>", mono, no loop
#pragma once

#include "zsound/sound.h"

#include <cstdint>
#include <string_view>

namespace zsound {

enum class FeedbackKind : uint8_t { Click, Tick, Pop, Blip, Chime, Clink, Thud, Knock, Coin };
inline constexpr std::size_t kFeedbackKinds = 9;

std::string_view feedback_kind_name(FeedbackKind kind);

struct FeedbackParams {
    FeedbackKind kind = FeedbackKind::Click;
    float volume = 0.6f;
    float length = 1;
    float speed = 1;
    float pitch = 1;
    float bass = 0;
    float treble = 0;
    float drive = 0;
    float echo = 0;
    float reverb = 0;
};

FeedbackParams feedback_params_sanitize(FeedbackParams params);
Sfx feedback_synth(FeedbackParams params, uint32_t output_rate);

} // namespace zsound
