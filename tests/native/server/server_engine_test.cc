// The engine on a database server: the alias form, the host's tables as the
// server keeps them, cursors, the totals statement, transactions, another
// workstation's change, and the failures a user meets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/engine/alias.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/server_database.h"
#include "platform/engine/sql.h"
#include "platform/engine/table.h"
#include "platform/odbc/connection.h"
#include "tests/native/server/server_fixture.h"

namespace servertest {
namespace {

using engine::Cursor;
using engine::Database;
using engine::Record;
using engine::Value;

Record line(const Cursor& c, int64_t id, const std::string& text, double amount, const char* declarant = "1") {
  Record r = Record::blank(c.schema_ptr());
  r.set(c.schema().require_field("ID"), id);
  r.set(c.schema().require_field("OMSCHRIJVING"), text);
  r.set(c.schema().require_field("BEDRAG"), amount);
  r.set(c.schema().require_field("AANGEVER"), declarant);
  return r;
}

Value field(const Cursor& c, const char* name) { return c.record().get(c.schema().require_field(name)); }

// The (ID, NR) of every line the cursor walks from first to last.
std::vector<std::pair<int64_t, int64_t>> walk(Cursor& c) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (bool more = c.first(); more; more = c.next()) out.push_back({field(c, "ID").as_int(), field(c, "NR").as_int()});
  return out;
}

class ServerEngine : public ServerTest {};

TEST_F(ServerEngine, AnAliasNamesTheDataSourceAndTheTablesAreTheHostsOwn) {
  engine::define_alias("VZSERVERTEST", location());
  auto db = Database::open_alias("vzservertest");
  engine::forget_alias("VZSERVERTEST");
  EXPECT_EQ(db->directory(), location());
  for (const auto& host : engine::host_table_schemas()) {
    ASSERT_TRUE(db->table_exists(host.name)) << host.name;
    auto table = db->open_table(host.name);
    EXPECT_EQ(table->name(), host.name);
    const engine::TableSchema& s = *table->schema();
    ASSERT_EQ(s.fields.size(), host.schema.fields.size()) << host.name;
    for (size_t i = 0; i < s.fields.size(); ++i) {
      EXPECT_EQ(s.fields[i].name, host.schema.fields[i].name) << host.name;
      EXPECT_EQ(s.fields[i].type, host.schema.fields[i].type) << host.name << " " << s.fields[i].name;
      if (s.fields[i].type == engine::FieldType::Alpha) EXPECT_EQ(s.fields[i].size, host.schema.fields[i].size);
    }
    EXPECT_EQ(s.key_fields, host.schema.key_fields) << host.name;
    ASSERT_EQ(s.indexes.size(), host.schema.indexes.size()) << host.name;
    for (size_t i = 0; i < s.indexes.size(); ++i) {
      EXPECT_EQ(s.indexes[i].name, host.schema.indexes[i].name);
      EXPECT_EQ(s.indexes[i].fields, host.schema.indexes[i].fields);
    }
  }
  // Any letter case and ".db" name the same table; an unknown one is named.
  EXPECT_TRUE(db->table_exists("verliezen.DB"));
  try {
    db->open_table("Onbekend");
    FAIL() << "an unknown table opens";
  } catch (const base::DbError& e) {
    EXPECT_EQ(e.code(), engine::DBIERR_NOSUCHTABLE);
  }
}

TEST_F(ServerEngine, CursorsWalkInIndexOrderWithinRangesAndChangeRows) {
  auto db = Database::open_location(location());
  auto table = db->open_table("Verliezen");
  auto lines = table->open_cursor();
  for (int64_t id : {3, 1, 2, 1, 3}) lines->insert(line(*lines, id, "regel", 1.5));
  // Many more than one page read ahead.
  for (int i = 0; i < 150; ++i) lines->insert(line(*lines, 5, "veel " + std::to_string(i), i));
  ASSERT_EQ(lines->save_changes(), 0);

  auto own = table->open_cursor("index_verliezen");
  std::vector<std::pair<int64_t, int64_t>> order = walk(*own);
  ASSERT_EQ(order.size(), 155u);
  EXPECT_EQ(order[0], std::make_pair(int64_t{1}, int64_t{2}));
  EXPECT_EQ(order[1], std::make_pair(int64_t{1}, int64_t{4}));
  EXPECT_EQ(order[2], std::make_pair(int64_t{2}, int64_t{3}));
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]) << "index order at " << i;

  own->set_range(Value(int64_t{5}));
  EXPECT_EQ(own->count(), 150u);
  EXPECT_EQ(walk(*own).size(), 150u);
  EXPECT_TRUE(own->last());
  EXPECT_EQ(field(*own, "OMSCHRIJVING").as_text(), "veel 149");
  EXPECT_TRUE(own->prior());
  EXPECT_EQ(field(*own, "OMSCHRIJVING").as_text(), "veel 148");
  EXPECT_FALSE(own->seek(Value(int64_t{3}))) << "a key outside the range";
  own->set_range(Value(int64_t{4}));
  EXPECT_FALSE(own->on_record()) << "an empty range";
  EXPECT_EQ(own->count(), 0u);
  own->clear_range();
  EXPECT_EQ(own->count(), 155u);

  ASSERT_TRUE(own->seek(Value(int64_t{3})));
  EXPECT_EQ(field(*own, "NR").as_int(), 1);
  const std::string mark = own->bookmark();
  Record changed = own->record();
  changed.set(changed.schema().require_field("BEDRAG"), 99.25);
  own->update(changed);
  EXPECT_TRUE(own->next());
  EXPECT_EQ(field(*own, "NR").as_int(), 5);
  ASSERT_TRUE(own->go_to(mark));
  EXPECT_EQ(field(*own, "BEDRAG").as_float(), 99.25);
  own->remove();
  EXPECT_EQ(field(*own, "NR").as_int(), 5) << "after a removal the next line is current";
  own->set_range(Value(int64_t{2}));
  own->remove();
  EXPECT_FALSE(own->on_record()) << "the range's only line is gone";
  EXPECT_EQ(own->save_changes(), 0);
  EXPECT_FALSE(own->go_to(mark));
  EXPECT_EQ(Database::open_location(location())->open_table("Verliezen")->open_cursor()->count(), 153u);
}

