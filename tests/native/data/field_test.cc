// Fields: lookup by name and as persistent components, reading and writing in
// every kind the library uses, display formats under the format settings.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/base/component.h"
#include "platform/base/errors.h"
#include "platform/base/format_settings.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/engine/database.h"
#include "tests/native/data/test_db.h"

namespace data_test {
namespace {

class FieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = base::format_settings();
    base::format_settings().decimal_separator = ',';
    base::format_settings().thousand_separator = '.';
    db.add_line({7, "bestaand", 1234567, "1"});
    lines.set_database_name(db.alias());
    lines.set_table_name("Verliezen");
  }
  void TearDown() override { base::format_settings() = saved; }

  data::Field* f(const char* name) { return lines.field_by_name(name); }

  base::FormatSettings saved;
  TestDb db;
  data::Table lines;
};

TEST_F(FieldTest, PersistentFieldsAreTheOnlyFieldsAndKeepTheirSettings) {
  base::Component module(nullptr, "DataModule1");
  auto* tbl = new data::Table(&module, "Tbl_Verliezen");
  tbl->set_database_name(db.alias());
  tbl->set_table_name("Verliezen");
  for (const char* name : {"ID", "OMSCHRIJVING", "BEDRAG", "AANGEVER"})
    new data::Field(&module, std::string("Tbl_Verliezen") + name, tbl, name);
  auto* bedrag = static_cast<data::Field*>(module.find_component("Tbl_VerliezenBEDRAG"));
  ASSERT_NE(bedrag, nullptr);
  bedrag->set_display_format("#,0");
  tbl->open();
  EXPECT_EQ(tbl->field_count(), 4);  // VOLGNR is not among them
  EXPECT_EQ(tbl->find_field("volgnr"), nullptr);
  EXPECT_EQ(tbl->field_by_name("bedrag"), bedrag);
  EXPECT_EQ(bedrag->display_text(), "1.234.567");
  tbl->close();
  tbl->open();
  EXPECT_EQ(bedrag->display_text(), "1.234.567");
  auto* aangever = static_cast<data::Field*>(module.find_component("TBL_VERLIEZENAANGEVER"));
  EXPECT_EQ(aangever->as_text(), "1");
}

// A persistent field's column is looked up again whenever the table's
// fields may lie elsewhere: another table under the same component, or
// another set of persistent fields; the same table kept open in the call
// keeps it.
TEST_F(FieldTest, PersistentFieldsFindTheirColumnsAgainWhenTheTableOrTheFieldsChange) {
  engine::KeepTablesOpen one_call;
  db.add_belastingplichtige("Jansen", "");  // ID 1, in the first column there
  data::Field id(nullptr, "", &lines, "ID");
  std::unique_ptr<data::Field> naam;
  struct Case {
    const char* what;
    const char* table;
    bool with_naam;
    int id;
  };
  const Case cases[] = {
      {"the loss lines", "Verliezen", false, 7},
      {"the same table again", "Verliezen", false, 7},
      {"another table", "Belplichtige", false, 1},
      {"a field added", "Belplichtige", true, 1},
      {"back to the loss lines", "Verliezen", false, 7},
  };
  for (const Case& c : cases) {
    if (c.with_naam) naam = std::make_unique<data::Field>(nullptr, "", &lines, "CORRESP_NAAM");
    else naam.reset();
    lines.set_table_name(c.table);
    lines.open();
    EXPECT_EQ(id.as_int(), c.id) << c.what;
    if (naam) {
      EXPECT_EQ(naam->as_text(), "Jansen") << c.what;
      EXPECT_EQ(lines.field_count(), 2) << c.what;
    }
    lines.close();
  }
}

TEST_F(FieldTest, PersistentFieldForAMissingColumnFailsTheOpen) {
  data::Field ghost(nullptr, "Tbl_VerliezenSPOOK", &lines, "SPOOK");
  EXPECT_THROW(lines.open(), base::DbError);
  EXPECT_FALSE(lines.active());
}

TEST_F(FieldTest, FieldDestroyedBeforeItsTableLeavesIt) {
  {
    data::Field only(nullptr, "", &lines, "OMSCHRIJVING");
    lines.open();
    EXPECT_EQ(lines.field_count(), 1);
    lines.close();
  }
  lines.open();
  EXPECT_EQ(lines.field_count(), 5);  // back to a field per column
}

TEST_F(FieldTest, UnknownFieldName) {
  lines.open();
  EXPECT_EQ(lines.find_field("ONBEKEND"), nullptr);
  EXPECT_THROW(lines.field_by_name("ONBEKEND"), base::DbError);
}

// Writing one value into one field, then reading it back as stored.
struct WriteCase {
  const char* name;
  const char* field;
  std::function<void(data::Field&)> write;
  engine::Value stored;
};

