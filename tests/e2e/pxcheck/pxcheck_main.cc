// vz_e2e_pxcheck DIR: prints the loss lines and both totals tables of DIR as
// pxlib reads them, one record a line in the order pxlib finds them:
//   Verliezen|NR|ID|OMSCHRIJVING|BEDRAG|AANGEVER
//   B_Totalen|NR|ID|VERLIEZEN
// Money with two decimals, empty fields empty. Exit status 1 when pxlib
// cannot read a table, so a file that our engine reads but no one else does
// fails the end-to-end test that looks.
#include <cstdio>
#include <string>

#include "tests/native/pxlib_peer/pxlib_table.h"

namespace {

// pxlib's field type codes for the kinds these tables hold.
constexpr int kAlpha = 0x01, kLong = 0x04, kCurrency = 0x05, kAutoInc = 0x16;

std::string cell_text(const pxpeer::PxCell& cell, const pxpeer::PxField& field) {
  if (cell.null) return "";
  char text[64];
  switch (field.type) {
    case kAlpha:
      return cell.str;
    case kLong:
    case kAutoInc:
      std::snprintf(text, sizeof text, "%ld", cell.lval);
      return text;
    case kCurrency:
      std::snprintf(text, sizeof text, "%.2f", cell.dval);
      return text;
    default:
      return "?type " + std::to_string(field.type);
  }
}

void print_table(const std::string& dir, const char* name) {
  pxpeer::PxTable table = pxpeer::read_with_pxlib(dir + "/" + name + ".db");
  for (const auto& row : table.rows) {
    std::string line = name;
    for (size_t i = 0; i < row.size(); ++i) line += "|" + cell_text(row[i], table.fields[i]);
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vz_e2e_pxcheck DIR\n");
    return 2;
  }
  try {
    for (const char* name : {"Verliezen", "B_Totalen", "P_Totalen"}) print_table(argv[1], name);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vz_e2e_pxcheck: %s\n", e.what());
    return 1;
  }
  return 0;
}
