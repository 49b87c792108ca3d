// The names of capture files: time stamps, cleaned names, free paths and the export page's file name.
//
//   utc_timestamp_of(seconds), utc_timestamp_now()   "YYYYMMDD-hhmmss" in UTC (before 1970 counts as 1970)
//   video_file_name_sanitize(text)    letters, digits (any script), '-', '_' and '.' kept, the rest '_';
//                                     dots trimmed from both ends: one file name, never "." or ".."
//   capture_output_path(folder, base, extension)   folder/base+ext, else the first free base_N+ext (N >= 2)
//   capture_container_extension(codec)             ".webm" for codec 3, else ".mp4"
//   export_file_name_clean(text, extension)        the export page's name field made a file stem
//   capture_encoder_name_ok(name)                  an encoder name is one ffmpeg word of [A-Za-z0-9_-]
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorva::capture {

std::string utc_timestamp_of(int64_t seconds_since_1970);
std::string utc_timestamp_now();

std::string video_file_name_sanitize(std::string_view text);

std::filesystem::path capture_output_path(const std::filesystem::path& folder, std::string_view base,
                                          std::string_view extension);

std::string_view capture_container_extension(int codec);

// Trimmed, a trailing `extension` (exact) removed and trimmed again; the characters / \ : * ? < > | "
// and control characters (C0, DEL and C1) removed; then the dots at both ends. Empty when nothing is left.
std::string export_file_name_clean(std::string_view text, std::string_view extension);

bool capture_encoder_name_ok(std::string_view name);

} // namespace zorva::capture
