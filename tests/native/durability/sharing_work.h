#pragma once
// What each of two processes on one directory does in the sharing tests, and
// the checks of what the table holds afterwards. Shared by the native tests
// (processes made with fork) and the Windows ones (the test program started
// twice), so that both check the same rounds the same way.
#include <cstdint>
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

}  // namespace durabilitytest
