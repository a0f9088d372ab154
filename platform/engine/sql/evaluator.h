#pragma once
// Computes the value of a bound expression for the rows at hand.
//
// Conditions follow the rules of SQL for null: a comparison with null is
// neither true nor false, NOT of that stays unknown, AND is false as soon as
// one side is false and OR true as soon as one side is true. Only a condition
// that is true lets a row through.
#include <set>
#include <vector>

#include "platform/engine/sql/ast.h"

namespace engine::sql {

using Row = std::vector<Datum>;

class SubqueryRunner;

// The current rows of the enclosing queries, outermost first. A statement
// nests a few queries deep: those rows are kept in place, and a subquery run
// for every outer row copies them without allocating.
class RowStack {
 public:
  size_t size() const { return size_; }
  const Row*& operator[](size_t i) { return i < kInline ? inline_[i] : more_[i - kInline]; }
  const Row* operator[](size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }
  const Row*& back() { return (*this)[size_ - 1]; }
  const Row* back() const { return (*this)[size_ - 1]; }
  void push_back(const Row* row) {
    if (size_ < kInline)
      inline_[size_] = row;
    else
      more_.push_back(row);
    ++size_;
  }

 private:
  static constexpr size_t kInline = 4;
  const Row* inline_[kInline] = {};
  std::vector<const Row*> more_;
  size_t size_ = 0;
};

// What an expression sees: the current row of every enclosing query
// (outermost first) and, while a grouped query produces a group, the values
// of its aggregates.
struct Env {
  RowStack rows;
  const std::vector<Datum>* aggregates = nullptr;
  SubqueryRunner* runner = nullptr;
};

// Runs a scalar subquery for the evaluator: its single value, null when it
// yields no row; more than one row is an error.
class SubqueryRunner {
 public:
  virtual ~SubqueryRunner() = default;
  virtual Datum scalar(const ast::Select& query, const Env& outer) = 0;
};

Datum evaluate(const ast::Expr& e, const Env& env);
bool holds(const ast::Expr* condition, const Env& env);  // a missing condition holds

// A condition's three-valued outcome, for a caller that tests the parts of
// an AND one by one (false stops it, unknown does not).
enum class Truth { False, True, Unknown };
Truth truth(const ast::Expr& condition, const Env& env);
// The outcome of comparison e (Eq ... Ge) of two values, by the rules above:
// unknown when one is null; an error names e's place in the text.
Truth compared(const ast::Expr& e, const Datum& a, const Datum& b);
// The outcome of comparison op (Eq ... Ge) whose sides compared as c
// (negative, zero or positive).
Truth outcome(ast::Op op, int c);

// Collects one aggregate over the rows of a group.
class Accumulator {
 public:
  explicit Accumulator(const ast::Expr& aggregate) : agg_(&aggregate) {}
  void add(const Env& env);
  Datum result() const;

 private:
  struct Less {
    bool operator()(const Datum& a, const Datum& b) const { return order(a, b) < 0; }
  };
  const ast::Expr* agg_;
  int64_t count_ = 0;
  Datum value_;
  std::set<Datum, Less> seen_;  // DISTINCT
};

}  // namespace engine::sql
