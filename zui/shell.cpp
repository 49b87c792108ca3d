#include "zui/shell.h"

#include "zcore/child_process.h"
#include "zcore/game_text.h"
#include "zcore/path.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "zcore/ascii.h"
#include "zcore/platform.h"

#include <algorithm>
#include <cwchar>
#include <system_error>

#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace zui {
namespace {

constexpr std::size_t kChunk = 4096;

std::array<std::pair<const char*, std::string>, 6> exported_values(const Console& con) {
    return {{
        {"TERM", "xterm-256color"},
        {"COLORTERM", "truecolor"},
        {"ZORVA_BASEDIR", con.shell_basedir},
        {"ZORVA_GAMEDIR", con.shell_gamedir},
        {"ZORVA_USERDIR", con.shell_userdir},
        {"ZORVA_MAP", con.shell_map},
    }};
}

bool is_directory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(zcore::path_from_text(path), ec);
}

#ifdef _WIN32

void close_end(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
}

void read_pipe(HANDLE h, ShellChannel& channel) {
    std::array<char, kChunk> buf;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) || got == 0) break;
        channel.send({false, zcore::utf8_lossy(std::string_view(buf.data(), got))});
    }
    CloseHandle(h);
}

// A child that exits before reading its input makes the write fail; there is no signal to block here.
void write_input(HANDLE h, std::string text) {
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
        if (!WriteFile(h, text.data() + done, want, &put, nullptr) || put == 0) break;
        done += put;
    }
    CloseHandle(h);
}

void wait_child(HANDLE process) {
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
}

std::string system_text(DWORD code) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::strerror(ENOENT);
    return std::system_category().message(static_cast<int>(code));
}

// Our environment with the exported values in place of any of the same name (names ignore case on
// Windows), as the block CreateProcessW takes.
std::wstring child_environment(const Console& con) {
    const auto extra = exported_values(con);
    std::wstring block;
    if (wchar_t* env = GetEnvironmentStringsW()) {
        for (const wchar_t* e = env; *e; e += std::wcslen(e) + 1) {
            const std::string entry = zcore::utf8_from_wide(e);
            bool replaced = false;
            for (const auto& [name, value] : extra) {
                const std::string_view n(name);
                if (entry.size() > n.size() && entry[n.size()] == '=' &&
                    zcore::ascii_iequals(std::string_view(entry).substr(0, n.size()), n))
                    replaced = true;
            }
            if (replaced) continue;
            block.append(e);
            block.push_back(L'\0');
        }
        FreeEnvironmentStringsW(env);
    }
    for (const auto& [name, value] : extra) {
        block += zcore::wide_from_utf8(fmt::format("{}={}", name, value));
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// bash from the PATH only: CreateProcessW's own search would try the program's folder and the current
// folder first, where a game or mod folder could hold a file of that name.
std::optional<std::wstring> find_bash() {
    const DWORD need = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (need == 0) return std::nullopt;
    std::wstring path(need, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), need));
    std::wstring found(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = SearchPathW(path.c_str(), L"bash", L".exe", static_cast<DWORD>(found.size()),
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

struct Child {
    HANDLE in = nullptr, out = nullptr, err = nullptr, process = nullptr;
};

// Pipes whose child ends are inherited and whose parent ends are not.
bool make_pipe(HANDLE& read_end, HANDLE& write_end, bool child_reads) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) return false;
    return SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0) != 0;
}

std::optional<Child> start_bash(const Console& con, std::string_view command, bool with_input,
                                std::string& error) {
    const auto bash = find_bash();
    if (!bash) {
        error = std::strerror(ENOENT);
        return std::nullopt;
    }
    HANDLE child_in = nullptr, child_out = nullptr, child_err = nullptr;
    Child child;
    auto fail = [&](DWORD code) {
        for (HANDLE* h : {&child_in, &child_out, &child_err, &child.in, &child.out, &child.err})
            close_end(*h);
        error = system_text(code);
        return std::nullopt;
    };
    if (with_input) {
        if (!make_pipe(child_in, child.in, true)) return fail(GetLastError());
    } else {
        SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
        child_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                               0, nullptr);
        if (child_in == INVALID_HANDLE_VALUE) {
            child_in = nullptr;
            return fail(GetLastError());
        }
    }
    if (!make_pipe(child.out, child_out, false) || !make_pipe(child.err, child_err, false))
        return fail(GetLastError());

    std::wstring line;
    for (const std::wstring& word : {*bash, std::wstring(L"-c"), zcore::wide_from_utf8(command)})
        zcore::windows_command_line_append(line, word);
    std::wstring env = child_environment(con);
    const std::wstring dir =
        is_directory(con.shell_basedir) ? zcore::path_from_text(con.shell_basedir).wstring() : std::wstring();
    void* process = nullptr;
    if (DWORD code = zcore::create_process_std_handles_only(
            *bash, line, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(),
            dir.empty() ? nullptr : dir.c_str(), {child_in, child_out, child_err}, &process))
        return fail(code);
    close_end(child_in);
    close_end(child_out);
    close_end(child_err);
    child.process = process;
    return child;
}

