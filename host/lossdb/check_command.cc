#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_set>

#include "host/lossdb/commands.h"
#include "host/lossdb/location.h"
#include "platform/base/errors.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"

namespace lossdb {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

uint64_t hash_bytes(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001B3ull;
  }
  return h;
}

// Where each field's bytes start in a record.
std::vector<size_t> field_offsets(const engine::TableSchema& schema) {
  std::vector<size_t> offsets;
  size_t at = 0;
  for (const engine::FieldDef& f : schema.fields) {
    offsets.push_back(at);
    at += static_cast<size_t>(f.size);
  }
  offsets.push_back(at);
  return offsets;
}

bool is_numeric(engine::FieldType t) {
  using engine::FieldType;
  return t == FieldType::Short || t == FieldType::Long || t == FieldType::AutoInc || t == FieldType::Money ||
         t == FieldType::Number || t == FieldType::Date || t == FieldType::Time || t == FieldType::Timestamp;
}

// -1, 0 or 1 for two values of one numeric field; empty sorts first.
int compare_numeric(const engine::Value& a, const engine::Value& b) {
  if (a.is_null() || b.is_null()) return a.is_null() == b.is_null() ? 0 : (a.is_null() ? -1 : 1);
  double x = a.is_int() ? static_cast<double>(a.as_int()) : a.as_float();
  double y = b.is_int() ? static_cast<double>(b.as_int()) : b.as_float();
  return x < y ? -1 : (x > y ? 1 : 0);
}

// What the primary walk learns about a table, to hold each index against.
struct TableFacts {
  uint64_t records = 0;
  std::vector<uint64_t> sorted_hashes;
  // Per secondary index: the records per value of its first field, keyed by
  // the field's bytes, with one value of each to search for.
  std::vector<std::map<std::string, std::pair<uint64_t, engine::Value>>> first_field_counts;
};

class TableCheck {
 public:
  TableCheck(std::shared_ptr<engine::Table> table, std::vector<std::string>& faults)
      : table_(std::move(table)),
        schema_ptr_(table_->schema()),
        schema_(*schema_ptr_),
        offsets_(field_offsets(schema_)),
        faults_(faults) {}

  void run() {
    // One view for the whole check: another process's save waits until it
    // ends, so the table and each index are held against each other as of
    // one moment and only real faults are reported.
    engine::Table::View view(*table_);
    walk_primary();
    for (size_t i = 0; i < schema_.indexes.size(); ++i) check_secondary(i);
  }

  uint64_t records() const { return facts_.records; }

 private:
  void fault(const std::string& what) { faults_.push_back(table_->name() + ": " + what); }

  std::string field_bytes(const engine::Record& r, int field) const {
    const auto& b = r.bytes();
    size_t from = std::min(offsets_[field], b.size());
    size_t to = std::min(offsets_[field + 1], b.size());
    return std::string(b.begin() + from, b.begin() + to);
  }

  std::string key_bytes(const engine::Record& r) const {
    std::string key;
    for (int f = 0; f < schema_.key_fields; ++f) key += field_bytes(r, f);
    return key;
  }

  void walk_primary() {
    auto cursor = table_->open_cursor();
    facts_.first_field_counts.resize(schema_.indexes.size());
    std::vector<int> first_fields;
    for (const engine::IndexDef& index : schema_.indexes) {
      int f = index.fields.empty() ? -1 : schema_.field_index(index.fields[0]);
      if (f < 0) fault("index " + index.name + " names no field of the table");
      first_fields.push_back(f);
    }
    std::unordered_set<std::string> keys;
    engine::Value previous_key;
    int repeats = 0, disorder = 0, missing = 0;  // a damaged table is reported, not listed
    // Every record must also be found through the primary index by its key.
    auto searcher = table_->open_cursor();
    bool numeric_key = schema_.key_fields > 0 && is_numeric(schema_.fields[0].type);
    for (bool more = cursor->first(); more; more = cursor->next()) {
      engine::Record r = cursor->record();
      ++facts_.records;
      facts_.sorted_hashes.push_back(hash_bytes(r.bytes()));
      if (schema_.key_fields > 0) {
        if (!keys.insert(key_bytes(r)).second && ++repeats <= 5) {
          fault("record " + std::to_string(facts_.records) + " repeats a primary key");
        }
        engine::Value key = r.get(0);
        if (numeric_key && facts_.records > 1 && compare_numeric(previous_key, key) > 0 && ++disorder <= 5) {
          fault("record " + std::to_string(facts_.records) + " is out of primary key order");
        }
        previous_key = key;
        if (!searcher->seek(key) || field_bytes(searcher->record(), 0) != field_bytes(r, 0)) {
          if (++missing <= 5)
            fault("primary index does not find record " + std::to_string(facts_.records) + " by its key");
        }
      }
      for (size_t i = 0; i < first_fields.size(); ++i) {
        if (first_fields[i] < 0) continue;
        auto& slot = facts_.first_field_counts[i][field_bytes(r, first_fields[i])];
        if (slot.first++ == 0) slot.second = r.get(first_fields[i]);
      }
    }
    if (repeats > 5) fault(std::to_string(repeats - 5) + " more records repeat a primary key");
    if (missing > 5) fault(std::to_string(missing - 5) + " more records the primary index does not find");
    if (disorder > 5) fault(std::to_string(disorder - 5) + " more records are out of primary key order");
    std::sort(facts_.sorted_hashes.begin(), facts_.sorted_hashes.end());
    uint64_t counted = cursor->count();
    if (counted != facts_.records) {
      fault("counts " + std::to_string(counted) + " records but " + std::to_string(facts_.records) + " can be read");
    }
  }