TEST_F(ServerEngine, TextAndMoneyComeBackExactly) {
  std::vector<std::string> texts;
  std::string all;
  for (int b = 0x20; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
  for (size_t at = 0; at < all.size(); at += 70) texts.push_back(all.substr(at, 70));
  const double amounts[] = {0.0001, -12345678.9999, 1234567890123.5, 0, 0.1, 1000.25};
  {
    auto c = Database::open_location(location())->open_table("Verliezen")->open_cursor();
    for (size_t i = 0; i < texts.size(); ++i) c->insert(line(*c, 1, texts[i], amounts[i]));
    for (size_t i = texts.size(); i < std::size(amounts); ++i) c->insert(line(*c, 2, "", amounts[i]));
    ASSERT_EQ(c->save_changes(), 0);
  }
  auto c = Database::open_location(location())->open_table("Verliezen")->open_cursor();
  size_t i = 0;
  for (bool more = c->first(); more; more = c->next(), ++i) {
    if (i < texts.size()) EXPECT_EQ(field(*c, "OMSCHRIJVING").as_text(), texts[i]);
    EXPECT_EQ(field(*c, "BEDRAG").as_float(), amounts[i]) << i;
  }
  EXPECT_EQ(i, std::size(amounts));
}

TEST_F(ServerEngine, TheTotalsStatementSumsOneDeclarantsLinesOnTheServer) {
  auto db = Database::open_location(location());
  {
    auto c = db->open_table("Verliezen")->open_cursor();
    c->insert(line(*c, 7, "a", 10.25, "1"));
    c->insert(line(*c, 7, "b", 20.5, "1"));
    c->insert(line(*c, 7, "partner", 5, "2"));
    c->insert(line(*c, 8, "ander", 1000, "1"));
    ASSERT_EQ(c->save_changes(), 0);
  }
  engine::sql::prepare(db, "INSERT INTO B_Totalen (ID) VALUES (7), (9)")->execute();
  // A cursor that walked the totals before the statement reads them anew after it.
  auto shown = db->open_table("B_Totalen")->open_cursor("Index_Totalen");
  ASSERT_TRUE(shown->first());
  const std::string row_of_7 = shown->bookmark();
  // As the library writes it, with its blanks and the table in quotes.
  auto totals = engine::sql::prepare(db,
                                     "UPDATE B_Totalen.db SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\"\n"
                                     "WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD");
  for (int64_t id : {7, 9}) {
    totals->bind("IDD", id);
    totals->bind("IDNR", "1");
    EXPECT_EQ(totals->execute(), 1);
  }
  ASSERT_TRUE(shown->go_to(row_of_7));
  EXPECT_EQ(field(*shown, "VERLIEZEN"), Value(30.75));
  auto read = engine::sql::prepare(db, "SELECT ID, VERLIEZEN FROM B_Totalen ORDER BY ID");
  engine::sql::ResultSet rs = read->query();
  ASSERT_EQ(rs.rows.size(), 2u);
  EXPECT_EQ(rs.columns, (std::vector<std::string>{"ID", "VERLIEZEN"}));
  EXPECT_EQ(rs.rows[0][0], Value(int64_t{7}));
  EXPECT_EQ(rs.rows[0][1], Value(30.75));
  EXPECT_TRUE(rs.rows[1][1].is_null()) << "the sum of no lines is empty";
  auto count = engine::sql::prepare(db, "SELECT COUNT(*), SUM(Bedrag) FROM Verliezen WHERE ID = :I AND AANGEVER = '1'");
  count->bind("I", int64_t{7});
  rs = count->query();
  EXPECT_EQ(rs.rows.at(0)[0], Value(int64_t{2}));
  EXPECT_EQ(rs.rows.at(0)[1], Value(30.75));
  // Mistakes are found before the server sees the statement, as in a directory.
  EXPECT_THROW(engine::sql::prepare(db, "SELECT Onbekend FROM Verliezen")->query(), base::DbError);
  EXPECT_THROW(engine::sql::prepare(db, "SELECT * FROM Onbekend")->query(), base::DbError);
}

TEST_F(ServerEngine, ChangesAreSeenElsewhereOnlyOnceSavedAndAFailedOneKeepsTheOthers) {
  auto mine = Database::open_location(location());
  auto other = Database::open_location(location());
  auto c = mine->open_table("Verliezen")->open_cursor();
  auto theirs = other->open_table("Verliezen")->open_cursor();
  c->insert(line(*c, 1, "eerste", 1));
  const int64_t nr = field(*c, "NR").as_int();
  EXPECT_EQ(theirs->count(), 0u) << "not saved yet";
  // A line with a number that is taken: refused, the unsaved line stays.
  Record taken = line(*c, 1, "dubbel", 2);
  taken.set(0, nr);
  try {
    c->insert(taken);
    FAIL() << "a taken key is stored";
  } catch (const base::DbError& e) {
    EXPECT_EQ(e.code(), engine::DBIERR_KEYVIOL);
    EXPECT_EQ(std::string(e.what()).rfind("Verliezen.db: ", 0), 0u) << e.what();
  }
  c->insert(line(*c, 1, "tweede", 3));
  EXPECT_EQ(engine::DbiSaveChanges(c.get()), 0);
  EXPECT_EQ(theirs->count(), 2u);
  // Numbers given keep the drawn ones after them.
  Record numbered = line(*c, 1, "genummerd", 4);
  numbered.set(0, int64_t{500});
  c->insert(numbered);
  c->insert(line(*c, 1, "daarna", 5));
  EXPECT_GT(field(*c, "NR").as_int(), 500);
  EXPECT_EQ(c->save_changes(), 0);
}

TEST_F(ServerEngine, AnotherWorkstationsChangeIsRefusedNotOverwritten) {
  auto mine = Database::open_location(location());
  auto other = Database::open_location(location());
  auto c = mine->open_table("Verliezen")->open_cursor();
  c->insert(line(*c, 1, "gedeeld", 10));
  ASSERT_EQ(c->save_changes(), 0);
  ASSERT_TRUE(c->first());
  auto theirs = other->open_table("Verliezen")->open_cursor();
  ASSERT_TRUE(theirs->first());
  Record r = theirs->record();
  r.set(r.schema().require_field("BEDRAG"), 11.0);
  theirs->update(r);
  ASSERT_EQ(theirs->save_changes(), 0);

  Record stale = c->record();
  stale.set(stale.schema().require_field("BEDRAG"), 20.0);
  try {
    c->update(stale);
    FAIL() << "a stale line overwrote another workstation's change";
  } catch (const base::DbError& e) {
    EXPECT_EQ(e.code(), engine::DBIERR_LOCKED) << e.what();
  }
  ASSERT_TRUE(c->first());
  EXPECT_EQ(field(*c, "BEDRAG").as_float(), 11.0);
  Record fresh = c->record();
  fresh.set(fresh.schema().require_field("BEDRAG"), 12.0);
  c->update(fresh);
  EXPECT_EQ(c->save_changes(), 0);
}

TEST_F(ServerEngine, AServerThatCannotBeReachedOrRefusesSaysWhy) {
  struct Case {
    const char* native;
    const char* windows;
    const char* reason;  // in Dutch, before the driver's own words
  };
  const Case cases[] = {
      {"VZ_PG_DSN_DOWN_NATIVE", "VZ_PG_DSN_DOWN", "de databaseserver is niet bereikbaar"},
      {"VZ_PG_DSN_BAD_PASSWORD_NATIVE", "VZ_PG_DSN_BAD_PASSWORD", "de server weigert de aanmelding"},
      {"VZ_PG_DSN_NO_DATABASE_NATIVE", "VZ_PG_DSN_NO_DATABASE", "de database van de gegevensbron bestaat niet"}};
  for (const Case& c : cases) {
    const std::string dsn = data_source(c.native, c.windows);
    if (dsn.empty()) continue;
    try {
      Database::open_location("ODBC:" + dsn);
      ADD_FAILURE() << dsn << " opened";
    } catch (const base::DbError& e) {
      const std::string message = e.what();
      EXPECT_EQ(e.code(), engine::DBIERR_SERVER) << message;
      EXPECT_NE(message.find("Verbinding met de ODBC-gegevensbron '" + dsn + "' mislukt: " + c.reason), std::string::npos)
          << message;
      EXPECT_EQ(message.find("not-the-password"), std::string::npos) << message;
      EXPECT_EQ(message.find("DSN="), std::string::npos) << message;
    }
  }
  // A name that would add settings of its own to the connection is refused.
  for (const char* bad : {"X;UID=someone", "{X}", "X=Y", ""})
    EXPECT_THROW(Database::open_location(std::string("ODBC:") + bad), base::DbError) << bad;
}

TEST_F(ServerEngine, AConnectionTheServerDroppedIsMadeAnew) {
  auto db = Database::open_location(location());
  auto c = db->open_table("Verliezen")->open_cursor();
  c->insert(line(*c, 1, "voor", 1));
  ASSERT_EQ(c->save_changes(), 0);
  auto drop_others = [] {
    odbc::Connection admin(data_source(), odbc::Settings{});
    admin.run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND "
              "pid <> pg_backend_pid() AND backend_type = 'client backend'",
              "drop");
  };
  drop_others();
  // Nothing was pending: the read is made again on a new connection.
  EXPECT_EQ(c->count(), 1u);
  c->insert(line(*c, 1, "onderweg", 2));
  drop_others();
  // The pending line went with the connection: the save says so.
  EXPECT_NE(c->save_changes(), 0);
  c->insert(line(*c, 1, "na", 3));
  EXPECT_EQ(c->save_changes(), 0);
  std::vector<std::string> texts;
  for (bool more = c->first(); more; more = c->next()) texts.push_back(field(*c, "OMSCHRIJVING").as_text());
  EXPECT_EQ(texts, (std::vector<std::string>{"voor", "na"}));
}

