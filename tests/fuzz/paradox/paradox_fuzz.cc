#include "tests/fuzz/paradox/paradox_fuzz.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "platform/base/errors.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/record.h"
#include "platform/engine/table.h"
#include "platform/paradox/file_header.h"
#include "platform/paradox/record_file.h"
#include "tests/fuzz/paradox/fuzz_input.h"

#ifdef VZ_FUZZ_LOSSDB_CHECK
#include <sstream>

#include "host/lossdb/commands.h"
#endif

namespace fuzz {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "paradox fuzz: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// One scratch directory per process, emptied before every input and named
// after the process. The fuzzer's worker processes are often ended without
// running exit handlers, so each new one also removes the directories of
// processes that are gone.
void remove_stale_scratch(const fs::path& base) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("vz-fuzz-", 0) != 0) continue;
    long pid = std::strtol(name.c_str() + 8, nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
  }
}

// The tables lie in <scratch>/t; beside that directory lie files that no
// input may change (see outside_files), so that a journal naming
// "../victim.txt", or one that is a link, shows when it reaches out.
fs::path make_scratch() {
  std::error_code ec;
  fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  remove_stale_scratch(base);
  fs::path made = base / ("vz-fuzz-" + std::to_string(getpid()));
  fs::remove_all(made, ec);
  if (!fs::create_directory(made, ec) || !fs::create_directory(made / "t", ec))
    fault("cannot make the scratch directory " + made.string());
  return made;
}

void remove_scratch();

const fs::path& scratch_base() {
  static const fs::path dir = make_scratch();
  // Registered once dir exists, so that it runs before dir is destroyed.
  static const bool cleanup = (std::atexit(remove_scratch), true);
  (void)cleanup;
  return dir;
}

void remove_scratch() {
  std::error_code ignored;
  fs::remove_all(scratch_base(), ignored);
}

const fs::path& scratch() {
  static const fs::path dir = scratch_base() / "t";
  return dir;
}

void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Files outside the tables' directory and what they must still hold after
// the input ran: victim.txt always, and the target of a journal link.
std::map<fs::path, std::vector<uint8_t>>& outside_files() {
  static std::map<fs::path, std::vector<uint8_t>> files;
  return files;
}

void check_outside_files() {
  for (const auto& [path, bytes] : outside_files())
    if (!fs::exists(path) || read_bytes(path) != bytes)
      fault("a file outside the table's directory was changed: " + path.string());
}

void write_files(const FuzzInput& input, std::map<std::string, fs::path>& paths) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(scratch(), ec)) fs::remove(entry.path(), ec);
  outside_files().clear();
  const std::vector<uint8_t> victim = {'v', 'i', 'c', 't', 'i', 'm'};
  write_bytes(scratch_base() / "victim.txt", victim);
  outside_files()[scratch_base() / "victim.txt"] = victim;
  for (const FuzzFile& f : input.files) {
    fs::path p = scratch() / ("T" + f.extension);
    if (f.extension == kJournalLink) {
      // The journal as a link to a file elsewhere holding these bytes.
      const fs::path target = scratch_base() / "link-target";
      write_bytes(target, f.bytes);
      outside_files()[target] = f.bytes;
      p = scratch() / "T.DB.jnl";
      fs::remove(p, ec);
      fs::create_symlink(target, p, ec);
    } else {
      fs::remove(p, ec);  // a link made by an earlier file of the input
      write_bytes(p, f.bytes);
    }
    paths[f.extension] = p;
  }
}

// Walks a record file both ways and searches for the keys it met. A file of
// n bytes cannot hold more than n records; a longer walk is a loop.
void exercise_record_file(paradox::RecordFile& file, size_t limit) {
  std::vector<paradox::Bytes> keys;
  const int width = file.keyed() ? file.key().width() : 0;
  size_t n = 0;
  paradox::Slot slot = file.first();
  while (slot.valid()) {
    paradox::Bytes record = file.read(slot);
    if (width > 0 && keys.size() < 32 && record.size() >= static_cast<size_t>(width)) {
      keys.emplace_back(record.begin(), record.begin() + width);
    }
    if (++n > limit) fault("forward walk does not end");
    if (!file.next(slot)) break;
  }
  n = 0;
  slot = file.last();
  while (slot.valid()) {
    file.read(slot);
    if (++n > limit) fault("backward walk does not end");
    if (!file.prior(slot)) break;
  }
  for (const paradox::Bytes& key : keys) {
    file.lower_bound(key.data(), file.key().parts());
    file.lower_bound(key.data(), 1);
    paradox::Slot found = file.find(key.data());
    if (found.valid()) file.read(found);
  }
}

