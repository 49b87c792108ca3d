#include "zui/shell.h"

#include "zcore/game_text.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zui {
namespace {

constexpr std::size_t kChunk = 4096;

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

std::vector<std::string> child_environment(const Console& con) {
    const std::array<std::pair<const char*, std::string>, 6> extra{{
        {"TERM", "xterm-256color"},
        {"COLORTERM", "truecolor"},
        {"ZORVA_BASEDIR", con.shell_basedir},
        {"ZORVA_GAMEDIR", con.shell_gamedir},
        {"ZORVA_USERDIR", con.shell_userdir},
        {"ZORVA_MAP", con.shell_map},
    }};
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

bool is_directory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

} // namespace

void shell_spawn(Console& con, std::string_view command, std::optional<std::string> input) {
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    auto fail = [&](int code) {
        for (int* p : {in_pipe, out_pipe, err_pipe}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
        console_print(con, fmt::format("\x1b[1;31m{}\x1b[0m\n",
                                       fmt::format("failed to spawn bash: {}", std::strerror(code))));
    };
    if ((input && ::pipe2(in_pipe, O_CLOEXEC) != 0) || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
        ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        fail(errno);
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (is_directory(con.shell_basedir))
        posix_spawn_file_actions_addchdir_np(&actions, con.shell_basedir.c_str());

    std::string program = "bash", dash_c = "-c", line(command);
    std::array<char*, 4> argv{program.data(), dash_c.data(), line.data(), nullptr};
    std::vector<std::string> env = child_environment(con);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        fail(rc);
        return;
    }
    close_fd(in_pipe[0]);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);

    auto channel = std::make_shared<ShellChannel>();
    if (input) std::thread(write_input, in_pipe[1], std::move(*input)).detach();
    std::thread err_reader([fd = err_pipe[0], channel] { read_pipe(fd, *channel); });
    std::thread([fd = out_pipe[0], channel, err = std::move(err_reader), pid]() mutable {
        read_pipe(fd, *channel);
        err.join();
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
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
