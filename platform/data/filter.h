#pragma once
// Filter expressions over the fields of a row:
//
//   Aangever = 1
//   (BEDRAG >= 100 AND BEDRAG < 5000) OR NOT omschrijving = 'x'
//
// Operators = <> < > <= >=, AND, OR, NOT and parentheses; literals are
// numbers (123, -4.5, with '.' as the point) and text in single or double
// quotes; words name fields, in any letter case. A text field compared with a
// number compares as a number when its text is one ("1" = 1 holds), otherwise
// the two are unequal. An empty field equals only '' and is unequal to any
// number. Compiling fails with base::DbError naming the offending token.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/record.h"
#include "platform/engine/schema.h"

namespace data {

class Filter {
 public:
  Filter();
  ~Filter();
  Filter(Filter&&) noexcept;
  Filter& operator=(Filter&&) noexcept;

  // An empty expression lets every row through.
  static Filter compile(const std::string& expression, const engine::TableSchema& schema);
  bool matches(const engine::Record& row) const;

  struct Node;

 private:
  std::unique_ptr<Node> root_;
  std::vector<engine::FieldPlace> places_;  // where each field of the schema lies in a row
};

}  // namespace data
