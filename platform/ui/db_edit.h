#pragma once
// DbEdit: an edit box bound to one field of a data source's data set.
//
// It shows the field's display text and follows the data set's current row.
// Typing puts the data set into edit state first; the typed text goes into
// the field when the data set asks its controls for pending edits (before a
// post), when the focus leaves the box, and on Enter. Escape puts the field's
// text back. Text that the field does not take raises the field's error
// (base::ConvertError) there, which reaches the application's handling.
// Focus entering the box selects nothing.
#include <memory>
#include <string>

#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/ui/edit.h"

namespace ui {

class DbEdit : public Edit {
 public:
  explicit DbEdit(Control* parent, bool border = true);
  ~DbEdit() override;

  void set_data_source(data::DataSource* source);
  data::DataSource* data_source() const;
  void set_data_field(const std::string& field_name);
  const std::string& data_field() const { return field_name_; }
  // The bound field, or nullptr while the data set is closed or has no such
  // field.
  data::Field* field() const;

  // Writes the edited text into the field, if it was changed.
  void update_data();
  // Shows the field's current text again, dropping an unsaved edit.
  void reset();

 protected:
  void handle_message(Message& m) override;

 private:
  class Link;
  std::unique_ptr<Link> link_;
  std::string field_name_;
  bool loading_ = false;
};

}  // namespace ui
