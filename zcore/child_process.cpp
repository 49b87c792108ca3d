/*
 * Runs outside programs as child processes, with one implementation on Win32 and one on POSIX
 * behind the same methods. Starting a child opens the wanted pipes, spawns the program, drops the
 * child's pipe ends here and, when errors are captured, starts a reader thread that appends to a
 * text shared under a mutex. Polling and waiting join that thread before they store the exit
 * status, so a stored status also means the error text is complete. Later calls answer from the
 * stored status and leave the system alone. Destruction closes the input first and then waits.
 */
#include "zcore/child_process.h"

#include "zcore/platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves this declaration to the program. The spawn calls below pass it on, so a child gets
// this process's environment.
extern char** environ;
#endif

namespace zcore {

namespace {
// Trimmed only once the text is twice the tail, so the copy happens rarely.
void keep_tail(std::string& text, std::size_t keep) {
    // A keep of 0 means no limit. With a keep of 100, a text of 200 bytes stays as it is, and one
    // of 201 loses its first 101 bytes, leaving the last 100.
    if (keep && text.size() > keep * 2) text.erase(0, text.size() - keep);
}
} // namespace

void windows_command_line_append(std::wstring& line, std::wstring_view word) {
    // The quotes are written even for an empty word, which becomes "" and so still counts as an
    // argument.
    if (!line.empty()) line.push_back(L' ');
    line.push_back(L'"');
    std::size_t slashes = 0;
    for (wchar_t c : word) {
        // Backslashes are only counted here, because how many must be written depends on the
        // character after the run.
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Before a quote the run is doubled and one more backslash escapes the quote itself: one
        // backslash and a quote become three backslashes and a quote. Before another character the
        // count stays, so C:\dir is written unchanged.
        if (c == L'"') slashes = slashes * 2 + 1;
        line.append(slashes, L'\\');
        slashes = 0;
        line.push_back(c);
    }
    line.append(slashes * 2, L'\\');
    line.push_back(L'"');
}

#ifdef _WIN32

namespace {

std::string system_text(DWORD code) {
    return std::system_category().message(static_cast<int>(code));
}

// The reset to null makes a second call do nothing, so error paths, close_input and the destructor
// can close without tracking what is already closed.
void close_handle(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
}

// The program from the PATH only: CreateProcessW's own search would try the engine's folder and the
// current folder first, where a game or mod folder could hold a file of that name.
std::optional<std::wstring> find_on_path(std::string_view program) {
    // Called without a buffer, this returns the size needed with the terminating null counted. The
    // second call returns the length without it, so the resize there cuts the null off.
    const DWORD need = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (need == 0) return std::nullopt;
    std::wstring path(need, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), need));
    const std::wstring name = wide_from_utf8(program);
    std::wstring found(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The extension is added only when the name has none. On success the result is the length
        // without the null; when the buffer is too small it is the size needed, which is why a
        // second attempt with a buffer of that size follows.
        const DWORD n = SearchPathW(path.c_str(), name.c_str(), L".exe", static_cast<DWORD>(found.size()),
                                    found.data(), nullptr);
        if (n == 0) return std::nullopt;
        if (n < found.size()) {
            found.resize(n);
            return found;
        }
        found.assign(n, L'\0');
    }
    return std::nullopt;
}

} // namespace

