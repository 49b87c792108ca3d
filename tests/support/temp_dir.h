// TempDir: a scoped temporary folder for tests that touch the disk; it removes itself with everything in it.
//
//   TempDir dir;                          a fresh empty folder under the system temporary folder
//   dir.path(), dir / "kx1/pak0.pak"      its path, and paths inside it ('/' separated, relative)
//   dir.write("kx1/autoexec.cfg", "bind x y")      a file with text or bytes; missing folders are made
//   dir.write("kx1/pak0.pak", bytes)
//   dir.mkdir("id1/maps")                 a folder (and its parents)
//   dir.symlink("kx1", "link_to_kx1")     a link named by the second path pointing at the first (a target
//                                         relative to the folder stays a relative link, so cycles are easy)
//   dir.read("kx1/config.cfg"), dir.read_bytes(...), dir.exists(...)   look at what the code wrote
//   ZSUPPORT_SKIP_WITHOUT_LINKS()         at the top of a test that makes links: skips it where the
//                                         system lets no link be made (Windows without the privilege, Wine)
//
// Relative paths are UTF-8 on every platform.
//
// Every helper returns the full path it made. Failures stop the test through GoogleTest assertions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view relative) const {
        return path_ / std::filesystem::path(std::u8string(relative.begin(), relative.end()));
    }

    std::filesystem::path write(std::string_view relative, std::string_view text) const;
    std::filesystem::path write(std::string_view relative, const std::vector<uint8_t>& bytes) const;
    std::filesystem::path mkdir(std::string_view relative) const;
    std::filesystem::path symlink(std::string_view target, std::string_view link_relative) const;

    std::string read(std::string_view relative) const;
    std::vector<uint8_t> read_bytes(std::string_view relative) const;
    bool exists(std::string_view relative) const;

    // Whether this process can make symbolic links; always so outside Windows.
    static bool links_available();

private:
    std::filesystem::path path_;
};

} // namespace zsupport

#define ZSUPPORT_SKIP_WITHOUT_LINKS()                                                                        \
    do {                                                                                                     \
        if (!::zsupport::TempDir::links_available())                                                         \
            GTEST_SKIP() << "symbolic links cannot be made here (Windows without the privilege, or Wine)";   \
    } while (false)
