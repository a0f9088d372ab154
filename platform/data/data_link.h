#pragma once
// A data link: how a data-aware control (or a linked table) follows a data
// set through a data source. Derive from it and override the notifications
// that matter; every one has an empty default.
//
// Notifications, all sent by the data set after the fact:
//   active_changed()     the data set opened or closed
//   dataset_changed()    the rows shown may all be different (open, refresh,
//                        filter or index change, master moved, new row, post,
//                        cancel, delete)
//   dataset_scrolled()   another row became current (navigation, search)
//   record_changed(f)    field f of the active row got a new value
//                        (nullptr: several fields, e.g. edit began)
//   editing_changed()    the data set entered or left edit / insert state
//   update_record()      the data set is about to post or settle its pending
//                        row: a control writes its unsaved edit into the
//                        field now (exceptions pass to the caller of post)
#include "platform/data/dataset_state.h"

namespace data {

class DataSet;
class DataSource;
class Field;

class DataLink {
 public:
  DataLink() = default;
  virtual ~DataLink();
  DataLink(const DataLink&) = delete;
  DataLink& operator=(const DataLink&) = delete;

  DataSource* data_source() const { return source_; }
  void set_data_source(DataSource* source);  // nullptr detaches
  DataSet* dataset() const;                  // nullptr without source or data set
  bool active() const;                       // the data set is open
  bool editing() const;                      // the data set is in edit or insert state
  // Puts the data set into edit state (see DataSet::edit) unless it is
  // already editing; true when it is editing afterwards.
  bool edit();

  virtual void active_changed() {}
  virtual void dataset_changed() {}
  virtual void dataset_scrolled() {}
  virtual void record_changed(Field* field) {}
  virtual void editing_changed() {}
  virtual void update_record() {}

 private:
  friend class DataSource;
  DataSource* source_ = nullptr;
};

}  // namespace data
