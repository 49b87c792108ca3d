/*
 * Makes one uniquely named folder per object and removes the whole tree when the object dies. The
 * members that write, link and read join their relative UTF-8 path onto that folder through
 * operator/, and those that write a file or a link create missing parents first. Creation errors
 * are read from error codes and become GoogleTest failures, so the caller still gets the path
 * back.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace zsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // Unique across the test processes that run in parallel: time, a random word and a counter.
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::error_code ec;
    const fs::path root = fs::temp_directory_path(ec);
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate =
            (ec ? fs::path("/tmp") : root) / ("zorva-test-" + std::to_string(stamp) + "-" +
                                              std::to_string(rd()) + "-" + std::to_string(counter++));
        std::error_code made;
        // create_directory returns false without an error when the folder already exists, so a
        // taken name leads to another attempt with a new random word and counter value; the time
        // stamp stays the same.
        if (fs::create_directory(candidate, made) && !made) {
            path_ = candidate;
            return;
        }
    }
    ADD_FAILURE() << "could not create a temporary folder";
}

TempDir::~TempDir() {
    // An empty path_ means the constructor made no folder.
    if (path_.empty()) return;
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor. Symbolic
    // links are removed themselves, not followed.
    fs::remove_all(path_, ec);
}

static void make_parent(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    EXPECT_FALSE(ec) << "creating " << p.parent_path() << ": " << ec.message();
}

fs::path TempDir::write(std::string_view relative, std::string_view text) const {
    const fs::path p = *this / relative;
    make_parent(p);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    EXPECT_TRUE(out.good()) << "writing " << p;
    return p;
}

fs::path TempDir::write(std::string_view relative, const std::vector<uint8_t>& bytes) const {
    return write(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

fs::path TempDir::mkdir(std::string_view relative) const {
    const fs::path p = *this / relative;
    std::error_code ec;
    fs::create_directories(p, ec);
    EXPECT_FALSE(ec) << "creating " << p << ": " << ec.message();
    return p;
}

fs::path TempDir::symlink(std::string_view target, std::string_view link_relative) const {
    const fs::path link = *this / link_relative;
    make_parent(link);
    // For target "kx1" and link "a/b" the link text becomes "../kx1"; an absolute target is stored
    // as given.
    fs::path to(std::u8string(target.begin(), target.end()));
    // A relative target is taken from the link's own folder, as the operating system does.
    if (to.is_relative()) to = fs::relative(*this / target, link.parent_path());
    std::error_code ec;
    fs::create_symlink(to, link, ec);
    EXPECT_FALSE(ec) << "linking " << link << ": " << ec.message();
    return link;
}

bool TempDir::links_available() {
#ifdef _WIN32
    // Tried once per process and kept; the probe folder is gone when the lambda returns.
    static const bool available = [] {
        TempDir probe;
        std::error_code ec;
        fs::create_directory(probe.path() / "target", ec);
        if (ec) return false;
        fs::create_directory_symlink("target", probe.path() / "link", ec);
        return !ec;
    }();
    return available;
#else
    return true;
#endif
}

std::string TempDir::read(std::string_view relative) const {
    std::ifstream in(*this / relative, std::ios::binary);
    EXPECT_TRUE(in.good()) << "reading " << (*this / relative);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> TempDir::read_bytes(std::string_view relative) const {
    const std::string text = read(relative);
    // Values convert modulo 256, so a byte read as -1 where char is signed comes back as 255.
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool TempDir::exists(std::string_view relative) const {
    std::error_code ec;
    return fs::exists(*this / relative, ec);
}

} // namespace zsupport
