#pragma once
// Lines of text, such as the statement of a query.
#include <functional>
#include <string>
#include <vector>

namespace data {

class StringList {
 public:
  void clear();
  void add(const std::string& line);
  int count() const { return static_cast<int>(lines_.size()); }
  const std::string& operator[](int i) const { return lines_.at(i); }
  // The lines joined with line feeds.
  std::string text() const;
  void set_text(const std::string& text);  // split at CR, LF or CR LF

  // Runs after every change.
  std::function<void()> on_change;

 private:
  std::vector<std::string> lines_;
};

}  // namespace data
