// The error value shared by every layer of the program.
//
// An Error is either empty (no error) or holds a detail: a message, an optional
// cause, and a way to match it against a target. Errors are cheap to copy: the
// detail is immutable and shared.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace errors {

class Error;

// The payload of an error. Subclasses give their own message and matching rules
// (the FFmpeg binding's AVError matches by code).
class Detail {
 public:
  virtual ~Detail() = default;
  virtual std::string Message() const = 0;
  // The next error in the chain, or nullptr.
  virtual const Error* Cause() const { return nullptr; }
  // Matching beyond identity; identity is always checked first by Is.
  virtual bool Matches(const Detail& /*target*/) const { return false; }
};

// [[nodiscard]]: a returned error must be looked at; drop one on purpose with
// `static_cast<void>(...)`.
class [[nodiscard]] Error {
 public:
  Error() = default;  // no error
  explicit Error(std::shared_ptr<const Detail> detail) : detail_(std::move(detail)) {}

  explicit operator bool() const { return detail_ != nullptr; }
  // The message of the whole chain; empty for no error.
  std::string Message() const { return detail_ ? detail_->Message() : std::string(); }
  const Error* Cause() const { return detail_ ? detail_->Cause() : nullptr; }
  const Detail* Get() const { return detail_.get(); }

  // Same detail object: how sentinels are recognised.
  friend bool SameIdentity(const Error& a, const Error& b) {
    return a.detail_ != nullptr && a.detail_ == b.detail_;
  }

 private:
  std::shared_ptr<const Detail> detail_;
};

// The error that stands in for an empty one handed to a Result:
// "internal error: empty error taken as a failure".
Error emptyResultError();

// A value or the error that kept it from being made. An Error converts to the
// error state implicitly, so `return errors::New("...")` works in a function
// returning Result<T>. (Our own type rather than std::expected, which clang
// cannot compile with this libstdc++: the fuzz builds need clang.)
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  // An empty error here would later read as success without a value, so it is
  // turned into a real one in every build type, not only with assertions on.
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {
    if (!std::get<1>(state_)) std::get<1>(state_) = emptyResultError();
  }

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The error; empty when there is a value.
  Error error() const { return has_value() ? Error() : std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// A plain error with the given message. Each call makes a distinct error, so a
// value kept in a variable serves as a sentinel matched by identity.
Error New(std::string message);

// An error whose message is context + ": " + cause's message, keeping the cause
// in the chain (the "context: %w" form). An empty cause gives an empty error.
Error Wrap(std::string context, Error cause);

// True when any error in err's chain is target itself or matches it.
bool Is(const Error& err, const Error& target);

// The first detail of type D in err's chain, or nullptr.
template <class D>
const D* As(const Error& err) {
  for (const Error* e = &err; e != nullptr && *e; e = e->Cause()) {
    if (auto* d = dynamic_cast<const D*>(e->Get())) return d;
  }
  return nullptr;
}

// text in double quotes with Go-style escapes: \" \\ \n \t \r and other control
// characters, \xNN for bytes that are not valid UTF-8; printable Unicode stays.
std::string Quote(std::string_view text);

}  // namespace errors
