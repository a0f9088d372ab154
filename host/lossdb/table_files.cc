#include "host/lossdb/table_files.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "host/lossdb/commands.h"
#include "platform/engine/directory_files.h"
#include "platform/engine/names.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace lossdb {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ".db" of "Verliezen.db"; empty without a dot.
std::string extension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : lower(name.substr(dot));
}


void flush_to_disk(std::FILE* f, const std::string& path) {
  bool ok = std::fflush(f) == 0;
#ifdef _WIN32
  ok = ok && _commit(_fileno(f)) == 0;
#else
  ok = ok && ::fsync(fileno(f)) == 0;
#endif
  if (!ok) throw CommandError("cannot put " + path + " on the disk");
}

}  // namespace

std::string file_stem(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool is_index_file_name(const std::string& name) {
  const std::string ext = extension(name);
  if (ext == ".px") return true;
  return ext.size() == 4 && (ext[1] == 'x' || ext[1] == 'y') &&
         std::isxdigit(static_cast<unsigned char>(ext[3])) &&
         (ext[2] == 'g' || std::isxdigit(static_cast<unsigned char>(ext[2])));
}

TableFiles files_of_table(const std::vector<std::string>& names, const std::string& data_file) {
  TableFiles t;
  t.data = data_file;
  const std::string table_stem = file_stem(data_file);
  for (const std::string& n : names) {
    if (n == data_file) continue;
    if (engine::same_name(n, data_file + ".jnl")) {
      t.others.push_back(n);
    } else if (engine::same_name(file_stem(n), table_stem)) {
      if (is_index_file_name(n)) t.indexes.push_back(n);
      else if (extension(n) == ".mb") t.others.push_back(n);
    }
  }
  return t;
}

std::vector<std::string> index_files_without_table(const std::vector<std::string>& names) {
  std::set<std::string> tables;
  for (const std::string& n : names)
    if (extension(n) == ".db") tables.insert(engine::upper_name(file_stem(n)));
  std::vector<std::string> orphans;
  for (const std::string& n : names)
    if (is_index_file_name(n) && !tables.count(engine::upper_name(file_stem(n)))) orphans.push_back(n);
  return orphans;
}

std::string make_dated_directory(const std::string& dir, const std::string& prefix) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  for (int n = 1; n < 1000; ++n) {
    std::string name = prefix + "-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
    std::string path = engine::join_path(dir, name);
    std::error_code ec;
    if (fs::create_directory(path, ec)) return path;
    if (ec) throw CommandError("cannot make the directory " + path + ": " + ec.message());
  }
  throw CommandError("cannot make a new " + prefix + " directory in " + dir);
}

void copy_to_disk(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) throw CommandError("cannot read " + from);
  std::FILE* out = std::fopen(to.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    throw CommandError("cannot write " + to);
  }
  char buf[1 << 16];
  size_t n;
  bool ok = true;
  while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
  ok = ok && !std::ferror(in);
  std::fclose(in);
  try {
    if (!ok) throw CommandError("cannot copy " + from + " to " + to);
    flush_to_disk(out, to);
  } catch (...) {
    std::fclose(out);
    throw;
  }
  if (std::fclose(out) != 0) throw CommandError("cannot write " + to);
}

void write_to_disk(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) throw CommandError("cannot write " + path);
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  try {
    if (!ok) throw CommandError("cannot write " + path);
    flush_to_disk(out, path);
  } catch (...) {
    std::fclose(out);
    throw;
  }
  if (std::fclose(out) != 0) throw CommandError("cannot write " + path);
}

void sync_directory(const std::string& dir) {
#ifndef _WIN32
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw CommandError("cannot open the directory " + dir);
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) throw CommandError("cannot put the directory " + dir + " on the disk");
#else
  (void)dir;
#endif
}

void move_over(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) throw CommandError("cannot move " + from + " to " + to + ": " + ec.message());
}

void remove_file(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) throw CommandError("cannot remove " + path + ": " + ec.message());
}

}  // namespace lossdb
