// Outside programs run as child processes with separate arguments (no shell between), found through
// the executable search path only. Used for the programs the engine drives: curl for downloads, ffmpeg
// for video capture.
//
//   ChildOptions                    standard input as a pipe or the null device; standard error
//                                   captured or the null device; below-normal priority
//   ChildProcess::start(program, args, options)   the running child, or the system's error text
//   poll()                          the exit status once the child has ended, without blocking
//   wait()                          blocks until the child ends; its exit status
//   write_input(bytes) / close_input()   the child's standard input, when it is a pipe
//   error_output()                  what the child wrote to its standard error (whole once it ended;
//                                   only the last `error_keep` bytes when that is set)
//   wait_for(timeout)               the exit status, or none after the timeout, when the child is killed
//   kill()                          ends the child at once and waits for it
//
//   process_start_detached(path, args)   a program by its path, left to run on its own: it shares the
//                                   engine's standard input, output and error, is never waited for, and
//                                   no handle to it is kept (the engine's own restart into another mod)
//
//   windows_command_line_append(line, word)   one word onto a Windows command line, quoted so that the
//                                   C runtime's parser reads it back whole
//   spawn_std_handles_only(actions) (POSIX) / create_process_std_handles_only(...) (Windows)
//                                   a child start that hands over the three standard handles and no other
//                                   descriptor or handle of the engine's (its sockets, files, pipes)
//
// Standard output always goes to the null device. A child still running when its ChildProcess is
// destroyed has its input closed and is waited for. Every child, the shell's included, gets only the
// standard handles: a new copy of the engine holding the old one's server socket would keep its port.
#pragma once

#include "zcore/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <spawn.h>
#endif

namespace zcore {

struct ChildOptions {
    bool input_pipe = false;
    bool capture_errors = true;
    bool below_normal_priority = false;
    // A program named by a path runs from that path; only for names the user set (a setting no server or
    // mod can change), never for names that come from outside.
    bool allow_path = false;
    // The standard error pipe is drained on a thread for as long as the child runs, so a chatty child
    // never stalls on a full pipe; a long-running one keeps only its tail.
    std::size_t error_keep = 0;
};

class ChildProcess {
public:
    static Result<ChildProcess> start(std::string_view program, std::span<const std::string> args,
                                      const ChildOptions& options = {});
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ~ChildProcess();

    Result<std::optional<int>> poll();
    Result<int> wait();
    Result<std::optional<int>> wait_for(std::chrono::milliseconds timeout);
    void kill();
    Result<void> write_input(std::span<const uint8_t> bytes);
    void close_input();
    std::string error_output() const;

    struct State;

private:
    explicit ChildProcess(std::unique_ptr<State> s);
    std::unique_ptr<State> state_;
};

Result<void> process_start_detached(std::string_view path, std::span<const std::string> args);

// Appends a blank when the line is not empty, then the word in double quotes with the backslashes in
// front of a quote (and of the closing quote) doubled. Wide text: UTF-16 on Windows.
void windows_command_line_append(std::wstring& line, std::wstring_view word);

#ifdef _WIN32
// CreateProcessW with STARTF_USESTDHANDLES whose child inherits exactly the given standard handles (an
// explicit handle list; null or invalid ones are left out). Handles as void*, so that this header needs
// no windows.h. 0 and the process handle, or the system's error code.
struct StdHandles {
    void* input = nullptr;
    void* output = nullptr;
    void* error = nullptr;
};
unsigned long create_process_std_handles_only(const std::wstring& exe, std::wstring& line,
                                              unsigned long flags, void* environment,
                                              const wchar_t* directory, const StdHandles& handles,
                                              void** process);
#else
// Adds, as the last actions, the closing of every descriptor above the standard three.
void spawn_std_handles_only(posix_spawn_file_actions_t& actions);
#endif

} // namespace zcore
