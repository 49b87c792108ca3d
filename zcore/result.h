// Result<T>: the value of an operation that can fail, or the text of why it failed.
//
//   Result<int> parse(...);            return 42;  or  return zcore::Error{"bad number"};
//   if (!r) print(r.error());          use *r or r.value() or r->field once it holds a value
//   Result<void>                       success is zcore::ok(); failure as above
//   Expected<T, E>                     the same over a richer error record (formats, the VM)
//   ZCORE_TRY(decl, expr)              unwrap any of them, handing a failure on to the caller
//   ZCORE_TRY_ELSE(decl, expr, other)  the same, returning `other` on failure
//   ZCORE_CHECK(expr)                  the same for results without a value, or whose value is unused
//   fmt::formatter<Error>, error_text  prints the text; every error record has such a formatter
#pragma once

#include <fmt/format.h>

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace zcore {

// The failure side of a Result: a text meant for the console or for the caller's own message.
struct Error {
    std::string text;
};

// Expected<T, E>: a value or an error record of type E. Result<T> is the common case whose error is a
// text; other libraries build their own error records on Expected (format readers carry the format name).
template <typename T, typename E> class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error_record() const {
        assert(!ok());
        return std::get<1>(state_);
    }
    // Hands the failure on to a caller whose result holds another type.
    E take_error() && {
        assert(!ok());
        return std::get<1>(std::move(state_));
    }

private:
    std::variant<T, E> state_;
};

template <typename T> class [[nodiscard]] Result : public Expected<T, Error> {
public:
    using Expected<T, Error>::Expected;
    const std::string& error() const { return this->error_record().text; }
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const {
        assert(failed_);
        return error_.text;
    }
    Error take_error() && {
        assert(failed_);
        return std::move(error_);
    }

private:
    Error error_;
    bool failed_ = false;
};

inline Result<void> ok() {
    return {};
}

// The one way to show any error record: each has an fmt formatter (zformats::FormatError and
// zvm::VmError beside their types), so `fmt::format("{}", err)` or error_text(err) prints it.
template <typename E> std::string error_text(const E& error) {
    return fmt::format("{}", error);
}

} // namespace zcore

template <> struct fmt::formatter<zcore::Error> : fmt::formatter<std::string_view> {
    auto format(const zcore::Error& e, format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(e.text, ctx);
    }
};

// Unwraps any result type (Result, Expected and those built on it, and the void forms) inside a function
// whose own result takes the same error record: on failure the error is returned as it is.
//   ZCORE_TRY(uint32_t count, reader_u32_le(r));     ZCORE_CHECK(progs_validate(progs));
#define ZCORE_CONCAT_INNER(a, b) a##b
#define ZCORE_CONCAT(a, b) ZCORE_CONCAT_INNER(a, b)
#define ZCORE_TRY(decl, expr) ZCORE_TRY_IMPL(decl, expr, ZCORE_CONCAT(zcore_try_, __LINE__))
#define ZCORE_TRY_IMPL(decl, expr, tmp)                                                                      \
    auto tmp = (expr);                                                                                       \
    if (!tmp) return std::move(tmp).take_error();                                                            \
    decl = std::move(*tmp)
// The same where a failure returns something else instead, such as an absent optional.
//   ZCORE_TRY_ELSE(float f, reader_f32_le(r), std::nullopt);
#define ZCORE_TRY_ELSE(decl, expr, fallback)                                                                 \
    ZCORE_TRY_ELSE_IMPL(decl, expr, fallback, ZCORE_CONCAT(zcore_try_, __LINE__))
#define ZCORE_TRY_ELSE_IMPL(decl, expr, fallback, tmp)                                                       \
    auto tmp = (expr);                                                                                       \
    if (!tmp) return fallback;                                                                               \
    decl = std::move(*tmp)
#define ZCORE_CHECK(expr)                                                                                    \
    do {                                                                                                     \
        if (auto zcore_check_ = (expr); !zcore_check_) return std::move(zcore_check_).take_error();          \
    } while (false)
