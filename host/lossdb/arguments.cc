#include "host/lossdb/arguments.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

namespace lossdb {
namespace {

bool read_int(const std::string& text, int64_t* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto result = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), end, *value);
  return result.ec == std::errc() && result.ptr == end;
}

bool read_float(const std::string& text, double* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto result = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), end, *value, std::chars_format::fixed);
  return result.ec == std::errc() && result.ptr == end;
}

// "nan" and "inf" read as numbers, but no field holds them and NaN equals
// nothing: a statement bound to one would select or store nonsense.
double finite_float(const std::string& name, const std::string& text, double value) {
  if (!std::isfinite(value)) {
    throw UsageError("parameter " + name + " is not a finite number: '" + text + "' (write " + name +
                     ":text=" + text + " for text)");
  }
  return value;
}

int64_t count_option(const std::string& option, const std::string& text, int64_t max) {
  int64_t value = 0;
  if (!read_int(text, &value) || value < 0 || value > max) {
    throw UsageError(option + " needs a whole number from 0 to " + std::to_string(max) + ", not '" + text + "'");
  }
  return value;
}

void need(const std::vector<std::string>& args, size_t count, const std::string& what) {
  if (args.size() < count) throw UsageError(args[0] + " needs " + what);
}

SeedOptions parse_seed_options(const std::vector<std::string>& args, size_t from) {
  SeedOptions options;
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option != "--people" && option != "--lines" && option != "--seed") {
      throw UsageError("seed does not know the argument '" + option + "'");
    }
    if (i + 1 >= args.size()) throw UsageError(option + " needs a value");
    const std::string& text = args[++i];
    if (option == "--people") {
      // Belplichtige's ID is a 32-bit autoincrement field.
      options.people = count_option(option, text, std::numeric_limits<int32_t>::max());
    } else if (option == "--lines") {
      options.lines = count_option(option, text, std::numeric_limits<int32_t>::max());
    } else {
      options.seed = static_cast<uint64_t>(count_option(option, text, std::numeric_limits<int64_t>::max()));
    }
  }
  if (options.people == 0 && options.lines > 0) {
    throw UsageError("seed cannot make loss lines without people: give --people 1 or more");
  }
  return options;
}

}  // namespace

SqlParameter parse_sql_parameter(const std::string& arg) {
  size_t eq = arg.find('=');
  std::string head = arg.substr(0, eq);
  std::string text = eq == std::string::npos ? "" : arg.substr(eq + 1);
  std::string kind;
  size_t colon = head.find(':');
  if (colon != std::string::npos) {
    kind = head.substr(colon + 1);
    head.resize(colon);
  }
  if (head.empty() || (eq == std::string::npos && kind != "null")) {
    throw UsageError("a parameter is written NAME=VALUE, not '" + arg + "'");
  }
  SqlParameter p{head, engine::Value()};
  int64_t i = 0;
  double d = 0;
  if (kind.empty()) {
    if (read_int(text, &i)) {
      p.value = engine::Value(i);
    } else if (read_float(text, &d)) {
      p.value = engine::Value(finite_float(head, text, d));
    } else {
      p.value = engine::Value(text);
    }
  } else if (kind == "text") {
    p.value = engine::Value(text);
  } else if (kind == "int") {
    if (!read_int(text, &i)) throw UsageError("parameter " + head + " is not a whole number: '" + text + "'");
    p.value = engine::Value(i);
  } else if (kind == "float") {
    if (!read_float(text, &d)) throw UsageError("parameter " + head + " is not a number: '" + text + "'");
    p.value = engine::Value(finite_float(head, text, d));
  } else if (kind == "null") {
    if (!text.empty()) throw UsageError("parameter " + head + ":null takes no value");
  } else {
    throw UsageError("parameter kind '" + kind + "' of " + head + " is none of int, float, text, null");
  }
  return p;
}

