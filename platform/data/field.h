#pragma once
// A field of a data set: one column of its current (or pending) row.
//
// A data set makes its fields when it opens, one per column, unless it was
// given persistent fields: components made in advance, each named after the
// data set component and the column (e.g. "Tbl_VerliezenAANGEVER"), which
// then are the data set's only fields and keep their settings (display format,
// read-only) across closing and opening.
//
// Reading: an empty (null) field reads as 0, 0.0, currency 0 and "". Text
// that does not convert to the wanted kind raises base::ConvertError naming
// the text. Writing needs the data set in edit or insert state (base::DbError
// otherwise); it marks the row modified and tells the data set's controls.
// Conversions between text and numbers use base::format_settings().
//
//   integer into an alpha field   -> its decimal text ("1")
//   text into a number field      -> parsed ("1.234,5" under Dutch settings);
//                                    empty text makes the field null
//   currency into a money field   -> the four-decimal value, exactly
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/component.h"
#include "platform/base/currency.h"
#include "platform/engine/record.h"
#include "platform/engine/schema.h"
#include "platform/engine/value.h"

namespace data {

class DataSet;

class Field : public base::Component {
 public:
  // A persistent field for column field_name of dataset, owned by owner and
  // named component_name (both may be given as null / empty). The column is
  // looked up when the data set opens; a missing column makes the open fail.
  Field(base::Component* owner, const std::string& component_name, DataSet* dataset,
        const std::string& field_name);
  ~Field() override;

  DataSet* dataset() const { return dataset_; }
  const std::string& field_name() const { return field_name_; }
  // Column position in the data set's rows; -1 while the data set is closed.
  int column() const { return column_; }
  engine::FieldType data_type() const { return type_; }
  int size() const { return size_; }  // characters for alpha fields
  bool is_numeric() const;            // short, long, autoincrement, number, money, BCD

  // "#,0" and the like (see base::format_float); empty: no format.
  const std::string& display_format() const { return display_format_; }
  void set_display_format(std::string format) { display_format_ = std::move(format); }
  bool read_only() const { return read_only_; }
  void set_read_only(bool on) { read_only_ = on; }

  // Values of the data set's active row: the pending row while editing or
  // inserting, otherwise the current row; null when the data set is empty.
  engine::Value value() const;
  bool is_null() const;
  int32_t as_int() const;
  double as_float() const;
  base::Currency as_currency() const;
  std::string as_text() const;  // plain text: numbers without grouping
  bool as_bool() const;

  // Text for showing the value: the display format applied to numbers,
  // "" for null.
  std::string display_text() const;
  // The same for a row other than the active one (rows a grid draws).
  std::string display_text(const engine::Record& row) const;
  engine::Value value(const engine::Record& row) const;
  // Text an editor starts from: as_text(), "" for null.
  std::string edit_text() const { return as_text(); }

  void set_value(const engine::Value& v);
  void set_int(int32_t v);
  void set_float(double v);
  void set_currency(base::Currency v);
  void set_text(const std::string& text);  // parses for number fields
  void set_bool(bool v);
  void clear();  // makes the field null

  // Runs after each change of this field's value.
  std::function<void(Field&)> on_change;

 private:
  friend class DataSet;
  void bind(int column, engine::FieldType type, int size);
  void unbind() { column_ = -1; }
  engine::Value converted(const engine::Value& v) const;  // into this field's kind

  DataSet* dataset_ = nullptr;
  std::string field_name_;
  int column_ = -1;
  engine::FieldType type_ = engine::FieldType::Alpha;
  int size_ = 0;
  std::string display_format_;
  bool read_only_ = false;
};

}  // namespace data
