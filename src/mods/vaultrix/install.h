// Installing a release of the map archive: its ZIP becomes a folder under the mods folder that the mods
// list recognises as a game folder, with a modinfo.txt for it. Everything is checked before the first
// file is written: a refused release writes nothing.
//
//   archive_install_zip(entry, zip, mods, base, language)   the folder that now holds the release
//   zip_has_game_content(entry, names)   the mission packs the release carries its own program or packs for
//   archive_install_thread(...)         a whole install on a worker thread: download, checksum, unpack,
//   record installed_list_write(path, installed)   installed.txt from the installed map
#pragma once

#include "src/mods/vaultrix/archive.h"
#include "zcore/result.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zorva::vaultrix {

// All the files of one release together, and any one of them, may not pass this many bytes.
inline constexpr uint64_t kInstallLimit = 4ull << 30;

std::vector<std::string> zip_has_game_content(const ArchiveEntry& entry,
                                              const std::vector<std::string>& names);
zcore::Result<std::string> archive_install_zip(const ArchiveEntry& entry, const std::filesystem::path& zip,
                                               const std::filesystem::path& mods,
                                               const std::filesystem::path& base, uint8_t language);
zcore::Result<void> installed_list_write(const std::filesystem::path& path,
                                         const std::map<std::string, std::string>& installed);
void archive_install_thread(ArchiveEntry entry, std::filesystem::path archive, std::filesystem::path mods,
                            std::filesystem::path base, ArchiveSharedPtr shared, uint8_t language);

} // namespace zorva::vaultrix
