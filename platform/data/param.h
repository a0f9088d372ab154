#pragma once
// A parameter of a query statement, written :NAME in its text. One value
// serves every place where the name occurs. A parameter that was never given
// a value makes the statement fail (base::DbError naming it).
#include <string>

#include "platform/base/currency.h"
#include "platform/engine/value.h"

namespace data {

class Param {
 public:
  explicit Param(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  void set_int(int v) { value_ = engine::Value(v); bound_ = true; }
  void set_text(const std::string& v) { value_ = engine::Value(v); bound_ = true; }
  void set_float(double v) { value_ = engine::Value(v); bound_ = true; }
  void set_currency(base::Currency v) { value_ = engine::Value(v.to_double()); bound_ = true; }
  void set_null() { value_ = engine::Value(); bound_ = true; }
  void set_value(const engine::Value& v) { value_ = v; bound_ = true; }

  bool bound() const { return bound_; }
  const engine::Value& value() const { return value_; }

 private:
  std::string name_;
  engine::Value value_;
  bool bound_ = false;
};

}  // namespace data
