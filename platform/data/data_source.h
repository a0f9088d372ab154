#pragma once
// A data source joins one data set to the controls and linked tables that
// follow it (see data_link.h). It can be pointed at another data set at any
// time; its links then follow the new one.
//
// on_state_change runs after every change of the data set's state, opening
// (inactive -> opening -> browse) and closing (-> inactive) included, and
// after the source is pointed at another data set.
// on_data_change runs after the active row changed or another row became
// current; field is the changed field, or nullptr when the whole row changed.
#include <functional>
#include <vector>

#include "platform/base/component.h"
#include "platform/data/dataset_state.h"

namespace data {

class DataLink;
class DataSet;
class Field;

class DataSource : public base::Component {
 public:
  explicit DataSource(base::Component* owner = nullptr, const std::string& name = {});
  ~DataSource() override;

  DataSet* dataset() const { return dataset_; }
  void set_dataset(DataSet* dataset);
  // The data set's state; inactive without a data set.
  DataSetState state() const;

  std::function<void(DataSource&)> on_state_change;
  std::function<void(DataSource&, Field*)> on_data_change;
  std::function<void(DataSource&)> on_update_data;

  const std::vector<DataLink*>& links() const { return links_; }

 private:
  friend class DataLink;
  friend class DataSet;
  void attach(DataLink* link);
  void detach(DataLink* link);

  // Sent by the data set; each fans out to the links.
  void notify_state_changed(bool active_changed, bool editing_changed);
  void notify_dataset_changed();
  void notify_scrolled();
  void notify_record_changed(Field* field);
  void notify_update_record();

  DataSet* dataset_ = nullptr;
  std::vector<DataLink*> links_;
};

}  // namespace data
