#pragma once
// What the crash test's writer does to Verliezen.db, save after save, and
// the content the table must hold after any number of whole saves.
//
// Save i inserts six lines with numbers 6i+1 .. 6i+6 spread over many IDs,
// changes line 6(i/2)+1 (text, amount and ID, so the secondary index moves)
// and, from save 2 on, removes lines 6(i-2)+3 and 6(i-2)+5. The table grows
// by four lines a save, so blocks split and records move between them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace engine {
class Cursor;
}

namespace durabilitytest {

struct Line {
  int64_t id = 0;
  std::string text;
  double amount = 0;
  friend bool operator==(const Line&, const Line&) = default;
};
using Lines = std::map<int64_t, Line>;  // by NR

// The table after saves 0 .. count-1.
Lines lines_after(int count);
// Applies save i through a cursor on Verliezen (primary order); does not save.
void apply_save(engine::Cursor& cursor, int i);
// Every line, read through the primary order.
Lines read_lines(engine::Cursor& cursor);
std::string describe(const Lines& lines);

// The number of whole saves Verliezen in dir holds after a writer was killed
// with `finished` saves done: finished or finished + 1; -1 with the reason in
// why when it holds neither.
int saves_held(const std::string& dir, int finished, std::string& why);

}  // namespace durabilitytest