#else

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads a pipe to its end, one decoded chunk per read.
void read_pipe(int fd, ShellChannel& channel) {
    std::array<char, kChunk> buf;
    for (;;) {
        ssize_t got = ::read(fd, buf.data(), buf.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        channel.send({false, zcore::utf8_lossy(std::string_view(buf.data(), static_cast<std::size_t>(got)))});
    }
    ::close(fd);
}

void write_input(int fd, std::string text) {
    // A child that exits before reading its input must not end the program with SIGPIPE: the signal
    // is blocked in this thread only, so the write fails with EPIPE instead.
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    ::close(fd);
}

void wait_child(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::vector<std::string> child_environment(const Console& con) {
    const auto extra = exported_values(con);
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const auto& [name, value] : extra) {
            std::string_view n(name);
            if (entry.size() > n.size() && entry.substr(0, n.size()) == n && entry[n.size()] == '=')
                replaced = true;
        }
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [name, value] : extra) env.push_back(fmt::format("{}={}", name, value));
    return env;
}

struct Child {
    int in = -1, out = -1, err = -1;
    pid_t process = 0;
};

std::optional<Child> start_bash(const Console& con, std::string_view command, bool with_input,
                                std::string& error) {
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    auto fail = [&](int code) {
        for (int* p : {in_pipe, out_pipe, err_pipe}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
        error = std::strerror(code);
        return std::nullopt;
    };
    if ((with_input && ::pipe2(in_pipe, O_CLOEXEC) != 0) || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
        ::pipe2(err_pipe, O_CLOEXEC) != 0)
        return fail(errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (with_input)
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (is_directory(con.shell_basedir))
        posix_spawn_file_actions_addchdir_np(&actions, con.shell_basedir.c_str());
    zcore::spawn_std_handles_only(actions);

    std::string program = "bash", dash_c = "-c", line(command);
    std::array<char*, 4> argv{program.data(), dash_c.data(), line.data(), nullptr};
    std::vector<std::string> env = child_environment(con);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fail(rc);
    close_fd(in_pipe[0]);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    return Child{in_pipe[1], out_pipe[0], err_pipe[0], pid};
}

#endif

} // namespace

void shell_spawn(Console& con, std::string_view command, std::optional<std::string> input) {
    std::string error;
    const auto child = start_bash(con, command, input.has_value(), error);
    if (!child) {
        console_print(con,
                      fmt::format("\x1b[1;31m{}\x1b[0m\n", fmt::format("failed to spawn bash: {}", error)));
        return;
    }

    auto channel = std::make_shared<ShellChannel>();
    if (input) std::thread(write_input, child->in, std::move(*input)).detach();
    std::thread err_reader([end = child->err, channel] { read_pipe(end, *channel); });
    std::thread([end = child->out, channel, err = std::move(err_reader), id = child->process]() mutable {
        read_pipe(end, *channel);
        err.join();
        wait_child(id);
        channel->send({true, {}});
    }).detach();

    std::string text;
    bool done = false;
    auto deadline = std::chrono::steady_clock::now() + kShellStartWait;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        auto m = channel->receive_until(deadline);
        if (!m) break;
        if (m->finished)
            done = true;
        else
            text += m->text;
    }
    while (auto m = channel->try_receive()) {
        if (m->finished)
            done = true;
        else
            text += m->text;
    }
    if (!text.empty()) {
        console_print(con, text);
        if (done && text.back() != '\n') console_print(con, "\n");
    }
    if (!done) con.shell_jobs.push_back({std::move(channel), false});
}

void shell_poll(Console& con) {
    struct Out {
        std::string text;
        bool finished;
    };
    std::vector<Out> outs;
    std::vector<ShellJob> kept;
    for (auto& job : con.shell_jobs) {
        std::string text;
        while (auto m = job.channel->try_receive()) {
            if (m->finished)
                job.finished = true;
            else
                text += m->text;
        }
        if (!text.empty()) outs.push_back({std::move(text), job.finished});
        if (!job.finished) kept.push_back(std::move(job));
    }
    con.shell_jobs = std::move(kept);
    for (auto& out : outs) {
        console_print(con, out.text);
        if (out.finished && out.text.back() != '\n') console_print(con, "\n");
    }
}

} // namespace zui