// On success the caller owns the handle in process and must close it; on failure process is left
// untouched. The line is not const because CreateProcessW may write into its buffer.
unsigned long create_process_std_handles_only(const std::wstring& exe, std::wstring& line,
                                              unsigned long flags, void* environment,
                                              const wchar_t* directory, const StdHandles& handles,
                                              void** process) {
    // The handle list takes only valid, inheritable handles, each once.
    HANDLE list[3];
    DWORD count = 0;
    for (void* h : {handles.input, handles.output, handles.error}) {
        DWORD info = 0;
        if (!h || h == INVALID_HANDLE_VALUE || !GetHandleInformation(h, &info)) continue;
        // This changes the caller's own handle, which stays inheritable after the call.
        if (!(info & HANDLE_FLAG_INHERIT) &&
            !SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
            continue;
        // Output and error are often the same handle, and a repeated entry would make the process
        // creation fail.
        if (std::find(list, list + count, h) == list + count) list[count++] = h;
    }
    STARTUPINFOEXW si{};
    // The size must be that of the extended structure, since EXTENDED_STARTUPINFO_PRESENT is
    // passed below.
    si.StartupInfo.cb = sizeof(si);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = handles.input;
    si.StartupInfo.hStdOutput = handles.output;
    si.StartupInfo.hStdError = handles.error;
    std::vector<unsigned char> attributes;
    if (count > 0) {
        SIZE_T size = 0;
        // This first call is expected to fail; it only reports how many bytes the list needs.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        auto* list_attr = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        if (!InitializeProcThreadAttributeList(list_attr, 1, 0, &size)) return GetLastError();
        // The attribute keeps a pointer to the handle array and does not copy it, so the array has
        // to outlive the process creation.
        if (!UpdateProcThreadAttribute(list_attr, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list,
                                       count * sizeof(HANDLE), nullptr, nullptr)) {
            const DWORD code = GetLastError();
            DeleteProcThreadAttributeList(list_attr);
            return code;
        }
        si.lpAttributeList = list_attr;
    }
    PROCESS_INFORMATION pi{};
    // Without a list nothing is inherited at all.
    const BOOL started =
        CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, count > 0 ? TRUE : FALSE,
                       flags | EXTENDED_STARTUPINFO_PRESENT, environment, directory, &si.StartupInfo, &pi);
    // The error code is read before the cleanup below, which could overwrite it.
    const DWORD code = started ? 0 : GetLastError();
    if (si.lpAttributeList) DeleteProcThreadAttributeList(si.lpAttributeList);
    if (!started) return code;
    CloseHandle(pi.hThread);
    *process = pi.hProcess;
    return 0;
}

// Lives on the heap so that the reader thread's pointer to it stays valid when the ChildProcess is
// moved. A null input or errors means no pipe, or one already closed. The mutex guards error_text;
// keep is set before the thread starts and not changed after.
struct ChildProcess::State {
    HANDLE process = nullptr, input = nullptr, errors = nullptr;
    std::thread reader;
    mutable std::mutex m;
    std::string error_text;
    std::size_t keep = 0;
    std::optional<int> status;
};

Result<ChildProcess> ChildProcess::start(std::string_view program, std::span<const std::string> args,
                                         const ChildOptions& options) {
    const bool has_path = program.find_first_of("/\\") != std::string_view::npos;
    // A refused path gives the same error as a program that does not exist.
    if (has_path && !options.allow_path) return Error{system_text(ERROR_FILE_NOT_FOUND)};
    auto exe = has_path ? std::optional<std::wstring>(wide_from_utf8(program)) : find_on_path(program);
    if (!exe) return Error{system_text(ERROR_FILE_NOT_FOUND)};
    auto s = std::make_unique<State>();
    // TRUE makes each handle created with these attributes inheritable, which the child's ends
    // need. The ends kept here have the flag cleared again.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE child_in = nullptr, child_out = nullptr, child_err = nullptr;
    // Usable at any step from here on, since handles not opened yet are null and get skipped.
    auto fail = [&](DWORD code) -> Result<ChildProcess> {
        for (HANDLE* h : {&child_in, &child_out, &child_err, &s->input, &s->errors}) close_handle(*h);
        return Error{system_text(code)};
    };
    auto null_device = [&](DWORD access) {
        return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                           nullptr);
    };
    if (options.input_pipe) {
        // The write end kept here must not be inherited: a child holding a copy of it would never
        // see the end of its own input.
        if (!CreatePipe(&child_in, &s->input, &sa, 0) ||
            !SetHandleInformation(s->input, HANDLE_FLAG_INHERIT, 0))
            return fail(GetLastError());
    } else if ((child_in = null_device(GENERIC_READ)) == INVALID_HANDLE_VALUE) {
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so the variable is
        // reset before the cleanup tests it.
        child_in = nullptr;
        return fail(GetLastError());
    }
    if ((child_out = null_device(GENERIC_WRITE)) == INVALID_HANDLE_VALUE) {
        child_out = nullptr;
        return fail(GetLastError());
    }
    if (options.capture_errors) {
        if (!CreatePipe(&s->errors, &child_err, &sa, 0) ||
            !SetHandleInformation(s->errors, HANDLE_FLAG_INHERIT, 0))
            return fail(GetLastError());
    } else if ((child_err = null_device(GENERIC_WRITE)) == INVALID_HANDLE_VALUE) {
        child_err = nullptr;
        return fail(GetLastError());
    }
    std::wstring line;
    // The program goes first because the child reads the first word as its argv[0].
    windows_command_line_append(line, *exe);
    for (const std::string& a : args) windows_command_line_append(line, wide_from_utf8(a));
    const DWORD flags = CREATE_NO_WINDOW | (options.below_normal_priority ? BELOW_NORMAL_PRIORITY_CLASS : 0);
    void* process = nullptr;
    if (DWORD code = create_process_std_handles_only(*exe, line, flags, nullptr, nullptr,
                                                     {child_in, child_out, child_err}, &process))
        return fail(code);
    // The child has its own copies now. If the write end of the error pipe stayed open here, the
    // reader would never reach the end of the pipe and joining it would hang.
    close_handle(child_in);
    close_handle(child_out);
    close_handle(child_err);
    s->process = process;
    if (s->errors) {
        s->keep = options.error_keep;
        State* raw = s.get();
        s->reader = std::thread([raw] {
            std::array<char, 4096> buf;
            DWORD got = 0;
            // The read fails once the last write end is closed, which ends the loop. The lock is
            // taken only after the blocking read, so error_output can be called while the child is
            // running.
            while (ReadFile(raw->errors, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) &&
                   got > 0) {
                std::lock_guard lock(raw->m);
                raw->error_text.append(buf.data(), got);
                keep_tail(raw->error_text, raw->keep);
            }
        });
    }
    return ChildProcess(std::move(s));
}

