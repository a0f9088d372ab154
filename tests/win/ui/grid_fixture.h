#pragma once
// A table of loss-like lines (OMSCHRIJVING alpha 70, BEDRAG money) in a fresh
// directory under the Wine temp folder, reached through an alias of its own,
// and a data::Table with its data source over it.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/data/data_source.h"
#include "platform/data/table.h"
#include "platform/engine/database.h"

namespace uitest {

struct Line {
  std::string omschrijving;
  double bedrag;
  bool operator==(const Line&) const = default;
};

inline void PrintTo(const Line& line, std::ostream* out) { *out << '"' << line.omschrijving << "\" " << line.bedrag; }

class LinesDb {
 public:
  explicit LinesDb(const std::vector<Line>& lines = {});
  ~LinesDb();

  // Saves the table's buffered changes, then reads the stored rows back from
  // the files through a database of its own.
  std::vector<Line> stored();

  data::Table table;
  data::DataSource source;

 private:
  std::string dir_;
  std::string alias_;
};

}  // namespace uitest
