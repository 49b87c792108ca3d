// Errors of the game-script VM.
//
//   VmError                 message text plus the program's call-stack lines, innermost first
//   vm_error(text)          an error without a trace (loader and store errors)
//   vm_error_fmt(err)       the message, then one line per trace line; the same as its fmt formatter
//   VmResult<T>             a value or a VmError; VmResult<void> with vm_ok()
#pragma once

#include "zcore/result.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

namespace zvm {

struct VmError {
    std::string message;
    std::vector<std::string> trace;
};

inline VmError vm_error(std::string message) {
    return VmError{std::move(message), {}};
}

std::string vm_error_fmt(const VmError& err);

template <typename T> class [[nodiscard]] VmResult : public zcore::Expected<T, VmError> {
public:
    using zcore::Expected<T, VmError>::Expected;
    const VmError& error() const { return this->error_record(); }
};

template <> class [[nodiscard]] VmResult<void> {
public:
    VmResult() = default;
    VmResult(VmError error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const VmError& error() const { return error_; }
    VmError& error() { return error_; }
    VmError take_error() && { return std::move(error_); }

private:
    VmError error_;
    bool failed_ = false;
};

inline VmResult<void> vm_ok() {
    return {};
}

} // namespace zvm

template <> struct fmt::formatter<zvm::VmError> : fmt::formatter<std::string_view> {
    auto format(const zvm::VmError& e, format_context& ctx) const {
        auto out = fmt::format_to(ctx.out(), "{}", e.message);
        for (const std::string& line : e.trace) out = fmt::format_to(out, "\n{}", line);
        return out;
    }
};
