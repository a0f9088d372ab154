#pragma once
// A database that passes everything on to a real one and counts the records
// its cursors hand out, so a test can tell how many rows a statement read.
#include <memory>
#include <string>

#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"

namespace engine::sql::testing {

struct ReadCounts {
  long records = 0;  // Cursor::record() calls
};

class CountingCursor : public Cursor {
 public:
  CountingCursor(std::unique_ptr<Cursor> inner, std::shared_ptr<ReadCounts> counts)
      : inner_(std::move(inner)), counts_(std::move(counts)) {}
  const TableSchema& schema() const override { return inner_->schema(); }
  std::shared_ptr<const TableSchema> schema_ptr() const override { return inner_->schema_ptr(); }
  void set_index(const std::string& name) override { inner_->set_index(name); }
  const std::string& index_name() const override { return inner_->index_name(); }
  void set_range(const Value& key) override { inner_->set_range(key); }
  void clear_range() override { inner_->clear_range(); }
  bool first() override { return inner_->first(); }
  bool last() override { return inner_->last(); }
  bool next() override { return inner_->next(); }
  bool prior() override { return inner_->prior(); }
  bool seek(const Value& key) override { return inner_->seek(key); }
  bool on_record() const override { return inner_->on_record(); }
  Record record() const override {
    ++counts_->records;
    return inner_->record();
  }
  std::string bookmark() const override { return inner_->bookmark(); }
  bool go_to(const std::string& bookmark) override { return inner_->go_to(bookmark); }
  uint64_t count() override { return inner_->count(); }
  void insert(const Record& record) override { inner_->insert(record); }
  void update(const Record& record) override { inner_->update(record); }
  void remove() override { inner_->remove(); }
  int save_changes() override { return inner_->save_changes(); }

 private:
  std::unique_ptr<Cursor> inner_;
  std::shared_ptr<ReadCounts> counts_;
};

class CountingTable : public Table {
 public:
  CountingTable(std::shared_ptr<Table> inner, std::shared_ptr<ReadCounts> counts)
      : inner_(std::move(inner)), counts_(std::move(counts)) {}
  const std::string& name() const override { return inner_->name(); }
  std::shared_ptr<const TableSchema> schema() const override { return inner_->schema(); }
  std::unique_ptr<Cursor> open_cursor(const std::string& index_name) override {
    return std::make_unique<CountingCursor>(inner_->open_cursor(index_name), counts_);
  }

 private:
  std::shared_ptr<Table> inner_;
  std::shared_ptr<ReadCounts> counts_;
};

class CountingDatabase : public Database {
 public:
  explicit CountingDatabase(std::shared_ptr<Database> inner) : inner_(std::move(inner)) {}
  const std::string& directory() const override { return inner_->directory(); }
  std::shared_ptr<Table> open_table(const std::string& name) override {
    return std::make_shared<CountingTable>(inner_->open_table(name), counts);
  }
  void create_table(const std::string& name, const TableSchema& schema) override {
    inner_->create_table(name, schema);
  }
  bool table_exists(const std::string& name) const override { return inner_->table_exists(name); }

  std::shared_ptr<ReadCounts> counts = std::make_shared<ReadCounts>();

 private:
  std::shared_ptr<Database> inner_;
};

}  // namespace engine::sql::testing
