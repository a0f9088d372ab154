#pragma once
// Runs the lossdb program through the shell, as a user does, for the tests
// that check it from outside: its exit status, standard output and standard
// error, and scratch folders that are removed afterwards.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace lossdb_test {

struct Outcome {
  int exit = -1;
  std::string out;
  std::string err;
};

// A fresh folder under the temporary directory, removed with everything in it.
class Scratch {
 public:
  explicit Scratch(const std::string& prefix = "vz-lossdb") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string sub(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// One argument quoted for the shell.
inline std::string quote(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `program args...` and collects what it says.
inline Outcome run_program(const std::string& program, const std::vector<std::string>& args) {
  static Scratch scratch;
  std::string command = quote(program);
  for (const std::string& a : args) command += " " + quote(a);
  std::string err_file = scratch.sub("stderr");
  command += " 2>" + quote(err_file);
  Outcome run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + program);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  int status = pclose(pipe);
  run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = slurp(err_file);
  return run;
}

}  // namespace lossdb_test
