// Sound captions: a short bracketed text for each sound whose name a fixed table knows, merged with
// its repeats, at most four on screen.
//
//   CaptionEntry, kMaxCaptions         one caption shown, and how many stay
//   caption_for(sound)                 the table's text for a sound name (empty: none)
//   caption_note(list, sound, now)     a played sound's caption joins the list
//   captions_age(list, now)            drops what was shown long enough (2.5 s)
//   caption_text(entry)                what is drawn: the translated text and "  x" and the count
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::program {

struct CaptionEntry {
    std::string_view text; // one of the table's texts
    double time = 0;       // host time of the latest occurrence
    uint32_t count = 1;
};

inline constexpr std::size_t kMaxCaptions = 4;
inline constexpr double kCaptionSeconds = 2.5;

std::string_view caption_for(std::string_view sound);
void caption_note(std::vector<CaptionEntry>& list, std::string_view sound, double now);
void captions_age(std::vector<CaptionEntry>& list, double now);
std::string caption_text(const CaptionEntry& entry);

} // namespace zorva::program
