#include "platform/data/string_list.h"

namespace data {

void StringList::clear() {
  lines_.clear();
  if (on_change) on_change();
}

void StringList::add(const std::string& line) {
  lines_.push_back(line);
  if (on_change) on_change();
}

std::string StringList::text() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) out += '\n';
    out += lines_[i];
  }
  return out;
}

void StringList::set_text(const std::string& text) {
  lines_.clear();
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines_.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines_.push_back(line);
  if (on_change) on_change();
}

}  // namespace data
