#include "platform/ui/db_edit.h"

#include "platform/data/data_link.h"
#include "platform/data/dataset.h"
#include "platform/ui/data_typing.h"

namespace ui {

class DbEdit::Link : public data::DataLink {
 public:
  explicit Link(DbEdit& edit) : edit_(edit) {}
  void active_changed() override { edit_.reset(); }
  void dataset_changed() override { edit_.reset(); }
  void dataset_scrolled() override { edit_.reset(); }
  void record_changed(data::Field* f) override {
    if (!f || f == edit_.field()) edit_.reset();
  }
  void editing_changed() override {}
  void update_record() override { edit_.update_data(); }

 private:
  DbEdit& edit_;
};

DbEdit::DbEdit(Control* parent, bool border) : Edit(parent, border), link_(std::make_unique<Link>(*this)) {}

DbEdit::~DbEdit() { link_->set_data_source(nullptr); }

void DbEdit::set_data_source(data::DataSource* source) {
  link_->set_data_source(source);
  reset();
}

data::DataSource* DbEdit::data_source() const { return link_->data_source(); }

void DbEdit::set_data_field(const std::string& field_name) {
  field_name_ = field_name;
  reset();
}

data::Field* DbEdit::field() const {
  data::DataSet* ds = link_->dataset();
  if (!ds || !ds->active() || field_name_.empty()) return nullptr;
  return ds->find_field(field_name_);
}

void DbEdit::reset() {
  data::Field* f = field();
  std::string text;
  if (f) text = focused() ? f->edit_text() : f->display_text();
  loading_ = true;
  if (text != this->text()) set_text(text);
  set_modified(false);
  loading_ = false;
}

void DbEdit::update_data() {
  if (!modified()) return;
  data::Field* f = field();
  if (!f) return;
  std::string t = text();
  set_modified(false);
  f->set_text(t);
}

void DbEdit::handle_message(Message& m) {
  switch (m.msg) {
    case WM_CHAR: {
      char ch = static_cast<char>(m.wparam);
      if (on_key_press) {
        on_key_press(*this, ch);
        if (ch == 0) return;
      }
      if (ch == 27) {
        reset();
        return;
      }
      if (ch == 13) {
        update_data();
        return;
      }
      if (static_cast<unsigned char>(ch) >= 32 || ch == 8) {
        if (!begin_data_typing(*this, field(), *link_)) return;
      }
      m.wparam = static_cast<unsigned char>(ch);
      default_handling(m);
      return;
    }
    case WM_KEYDOWN:
      if (m.wparam == VK_DELETE && field()) {
        set_modified(true);
        link_->edit();
      }
      break;
    case WM_SETFOCUS:
      Edit::handle_message(m);
      if (!modified()) reset();
      return;
    case WM_KILLFOCUS:
      Edit::handle_message(m);
      update_data();
      if (!modified()) reset();
      return;
  }
  Edit::handle_message(m);
}

}  // namespace ui
