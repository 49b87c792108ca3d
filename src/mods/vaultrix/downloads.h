// Downloads for the map archive: the outside program curl fetches one address into a file, on the
// calling worker thread, which it blocks until curl has ended. Never called on the main thread.
//
//   curl_run(address, destination, expected_size, progress, context)
//       http and https addresses only; curl writes "<destination stem>.part", which becomes the
//       destination once curl succeeds and is removed when it fails, so an older file of that name stays
//       as it was. With an expected size above 0, progress gets the fraction (at most 1) ten times a
//       second. Errors: "download failed", "downloading needs the curl program", curl's own error line
//       without its "curl: " prefix, or the system's text.
//   curl_arguments(temp, address)   what curl is started with
#pragma once

#include "zcore/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::vaultrix {

using DownloadProgress = void (*)(float fraction, void* context);

std::vector<std::string> curl_arguments(const std::filesystem::path& temp, std::string_view address);

zcore::Result<void> curl_run(std::string_view address, const std::filesystem::path& destination,
                             uint64_t expected_size, DownloadProgress progress, void* context);

} // namespace zorva::vaultrix