// The server process behind the database's connection.
std::string backend_of(const std::shared_ptr<Database>& db) {
  auto server = std::dynamic_pointer_cast<engine::ServerDatabase>(db);
  return server->read([](odbc::Connection& c) {
    odbc::Statement& s = c.statement("SELECT pg_backend_pid()");
    s.execute({}, "pid");
    std::string pid = s.fetch() ? s.get(0).value_or("") : "";
    s.close();
    return pid;
  });
}

std::vector<std::string> texts_of(const std::shared_ptr<Database>& db) {
  auto c = db->open_table("Verliezen")->open_cursor();
  std::vector<std::string> texts;
  for (bool more = c->first(); more; more = c->next()) texts.push_back(field(*c, "OMSCHRIJVING").as_text());
  return texts;
}

void add_line(const std::shared_ptr<Database>& db, const std::string& text) {
  auto c = db->open_table("Verliezen")->open_cursor();
  c->insert(line(*c, 1, text, 1));
  ASSERT_EQ(c->save_changes(), 0);
}

void run_elsewhere(const std::string& sql) {
  odbc::Connection admin(data_source(), odbc::Settings{});
  admin.run(sql, "admin");
}

// A database closed hands its connection back, clean, and the next opening
// of the same data source takes it instead of logging in; what it knew of
// the tables holds only while the server's catalog is unchanged.
TEST_F(ServerEngine, AClosedDatabasesConnectionServesTheNextOpening) {
  std::string first;
  {
    auto db = Database::open_location(location());
    add_line(db, "eerste");
    // A change left pending is committed as the database closes.
    auto c = db->open_table("Verliezen")->open_cursor();
    c->insert(line(*c, 1, "openstaand", 2));
    first = backend_of(db);
  }
  {
    auto db = Database::open_location(location());
    EXPECT_EQ(backend_of(db), first);
    EXPECT_EQ(texts_of(db), (std::vector<std::string>{"eerste", "openstaand"}));
    // Nothing of the last user is left open on the server: another
    // connection changes the rows at once, without waiting for a lock.
    run_elsewhere("SET lock_timeout = 1000; UPDATE \"Verliezen\" SET \"BEDRAG\" = 3");
  }
  // The table made anew by another program between two uses: the next use
  // sees the new table, its fields and its rows. First with a shorter text
  // field (the same statements as before name it), then with a field more.
  struct Remade {
    const char* field;
    int size;  // OMSCHRIJVING's when field is, else the new field's
  };
  const Remade cases[] = {{"OMSCHRIJVING", 20}, {"OPMERKING", 20}};
  for (const Remade& remade : cases) {
    SCOPED_TRACE(remade.field);
    run_elsewhere("DROP TABLE \"Verliezen\"");
    {
      // The kept connection, with what it knew of the old table, waits in
      // `kept` (handed back last), while another login makes the new one.
      auto kept = Database::open_location(location());
      auto other = Database::open_location(location());
      EXPECT_NE(backend_of(other), backend_of(kept));
      engine::TableSchema schema;
      for (const auto& host : engine::host_table_schemas())
        if (host.name == "Verliezen.db") schema = host.schema;
      ASSERT_FALSE(schema.fields.empty());
      if (std::string(remade.field) == "OMSCHRIJVING") {
        schema.fields[schema.require_field("OMSCHRIJVING")].size = remade.size;
      } else {
        engine::FieldDef added;
        added.name = remade.field;
        added.type = engine::FieldType::Alpha;
        added.size = remade.size;
        schema.fields.push_back(added);
      }
      other->create_table("Verliezen", schema);
      add_line(other, std::string("nieuw ") + remade.field);
    }
    auto db = Database::open_location(location());
    EXPECT_EQ(texts_of(db), (std::vector<std::string>{std::string("nieuw ") + remade.field}));
    const engine::TableSchema& seen = *db->open_table("Verliezen")->schema();
    EXPECT_EQ(seen.fields[seen.require_field(remade.field)].size, remade.size);
  }
  run_elsewhere("DROP TABLE \"Verliezen\"");
  EXPECT_FALSE(Database::open_location(location())->table_exists("Verliezen"));
}

// A kept connection the server ended meanwhile (a restart, an idle
// time-out) is replaced at its first use by a new login, without a word.
TEST_F(ServerEngine, AKeptConnectionTheServerEndedIsReplacedUnseen) {
  std::string first;
  {
    auto db = Database::open_location(location());
    add_line(db, "voor");
    first = backend_of(db);
  }
  run_elsewhere(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND "
      "pid <> pg_backend_pid() AND backend_type = 'client backend'");
  auto db = Database::open_location(location());
  add_line(db, "na");
  EXPECT_EQ(texts_of(db), (std::vector<std::string>{"voor", "na"}));
  EXPECT_NE(backend_of(db), first);
}

}  // namespace
}  // namespace servertest