Result<void> process_start_detached(std::string_view path, std::span<const std::string> args) {
    const std::wstring exe = wide_from_utf8(path);
    std::wstring line;
    windows_command_line_append(line, exe);
    for (const std::string& a : args) windows_command_line_append(line, wide_from_utf8(a));
    const StdHandles handles{GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                             GetStdHandle(STD_ERROR_HANDLE)};
    void* process = nullptr;
    if (DWORD code = create_process_std_handles_only(exe, line, 0, nullptr, nullptr, handles, &process))
        return Error{system_text(code)};
    // Closing the handle does not end the process; it only gives up this side's hold on it.
    CloseHandle(process);
    return zcore::ok();
}

Result<std::optional<int>> ChildProcess::poll() {
    if (state_->status) return std::optional<int>(*state_->status);
    const DWORD w = WaitForSingleObject(state_->process, 0);
    if (w == WAIT_TIMEOUT) return std::optional<int>();
    if (w != WAIT_OBJECT_0) return Error{system_text(GetLastError())};
    DWORD code = 0;
    if (!GetExitCodeProcess(state_->process, &code)) return Error{system_text(GetLastError())};
    // Joined before the status is stored, so whoever sees a status also finds the whole error
    // text.
    if (state_->reader.joinable()) state_->reader.join();
    // Codes above the int range turn negative: 0xC0000005 is stored as -1073741819.
    state_->status = static_cast<int>(code);
    return std::optional<int>(*state_->status);
}

Result<int> ChildProcess::wait() {
    if (state_->status) return *state_->status;
    if (WaitForSingleObject(state_->process, INFINITE) != WAIT_OBJECT_0)
        return Error{system_text(GetLastError())};
    // The process has ended, so poll collects its code, joins the reader and stores the status.
    // The two dereferences unwrap the Result and then the optional.
    auto polled = poll();
    if (!polled) return Error{polled.error()};
    return **polled;
}

Result<std::optional<int>> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    if (state_->status) return std::optional<int>(*state_->status);
    const DWORD w = WaitForSingleObject(state_->process, static_cast<DWORD>(timeout.count()));
    if (w == WAIT_TIMEOUT) {
        // The caller gets an empty result, but kill also waits and stores a status, so a later
        // poll reports the ended child.
        kill();
        return std::optional<int>();
    }
    return poll();
}

void ChildProcess::kill() {
    if (state_->status) return;
    // Termination is only requested here, with exit code 1; the wait that follows is what makes
    // sure the child is gone.
    TerminateProcess(state_->process, 1);
    (void)wait();
}

