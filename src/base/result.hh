/*
 * Carries a value or an error text from a failing call to whoever handles it. Functions return
 * either one directly, since both convert to a result, and callers test it before reading. The
 * macros at the end do that test and return the error early, moving its text rather than copying
 * it.
 */
#pragma once
// One small result type for every operation that can fail: a value, or the
// error text that travels unchanged to the page.

#include <string>
#include <utility>
#include <variant>

namespace tidemarrow {

struct Error {
  std::string text;
};

inline Error make_error(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Call only after ok(): std::get throws std::bad_variant_access when the variant holds the
  // error, and error() does the same when it holds a value.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }
  const std::string& error_text() const { return error().text; }

 private:
  std::variant<T, Error> v_;
};

// With no value to hold, success is the default state, and error() never throws here: after a
// success it gives an empty text.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }
  const std::string& error_text() const { return error_.text; }

 private:
  Error error_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace tidemarrow

// Two steps, so that __LINE__ expands to its number before ## pastes it.
#define TM_CONCAT_INNER(a, b) a##b
#define TM_CONCAT(a, b) TM_CONCAT_INNER(a, b)

// Passes an error up: TRY(expr) for a Status, TRY_ASSIGN(decl, expr) for a value.
#define TRY(expr)                                       \
  do {                                                  \
    auto&& tm_try_result_ = (expr);                     \
    if (!tm_try_result_.ok())                           \
      return std::move(tm_try_result_).error();         \
  } while (0)

// Expands to several statements so that decl stays in the caller's scope; it therefore cannot be
// the body of an if without braces.
#define TRY_ASSIGN_IMPL(tmp, decl, expr)   \
  auto tmp = (expr);                       \
  if (!tmp.ok()) return std::move(tmp).error(); \
  decl = std::move(tmp).value()

#define TRY_ASSIGN(decl, expr) TRY_ASSIGN_IMPL(TM_CONCAT(tm_try_value_, __LINE__), decl, expr)
