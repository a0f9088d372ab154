#include "platform/data/data_link.h"

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"

namespace data {

DataLink::~DataLink() { set_data_source(nullptr); }

void DataLink::set_data_source(DataSource* source) {
  if (source == source_) return;
  if (source_) source_->detach(this);
  source_ = nullptr;
  if (source) source->attach(this);
}

DataSet* DataLink::dataset() const { return source_ ? source_->dataset() : nullptr; }

bool DataLink::active() const {
  DataSet* ds = dataset();
  return ds && ds->active();
}

bool DataLink::editing() const {
  DataSet* ds = dataset();
  return ds && is_editing(ds->state());
}

bool DataLink::edit() {
  DataSet* ds = dataset();
  if (!ds || !ds->active()) return false;
  if (!is_editing(ds->state())) ds->edit();
  return is_editing(ds->state());
}

}  // namespace data