Result<void> ChildProcess::write_input(std::span<const uint8_t> bytes) {
    if (!state_->input) return Error{"the program's input is closed"};
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        // Pieces of at most 1 MiB keep the length within a DWORD: 2.5 MiB goes out as 1, 1 and 0.5
        // when each write is complete.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(state_->input, bytes.data() + done, want, &put, nullptr) || put == 0)
            return Error{system_text(GetLastError())};
        done += put;
    }
    return ok();
}

void ChildProcess::close_input() {
    close_handle(state_->input);
}

ChildProcess::~ChildProcess() {
    // A moved-from object has no state and nothing to clean up.
    if (!state_) return;
    // Must come before the wait: a child that reads until its input ends would otherwise never
    // exit.
    close_input();
    (void)wait();
    // Still needed when the wait failed, since destroying a joinable thread ends the whole
    // program. The error pipe is closed only afterwards because the reader uses it.
    if (state_->reader.joinable()) state_->reader.join();
    close_handle(state_->errors);
    close_handle(state_->process);
}

#else

namespace {

// Descriptor 0 is valid, so -1 marks a closed one.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

void spawn_std_handles_only(posix_spawn_file_actions_t& actions) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#else
    // Without closefrom: every descriptor open now, up to a bound that a program of this kind never
    // passes.
    const long limit = std::min<long>(sysconf(_SC_OPEN_MAX), 65536);
    // F_GETFD fails on a number that is not open, so only open descriptors get a close action.
    for (int fd = 3; fd < limit; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) posix_spawn_file_actions_addclose(&actions, fd);
#endif
}

// Heap-held for the reader thread, like its Windows counterpart. The status is kept because a
// child can be reaped only once; asking waitpid again would fail.
struct ChildProcess::State {
    pid_t pid = 0;
    int input = -1, errors = -1;
    std::thread reader;
    mutable std::mutex m;
    std::string error_text;
    std::size_t keep = 0;
    std::optional<int> status;
};

