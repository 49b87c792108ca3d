// Sound start-up: the SoundHandle with its mixer at 48000 Hz and, where a platform runs, the audio output
// whose callback mixes on SDL's audio thread.
//
//   SoundStart                    what start-up makes: handle, shared mixer state, output, file slot
//   sound_start(sp, platform, err)   all of it, or none when no audio output opens (headless runs
//                                 included: nothing would drain the mixer's queue); the caller skips it
//                                 with -nosound and on a dedicated server
//   sound_files_attach(start, sp) the handle's loader reads through this search path from now on
#pragma once

#include "zcore/fs.h"
#include "zinput/audio.h"
#include "zinput/platform.h"
#include "zsound/audio_shared.h"
#include "zsound/sound.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace zorva::program {

inline constexpr uint32_t kSoundRate = 48000;

struct SoundStart {
    std::unique_ptr<zsound::SoundHandle> handle;
    std::shared_ptr<zsound::AudioShared> shared;
    std::optional<zinput::AudioOutput> output;
    // The search path the loader reads through; empty until attached, when every load finds nothing.
    std::shared_ptr<const zcore::SearchPath*> files = std::make_shared<const zcore::SearchPath*>(nullptr);
};

// `sp` is the search path as it stands at start-up (for the ambient sounds).
std::optional<SoundStart> sound_start(const zcore::SearchPath& sp, const zinput::PlatformContext* platform,
                                      const std::function<void(std::string_view)>& err);

void sound_files_attach(SoundStart& start, const zcore::SearchPath& sp);

} // namespace zorva::program
