#include "platform/data/data_source.h"

#include <algorithm>

#include "platform/data/data_link.h"
#include "platform/data/dataset.h"
#include "platform/data/still_attached.h"

namespace data {

DataSource::DataSource(base::Component* owner, const std::string& name) : base::Component(owner, name) {}

DataSource::~DataSource() {
  if (dataset_) dataset_->detach_source(this);
  for (DataLink* link : links_) link->source_ = nullptr;
}

DataSetState DataSource::state() const { return dataset_ ? dataset_->state() : DataSetState::Inactive; }

void DataSource::set_dataset(DataSet* dataset) {
  if (dataset == dataset_) return;
  if (dataset_) dataset_->detach_source(this);
  dataset_ = dataset;
  if (dataset_) dataset_->attach_source(this);
  notify_state_changed(true, true);
  notify_dataset_changed();
}

void DataSource::attach(DataLink* link) {
  links_.push_back(link);
  link->source_ = this;
}

void DataSource::detach(DataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  link->source_ = nullptr;
}

// Each notification walks the links as they stood when it began: a link may
// detach itself or another one while it is told.
namespace {
template <typename F>
void each_link(const DataSource&, const std::vector<DataLink*>& links, F f) {
  each_still_attached(links, f);
}
}  // namespace

void DataSource::notify_state_changed(bool active_changed, bool editing_changed) {
  each_link(*this, links_, [&](DataLink* l) {
    if (active_changed) l->active_changed();
    if (editing_changed) l->editing_changed();
  });
  if (on_state_change) on_state_change(*this);
}

void DataSource::notify_dataset_changed() {
  each_link(*this, links_, [](DataLink* l) { l->dataset_changed(); });
  if (on_data_change) on_data_change(*this, nullptr);
}

void DataSource::notify_scrolled() {
  each_link(*this, links_, [](DataLink* l) { l->dataset_scrolled(); });
  if (on_data_change) on_data_change(*this, nullptr);
}

void DataSource::notify_record_changed(Field* field) {
  each_link(*this, links_, [&](DataLink* l) { l->record_changed(field); });
  if (on_data_change) on_data_change(*this, field);
}

void DataSource::notify_update_record() {
  if (on_update_data) on_update_data(*this);
  each_link(*this, links_, [](DataLink* l) { l->update_record(); });
}

}  // namespace data
