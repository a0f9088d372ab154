#pragma once
// The condition of one walk over a table, tested on each record's bytes, and
// the row of fields the statement reads, decoded for the records that pass.
//
// A condition is an AND of parts, tested in the order written, false
// stopping the test and unknown not (what holds() does, so the same parts
// are evaluated and the same errors raised). A part that compares a field of
// the walked table with a value that stays the same for the whole walk (a
// literal, a parameter, a field of an enclosing query's current row) is
// tested straight from the record, without decoding the row; the row is
// decoded only for a part that needs it, or once the record passed. A field
// that an equality of text with text or of whole numbers fixes holds that
// value in every row that passes, so it is not decoded for those rows.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/record.h"
#include "platform/engine/sql/evaluator.h"

namespace engine::sql {

// What a walk's test needs that stays the same while the binding holds: the
// parts, the fields' places, which fields an equality may fix. Worked out
// once per binding and kept with the table reference.
struct WalkPlan {
  enum class Fast { None, Text, Whole };
  struct Part {
    const ast::Expr* expr = nullptr;  // the comparison, or the part to evaluate on the row
    const ast::Expr* value = nullptr;  // on_record: the side that stays the same for the walk
    bool on_record = false;            // tested from the record's bytes
    bool flipped = false;              // the field stands on the right of the comparison
    int field = -1;
    FieldPlace place;
    Fast fast = Fast::None;  // the quick comparison, for a value of its kind
  };
  int depth = -1;
  std::vector<Part> parts;
  std::vector<std::pair<int, FieldPlace>> read;  // every field the statement reads
  std::vector<std::pair<int, FieldPlace>> rest;  // those left when every fixing equality is quick
  std::vector<int> fixing;                       // the parts that fix their field when they hold
  // Buffers a walk borrows, so that a statement run again allocates none.
  Row spare_row;
  std::vector<const Datum*> spare_values;
  bool lent = false;
};

class RowFilter {
 public:
  // A walk over ref with condition where (may be null). env.rows[depth] is
  // the walked table's row while the walk runs: the filter points it at
  // row() before it tests a part on the decoded row. The plan kept with ref
  // is made at the first walk after a binding.
  RowFilter(const ast::TableRef& ref, const ast::Expr* where, Env& env, int depth);
  ~RowFilter();
  RowFilter(const RowFilter&) = delete;
  RowFilter& operator=(const RowFilter&) = delete;

  // Whether the record passes the condition; when it does, row() holds the
  // fields the statement reads (the others stay null).
  bool passes(const uint8_t* record);
  Row& row() { return row_; }

 private:
  Truth test(const WalkPlan::Part& part, const Datum& value, const uint8_t* record);
  void decode(const uint8_t* record, const std::vector<std::pair<int, FieldPlace>>& places);
  void put_fixed();

  std::shared_ptr<WalkPlan> plan_;
  Env& env_;
  // Per part: what the field is compared with (null: the part is tested on the row).
  std::vector<const Datum*> values_;
  const std::vector<std::pair<int, FieldPlace>>* passed_places_;  // decoded for a record that passed
  bool fixes_ = false;                // this walk's fixing equalities are all quick
  Row row_;
  Datum scratch_;
};

}  // namespace engine::sql
