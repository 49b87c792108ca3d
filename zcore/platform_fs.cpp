/*
 * Does the disk work behind the byte sources and the whole-file calls, on C streams with 64-bit
 * offsets. Paths are opened through one helper that takes the platform's native path form. A
 * FileSource owns its stream from open until destruction and seeks before each read, so reads may
 * come in any order, but they share one file position. Failures of the whole-file calls and the
 * rename come back as the system's error text where it gives one.
 */
#include "zcore/platform_fs.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace zcore {

namespace {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    std::wstring wmode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wmode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool seek_to(std::FILE* f, uint64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<__int64>(offset), whence) == 0;
#else
    // A larger offset would turn negative in the signed off_t.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return fseeko(f, static_cast<off_t>(offset), whence) == 0;
#endif
}

std::optional<uint64_t> tell(std::FILE* f) {
#ifdef _WIN32
    const __int64 at = _ftelli64(f);
#else
    const off_t at = ftello(f);
#endif
    if (at < 0) return std::nullopt;
    return static_cast<uint64_t>(at);
}

Error os_error(int err) {
    return Error{std::error_code(err, std::generic_category()).message()};
}

// Looks at the link itself, not its target, so a dangling symbolic link counts as present, just as
// rename moves the link.
bool source_missing(const std::filesystem::path& path) {
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(path, ec);
    return st.type() == std::filesystem::file_type::not_found;
}

} // namespace

std::unique_ptr<FileSource> FileSource::open(const std::filesystem::path& path) {
    std::FILE* f = open_file(path, "rb");
    if (!f) return nullptr;
    return std::unique_ptr<FileSource>(new FileSource(f));
}

FileSource::~FileSource() {
    std::fclose(file_);
}

std::optional<uint64_t> FileSource::length() {
    // Moves the shared file position to the end; read_exact is unaffected because it seeks to its
    // own offset first.
    if (!seek_to(file_, 0, SEEK_END)) return std::nullopt;
    return tell(file_);
}

bool FileSource::read_exact(uint64_t offset, std::span<uint8_t> out) {
    if (!seek_to(file_, offset, SEEK_SET)) return false;
    if (out.empty()) return true;
    return std::fread(out.data(), 1, out.size(), file_) == out.size();
}

bool MemorySource::read_exact(uint64_t offset, std::span<uint8_t> out) {
    // Subtracting after the first test avoids the overflow that offset + out.size() could hit.
    // With 10 bytes and offset 8, a read of 2 passes and a read of 3 is refused.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
}

Result<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path) {
    std::FILE* f = open_file(path, "rb");
    if (!f) return os_error(errno);
    std::vector<uint8_t> out;
    // Read in chunks rather than trusting a length taken up front: the file may change under us, and a
    // folder or a device reports lengths that mean nothing.
    std::vector<uint8_t> chunk(1 << 16);
    for (;;) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), f);
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        // A short read means end of file or an error, told apart below by ferror. A file of
        // exactly 65536 bytes takes a second read, which returns 0.
        if (n < chunk.size()) break;
    }
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int err = errno;
    std::fclose(f);
    if (failed) return os_error(err ? err : EIO);
    return out;
}

Result<void> write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                              bool append) {
    std::FILE* f = open_file(path, append ? "ab" : "wb");
    if (!f) return os_error(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        // Cleared so that the EINTR test below can't see a value left by an earlier call. Empty
        // input skips the loop, yet opening has already created the file, or emptied it when not
        // appending.
        errno = 0;
        const size_t n = std::fwrite(bytes.data() + done, 1, bytes.size() - done, f);
        done += n;
        if (done == bytes.size()) break;
        if (n == 0) {
            if (errno == EINTR) {
                std::clearerr(f);
                continue;
            }
            std::fclose(f);
            return Error{"failed to write whole buffer"};
        }
    }
    // Buffered bytes may reach the disk only here, so a full disk can first show up as a failed
    // close.
    if (std::fclose(f) != 0) return os_error(errno);
    return ok();
}

Result<bool> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // Taken before source_missing, whose own file calls can overwrite the last error.
    const DWORD code = GetLastError();
    if (source_missing(from)) return false;
    return Error{std::system_category().message(static_cast<int>(code))};
#else
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    const int err = errno;
    // Asked only after the rename failed, so a missing source gives false while a missing
    // destination folder stays an error.
    if (source_missing(from)) return false;
    return os_error(err);
#endif
}

} // namespace zcore
