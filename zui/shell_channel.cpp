#include "zui/shell_channel.h"

namespace zui {

void ShellChannel::send(ShellMessage message) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(message));
    }
    ready_.notify_one();
}

std::optional<ShellMessage> ShellChannel::receive_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return std::nullopt;
    ShellMessage m = std::move(queue_.front());
    queue_.pop_front();
    return m;
}

std::optional<ShellMessage> ShellChannel::try_receive() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    ShellMessage m = std::move(queue_.front());
    queue_.pop_front();
    return m;
}

} // namespace zui
