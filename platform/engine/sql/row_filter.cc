#include "platform/engine/sql/row_filter.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/sql/access_path.h"
#include "platform/engine/sql/read_field.h"
#include "platform/paradox/field_codec.h"

namespace engine::sql {
namespace {

using ast::Expr;
using ast::Op;

bool is_comparison(Op op) {
  return op == Op::Eq || op == Op::Ne || op == Op::Lt || op == Op::Le || op == Op::Gt || op == Op::Ge;
}

// Whether e has the same value for every row of the walk and needs no
// evaluation that could fail: a literal, a parameter, or a field of an
// enclosing query's row (which stands still while the walk runs).
bool constant_for_walk(const Expr& e, int depth) {
  return e.op == Op::Literal || e.op == Op::Parameter || (e.op == Op::Column && e.depth >= 0 && e.depth < depth);
}

bool whole_number_field(FieldType type) {
  return type == FieldType::Short || type == FieldType::Long || type == FieldType::AutoInc ||
         type == FieldType::Date || type == FieldType::Time;
}

int sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The value the walk compares a field with (the expression stays the same for the walk).
const Datum* walk_value(const Expr& e, const Env& env) {
  static const Datum none;
  if (e.op != Op::Column) return &e.value;
  // A field of an enclosing query's row; without that row the part is
  // evaluated on the row, which reports it.
  if (e.depth >= static_cast<int>(env.rows.size()) || !env.rows[e.depth]) return nullptr;
  const Row& row = *env.rows[e.depth];
  return e.field >= 0 && e.field < static_cast<int>(row.size()) ? &row[e.field] : &none;
}

bool quick(const WalkPlan::Part& part, const Datum& value) {
  return (part.fast == WalkPlan::Fast::Text && value.kind == Kind::Text) ||
         (part.fast == WalkPlan::Fast::Whole && value.kind == Kind::Int);
}

}  // namespace

std::shared_ptr<WalkPlan> walk_plan(const ast::TableRef& ref, const Expr* where, int depth) {
  const std::shared_ptr<WalkPlan>& kept = ref.walk_plan;
  // The binding drops the plan whenever it binds again (another layout of
  // the table, other kinds of values), so a kept plan still holds.
  if (kept && !kept->lent) return kept;
  auto plan = std::make_shared<WalkPlan>();
  plan->depth = depth;
  const std::vector<FieldPlace> places = field_places(*ref.schema);
  std::vector<const Expr*> parts;
  conjuncts(where, parts);
  for (const Expr* e : parts) {
    WalkPlan::Part part;
    part.expr = e;
    if (is_comparison(e->op)) {
      for (int side = 0; side < 2 && !part.on_record; ++side) {
        const Expr& field = *e->args[side];
        if (field.op != Op::Column || field.depth != depth || field.field < 0 ||
            field.field >= static_cast<int>(places.size()))
          continue;
        if (!constant_for_walk(*e->args[1 - side], depth)) continue;
        part.on_record = true;
        part.flipped = side == 1;
        part.value = e->args[1 - side].get();
        part.field = field.field;
        part.place = places[field.field];
        if (part.place.type == FieldType::Alpha) part.fast = WalkPlan::Fast::Text;
        if (whole_number_field(part.place.type)) part.fast = WalkPlan::Fast::Whole;
      }
    }
    plan->parts.push_back(part);
  }
  // An equality that holds, quick (text with text, whole numbers with whole
  // numbers), compares the same kinds exactly: the field's value is the one
  // it was compared with.
  std::vector<char> fixed(places.size(), 0);
  for (size_t i = 0; i < plan->parts.size(); ++i) {
    const WalkPlan::Part& p = plan->parts[i];
    if (!p.on_record || p.expr->op != Op::Eq || p.fast == WalkPlan::Fast::None || fixed[p.field]) continue;
    fixed[p.field] = 1;
    plan->fixing.push_back(static_cast<int>(i));
  }
  for (size_t i = 0; i < places.size(); ++i) {
    if (i < ref.read_fields.size() && !ref.read_fields[i]) continue;
    plan->read.emplace_back(static_cast<int>(i), places[i]);
    if (!fixed[i]) plan->rest.emplace_back(static_cast<int>(i), places[i]);
  }
  plan->spare_row.resize(places.size());
  plan->spare_values.resize(plan->parts.size());
  // Should a walk of the reference run inside another of it, the inner one
  // gets a plan of its own; the kept one stays with the outer walk.
  if (!kept || !kept->lent) ref.walk_plan = plan;
  return plan;
}


RowFilter::RowFilter(const ast::TableRef& ref, const Expr* where, Env& env, int depth)
    : plan_(walk_plan(ref, where, depth)), env_(env) {
  WalkPlan& plan = *plan_;
  plan.lent = true;
  row_.swap(plan.spare_row);
  values_.swap(plan.spare_values);
  for (size_t i = 0; i < plan.parts.size(); ++i) {
    const WalkPlan::Part& part = plan.parts[i];
    values_[i] = part.on_record ? walk_value(*part.value, env) : nullptr;
  }
  // A fixing equality whose value is not of its field's quick kind leaves
  // the field to be decoded.
  fixes_ = true;
  for (int i : plan.fixing)
    if (!values_[i] || !quick(plan.parts[i], *values_[i])) fixes_ = false;
  passed_places_ = fixes_ ? &plan.rest : &plan.read;
  if (fixes_) put_fixed();
}

RowFilter::~RowFilter() {
  // The row's fields keep their buffers for the next walk; the values they
  // hold do not matter, every walk decodes or fixes what it reads.
  row_.swap(plan_->spare_row);
  values_.swap(plan_->spare_values);
  plan_->lent = false;
}

void RowFilter::put_fixed() {
  for (int i : plan_->fixing) row_[plan_->parts[i].field] = *values_[i];
}

void RowFilter::decode(const uint8_t* record, const std::vector<std::pair<int, FieldPlace>>& places) {
  for (const auto& [field, place] : places) read_field(record, place, row_[field]);
}

Truth RowFilter::test(const WalkPlan::Part& part, const Datum& value, const uint8_t* record) {
  if (value.is_null()) return Truth::Unknown;
  if (!quick(part, value)) {
    read_field(record, part.place, scratch_);
    return part.flipped ? compared(*part.expr, value, scratch_) : compared(*part.expr, scratch_, value);
  }
  const uint8_t* p = record + part.place.offset;
  const int w = part.place.width;
  int c = 0;
  if (part.fast == WalkPlan::Fast::Text) {
    // As read_field reads it: up to the first zero, empty is null.
    const int n = static_cast<int>(std::find(p, p + w, uint8_t{0}) - p);
    if (n == 0) return Truth::Unknown;
    const std::string& s = value.s;
    const int m = std::memcmp(p, s.data(), std::min<size_t>(n, s.size()));
    c = m != 0 ? (m < 0 ? -1 : 1) : sign(n, static_cast<int64_t>(s.size()));
  } else {
    if (paradox::is_blank(p, w)) return Truth::Unknown;
    const int64_t v = part.place.type == FieldType::Short ? paradox::decode_short(p) : paradox::decode_long(p);
    c = sign(v, value.i);
  }
  return outcome(part.expr->op, part.flipped ? -c : c);
}

bool RowFilter::passes(const uint8_t* record) {
  env_.rows[plan_->depth] = &row_;
  bool whole = false;
  bool unknown = false;
  const std::vector<WalkPlan::Part>& parts = plan_->parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    Truth t;
    if (parts[i].on_record && values_[i]) {
      t = test(parts[i], *values_[i], record);
    } else {
      if (!whole) {
        decode(record, plan_->read);
        whole = true;
      }
      t = truth(*parts[i].expr, env_);
    }
    if (t == Truth::False) return false;
    if (t == Truth::Unknown) unknown = true;
  }
  if (unknown) return false;
  // A record that passed without being decoded whole met no part tested on
  // the row, and in a walk without such parts the fixed fields keep the
  // values put there at its start.
  if (!whole) decode(record, *passed_places_);
  return true;
}

}  // namespace engine::sql
