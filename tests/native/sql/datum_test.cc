// Values while a statement runs: exact money, comparisons across kinds,
// arithmetic limits and what may be stored in which field.
#include "platform/engine/sql/datum.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/base/errors.h"
#include "platform/engine/sql/value_list.h"

namespace engine::sql {
namespace {

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::DbError& e) {
    return e.what();
  }
  return "";
}

TEST(SqlDatum, MoneyAddsExactly) {
  Datum sum = Datum::null();
  Datum dime = from_field(Value(0.1), FieldType::Money);
  for (int i = 0; i < 10; ++i) sum = sum.is_null() ? dime : arithmetic(ArithOp::Add, sum, dime);
  EXPECT_EQ(sum.kind, Kind::Money);
  EXPECT_EQ(sum.i, 10000);
  EXPECT_EQ(to_result(sum), Value(1.0));
}

TEST(SqlDatum, ArithmeticKinds) {
  const struct {
    ArithOp op;
    Datum a, b;
    Kind kind;
    double value;
  } cases[] = {
      {ArithOp::Add, Datum::integer(2), Datum::integer(3), Kind::Int, 5},
      {ArithOp::Div, Datum::integer(7), Datum::integer(2), Kind::Float, 3.5},
      {ArithOp::Add, Datum::money(15000), Datum::integer(1), Kind::Money, 2.5},
      {ArithOp::Mul, Datum::integer(3), Datum::money(15000), Kind::Money, 4.5},
      {ArithOp::Sub, Datum::money(15000), Datum::number(0.25), Kind::Float, 1.25},
      {ArithOp::Mul, Datum::money(15000), Datum::money(20000), Kind::Float, 3.0},
      {ArithOp::Div, Datum::money(10000), Datum::integer(4), Kind::Float, 0.25},
  };
  for (const auto& c : cases) {
    Datum r = arithmetic(c.op, c.a, c.b);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.kind, result_kind(c.op, c.a.kind, c.b.kind));
    EXPECT_DOUBLE_EQ(to_result(r).is_int() ? double(to_result(r).as_int()) : to_result(r).as_float(), c.value);
  }
  EXPECT_TRUE(arithmetic(ArithOp::Add, Datum::null(), Datum::integer(1)).is_null());
}

TEST(SqlDatum, ArithmeticFailuresAreErrors) {
  EXPECT_EQ(error_of([] { arithmetic(ArithOp::Div, Datum::integer(1), Datum::integer(0)); }), "Deling door nul");
  EXPECT_EQ(error_of([] { arithmetic(ArithOp::Div, Datum::money(5), Datum::number(0.0)); }), "Deling door nul");
  EXPECT_EQ(error_of([] { arithmetic(ArithOp::Add, Datum::integer(INT64_MAX), Datum::integer(1)); }),
            "Uitkomst van een berekening is te groot");
  EXPECT_EQ(error_of([] { arithmetic(ArithOp::Mul, Datum::money(INT64_MAX / 2), Datum::integer(3)); }),
            "Uitkomst van een berekening is te groot");
  EXPECT_EQ(error_of([] { negate(Datum::integer(INT64_MIN)); }), "Uitkomst van een berekening is te groot");
  EXPECT_EQ(error_of([] { arithmetic(ArithOp::Mul, Datum::number(1e308), Datum::number(10)); }),
            "Uitkomst van een berekening is te groot");
}

TEST(SqlDatum, ComparisonsAcrossNumericKinds) {
  EXPECT_EQ(compare(Datum::integer(7), Datum::money(70000)), 0);
  EXPECT_LT(compare(Datum::integer(7), Datum::money(70001)), 0);
  EXPECT_EQ(compare(Datum::money(1000), Datum::number(0.1)), 0);
  EXPECT_GT(compare(Datum::integer(INT64_MAX), Datum::money(INT64_MAX)), 0);  // no overflow on the way
  EXPECT_GT(compare(Datum::money(INT64_MIN), Datum::integer(INT64_MIN)), 0);
  EXPECT_GT(compare(Datum::integer(-1), Datum::money(-10001)), 0);  // -1 > -1.0001
  EXPECT_LT(compare(Datum::integer(-2), Datum::money(-10001)), 0);
  EXPECT_EQ(compare(Datum::money(-20000), Datum::integer(-2)), 0);
  EXPECT_LT(compare(Datum::text("A"), Datum::text("a")), 0);                  // text compares by its bytes
  EXPECT_LT(compare(Datum::text("z"), Datum::text("\xE9")), 0);
  EXPECT_FALSE(comparable(Kind::Text, Kind::Int));
  EXPECT_TRUE(comparable(Kind::Null, Kind::Text));
  EXPECT_THROW(compare(Datum::text("1"), Datum::integer(1)), base::DbError);
  // Sorting puts null first and never throws.
  EXPECT_LT(order(Datum::null(), Datum::integer(-5)), 0);
  EXPECT_NE(order(Datum::text("1"), Datum::integer(1)), 0);
}