  void check_secondary(size_t i) {
    const engine::IndexDef& index = schema_.indexes[i];
    if (index.fields.empty() || schema_.field_index(index.fields[0]) < 0) return;
    int first = schema_.field_index(index.fields[0]);
    std::unique_ptr<engine::Cursor> cursor;
    try {
      cursor = table_->open_cursor(index.name);
    } catch (const std::exception& e) {
      fault("index " + index.name + " cannot be opened: " + e.what());
      return;
    }
    std::vector<uint64_t> hashes;
    engine::Value previous;
    bool numeric = is_numeric(schema_.fields[first].type);
    bool order_reported = false;
    for (bool more = cursor->first(); more; more = cursor->next()) {
      engine::Record r = cursor->record();
      hashes.push_back(hash_bytes(r.bytes()));
      engine::Value v = r.get(first);
      if (numeric && hashes.size() > 1 && compare_numeric(previous, v) > 0 && !order_reported) {
        fault("index " + index.name + " is out of order at its record " + std::to_string(hashes.size()));
        order_reported = true;
      }
      previous = v;
    }
    std::sort(hashes.begin(), hashes.end());
    if (hashes.size() != facts_.records) {
      fault("index " + index.name + " leads to " + std::to_string(hashes.size()) + " records, the table holds " +
            std::to_string(facts_.records));
    } else if (hashes != facts_.sorted_hashes) {
      fault("index " + index.name + " leads to records that differ from the table's");
    }
    check_ranges(*cursor, i, first);
  }

  // Each value of the index's first field must select as many records as
  // hold it, starting with one that holds it. (The walk above has already
  // shown that the index leads to exactly the table's records in order.)
  void check_ranges(engine::Cursor& cursor, size_t i, int first) {
    const engine::IndexDef& index = schema_.indexes[i];
    int wrong = 0;
    for (const auto& [bytes, slot] : facts_.first_field_counts[i]) {
      cursor.set_range(slot.second);
      uint64_t counted = cursor.count();
      bool starts_right = cursor.first() && field_bytes(cursor.record(), first) == bytes;
      if (counted != slot.first || !starts_right) {
        if (++wrong <= 5) {
          fault("index " + index.name + " selects " + std::to_string(counted) + " records for a value held by " +
                std::to_string(slot.first) + (starts_right ? "" : ", not starting with one that holds it"));
        }
      }
    }
    cursor.clear_range();
    if (wrong > 5) fault("index " + index.name + ": " + std::to_string(wrong - 5) + " more values select wrongly");
  }

  std::shared_ptr<engine::Table> table_;
  std::shared_ptr<const engine::TableSchema> schema_ptr_;
  const engine::TableSchema& schema_;
  std::vector<size_t> offsets_;
  std::vector<std::string>& faults_;
  TableFacts facts_;
};

bool is_index_extension(const std::string& ext) {
  if (ext == ".px") return true;
  // Secondary index files: .Xnn / .Ynn (nn hexadecimal), .XGn / .YGn.
  return ext.size() == 4 && (ext[1] == 'x' || ext[1] == 'y') && std::isxdigit(static_cast<unsigned char>(ext[3]));
}

}  // namespace

void check_table(engine::Database& db, const std::string& file, std::vector<std::string>& faults,
                 std::ostream& out) {
  size_t before = faults.size();
  try {
    TableCheck check(db.open_table(file), faults);
    check.run();
    out << file << ": " << check.records() << " records, " << (faults.size() == before ? "ok" : "FAULTY") << '\n';
  } catch (const std::exception& e) {
    // The engine's messages mostly name the file already.
    std::string message = e.what();
    faults.push_back(message.rfind(file, 0) == 0 ? message : file + ": " + message);
    out << file << ": FAULTY\n";
  }
}

std::vector<std::string> check_tables(const std::string& dir, std::ostream& out) {
  if (names_server(dir)) return check_server_tables(dir, out);
  std::vector<std::string> faults;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    faults.push_back(dir + " is not a directory");
    return faults;
  }
  std::set<std::string> tables;                    // lower-case stems of the .db files
  std::map<std::string, std::string> index_files;  // lower-case stem -> one file name
  std::vector<std::string> db_files;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    std::string ext = lower(entry.path().extension().string());
    std::string stem = lower(entry.path().stem().string());
    if (ext == ".db") {
      tables.insert(stem);
      db_files.push_back(name);
    } else if (is_index_extension(ext)) {
      index_files.emplace(stem, name);
    }
  }
  if (ec) faults.push_back("cannot list " + dir + ": " + ec.message());
  for (const auto& [stem, file] : index_files) {
    if (!tables.count(stem)) faults.push_back(file + ": index file without its table");
  }
  std::sort(db_files.begin(), db_files.end());
  if (db_files.empty()) faults.push_back(dir + " holds no tables");

  auto db = engine::Database::open_directory(dir);
  for (const std::string& file : db_files) check_table(*db, file, faults, out);
  return faults;
}

}  // namespace lossdb
