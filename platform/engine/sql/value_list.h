#pragma once
// The values of an IN list that stays the same for every row, kept for
// looking a value up instead of comparing it with each listed value in turn:
// `ID IN (...)` with thousands of values over a large table costs a lookup
// per row, not the length of the list.
//
// A lookup finds exactly what comparing one by one finds: whole numbers,
// amounts and numbers equal across kinds as compare() has them, text by its
// bytes, and a list with null in it gives unknown where nothing matched.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/engine/sql/datum.h"

namespace engine::sql {

class ValueList {
 public:
  explicit ValueList(const std::vector<Datum>& items);

  // For a value that is not null: true or false when the list decides,
  // null (unknown) when nothing matched and the list holds null. Nothing
  // when a value of this kind must be compared one by one (a kind the list's
  // values do not compare with, so that the comparison reports it).
  std::optional<Datum> find(const Datum& value) const;

 private:
  bool numeric_has(const Datum& value) const;

  std::unordered_set<int64_t> ints_;
  std::unordered_set<int64_t> money_;  // ten-thousandths
  std::set<double> numbers_;           // the listed numbers of kind Float
  std::set<double> all_numeric_;       // every listed numeric value as a double
  std::unordered_set<std::string> texts_;
  bool bools_[2] = {false, false};
  bool has_null_ = false;
  bool has_numeric_ = false, has_text_ = false, has_bool_ = false, has_other_ = false;
};

}  // namespace engine::sql
