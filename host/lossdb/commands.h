#pragma once
// lossdb's commands. Each works on the Paradox tables in one directory and
// throws CommandError (or the engine's base::DbError) with a message that says
// what failed and where; main() prints it and exits with 1.
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/lossdb/arguments.h"

namespace engine {
class Database;
}

namespace lossdb {

class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Makes the host's four tables in dir (created when missing). Refuses, before
// writing anything, when one of them exists already.
void create_tables(const std::string& dir);

struct SeedSummary {
  int64_t people = 0;
  int64_t lines = 0;
  int64_t b_totals = 0;  // rows written to B_Totalen
  int64_t p_totals = 0;  // rows written to P_Totalen
};

// Fills the four tables with sample data (creating any that are missing).
// The tables must be empty, so that the totals rows match the lines.
SeedSummary seed_tables(const std::string& dir, const SeedOptions& options);

// Prints one table as CSV in its primary order (physical order without key).
void dump_table(const std::string& dir, const std::string& table, std::ostream& out);

// Verifies every table in dir. Returns the faults found (empty: all good);
// writes one line per table checked to out.
std::vector<std::string> check_tables(const std::string& dir, std::ostream& out);
// The same for the tables on a database server ("ODBC:<data source>"): the
// four tables with the host's fields, key and indexes, their cursors, and
// every total against the sum of its lines.
std::vector<std::string> check_server_tables(const std::string& location, std::ostream& out);
// Verifies one table (its file name as on disk) the same way; adds its faults.
void check_table(engine::Database& db, const std::string& file, std::vector<std::string>& faults,
                 std::ostream& out);

// Rebuilds the tables of dir (or the one table named) from what their data
// files still hold: a copy of the original files goes to dir/backup-<time>/
// first, the indexes are made anew, readable records of damaged blocks are
// kept. Writes what it kept and dropped to out and returns the faults that
// lossdb check finds afterwards (empty: repaired). Throws CommandError,
// changing nothing, when a table is in use by another program.
std::vector<std::string> repair_tables(const std::string& dir, const std::string& table, std::ostream& out);

struct CopiedTable {
  std::string name;
  int64_t rows = 0;
};

// Copies the host's four tables from one location (a directory or
// "ODBC:<data source>") to another, every row with its own numbers, and
// reads both sides again: they must hold the same rows. The destination's
// tables are made when missing and must be empty; otherwise nothing is
// copied. Throws CommandError (or base::DbError) saying what failed.
std::vector<CopiedTable> copy_tables(const std::string& from, const std::string& to);

// Runs one local-SQL statement with its parameters; prints the rows of a
// SELECT as CSV, otherwise "N rows changed".
void run_sql(const std::string& dir, const std::string& statement, const std::vector<SqlParameter>& parameters,
             std::ostream& out);

}  // namespace lossdb
