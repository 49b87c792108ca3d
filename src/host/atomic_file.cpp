/*
 * Builds safe file replacement from a few system calls that differ between Windows and POSIX. The
 * shared functions at the end follow one path: write and sync a temporary file, move it to the
 * final name, then sync the folder that records the move. The order matters, because a name moved
 * before its data is on the device could point at incomplete content after a crash. If writing or
 * moving fails, the temporary file is removed and the first error is returned.
 */
#include "src/host/atomic_file.h"

#include "src/host/path_text.h"
#include "zcore/platform_fs.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <cstdio>
#include <io.h>
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zorva::host {

namespace fs = std::filesystem;

namespace {

zcore::Error path_error(const fs::path& path, std::string_view what) {
    return zcore::Error{fmt::format("{}: {}", path_text(path), what)};
}

// Takes the code as an argument because a close in between may overwrite errno; callers save it
// first.
zcore::Error errno_error(const fs::path& path, int err) {
    return path_error(path, std::generic_category().message(err));
}

} // namespace

// An empty path succeeds, so the parent of a bare name such as "a.cfg" can be passed straight in.
// A folder that already exists is no error either.
zcore::Result<void> make_dirs(const fs::path& dir) {
    if (dir.empty()) return zcore::ok();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return path_error(dir, ec.message());
    return zcore::ok();
}

#ifdef _WIN32

zcore::Result<void> write_file_synced(const fs::path& path, std::span<const uint8_t> bytes) {
    std::FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return errno_error(path, errno);
    const size_t n = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    // The chain goes from the C buffer to the system with fflush and from there to the disk with
    // _commit, and stops at the first failure. errno is saved before fclose can change it, with
    // EIO standing in when none was set.
    const bool wrote = n == bytes.size() && std::fflush(f) == 0 && _commit(_fileno(f)) == 0;
    const int err = errno;
    const bool closed = std::fclose(f) == 0;
    if (!wrote) return errno_error(path, err ? err : EIO);
    if (!closed) return errno_error(path, errno);
    return zcore::ok();
}

void sync_parent_dir(const fs::path&) {}

zcore::Result<void> create_file_new(const fs::path& path, std::span<const uint8_t> bytes) {
    // CREATE_NEW fails on any name that exists, a link included, so nothing that is there is opened.
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return zcore::Error{std::system_category().message(static_cast<int>(GetLastError()))};
    DWORD written = 0;
    const bool ok =
        bytes.empty() || (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                          written == bytes.size());
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok) return zcore::Error{std::system_category().message(static_cast<int>(err))};
    return zcore::ok();
}

uint64_t process_id() {
    return GetCurrentProcessId();
}

#else

// write may accept fewer bytes than asked, so the loop resumes at done, and a call interrupted by
// a signal is repeated. Empty input skips the loop but still leaves an empty, synced file.
zcore::Result<void> write_file_synced(const fs::path& path, std::span<const uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno_error(path, errno);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that makes no progress is a full device even when the call reports no error.
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return errno_error(path, err);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return errno_error(path, err);
    }
    // close is checked too, since some file systems report a delayed write error here.
    if (::close(fd) != 0) return errno_error(path, errno);
    return zcore::ok();
}

// The mode 0600 gives access to the owner alone. There is no fsync, so success means that the
// system took the bytes, not that they are on the device.
zcore::Result<void> create_file_new(const fs::path& path, std::span<const uint8_t> bytes) {
    // O_EXCL refuses any name that exists, a dangling link included; O_NOFOLLOW says so twice.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return zcore::Error{std::generic_category().message(errno)};
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return zcore::Error{std::generic_category().message(err)};
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return zcore::Error{std::generic_category().message(errno)};
    return zcore::ok();
}

uint64_t process_id() {
    return static_cast<uint64_t>(::getpid());
}

void sync_parent_dir(const fs::path& path) {
    // The folder's own entry list is what a rename changes, so the folder is synced. A bare file
    // name has an empty parent and means the current folder.
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd); // best effort: the data itself is already on the device
    ::close(fd);
}

#endif

// Until the rename, path is untouched and keeps its old content. temp has to be on the same file
// system for a plain rename to work. A failed write is reported under temp's name, a failed move
// under path's.
zcore::Result<void> write_file_replace_via(const fs::path& path, const fs::path& temp,
                                           std::span<const uint8_t> bytes) {
    if (auto written = write_file_synced(temp, bytes); !written) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return written;
    }
    if (auto moved = zcore::rename_replace(temp, path); !moved || !*moved) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return path_error(path, moved ? std::string("the written file is gone") : moved.error());
    }
    sync_parent_dir(path);
    return zcore::ok();
}

namespace {

// Moves a finished file to a name that must be free; the check and the move are one step, so nothing
// that appears at the name in between is replaced. The error is the system's text.
zcore::Result<void> rename_no_replace(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return zcore::ok();
    return zcore::Error{std::system_category().message(static_cast<int>(GetLastError()))};
#else
#ifdef __linux__
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return zcore::ok();
    // File systems without the flag say so; a hard link makes the same promise on them.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return zcore::Error{std::generic_category().message(errno)};
#endif
    // link fails when the target name exists, which gives the same refusal as the flag above. For
    // a moment both names refer to the same file, then the old one is dropped.
    if (::link(from.c_str(), to.c_str()) != 0) return zcore::Error{std::generic_category().message(errno)};
    ::unlink(from.c_str());
    return zcore::ok();
#endif
}

} // namespace

// The suffix is appended, not swapped for the extension: "a.sav" is written as "a.sav.tmp" in the
// same folder. Writers of one path share that name; write_file_new_via lets them choose their own.
zcore::Result<void> write_file_new(const fs::path& path, std::span<const uint8_t> bytes) {
    fs::path temp = path;
    temp += ".tmp";
    return write_file_new_via(path, temp, bytes);
}

// symlink_status does not follow links, so a dangling link also counts as a taken name. This early
// look merely saves the writing; rename_no_replace makes the binding decision.
zcore::Result<void> write_file_new_via(const fs::path& path, const fs::path& temp,
                                       std::span<const uint8_t> bytes) {
    std::error_code ec;
    // Refused before any writing when the name is plainly taken; the move below settles any race.
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec)
        return errno_error(path, EEXIST);
    if (auto written = write_file_synced(temp, bytes); !written) {
        fs::remove(temp, ec);
        return written;
    }
    if (auto moved = rename_no_replace(temp, path); !moved) {
        fs::remove(temp, ec);
        return path_error(path, moved.error());
    }
    sync_parent_dir(path);
    return zcore::ok();
}

zcore::Result<void> write_file_replace(const fs::path& path, std::span<const uint8_t> bytes) {
    fs::path temp = path;
    temp += ".tmp";
    return write_file_replace_via(path, temp, bytes);
}

} // namespace zorva::host
