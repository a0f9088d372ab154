#pragma once
// lossdb's command line: which command, on which directory, with what.
//
// parse_arguments() takes the arguments after the program name and throws
// UsageError, with a message naming the bad argument, for anything it cannot
// take; the caller then prints the message and usage_text() and exits with 2.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/value.h"

namespace lossdb {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Command { Create, Seed, Dump, Check, Sql, Repair, Copy, Help };

struct SeedOptions {
  int64_t people = 25;
  int64_t lines = 100;
  uint64_t seed = 1;
};

// A parameter of an SQL statement. On the command line NAME=VALUE binds an
// integer when VALUE reads as one, a number when it reads as a decimal number
// and text otherwise; NAME:int=, NAME:float=, NAME:text= and NAME:null force
// the kind (":text" keeps "1" as text, as AANGEVER stores it).
struct SqlParameter {
  std::string name;
  engine::Value value;
};

struct Invocation {
  Command command = Command::Help;
  std::string dir;
  std::string target;     // copy: where the tables go (dir is where they come from)
  std::string table;      // dump; repair (empty: every table)
  std::string statement;  // sql
  std::vector<SqlParameter> parameters;
  SeedOptions seed;
};

Invocation parse_arguments(const std::vector<std::string>& args);
SqlParameter parse_sql_parameter(const std::string& arg);
std::string usage_text();

}  // namespace lossdb
