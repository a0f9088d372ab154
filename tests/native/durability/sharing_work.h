#pragma once
// What each of two processes on one directory does in the sharing tests, and
// the checks of what the table holds afterwards. Shared by the native tests
// (processes made with fork) and the Windows ones (the test program started
// twice), so that both check the same rounds the same way. `dir` is a
// directory, or "ODBC:<data source>" for the same rounds on a database server.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/record.h"

namespace engine {
class Cursor;
}

namespace durabilitytest {

// A loss line of declarant `id` for the host's Verliezen table.
engine::Record line(const engine::Cursor& c, int64_t id, const std::string& text, double amount);

// Declarant `id` appends line r in round r and adds 1000 to line r/2, saving
// after each; between rounds it counts its lines through the ID index.
// Returns 0, or a number saying which step failed.
int declarant(const std::string& dir, int64_t id, int rounds);

// What is wrong with the lines of declarants 1 and 2 after both ran
// `rounds` rounds of declarant(), also by lossdb check; empty when nothing.
std::string check_declarants(const std::string& dir, int rounds);

// Makes the host's tables in dir with one loss line, amount 0, for two
// incrementer()s to share; returns DbiSaveChanges' result.
int make_shared_line(const std::string& dir);

// Adds 1 to the amount of the table's first line `rounds` times, saving
// each time; an update refused because the other process changed the line
// first is read again and repeated. Returns 0 or the failing step.
int incrementer(const std::string& dir, int rounds);

// The amount of the table's first line.
double first_amount(const std::string& dir);

// Makes the host's tables in dir with two B_Totalen rows, ID 1 and 2 with
// VERLIEZEN 0, for several sql_incrementer()s to share; returns 0 or the
// failing step.
int make_shared_total(const std::string& dir);

// Runs "UPDATE B_Totalen SET VERLIEZEN = VERLIEZEN + 1 WHERE ID = total_id"
// `rounds` times, each saved by the statement itself; when `line_id` is not
// 0, also adds a loss line of that ID after each. After each round that went
// through it sends the count to `report` when given (the killed writer of
// the hostile run). Returns 0 or the failing step.
int sql_incrementer(const std::string& dir, int rounds, int64_t line_id = 0,
                    const std::function<void(int64_t)>& report = {}, int64_t total_id = 1);

// B_Totalen's VERLIEZEN of one ID, and the loss lines of one ID.
double shared_total(const std::string& dir, int64_t id = 1);
int64_t lines_of(const std::string& dir, int64_t id);

// Adds `lines` loss lines for declarants 1 to 50 in one save, for churn()
// and check_while_others_write() to work on.
int make_lines(const std::string& dir, int lines);

// Changes the loss lines up to `rounds` times (appends a line, moves a line
// to another declarant, removes one), saving after each change, and stops
// early once checker() is done. Returns 0 or the failing step.
int churn(const std::string& dir, int rounds);

// Runs lossdb check on dir `runs` times; the number of runs that reported a
// fault (the first of them in *first_fault when given).
int check_runs(const std::string& dir, int runs, std::string* first_fault = nullptr);

// check_runs() beside a churn(), which it then stops; the number of faulty
// runs (at most 100, an exit code), the first fault on standard error.
int checker(const std::string& dir, int runs);

// A workstation's closings: adds `rounds` loss lines of 1 for
// belastingplichtige 1, saving each, and after each runs the library's
// totals statement for B_Totalen's row of ID 1 (make_shared_total()).
// Returns 0 or the failing step.
int closing_workstation(const std::string& location, int rounds);

}  // namespace durabilitytest
