#pragma once
// A field value as the engine hands it out and takes it in.
//
// Alpha fields are Text (Windows-1252 bytes); short, long and autoincrement
// are Int; number and money are Float; logical is Bool; date is Int (the
// day number as Paradox stores it: 1 is 1 January of year 1), time is Int
// (milliseconds since midnight), timestamp is Float (milliseconds, counted so
// that whole days equal the day number: 86 400 000 is 1 January of year 1 at
// midnight). Kinds the library does not interpret (BCD, bytes,
// memo and blob references) are Raw: their bytes as stored.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace engine {

struct Null {
  friend bool operator==(Null, Null) { return true; }
};

class Value {
 public:
  using Raw = std::vector<uint8_t>;

  Value() = default;
  Value(Null) {}
  Value(int v) : v_(static_cast<int64_t>(v)) {}
  Value(int64_t v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(bool v) : v_(v) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(Raw v) : v_(std::move(v)) {}

  bool is_null() const { return std::holds_alternative<Null>(v_); }
  bool is_int() const { return std::holds_alternative<int64_t>(v_); }
  bool is_float() const { return std::holds_alternative<double>(v_); }
  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  bool is_bool() const { return std::holds_alternative<bool>(v_); }
  bool is_raw() const { return std::holds_alternative<Raw>(v_); }

  int64_t as_int() const { return std::get<int64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  const std::string& as_text() const { return std::get<std::string>(v_); }
  bool as_bool() const { return std::get<bool>(v_); }
  const Raw& as_raw() const { return std::get<Raw>(v_); }

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  std::variant<Null, int64_t, double, std::string, bool, Raw> v_;
};

}  // namespace engine
