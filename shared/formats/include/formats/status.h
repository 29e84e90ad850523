// Results of the format readers and writers: a status with a reason, or a value.
#pragma once
#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace formats {

enum class FormatErrc : std::uint8_t {
  kOk = 0,
  kShortHeader,  // fewer bytes than the fixed header of the format
  kShortData,    // a length field claims more bytes than are present
  kBadField,     // a field holds a value that the format does not allow
  kTooLarge,     // a size passes what the format or the caller allows
  kNoData,       // nothing to write: no recording is held
  kIo,           // the file system or the memory refused; the message says why
};

class [[nodiscard]] Status {
public:
  Status() = default;
  static Status Fail(FormatErrc code, std::string message) { return Status(code, std::move(message)); }

  bool ok() const { return code_ == FormatErrc::kOk; }
  explicit operator bool() const { return ok(); }
  FormatErrc code() const { return code_; }
  const std::string &message() const { return message_; }

private:
  Status(FormatErrc code, std::string message) : code_(code), message_(std::move(message)) {}
  FormatErrc code_ = FormatErrc::kOk;
  std::string message_;
};

// A value or the status that explains why there is none.
template <class T>
class [[nodiscard]] Expected {
public:
  Expected(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Expected(Status failure) : status_(std::move(failure)) { assert(!status_.ok()); }  // NOLINT: implicit

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Status &status() const { return status_; }
  FormatErrc code() const { return status_.code(); }
  const std::string &message() const { return status_.message(); }

  T &operator*() { return *value_; }
  const T &operator*() const { return *value_; }
  T *operator->() { return &*value_; }
  const T *operator->() const { return &*value_; }
  T &value() { return *value_; }
  const T &value() const { return *value_; }

private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace formats
