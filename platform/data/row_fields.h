#pragma once
// Single fields of a row read in place, without building an engine::Value
// (no text copied, no offset worked out again): what a table's walk needs to
// tell whether each row it steps over is visible. A view reads as
// Record::get would, and compares as engine::Value's == does.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/record.h"
#include "platform/engine/value.h"

namespace data {

struct FieldView {
  enum Kind { Null, Int, Float, Text, Bool, Raw } kind = Null;
  int64_t i = 0;       // Int, Bool (0 or 1)
  double f = 0;        // Float
  std::string_view s;  // Text, Raw: the bytes, in the row or in the value viewed
};

// The field at place in the row's bytes; valid while the row is.
FieldView read_view(const engine::Record& row, const engine::FieldPlace& place);
// A value seen the same way; valid while the value is.
FieldView view_of(const engine::Value& value);
// engine::Value's equality: of one kind, and equal.
bool same_value(const FieldView& a, const FieldView& b);

}  // namespace data