Invocation parse_arguments(const std::vector<std::string>& args) {
  Invocation inv;
  if (args.empty()) throw UsageError("no command given");
  const std::string& command = args[0];
  if (command == "help" || command == "--help" || command == "-h") {
    inv.command = Command::Help;
    return inv;
  }
  if (command == "create" || command == "check") {
    need(args, 2, "a directory");
    if (args.size() > 2) throw UsageError(command + " takes only a directory, not '" + args[2] + "'");
    inv.command = command == "create" ? Command::Create : Command::Check;
    inv.dir = args[1];
  } else if (command == "seed") {
    need(args, 2, "a directory");
    inv.command = Command::Seed;
    inv.dir = args[1];
    inv.seed = parse_seed_options(args, 2);
  } else if (command == "dump") {
    need(args, 3, "a directory and a table name");
    if (args.size() > 3) throw UsageError("dump takes a directory and one table, not '" + args[3] + "'");
    inv.command = Command::Dump;
    inv.dir = args[1];
    inv.table = args[2];
  } else if (command == "repair") {
    need(args, 2, "a directory");
    if (args.size() > 3) throw UsageError("repair takes a directory and at most one table, not '" + args[3] + "'");
    inv.command = Command::Repair;
    inv.dir = args[1];
    if (args.size() == 3) inv.table = args[2];
  } else if (command == "sql") {
    need(args, 3, "a directory and a statement");
    inv.command = Command::Sql;
    inv.dir = args[1];
    inv.statement = args[2];
    for (size_t i = 3; i < args.size(); ++i) inv.parameters.push_back(parse_sql_parameter(args[i]));
  } else if (command == "copy") {
    need(args, 3, "where the tables are and where they go");
    if (args.size() > 3) throw UsageError("copy takes two places, not '" + args[3] + "'");
    if (args[2].empty()) throw UsageError("copy needs a place to copy to, not an empty argument");
    inv.command = Command::Copy;
    inv.dir = args[1];
    inv.target = args[2];
  } else {
    throw UsageError("unknown command '" + command + "'");
  }
  if (inv.dir.empty()) throw UsageError(command + " needs a directory, not an empty argument");
  return inv;
}

std::string usage_text() {
  return "usage: lossdb COMMAND DIR ...\n"
         "  create DIR                 make the host's four tables (Belplichtige, Verliezen,\n"
         "                             B_Totalen, P_Totalen) with their indexes in DIR\n"
         "  seed DIR [--people N] [--lines M] [--seed S]\n"
         "                             fill new or empty tables with sample declarants,\n"
         "                             loss lines and matching totals (defaults 25, 100, 1);\n"
         "                             creates the tables when they are missing\n"
         "  dump DIR TABLE             print a table as CSV: a header row, then the records\n"
         "  check DIR                  verify every table in DIR and that its indexes agree\n"
         "                             with its data\n"
         "  repair DIR [TABLE]         rebuild the tables of DIR (or one) from their data: the\n"
         "                             originals go to DIR/backup-<time>/ first, indexes are made\n"
         "                             anew, readable records of damaged blocks are kept; says\n"
         "                             what was kept and dropped; exit 0 when check then passes\n"
         "  sql DIR STATEMENT [NAME=VALUE ...]\n"
         "                             run a local-SQL statement; prints the rows of a SELECT,\n"
         "                             else the number of rows changed. NAME:text=VALUE,\n"
         "                             NAME:int=, NAME:float= and NAME:null fix a parameter's kind\n"
         "  copy FROM TO               copy the four tables with every row from one place to\n"
         "                             another (a directory or ODBC:<data source>) into new or\n"
         "                             empty tables, then check that both hold the same rows\n"
         "DIR is a directory of Paradox tables or ODBC:<data source>, a database on a server.\n"
         "Text is read and printed as the tables store it (Windows-1252).\n"
         "Exit status: 0 done, 1 failed (the message says why), 2 bad arguments.\n";
}

}  // namespace lossdb
