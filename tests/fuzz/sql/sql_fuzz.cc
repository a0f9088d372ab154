// Fuzz target for local SQL: any text is parsed, and what parses is bound and
// run against a small database of the host's tables. Every failure must be a
// base::DbError; anything else (a crash, another exception, a hang) is a bug.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/base/errors.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/sql.h"
#include "platform/engine/sql/parser.h"

namespace {

// Made once per process: the four tables with a handful of rows.
class FuzzDatabase {
 public:
  FuzzDatabase() {
    char pattern[] = "/tmp/vz-sql-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    dir_ = pattern;
    db_ = engine::Database::open_directory(dir_);
    engine::create_host_tables(*db_);
    run("INSERT INTO Verliezen (ID, OMSCHRIJVING, BEDRAG, AANGEVER) VALUES (7, 'Huur', 400, '1'), "
        "(7, 'Pand', 2500, '2'), (8, NULL, NULL, '1')");
    run("INSERT INTO B_Totalen (ID, VERLIEZEN) VALUES (7, 1), (8, NULL)");
    run("INSERT INTO Belplichtige (CORRESP_NAAM, P_NAAM, FISCAAL_PARTNER) VALUES ('Jansen', 'Smit', 'J')");
  }
  ~FuzzDatabase() {
    db_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void run(const std::string& text) {
    auto st = engine::sql::prepare(db_, text);
    bind_all(*st);
    if (is_select(text))
      st->query();
    else
      st->execute();
  }

 private:
  // Parameters get a value chosen from their name, so the fuzzer can reach
  // whole numbers, text, amounts and null.
  static void bind_all(engine::sql::Statement& st) {
    for (const auto& name : st.parameter_names()) {
      switch (name.empty() ? 0 : static_cast<unsigned char>(name[0]) % 4) {
        case 0: st.bind(name, engine::Value(int64_t{7})); break;
        case 1: st.bind(name, engine::Value("1")); break;
        case 2: st.bind(name, engine::Value(12.5)); break;
        default: break;  // left unbound
      }
    }
  }

  static bool is_select(const std::string& text) {
    size_t i = text.find_first_not_of(" \t\r\n");
    return i != std::string::npos && (text[i] == 's' || text[i] == 'S');
  }

  std::string dir_;
  std::shared_ptr<engine::Database> db_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDatabase db;
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    engine::sql::parse(text);
  } catch (const base::DbError&) {
    return 0;
  }
  try {
    db.run(text);
  } catch (const base::DbError&) {
  }
  return 0;
}