void walk(engine::Cursor& cursor, size_t limit, std::vector<engine::Value>* first_values, int first_field) {
  size_t n = 0;
  for (bool more = cursor.first(); more; more = cursor.next()) {
    engine::Record r = cursor.record();
    if (first_values && first_values->size() < 16 && first_field >= 0) first_values->push_back(r.get(first_field));
    if (++n > limit) fault("cursor walk does not end");
  }
  n = 0;
  for (bool more = cursor.last(); more; more = cursor.prior()) {
    cursor.record();
    if (++n > limit) fault("backward cursor walk does not end");
  }
  cursor.count();
}

// The library writes into the host's tables: changes to a damaged table must
// fail as damage too, never crash or loop. Bits 0x10, 0x20 and 0x40 of the
// mode add a blank record, rewrite the first record and remove the last.
void change_table(engine::Table& table, uint8_t mode) {
  auto cursor = table.open_cursor();
  if (mode & 0x10) {
    try {
      cursor->insert(engine::Record::blank(table.schema()));
    } catch (const base::DbError&) {
      // a key violation, or damage
    }
  }
  if ((mode & 0x20) && cursor->first()) {
    engine::Record r = cursor->record();
    const auto& fields = table.schema()->fields;
    // A non-key field gets a new value of its kind.
    for (size_t f = static_cast<size_t>(table.schema()->key_fields); f < fields.size(); ++f) {
      if (fields[f].type == engine::FieldType::Alpha) {
        r.set(static_cast<int>(f), engine::Value("x"));
        break;
      }
      if (fields[f].type == engine::FieldType::Money || fields[f].type == engine::FieldType::Number) {
        r.set(static_cast<int>(f), engine::Value(1.5));
        break;
      }
    }
    cursor->update(r);
  }
  if ((mode & 0x40) && cursor->last()) cursor->remove();
  cursor->save_changes();
}

void exercise_engine(uint8_t mode, size_t limit) {
  auto db = engine::Database::open_directory(scratch().string());
  auto table = db->open_table("T");
  auto schema = table->schema();
  std::vector<std::string> orders = {""};
  for (const engine::IndexDef& index : schema->indexes) orders.push_back(index.name);
  for (const std::string& order : orders) {
    auto cursor = table->open_cursor(order);
    int first_field = 0;
    if (!order.empty()) {
      const engine::IndexDef* def = nullptr;
      for (const auto& index : schema->indexes) {
        if (index.name == order) def = &index;
      }
      first_field = def && !def->fields.empty() ? schema->field_index(def->fields[0]) : -1;
    } else if (schema->fields.empty()) {
      first_field = -1;
    }
    std::vector<engine::Value> values;
    walk(*cursor, limit, &values, first_field);
    for (const engine::Value& v : values) {
      cursor->seek(v);
      if (cursor->on_record()) {
        std::string mark = cursor->bookmark();
        cursor->go_to(mark);
      }
      cursor->set_range(v);
      walk(*cursor, limit, nullptr, -1);
      cursor->clear_range();
    }
  }
  if (mode & 0x70) {
    change_table(*table, mode);
    // What was written must read back, or fail as damage.
    table.reset();
    db = engine::Database::open_directory(scratch().string());
    auto again = db->open_table("T");
    auto cursor = again->open_cursor();
    walk(*cursor, limit + 64, nullptr, -1);
  }
}

}  // namespace

int run_paradox_input(const uint8_t* data, size_t size) {
  FuzzInput input = split_input(data, size);
  if (input.files.empty()) return 0;
  const size_t limit = size + 16;
  try {
    switch (input.mode % 4) {
      case 0:
        paradox::parse_header(input.files[0].bytes, "T.DB");
        break;
      case 1:
      case 2: {
        std::map<std::string, fs::path> paths;
        write_files(input, paths);
        std::string data_ext = ".DB", index_ext = ".PX";
        if (input.mode % 4 == 2) {
          data_ext = paths.count(".XG0") ? ".XG0" : ".X02";
          index_ext = data_ext == ".XG0" ? ".YG0" : ".Y02";
        }
        if (!paths.count(data_ext)) break;
        std::string index = paths.count(index_ext) ? paths[index_ext].string() : "";
        int fold = (input.mode & 0x20) ? 1 : 0;
        auto file = paradox::RecordFile::open(paths[data_ext].string(), index, "T" + data_ext, fold);
        exercise_record_file(*file, limit);
        break;
      }
      case 3: {
        std::map<std::string, fs::path> paths;
        write_files(input, paths);
        if (!paths.count(".DB")) break;
#ifdef VZ_FUZZ_LOSSDB_CHECK
        if (input.mode & 0x80) {
          // lossdb check turns every damage into a reported fault.
          std::ostringstream report;
          lossdb::check_tables(scratch().string(), report);
        }
#endif
        exercise_engine(input.mode, limit);
        break;
      }
    }
  } catch (const base::DbError&) {
    // The expected answer to a damaged file.
  } catch (const std::exception& e) {
    fault(std::string("a damaged file raised something other than a database error: ") + e.what());
  }
  check_outside_files();
  return 0;
}

}  // namespace fuzz