Result<ChildProcess> ChildProcess::start(std::string_view program, std::span<const std::string> args,
                                         const ChildOptions& options) {
    auto s = std::make_unique<State>();
    // A pipe that is not wanted stays at -1, so the closing and the handover to the State below
    // need no extra branches.
    int in_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    auto fail = [&](int code) -> Result<ChildProcess> {
        for (int* p : {in_pipe, err_pipe}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
        return Error{std::strerror(code)};
    };
    // O_CLOEXEC closes these descriptors when a child executes its program. The duplicates made on
    // 0 and 2 do not carry the flag and stay open.
    if ((options.input_pipe && ::pipe2(in_pipe, O_CLOEXEC) != 0) ||
        (options.capture_errors && ::pipe2(err_pipe, O_CLOEXEC) != 0))
        return fail(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input_pipe)
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (options.capture_errors)
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Has to follow the duplications above, because it closes the pipe ends they copy from.
    spawn_std_handles_only(actions);

    std::string name(program);
    std::vector<std::string> words;
    words.push_back(name);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once the vector is full; growing it later could move the strings and
    // leave them dangling.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A name with a slash would be a path, not a program of the search path.
    const bool has_path = name.find('/') != std::string::npos;
    // The spawn calls return the error number instead of setting errno, so the refusal can use the
    // same variable. ENOENT makes it look like a missing program.
    int rc = has_path && !options.allow_path ? ENOENT
             : has_path ? posix_spawn(&pid, name.c_str(), &actions, nullptr, argv.data(), environ)
                        : posix_spawnp(&pid, name.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fail(rc);
    // The child is already running at this point. A failure is ignored, and it then runs on at
    // normal priority.
    if (options.below_normal_priority) (void)setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 10);
    close_fd(in_pipe[0]);
    // As long as a write end is open here, the reader's read cannot return 0 and the thread would
    // never finish.
    close_fd(err_pipe[1]);
    s->pid = pid;
    s->input = in_pipe[1];
    s->errors = err_pipe[0];
    if (s->errors >= 0) {
        s->keep = options.error_keep;
        State* raw = s.get();
        s->reader = std::thread([raw] {
            std::array<char, 4096> buf;
            for (;;) {
                const ssize_t got = ::read(raw->errors, buf.data(), buf.size());
                // A signal that interrupts the read is no end of data, so the read is repeated.
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                std::lock_guard lock(raw->m);
                raw->error_text.append(buf.data(), static_cast<size_t>(got));
                keep_tail(raw->error_text, raw->keep);
            }
        });
    }
    return ChildProcess(std::move(s));
}

Result<void> process_start_detached(std::string_view path, std::span<const std::string> args) {
    std::vector<std::string> words;
    words.emplace_back(path);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    spawn_std_handles_only(actions);
    const int rc = posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return Error{std::strerror(rc)};
    // Reaped on a thread of its own, so the child never lingers as a zombie of a program that goes on.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return zcore::ok();
}

namespace {

// A normal exit gives 0 to 255. Death by a signal gives 128 plus its number, as shells do, so
// SIGKILL (9) gives 137.
int exit_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

Result<std::optional<int>> ChildProcess::poll() {
    if (state_->status) return std::optional<int>(*state_->status);
    int status = 0;
    pid_t r;
    // With WNOHANG the result is 0 while the child runs and its pid once it has ended and been
    // reaped.
    while ((r = ::waitpid(state_->pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r < 0) return Error{std::strerror(errno)};
    if (r == 0) return std::optional<int>();
    if (state_->reader.joinable()) state_->reader.join();
    state_->status = exit_code(status);
    return std::optional<int>(*state_->status);
}

Result<int> ChildProcess::wait() {
    if (state_->status) return *state_->status;
    int status = 0;
    while (::waitpid(state_->pid, &status, 0) < 0) {
        if (errno != EINTR) return Error{std::strerror(errno)};
    }
    if (state_->reader.joinable()) state_->reader.join();
    state_->status = exit_code(status);
    return *state_->status;
}

Result<std::optional<int>> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    // The child is polled at once and then about every 5 ms, so even a zero timeout gets one look.
    // With 12 ms the polls fall near 0, 5, 10 and 15, and the child is killed after the last.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto polled = poll();
        if (!polled || *polled) return polled;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill();
    return std::optional<int>();
}

void ChildProcess::kill() {
    // Once the child is reaped the system may give its pid to another process, which a signal
    // would then hit.
    if (state_->status) return;
    (void)::kill(state_->pid, SIGKILL);
    (void)wait();
}

Result<void> ChildProcess::write_input(std::span<const uint8_t> bytes) {
    if (state_->input < 0) return Error{"the program's input is closed"};
    // A child that has gone makes the write fail with EPIPE instead of ending the engine.
    sigset_t pipe_set, old;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    // Blocks the signal for this thread alone. A failed write raises SIGPIPE on the writing
    // thread, so it stays pending here.
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    size_t done = 0;
    // Errors are held here and not returned from inside the loop, so that the old signal mask is
    // restored on each path.
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(state_->input, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = put < 0 ? errno : EIO;
            break;
        }
        // A pipe may take only part of the data; the next round goes on from there.
        done += static_cast<size_t>(put);
    }
    if (error == EPIPE) {
        // Take the pending signal so it is not delivered once unblocked.
        timespec zero{0, 0};
        sigtimedwait(&pipe_set, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (error) return Error{std::strerror(error)};
    return ok();
}

void ChildProcess::close_input() {
    close_fd(state_->input);
}

ChildProcess::~ChildProcess() {
    if (!state_) return;
    // Closed before waiting, for a child that runs until its input ends.
    close_input();
    (void)wait();
    if (state_->reader.joinable()) state_->reader.join();
    close_fd(state_->errors);
}

#endif

ChildProcess::ChildProcess(std::unique_ptr<State> s) : state_(std::move(s)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Takes over the current child and is destroyed at the end of this block, so the
        // assignment closes that child's input and blocks until it ends. Without the self check, a
        // self-assignment would end the child and leave the object empty.
        ChildProcess old(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

std::string ChildProcess::error_output() const {
    // The copy is made under the lock because the reader may be appending. While the child runs,
    // the result is what has arrived so far.
    std::lock_guard lock(state_->m);
    return state_->error_text;
}

} // namespace zcore
