// lossdb as a user runs it: exit codes, messages, and what the commands leave
// in the tables. Runs the built program (native build only).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/base/currency.h"

#include "host/lossdb/tests/lossdb_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace lossdb_test;

Outcome lossdb(const std::vector<std::string>& args) { return run_program(LOSSDB_PATH, args); }

// A CSV line into its fields (quotes as lossdb writes them).
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::vector<std::vector<std::string>> dump(const std::string& dir, const std::string& table) {
  Outcome r = lossdb({"dump", dir, table});
  EXPECT_EQ(r.exit, 0) << r.err;
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) rows.push_back(csv_fields(line));
  return rows;
}

int64_t units(const std::string& money) { return base::Currency::from_double(std::stod(money)).units; }

TEST(LossdbCli, BadArgumentsGiveUsageAndExitTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"bogus"}, {"create"}, {"seed", "d", "--people", "x"}, {"dump", "d"}, {"sql", "d"}, {"check", "a", "b"},
  };
  for (const auto& args : cases) {
    Outcome r = lossdb(args);
    EXPECT_EQ(r.exit, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(r.err.find("usage: lossdb"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  Outcome help = lossdb({"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("usage: lossdb"), std::string::npos);
}

TEST(LossdbCli, CreateAndSeedRefuseToOverwrite) {
  Scratch s;
  std::string dir = s.sub("db");
  EXPECT_EQ(lossdb({"create", dir}).exit, 0);
  Outcome again = lossdb({"create", dir});
  EXPECT_EQ(again.exit, 1);
  EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
  // Seed fills the empty tables create made, once.
  EXPECT_EQ(lossdb({"seed", dir, "--people", "3", "--lines", "5"}).exit, 0);
  Outcome reseed = lossdb({"seed", dir, "--people", "3", "--lines", "5"});
  EXPECT_EQ(reseed.exit, 1);
  EXPECT_NE(reseed.err.find("already holds records"), std::string::npos) << reseed.err;
  EXPECT_EQ(dump(dir, "Verliezen").size(), 6u) << "the refused seed added nothing";

  Outcome missing = lossdb({"dump", dir, "Bestaat_niet"});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.err.find("Bestaat_niet"), std::string::npos) << missing.err;
}

TEST(LossdbCli, SeededTotalsMatchTheLines) {
  Scratch s;
  std::string dir = s.sub("db");
  Outcome seeded = lossdb({"seed", dir, "--people", "60", "--lines", "400", "--seed", "5"});
  ASSERT_EQ(seeded.exit, 0) << seeded.err;

  auto people = dump(dir, "Belplichtige");
  auto lines = dump(dir, "verliezen.DB");  // any case, with or without extension
  ASSERT_EQ(people.size(), 61u);
  ASSERT_EQ(lines.size(), 401u);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"NR", "ID", "OMSCHRIJVING", "BEDRAG", "AANGEVER"}));

  std::map<std::string, bool> partner;
  for (size_t i = 1; i < people.size(); ++i) partner[people[i][0]] = people[i][3] == "J";
  std::map<std::pair<std::string, std::string>, int64_t> sums;
  for (size_t i = 1; i < lines.size(); ++i) {
    const auto& l = lines[i];
    ASSERT_EQ(l.size(), 5u);
    ASSERT_TRUE(partner.count(l[1])) << "line for unknown ID " << l[1];
    ASSERT_TRUE(l[4] == "1" || (l[4] == "2" && partner[l[1]])) << "AANGEVER " << l[4] << " of ID " << l[1];
    ASSERT_NE(l[3].find('.'), std::string::npos) << "money is printed with a decimal point: " << l[3];
    sums[{l[1], l[4]}] += units(l[3]);
  }
  for (const char* declarant : {"1", "2"}) {
    auto totals = dump(dir, declarant[0] == '1' ? "B_Totalen" : "P_Totalen");
    size_t expected_rows = 0;
    for (const auto& [id, has] : partner) expected_rows += declarant[0] == '1' || has;
    ASSERT_EQ(totals.size(), expected_rows + 1) << declarant;
    for (size_t i = 1; i < totals.size(); ++i) {
      auto key = std::make_pair(totals[i][1], std::string(declarant));
      if (sums.count(key)) {
        EXPECT_EQ(units(totals[i][2]), sums[key]) << "ID " << key.first << " declarant " << declarant;
      } else {
        EXPECT_EQ(totals[i][2], "") << "no lines, so no total: ID " << key.first;
      }
    }
  }
  Outcome check = lossdb({"check", dir});
  EXPECT_EQ(check.exit, 0) << check.err;
}

TEST(LossdbCli, SameSeedSameDatabase) {
  Scratch s;
  for (const char* d : {"a", "b", "c"}) {
    std::string seed = d[0] == 'c' ? "2" : "1";
    ASSERT_EQ(lossdb({"seed", s.sub(d), "--people", "20", "--lines", "80", "--seed", seed}).exit, 0);
  }
  for (const char* table : {"Belplichtige", "Verliezen", "B_Totalen", "P_Totalen"}) {
    EXPECT_EQ(dump(s.sub("a"), table), dump(s.sub("b"), table)) << table;
  }
  EXPECT_NE(dump(s.sub("a"), "Verliezen"), dump(s.sub("c"), "Verliezen"));
}

// Changes bytes of a file at an offset.
void patch(const std::string& path, size_t offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(LossdbCli, CheckFindsDamage) {
  Scratch s;
  std::string good = s.sub("good");
  ASSERT_EQ(lossdb({"seed", good, "--people", "30", "--lines", "300"}).exit, 0);
  ASSERT_EQ(lossdb({"check", good}).exit, 0);

  struct Damage {
    const char* what;
    const char* names;  // a word the complaint must contain
    void (*apply)(const std::string& dir);
  } damages[] = {
      {"a record's ID changed behind its index", "Verliezen",
       [](const std::string& dir) {
         // First record of the first data block: 2048-byte header, 6-byte
         // block header, then NR (4 bytes) and ID.
         patch(dir + "/Verliezen.db", 2048 + 6 + 4, std::string("\x80\x0F\x42\x3F", 4));
       }},
      {"the secondary index file cut short", "Verliezen",
       [](const std::string& dir) { fs::resize_file(dir + "/Verliezen.XG0", 2048 + 100); }},
      {"the secondary index's tree file gone", "Verliezen",
       [](const std::string& dir) { fs::remove(dir + "/Verliezen.YG0"); }},
      {"the secondary index's entries gone, its tree file left", "Verliezen.YG0",
       [](const std::string& dir) { fs::remove(dir + "/Verliezen.XG0"); }},
      {"a damaged header", "B_Totalen",
       [](const std::string& dir) { patch(dir + "/B_Totalen.db", 0, std::string(8, '\xFF')); }},
      {"the primary index gone", "Belplichtige", [](const std::string& dir) { fs::remove(dir + "/Belplichtige.PX"); }},
      {"an index file without its table", "Oud",
       [](const std::string& dir) { fs::copy_file(dir + "/Verliezen.PX", dir + "/Oud.PX"); }},
  };
  int n = 0;
  for (const Damage& d : damages) {
    std::string dir = s.sub("damaged" + std::to_string(n++));
    fs::copy(good, dir);
    d.apply(dir);
    Outcome r = lossdb({"check", dir});
    EXPECT_EQ(r.exit, 1) << d.what << "\n" << r.out;
    EXPECT_NE(r.err.find(d.names), std::string::npos) << d.what << ": " << r.err;
  }
}

// Damage that used to give a part of the answer with exit status 0: a data
// block's chain link or record count (dump and sums short of rows), an
// index entry's key (the lines of one declarant not found, and the totals
// statement writing an empty total). A command that meets the damage now
// fails and leaves the tables as they were; one that does not gives the
// answer of the undamaged tables.
TEST(LossdbCli, DamagedBlocksAndIndexEntriesFailInsteadOfAnsweringInPart) {
  Scratch s;
  std::string good = s.sub("good");
  ASSERT_EQ(lossdb({"seed", good, "--people", "20", "--lines", "600", "--seed", "5"}).exit, 0);
  const std::string db = slurp(good + "/Verliezen.db");
  const size_t header = static_cast<uint8_t>(db[2]) | (static_cast<uint8_t>(db[3]) << 8);
  const std::string yg0 = slurp(good + "/Verliezen.YG0");
  ASSERT_GE(yg0.size(), header + 6 + 2 * 14u);
  // The low byte of the ID in the second entry of the index's root block
  // (ID 4 bytes, NR 4, block, count and hint 2 each).
  const size_t second_entry_id = header + 6 + 14 + 3;
  // The low byte of the block number in the primary index's second entry
  // (NR 4 bytes, then the block): the UPDATE below meets it after it has
  // changed rows, and must not keep them.
  const std::string px = slurp(good + "/Verliezen.PX");
  const size_t second_entry_block = header + 6 + 10 + 5;
  const std::string totals =
      "UPDATE B_Totalen SET VERLIEZEN = (SELECT SUM(BEDRAG) FROM Verliezen WHERE AANGEVER = :IDNR AND ID = :IDD) "
      "WHERE ID = :IDD";
  struct Damage {
    const char* what;
    const char* file;
    size_t at;
    std::string bytes;
  } damages[] = {
      {"the first data block's next link zeroed", "Verliezen.db", header, std::string(2, '\0')},
      {"the first data block's record count lowered", "Verliezen.db", header + 4,
       std::string(1, static_cast<char>(db[header + 4] ^ 0x04)) + db[header + 5]},
      {"an index entry's key changed", "Verliezen.YG0", second_entry_id,
       std::string(1, static_cast<char>(yg0[second_entry_id] ^ 0x08))},
      {"a primary index entry's block changed", "Verliezen.PX", second_entry_block,
       std::string(1, static_cast<char>(px[second_entry_block] ^ 0x01))},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"dump", "DIR", "Verliezen"},
      {"sql", "DIR", "SELECT COUNT(*), SUM(BEDRAG) FROM Verliezen"},
      {"sql", "DIR", "SELECT NR, BEDRAG FROM Verliezen WHERE ID = 7"},
      {"sql", "DIR", totals, "IDNR:text=1", "IDD=7"},
      {"sql", "DIR", "UPDATE Verliezen SET BEDRAG = BEDRAG + 1 WHERE ID = 4"},
  };
  std::vector<std::string> answers;
  int n = 0;
  for (const auto& command : commands) {
    std::string dir = s.sub("undamaged" + std::to_string(n++));
    fs::copy(good, dir);
    std::vector<std::string> args = command;
    args[1] = dir;
    Outcome r = lossdb(args);
    ASSERT_EQ(r.exit, 0) << r.err;
    answers.push_back(r.out);
  }
  int failed = 0;
  for (const Damage& d : damages) {
    for (size_t c = 0; c < commands.size(); ++c) {
      const auto& command = commands[c];
      std::string dir = s.sub("damaged" + std::to_string(n++));
      fs::copy(good, dir);
      patch(dir + "/" + d.file, d.at, d.bytes);
      std::map<std::string, std::string> before;
      for (const char* f : {"Verliezen.db", "Verliezen.PX", "Verliezen.XG0", "Verliezen.YG0", "B_Totalen.db"})
        before[f] = slurp(dir + "/" + f);
      std::vector<std::string> args = command;
      args[1] = dir;
      Outcome r = lossdb(args);
      if (r.exit == 0) {
        EXPECT_EQ(r.out, answers[c]) << d.what << ": " << command[0] << " " << command[2];
        continue;
      }
      ++failed;
      EXPECT_EQ(r.exit, 1) << r.err;
      EXPECT_NE(r.err.find("Verliezen"), std::string::npos) << d.what << ": " << r.err;
      for (const auto& [f, bytes] : before)
        EXPECT_TRUE(slurp(dir + "/" + f) == bytes) << d.what << ": " << command[2] << " failed and changed " << f;
    }
  }
  EXPECT_GE(failed, 6) << "dump and the sums meet the damaged data block, the ID searches the damaged entry";
}

TEST(LossdbCli, DumpPrintsEveryFieldTypeOfTheFixtures) {
  Scratch s;
  std::string dir = s.sub("fixtures");
  fs::copy(LOSSDB_FIXTURE_DIR, dir);
  struct Case {
    const char* table;
    const char* csv;
  } cases[] = {
      {"alpha", "TEKST\n\na\nJansen\ncaf\xE9 \x80\nABCDEFGHIJ\n"},
      {"short", "KLEIN\n\n0\n1\n-1\n32767\n-32767\n"},
      {"long", "GETAL\n\n0\n1\n-1\n2147483647\n-2147483647\n"},
      {"money", "BEDRAG\n\n0.00\n5000.00\n-1234.50\n12345.6789\n-0.0001\n"},
      {"number", "REEEL\n\n0\n0.1\n-2.5\n1e+300\n-1e-300\n"},
      {"date", "DATUM\n\n0001-01-01\n2000-01-01\n2006-12-31\n"},
      {"time", "TIJD\n\n00:00:00\n12:34:56.789\n23:59:59.999\n"},
      {"timestamp", "MOMENT\n\n0001-01-01 00:00:00\n2000-01-01 01:00:00\n"},
      {"logical", "JANEE\n\nFalse\nTrue\n"},
      {"bytes", "RUW\n\n0100FF80\n7F000001\n"},
      {"autoinc", "VOLGNR,NAAM\n1,een\n2,twee\n3,drie\n"},
      {"KEYED.DB", "ID,NAAM,BEDRAG\n-5,Visser,-10.25\n1,de Vries,5000.00\n2,Bakker,\n7,Bakker,0.50\n40,,1.00\n"},
  };
  for (const Case& c : cases) {
    Outcome r = lossdb({"dump", dir, c.table});
    EXPECT_EQ(r.exit, 0) << c.table << ": " << r.err;
    EXPECT_EQ(r.out, c.csv) << c.table;
  }
}

TEST(LossdbCli, SqlPrintsRowsOrTheChangeCount) {
  Scratch s;
  std::string dir = s.sub("db");
  ASSERT_EQ(lossdb({"seed", dir, "--people", "5", "--lines", "30"}).exit, 0);

  Outcome select = lossdb({"sql", dir, "SELECT ID, AANGEVER FROM Verliezen WHERE ID = :IDD", "IDD=2"});
  ASSERT_EQ(select.exit, 0) << select.err;
  std::istringstream rows(select.out);
  std::string line;
  std::getline(rows, line);
  EXPECT_EQ(line, "ID,AANGEVER");
  while (std::getline(rows, line)) EXPECT_EQ(line.substr(0, 2), "2,") << line;

  Outcome update = lossdb({"sql", dir, "UPDATE B_Totalen SET VERLIEZEN = :V WHERE ID = :IDD", "V=12345.6789", "IDD=3"});
  ASSERT_EQ(update.exit, 0) << update.err;
  EXPECT_EQ(update.out, "1 row changed\n");
  auto totals = dump(dir, "B_Totalen");
  EXPECT_EQ(totals[3][2], "12345.6789");

  Outcome unknown = lossdb({"sql", dir, "SELECT ID FROM Verliezen", "X=1"});
  EXPECT_EQ(unknown.exit, 1);
  EXPECT_NE(unknown.err.find(":X"), std::string::npos) << unknown.err;
  Outcome broken = lossdb({"sql", dir, "SELEKT ID FROM Verliezen"});
  EXPECT_EQ(broken.exit, 1);
  EXPECT_FALSE(broken.err.empty());
}

}  // namespace