TEST(SqlDatum, ValuesStoredIntoFields) {
  FieldDef alpha{"AANGEVER", FieldType::Alpha, 1};
  FieldDef money{"BEDRAG", FieldType::Money, 8};
  FieldDef shortf{"JAAR", FieldType::Short, 2};
  FieldDef longf{"ID", FieldType::Long, 4};
  EXPECT_EQ(to_field(Datum::text("2"), alpha), Value("2"));
  EXPECT_EQ(to_field(Datum::text(""), alpha), Value());
  EXPECT_EQ(to_field(Datum::null(), money), Value());
  EXPECT_EQ(to_field(Datum::integer(5), money), Value(5.0));
  EXPECT_EQ(to_field(Datum::number(1.23456), money), Value(1.2346));
  EXPECT_EQ(to_field(Datum::money(12345), money), Value(1.2345));
  EXPECT_EQ(to_field(Datum::number(3.0), longf), Value(int64_t{3}));
  EXPECT_EQ(error_of([&] { to_field(Datum::text("12"), alpha); }),
            "Tekst te lang voor veld 'AANGEVER' (hoogstens 1 teken)");
  EXPECT_EQ(error_of([&] { to_field(Datum::integer(1), alpha); }), "Veld 'AANGEVER' kan geen geheel getal bevatten");
  EXPECT_EQ(error_of([&] { to_field(Datum::integer(40000), shortf); }),
            "Waarde 40000 valt buiten het bereik van veld 'JAAR'");
  EXPECT_EQ(error_of([&] { to_field(Datum::number(2.5), longf); }), "Veld 'ID' vraagt een geheel getal");
  EXPECT_EQ(error_of([&] { to_field(Datum::number(1e300), money); }), "Bedrag te groot voor veld 'BEDRAG'");
}

TEST(SqlDatum, FieldValuesComingIn) {
  EXPECT_EQ(from_field(Value(""), FieldType::Alpha).kind, Kind::Null);  // an empty alpha field is null
  EXPECT_EQ(from_field(Value(), FieldType::Money).kind, Kind::Null);
  EXPECT_EQ(from_field(Value(-12.5), FieldType::Money).i, -125000);
  EXPECT_EQ(from_field(Value(12.5), FieldType::Number).kind, Kind::Float);
  EXPECT_EQ(from_field(Value(1e300), FieldType::Money).kind, Kind::Float);  // beyond money: kept as a number
}

// A constant IN list looked up gives what comparing one by one gives, for
// every pair of kinds and the values where kinds meet: whole numbers beyond
// a double's precision, amounts with and without cents, -0, text that
// differs only in case, null.
TEST(SqlDatum, ValueListFindsWhatComparingOneByOneFinds) {
  const int64_t big = (int64_t{1} << 53) + 1;
  const std::vector<Datum> values = {
      Datum::integer(0),          Datum::integer(7),           Datum::integer(-3),
      Datum::integer(big),        Datum::integer(big - 1),     Datum::integer(INT64_MAX),
      Datum::money(70000),        Datum::money(70001),         Datum::money(-30000),
      Datum::money(5000),         Datum::number(7.0),          Datum::number(0.5),
      Datum::number(-0.0),        Datum::number(9007199254740992.0), Datum::number(1e300),
      Datum::text("a"),           Datum::text("A"),            Datum::text("a "),
      Datum::boolean(true),       Datum::boolean(false),       Datum::null(),
  };
  // Lists of two or three values, taken in a fixed spread over the values.
  std::vector<std::vector<Datum>> lists;
  for (size_t i = 0; i < values.size(); ++i)
    for (size_t j = 0; j < values.size(); ++j) {
      lists.push_back({values[i], values[j]});
      lists.push_back({values[i], values[j], values[(i * 7 + j * 3) % values.size()]});
    }
  auto one_by_one = [](const Datum& v, const std::vector<Datum>& list) -> std::optional<Datum> {
    bool unknown = false;
    for (const Datum& item : list) {
      if (item.is_null()) {
        unknown = true;
        continue;
      }
      if (!comparable(v.kind, item.kind)) return std::nullopt;  // compare() would refuse
      if (compare(v, item) == 0) return Datum::boolean(true);
    }
    return unknown ? Datum::null() : Datum::boolean(false);
  };
  int decided = 0;
  for (const auto& list : lists) {
    ValueList lookup(list);
    for (const Datum& v : values) {
      if (v.is_null()) continue;
      std::optional<Datum> want = one_by_one(v, list), got = lookup.find(v);
      if (!got) continue;  // compared one by one, as before
      ++decided;
      ASSERT_TRUE(want.has_value()) << "the list decided where comparing refuses";
      EXPECT_EQ(got->kind, want->kind);
      EXPECT_EQ(got->i, want->i) << "kind " << kind_name(v.kind) << ", i " << v.i << ", f " << v.f << ", s " << v.s;
    }
  }
  EXPECT_GT(decided, 0);
}

}  // namespace
}  // namespace engine::sql
