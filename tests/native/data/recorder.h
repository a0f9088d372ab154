#pragma once
// Writes down, in order, every event a data set runs and every state its data
// source reports, as short words ("before_post", "state:Browse").
#include <string>
#include <vector>

#include "platform/data/data_link.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"

namespace data_test {

const char* state_name(data::DataSetState s);

class Recorder : public data::DataLink {
 public:
  explicit Recorder(data::DataSet& ds);
  ~Recorder() override;
  void update_record() override { log.push_back("update_record"); }

  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }

  std::vector<std::string> log;
  data::DataSource source;
};

}  // namespace data_test
