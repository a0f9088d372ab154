#include "tests/native/data/recorder.h"

namespace data_test {

const char* state_name(data::DataSetState s) {
  using S = data::DataSetState;
  switch (s) {
    case S::Inactive: return "Inactive";
    case S::Browse: return "Browse";
    case S::Edit: return "Edit";
    case S::Insert: return "Insert";
    case S::SetKey: return "SetKey";
    case S::CalcFields: return "CalcFields";
    case S::Filter: return "Filter";
    case S::NewValue: return "NewValue";
    case S::OldValue: return "OldValue";
    case S::CurValue: return "CurValue";
    case S::BlockRead: return "BlockRead";
    case S::InternalCalc: return "InternalCalc";
    case S::Opening: return "Opening";
  }
  return "?";
}

Recorder::Recorder(data::DataSet& ds) {
  auto hook = [this](data::DataSet::Event& e, const char* word) {
    e = [this, word](data::DataSet&) { log.push_back(word); };
  };
  hook(ds.before_open, "before_open");
  hook(ds.after_open, "after_open");
  hook(ds.before_close, "before_close");
  hook(ds.after_close, "after_close");
  hook(ds.before_insert, "before_insert");
  hook(ds.on_new_record, "new_record");
  hook(ds.after_insert, "after_insert");
  hook(ds.before_edit, "before_edit");
  hook(ds.after_edit, "after_edit");
  hook(ds.before_post, "before_post");
  hook(ds.after_post, "after_post");
  hook(ds.before_cancel, "before_cancel");
  hook(ds.after_cancel, "after_cancel");
  hook(ds.before_delete, "before_delete");
  hook(ds.after_delete, "after_delete");
  hook(ds.before_scroll, "before_scroll");
  hook(ds.after_scroll, "after_scroll");
  hook(ds.after_refresh, "after_refresh");
  source.set_dataset(&ds);
  source.on_state_change = [this](data::DataSource& s) { log.push_back(std::string("state:") + state_name(s.state())); };
  set_data_source(&source);
}

Recorder::~Recorder() { set_data_source(nullptr); }

}  // namespace data_test
