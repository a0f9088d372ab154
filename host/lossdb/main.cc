// lossdb: creates, fills, prints, checks, repairs and queries the host's
// Paradox tables. See usage_text() for the commands.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "host/lossdb/arguments.h"
#include "host/lossdb/commands.h"
#include "platform/engine/server_connections.h"

namespace {

int run(const lossdb::Invocation& inv) {
  using lossdb::Command;
  switch (inv.command) {
    case Command::Help:
      std::cout << lossdb::usage_text();
      return 0;
    case Command::Create:
      lossdb::create_tables(inv.dir);
      std::cout << "created Belplichtige, Verliezen, B_Totalen and P_Totalen in " << inv.dir << '\n';
      return 0;
    case Command::Seed: {
      lossdb::SeedSummary s = lossdb::seed_tables(inv.dir, inv.seed);
      std::cout << "seeded " << inv.dir << ": " << s.people << " declarants, " << s.lines << " loss lines, "
                << s.b_totals << " B_Totalen rows, " << s.p_totals << " P_Totalen rows\n";
      return 0;
    }
    case Command::Dump:
      lossdb::dump_table(inv.dir, inv.table, std::cout);
      return 0;
    case Command::Check: {
      std::vector<std::string> faults = lossdb::check_tables(inv.dir, std::cout);
      for (const std::string& f : faults) std::cerr << "lossdb: fault: " << f << '\n';
      if (!faults.empty()) {
        std::cerr << "lossdb: " << inv.dir << " has " << faults.size() << (faults.size() == 1 ? " fault" : " faults")
                  << '\n';
        return 1;
      }
      std::cout << inv.dir << ": all tables and indexes agree\n";
      return 0;
    }
    case Command::Repair: {
      std::vector<std::string> faults = lossdb::repair_tables(inv.dir, inv.table, std::cout);
      std::cout.flush();
      for (const std::string& f : faults) std::cerr << "lossdb: fault after repair: " << f << '\n';
      return faults.empty() ? 0 : 1;
    }
    case Command::Copy: {
      for (const lossdb::CopiedTable& t : lossdb::copy_tables(inv.dir, inv.target))
        std::cout << t.name << ": " << t.rows << (t.rows == 1 ? " row" : " rows") << " copied\n";
      std::cout << "copied from " << inv.dir << " to " << inv.target << "; both hold the same rows\n";
      return 0;
    }
    case Command::Sql:
      lossdb::run_sql(inv.dir, inv.statement, inv.parameters, std::cout);
      return 0;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  lossdb::Invocation inv;
  try {
    inv = lossdb::parse_arguments(args);
  } catch (const lossdb::UsageError& e) {
    std::cerr << "lossdb: " << e.what() << "\n\n" << lossdb::usage_text();
    return 2;
  }
  try {
    const int status = run(inv);
    // The connection a command kept to a database server is logged off;
    // after a failure the process simply ends and the system closes it.
    engine::close_idle_connections();
    return status;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "lossdb: " << e.what() << '\n';
    return 1;
  }
}
