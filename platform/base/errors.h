#pragma once
// Exception kinds shared by every layer.
//
// The window's error handling tells these kinds apart by their exact dynamic
// type (see is_exactly below), so a kind derived from another one does not
// count as that other kind. Every kind carries a message meant for the user.
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace base {

// The base kind: an error with a message. Also raised as such.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  const std::string message() const { return what(); }
};

// Typed text does not fit a field's input rules (an edit-validation error).
class EditError : public Exception {
 public:
  using Exception::Exception;
};

// Text cannot be converted to a value ("'12a' is geen geldig getal").
class ConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A value lies outside the range of the place it is assigned to.
class RangeError : public Exception {
 public:
  using Exception::Exception;
};

// An error of the database engine; the message names the table and what failed.
class DbError : public Exception {
 public:
  explicit DbError(const std::string& message, int code = 1) : Exception(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Ends a command without any message: the application's error handling
// passes over it in silence.
class Abort : public Exception {
 public:
  Abort() : Exception("Operation aborted") {}
};

// True when e is of kind T itself, not of a kind derived from T.
template <typename T>
bool is_exactly(const std::exception& e) {
  return typeid(e) == typeid(T);
}

}  // namespace base
