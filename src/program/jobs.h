// One-shot text channels: a background job hands its one final line to the host frame, which polls
// without waiting, and the shutdown waits for it with a deadline.
//
//   job_channel()            a connected sender and receiver
//   JobSender::send(text)    delivers the one text (later sends are ignored)
//   JobReceiver::try_take()  the text, Gone when the sender left without one, or Pending
//   JobReceiver::wait_until(deadline)   blocks until the text, the sender's end or the deadline
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zorva::program {

struct JobState {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<std::string> text;
    bool sender_gone = false;
};

class JobSender {
public:
    explicit JobSender(std::shared_ptr<JobState> state) : state_(std::move(state)) {}
    JobSender(JobSender&&) noexcept = default;
    JobSender& operator=(JobSender&&) noexcept = default;
    JobSender(const JobSender&) = delete;
    ~JobSender() {
        if (!state_) return;
        std::lock_guard guard(state_->lock);
        state_->sender_gone = true;
        state_->changed.notify_all();
    }
    void send(std::string text) {
        std::lock_guard guard(state_->lock);
        if (!state_->text) state_->text = std::move(text);
        state_->changed.notify_all();
    }

private:
    std::shared_ptr<JobState> state_;
};

struct JobPending {};
struct JobGone {};
using JobPoll = std::variant<JobPending, JobGone, std::string>;

class JobReceiver {
public:
    explicit JobReceiver(std::shared_ptr<JobState> state) : state_(std::move(state)) {}

    JobPoll try_take() {
        std::lock_guard guard(state_->lock);
        if (state_->text) return std::exchange(state_->text, std::nullopt).value();
        if (state_->sender_gone) return JobGone{};
        return JobPending{};
    }

    // Without a deadline (an instant past what the clock can hold) it waits for as long as it takes.
    std::optional<std::string> wait_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
        std::unique_lock guard(state_->lock);
        auto ready = [&] { return state_->text.has_value() || state_->sender_gone; };
        if (deadline)
            state_->changed.wait_until(guard, *deadline, ready);
        else
            state_->changed.wait(guard, ready);
        return std::exchange(state_->text, std::nullopt);
    }

private:
    std::shared_ptr<JobState> state_;
};

inline std::pair<JobSender, JobReceiver> job_channel() {
    auto state = std::make_shared<JobState>();
    return {JobSender(state), JobReceiver(state)};
}

} // namespace zorva::program