class FieldWrites : public FieldTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FieldWrites, StoreTheConvertedValue) {
  lines.open();
  lines.edit();
  GetParam().write(*f(GetParam().field));
  EXPECT_EQ(f(GetParam().field)->value(), GetParam().stored);
  lines.post();
  EXPECT_EQ(f(GetParam().field)->value(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Field, FieldWrites,
    ::testing::Values(
        WriteCase{"IntegerIntoAlpha", "AANGEVER", [](data::Field& x) { x.set_int(2); }, engine::Value("2")},
        WriteCase{"TextIntoMoneyParsedDutch", "BEDRAG", [](data::Field& x) { x.set_text("1.234,5"); },
                  engine::Value(1234.5)},
        WriteCase{"EmptyTextIntoMoneyIsNull", "BEDRAG", [](data::Field& x) { x.set_text(""); }, engine::Value()},
        WriteCase{"TextIntoLong", "ID", [](data::Field& x) { x.set_text(" 42 "); }, engine::Value(42)},
        WriteCase{"CurrencyKeepsFourDecimals", "BEDRAG",
                  [](data::Field& x) { x.set_currency(base::Currency{123456789}); }, engine::Value(12345.6789)},
        WriteCase{"FloatIntoAlphaUsesTheDecimalComma", "OMSCHRIJVING", [](data::Field& x) { x.set_float(2.5); },
                  engine::Value("2,5")},
        WriteCase{"Clear", "OMSCHRIJVING", [](data::Field& x) { x.clear(); }, engine::Value()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FieldTest, TextThatDoesNotConvertRaisesConvertErrorAndChangesNothing) {
  lines.open();
  lines.edit();
  try {
    f("BEDRAG")->set_text("12a");
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_TRUE(base::is_exactly<base::ConvertError>(e)) << e.what();
    EXPECT_NE(std::string(e.what()).find("12a"), std::string::npos);
  }
  EXPECT_THROW(f("ID")->set_text("7x"), base::ConvertError);
  EXPECT_THROW(f("ID")->set_text("1,5"), base::ConvertError);
  EXPECT_EQ(f("BEDRAG")->as_float(), 1234567);
  EXPECT_EQ(f("ID")->as_int(), 7);
  f("OMSCHRIJVING")->set_text("geen getal");
  EXPECT_THROW(f("OMSCHRIJVING")->as_int(), base::ConvertError);
  EXPECT_THROW(f("OMSCHRIJVING")->as_float(), base::ConvertError);
}

TEST_F(FieldTest, EmptyFieldsReadAsZeroAndEmptyText) {
  lines.open();
  lines.append();
  for (const char* name : {"ID", "OMSCHRIJVING", "BEDRAG", "AANGEVER"}) {
    EXPECT_TRUE(f(name)->is_null()) << name;
    EXPECT_EQ(f(name)->as_int(), 0) << name;
    EXPECT_EQ(f(name)->as_float(), 0.0) << name;
    EXPECT_EQ(f(name)->as_currency().units, 0) << name;
    EXPECT_EQ(f(name)->as_text(), "") << name;
    EXPECT_EQ(f(name)->display_text(), "") << name;
  }
}

TEST_F(FieldTest, DisplayFormatRoundsToWholeUnitsGrouped) {
  lines.open();
  data::Field* bedrag = f("BEDRAG");
  bedrag->set_display_format("#,0");
  struct { double value; const char* shown; } cases[] = {
      {1234567, "1.234.567"}, {-500, "-500"}, {0, "0"}, {999.5, "1.000"}, {12345.6789, "12.346"}};
  for (auto c : cases) {
    lines.edit();
    bedrag->set_float(c.value);
    EXPECT_EQ(bedrag->display_text(), c.shown) << c.value;
    EXPECT_EQ(bedrag->as_currency(), base::Currency::from_double(c.value));
    lines.cancel();
  }
  bedrag->set_display_format("");
  EXPECT_EQ(bedrag->display_text(), "1234567");
}

TEST_F(FieldTest, WritingNeedsEditingAndAWritableField) {
  lines.open();
  EXPECT_THROW(f("OMSCHRIJVING")->set_text("x"), base::DbError);  // browsing
  lines.edit();
  EXPECT_THROW(f("VOLGNR")->set_int(5), base::DbError);  // autoincrement
  f("OMSCHRIJVING")->set_read_only(true);
  EXPECT_THROW(f("OMSCHRIJVING")->set_text("x"), base::DbError);
  EXPECT_FALSE(lines.modified());
}

TEST_F(FieldTest, TooLongTextIsRefusedByTheEngine) {
  lines.open();
  lines.edit();
  EXPECT_THROW(f("AANGEVER")->set_text("12"), base::DbError);
  EXPECT_THROW(f("ID")->set_float(3e10), base::RangeError);
}

TEST_F(FieldTest, OnChangeAndLinksHearEachWrite) {
  lines.open();
  lines.edit();
  int changes = 0;
  f("BEDRAG")->on_change = [&](data::Field& x) {
    ++changes;
    EXPECT_EQ(x.as_int(), 5);
  };
  f("BEDRAG")->set_int(5);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(lines.modified());
}

}  // namespace
}  // namespace data_test
