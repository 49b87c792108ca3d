// The channel from a shell child's reader threads to the main thread: output chunks, then the
// finished mark. Senders and the receiver share it by reference count; the threads outlive any job.
//
//   ShellMessage                       a chunk of output text, or the finished mark
//   ShellChannel::send(msg)            from a worker thread
//   ShellChannel::receive_until(t)     the next message, waiting until a deadline at most
//   ShellChannel::try_receive()        the next message if one is waiting
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace zui {

struct ShellMessage {
    bool finished = false;
    std::string text;
};

class ShellChannel {
public:
    void send(ShellMessage message);
    std::optional<ShellMessage> receive_until(std::chrono::steady_clock::time_point deadline);
    std::optional<ShellMessage> try_receive();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<ShellMessage> queue_;
};

} // namespace zui
