#include "host/host_arguments.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace host {

namespace {

int32_t parse_int32(const std::string& option, const std::string& text) {
  if (text.empty()) throw std::invalid_argument(option + ": empty number");
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    throw std::invalid_argument(option + ": not a 32-bit integer: '" + text + "'");
  return static_cast<int32_t>(value);
}

// Hands out the values that follow an option, failing when they run out.
class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}
  bool done() const { return next_ == args_.size(); }
  const std::string& take() { return args_[next_++]; }
  const std::string& value_of(const std::string& option) {
    if (done()) throw std::invalid_argument(option + ": value missing");
    return take();
  }

 private:
  const std::vector<std::string>& args_;
  size_t next_ = 0;
};

}  // namespace

HostArguments parse_host_arguments(const std::vector<std::string>& args) {
  HostArguments result;
  bool have_db = false, have_id = false;
  ArgumentReader in(args);
  while (!in.done()) {
    const std::string option = in.take();
    if (option == "--db") {
      result.database_directory = in.value_of(option);
      if (result.database_directory.empty()) throw std::invalid_argument("--db: empty directory");
      have_db = true;
    } else if (option == "--id") {
      result.belastingplichtige_id = parse_int32(option, in.value_of(option));
      have_id = true;
    } else if (option == "--declarant") {
      result.declarant = parse_int32(option, in.value_of(option));
    } else if (option == "--rect") {
      result.left = parse_int32(option, in.value_of(option));
      result.top = parse_int32(option, in.value_of(option));
      result.right = parse_int32(option, in.value_of(option));
      result.bottom = parse_int32(option, in.value_of(option));
    } else if (option == "--calls") {
      result.calls = parse_int32(option, in.value_of(option));
      if (result.calls < 1) throw std::invalid_argument("--calls: at least 1");
    } else if (option == "--timing") {
      result.timing = true;
    } else if (option == "--pause-between-calls") {
      result.pause_file = in.value_of(option);
      if (result.pause_file.empty()) throw std::invalid_argument("--pause-between-calls: empty file name");
    } else {
      throw std::invalid_argument("unknown argument '" + option + "'");
    }
  }
  if (!have_db) throw std::invalid_argument("--db is required");
  if (!have_id) throw std::invalid_argument("--id is required");
  return result;
}

const char* host_usage() {
  return "usage: host.exe --db DIR --id N [--declarant N] [--rect LEFT TOP RIGHT BOTTOM] [--calls N]\n"
         "                [--timing] [--pause-between-calls FILE]\n"
         "  --db DIR       database directory, registered as alias ZENTRA09\n"
         "  --id N         ID of the belastingplichtige in Belplichtige.db\n"
         "  --declarant N  1 belastingplichtige (default), 2 fiscal partner\n"
         "  --rect L T R B host window rectangle (default 100 100 740 580)\n"
         "  --calls N      calls of GetVerliezen in one load of the library (default 1)\n"
         "  --timing       print the waits of each call: window painted, switches, close\n"
         "  --pause-between-calls FILE\n"
         "                 after each call but the last, make FILE and wait until it is removed\n";
}

}  // namespace host
