// Creating the host's tables, adding, changing and removing records, and the
// errors a caller can act on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/base/errors.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/directory_files.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/table.h"
#include "platform/os/file_system.h"
#include "tests/native/engine/temp_dir.h"

namespace engine {
namespace {

using enginetest::TempDir;

Record loss_line(const Cursor& c, int64_t id, const std::string& text, double amount, const char* aangever) {
  Record r = Record::blank(c.schema_ptr());
  r.set(c.schema().require_field("ID"), id);
  r.set(c.schema().require_field("OMSCHRIJVING"), text);
  r.set(c.schema().require_field("BEDRAG"), amount);
  r.set(c.schema().require_field("AANGEVER"), aangever);
  return r;
}

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::DbError& e) {
    return e.what();
  }
  return "";
}

class HostTables : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = Database::open_directory(dir_.path());
    create_host_tables(*db_);
  }
  TempDir dir_;
  std::shared_ptr<Database> db_;
};

TEST_F(HostTables, AreCreatedWithTheirFieldsAndIndexes) {
  auto db = Database::open_directory(dir_.path());
  for (const auto& t : host_table_schemas()) {
    auto table = db->open_table(t.name);
    EXPECT_EQ(table->name(), t.name);
    const auto& s = *table->schema();
    ASSERT_EQ(s.fields.size(), t.schema.fields.size()) << t.name;
    for (size_t i = 0; i < s.fields.size(); ++i) {
      EXPECT_EQ(s.fields[i].name, t.schema.fields[i].name);
      EXPECT_EQ(s.fields[i].type, t.schema.fields[i].type);
    }
    EXPECT_EQ(s.key_fields, 1);
    ASSERT_EQ(s.indexes.size(), t.schema.indexes.size()) << t.name;
    for (size_t i = 0; i < s.indexes.size(); ++i) {
      EXPECT_EQ(s.indexes[i].name, t.schema.indexes[i].name);
      EXPECT_EQ(s.indexes[i].fields, t.schema.indexes[i].fields);
    }
  }
  EXPECT_EQ(db->open_table("verliezen")->schema()->fields[2].size, 70);
}

TEST_F(HostTables, NamesMatchInAnyCaseWithOrWithoutExtension) {
  auto t = db_->open_table("Verliezen");
  for (const char* name : {"verliezen", "VERLIEZEN.DB", "Verliezen.db", "vErLiEzEn.Db"}) {
    EXPECT_TRUE(db_->table_exists(name)) << name;
    EXPECT_EQ(db_->open_table(name), t) << "one open table is shared: " << name;
  }
  EXPECT_EQ(Database::open_directory(dir_.path() + "/")->open_table("VERLIEZEN"), t)
      << "every Database on the directory shares the open table and its buffered changes";
  EXPECT_FALSE(db_->table_exists("Verlies"));
  EXPECT_NE(error_of([&] { db_->open_table("Verlies"); }).find("Verlies.db"), std::string::npos);
  EXPECT_NE(error_of([&] { db_->create_table("VERLIEZEN", TableSchema{}); }).find("exists"), std::string::npos);
  EXPECT_NE(error_of([&] { db_->open_table("../Verliezen"); }), "");
  EXPECT_NO_THROW(t->open_cursor("INDEX_VERLIEZEN"));
  EXPECT_NE(error_of([&] { t->open_cursor("Index_Onbekend"); }).find("Index_Onbekend"), std::string::npos);
}

TEST_F(HostTables, InsertNumbersRecordsAndNumberingContinuesAfterReopening) {
  {
    auto c = db_->open_table("Verliezen")->open_cursor();
    for (int i = 0; i < 500; ++i) c->insert(loss_line(*c, i % 7, "regel " + std::to_string(i), i * 1.5, "1"));
    EXPECT_EQ(c->record().get(0).as_int(), 500) << "insert positions on the new record";
    EXPECT_EQ(c->save_changes(), 0);
  }
  auto db = Database::open_directory(dir_.path());
  auto c = db->open_table("Verliezen")->open_cursor();
  EXPECT_EQ(c->count(), 500u);
  int n = 0;
  for (bool ok = c->first(); ok; ok = c->next(), ++n) {
    Record r = c->record();
    EXPECT_EQ(r.get(0).as_int(), n + 1);
    EXPECT_EQ(r.get(2).as_text(), "regel " + std::to_string(n));
    EXPECT_EQ(r.get(3).as_float(), n * 1.5);
  }
  EXPECT_EQ(n, 500);
  c->insert(loss_line(*c, 1, "daarna", 1, "2"));
  EXPECT_EQ(c->record().get(0).as_int(), 501);
}

TEST_F(HostTables, UpdateAndRemoveKeepTheCursorOnSensibleRecords) {
  auto c = db_->open_table("Verliezen")->open_cursor();
  for (int i = 1; i <= 5; ++i) c->insert(loss_line(*c, 7, "regel " + std::to_string(i), i, "1"));
  ASSERT_TRUE(c->first());
  ASSERT_TRUE(c->next());
  Record r = c->record();
  r.set(2, "gewijzigd");
  c->update(r);
  EXPECT_EQ(c->record().get(2).as_text(), "gewijzigd");
  EXPECT_EQ(c->record().get(0).as_int(), 2);
  c->remove();
  EXPECT_EQ(c->record().get(0).as_int(), 3) << "remove moves to the next record";
  ASSERT_TRUE(c->last());
  c->remove();
  EXPECT_EQ(c->record().get(0).as_int(), 4) << "removing the last record moves to the one before";
  EXPECT_EQ(c->count(), 3u);
  std::vector<int64_t> left;
  for (bool ok = c->first(); ok; ok = c->next()) left.push_back(c->record().get(0).as_int());
  EXPECT_EQ(left, (std::vector<int64_t>{1, 3, 4}));
  EXPECT_FALSE(c->next());
  EXPECT_EQ(c->record().get(0).as_int(), 4) << "a failed move leaves the cursor where it was";
}

TEST_F(HostTables, ChangesMadeThroughOneCursorAreSeenByAnother) {
  auto t = db_->open_table("Verliezen");
  auto a = t->open_cursor();
  auto b = t->open_cursor("Index_Verliezen");
  a->insert(loss_line(*a, 3, "een", 1, "1"));
  a->insert(loss_line(*a, 3, "twee", 2, "1"));
  ASSERT_TRUE(b->first());
  EXPECT_EQ(b->record().get(2).as_text(), "een");
  Record r = a->record();
  r.set(3, 99.0);
  a->update(r);
  ASSERT_TRUE(b->next());
  EXPECT_EQ(b->record().get(3).as_float(), 99.0);
  a->remove();
  EXPECT_FALSE(b->next());
  EXPECT_EQ(b->count(), 1u);
  // b stood on the removed record: reading it says so, moving goes on.
  ASSERT_TRUE(b->last());
  auto c = t->open_cursor("Index_Verliezen");
  ASSERT_TRUE(c->first());
  c->remove();
  EXPECT_FALSE(c->on_record());
  std::string e;
  try {
    b->record();
  } catch (const base::DbError& err) {
    e = err.what();
  }
  EXPECT_NE(e.find("deleted"), std::string::npos) << e;
  EXPECT_FALSE(b->next());
}

// The record a cursor lends is the one record() copies, at every step of a
// walk through an index, and follows a change made through another cursor.
TEST_F(HostTables, TheLentRecordIsTheCurrentOneAtEveryStep) {
  auto t = db_->open_table("Verliezen");
  auto w = t->open_cursor();
  for (int i = 1; i <= 40; ++i) w->insert(loss_line(*w, i % 3, "regel " + std::to_string(i), i, i % 2 ? "1" : "2"));
  ASSERT_EQ(w->save_changes(), 0);
  auto c = t->open_cursor("Index_Verliezen");
  c->set_range(Value(int64_t{1}));
  int rows = 0;
  for (bool ok = c->first(); ok; ok = c->next(), ++rows) {
    const Record& lent = c->current_record();
    EXPECT_EQ(lent.bytes(), c->record().bytes());
    EXPECT_EQ(lent.get(c->schema().require_field("ID")).as_int(), 1);
  }
  EXPECT_EQ(rows, 14);
  ASSERT_TRUE(c->first());
  ASSERT_TRUE(w->go_to(c->bookmark()));
  Record r = w->record();
  r.set(3, 12.5);
  w->update(r);
  EXPECT_EQ(c->current_record().get(3).as_float(), 12.5);
  w->remove();
  EXPECT_NE(error_of([&] { c->current_record(); }).find("deleted"), std::string::npos);
}

// A walk through an index range reads each row through its entry's block
// hint and keeps the last row read: both must follow the table through any
// change between two steps, made through another cursor, saved, or saved by
// another table object over the same files.
TEST_F(HostTables, AWalkThroughARangeFollowsEveryChangeBetweenItsSteps) {
  struct Case {
    const char* what;
    // Changes the table while the walk stands on its fourth row; returns the
    // amounts the walk must read from there on (the fourth row read again).
    std::function<std::vector<double>(Table&, Cursor& walk)> change;
  };
  auto amounts_from = [](int nr) {
    std::vector<double> v;
    for (int i = nr; i <= 60; i += 2) v.push_back(i);
    return v;
  };
  const int amount = 3;
  std::string where;  // the case's directory
  auto rewrite = [&](Cursor& c, double to) {
    Record r = c.record();
    r.set(amount, to);
    c.update(r);
  };
  const std::vector<Case> cases = {
      {"nothing", [&](Table&, Cursor&) { return amounts_from(7); }},
      {"a line inserted ahead",
       [&](Table& t, Cursor&) {
         auto w = t.open_cursor();
         w->insert(loss_line(*w, 1, "nieuw", 1000, "1"));  // numbered last: ahead of the walk
         auto v = amounts_from(7);
         v.push_back(1000);
         return v;
       }},
      {"the next line removed",
       [&](Table& t, Cursor& walk) {
         auto w = t.open_cursor("Index_Verliezen");
         EXPECT_TRUE(w->go_to(walk.bookmark()));
         EXPECT_TRUE(w->next());
         w->remove();
         auto v = amounts_from(7);
         v.erase(v.begin() + 1);
         return v;
       }},
      {"the current line overwritten",
       [&](Table& t, Cursor& walk) {
         auto w = t.open_cursor("Index_Verliezen");
         EXPECT_TRUE(w->go_to(walk.bookmark()));
         rewrite(*w, -7);
         auto v = amounts_from(7);
         v[0] = -7;
         return v;
       }},
      {"lines ahead overwritten and saved",
       [&](Table& t, Cursor& walk) {
         auto w = t.open_cursor("Index_Verliezen");
         EXPECT_TRUE(w->go_to(walk.bookmark()));
         for (int i = 0; i < 3 && w->next(); ++i) rewrite(*w, -1.0 - i);
         EXPECT_EQ(w->save_changes(), 0);
         auto v = amounts_from(7);
         for (int i = 0; i < 3; ++i) v[1 + i] = -1.0 - i;
         return v;
       }},
      {"lines ahead changed and saved by another table object",
       [&](Table&, Cursor& walk) {
         auto other = Database::open_directory(where)->open_table("Verliezen");
         auto w = other->open_cursor("Index_Verliezen");
         EXPECT_TRUE(w->go_to(walk.bookmark()));
         rewrite(*w, -70);
         EXPECT_TRUE(w->next());
         w->remove();
         w->insert(loss_line(*w, 1, "elders", 2000, "1"));
         EXPECT_EQ(w->save_changes(), 0);
         auto v = amounts_from(7);
         v[0] = -70;
         v.erase(v.begin() + 1);
         v.push_back(2000);
         return v;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    auto db = Database::open_directory(dir.path());
    create_host_tables(*db);
    where = dir.path();
    auto t = db->open_table("Verliezen");
    {
      auto w = t->open_cursor();
      // Lines of declarants 1 and 2 in turn: a declarant's lines share blocks with the other's.
      for (int i = 1; i <= 60; ++i) w->insert(loss_line(*w, 2 - i % 2, "regel " + std::to_string(i), i, "1"));
      ASSERT_EQ(w->save_changes(), 0);
    }
    auto walk = t->open_cursor("Index_Verliezen");
    walk->set_range(Value(int64_t{1}));
    std::vector<double> before;
    for (int i = 0; i < 4; ++i) {
      if (i > 0) ASSERT_TRUE(walk->next());
      before.push_back(walk->current_record().get(amount).as_float());
    }
    EXPECT_EQ(before, (std::vector<double>{1, 3, 5, 7}));
    const std::vector<double> expected = k.change(*t, *walk);
    std::vector<double> after;
    after.push_back(walk->current_record().get(amount).as_float());
    while (walk->next()) {
      const Record& lent = walk->current_record();
      EXPECT_EQ(lent.get(1).as_int(), 1);
      after.push_back(lent.get(amount).as_float());
    }
    EXPECT_EQ(after, expected);
  }
}

// A cursor just opened stands on the first record in its order, whatever
// is asked of it first; a search or a bookmark that finds nothing leaves it
// there.
TEST_F(HostTables, ANewCursorStandsOnTheFirstRecordWhateverItIsAskedFirst) {
  auto t = db_->open_table("Verliezen");
  auto w = t->open_cursor();
  for (int i = 1; i <= 6; ++i) w->insert(loss_line(*w, 10 - i, "regel " + std::to_string(i), i, "1"));
  ASSERT_EQ(w->save_changes(), 0);
  const int id = t->schema()->require_field("ID");
  const int text = t->schema()->require_field("OMSCHRIJVING");
  struct Case {
    const char* what;
    std::function<void(Cursor&)> ask;
    int64_t id;  // of the current record afterwards; 0: none
  };
  const std::vector<Case> cases = {
      {"the current record", [](Cursor&) {}, 4},
      {"a search that fails", [](Cursor& c) { EXPECT_FALSE(c.seek(Value(int64_t{99}))); }, 4},
      {"a bookmark that is not there", [](Cursor& c) { EXPECT_FALSE(c.go_to("00ff")); }, 4},
      {"the next record", [](Cursor& c) { EXPECT_TRUE(c.next()); }, 5},
      {"the record before", [](Cursor& c) { EXPECT_FALSE(c.prior()); }, 4},
      {"its bookmark", [](Cursor& c) { EXPECT_FALSE(c.bookmark().empty()); }, 4},
      {"a range", [](Cursor& c) { c.set_range(Value(int64_t{7})); }, 7},
      {"an empty range", [](Cursor& c) { c.set_range(Value(int64_t{42})); }, 0},
      {"another index", [](Cursor& c) { c.set_index(""); }, 4},
  };
  for (const Case& k : cases) {
    auto c = t->open_cursor("Index_Verliezen");
    k.ask(*c);
    ASSERT_EQ(c->on_record(), k.id != 0) << k.what;
    if (k.id) {
      EXPECT_EQ(c->current_record().get(id).as_int(), k.id) << k.what;
      EXPECT_EQ(c->record().get(text).as_text(), "regel " + std::to_string(10 - k.id)) << k.what;
    }
  }
  // On an empty table there is nothing to stand on.
  auto empty = db_->open_table("Belplichtige")->open_cursor();
  EXPECT_FALSE(empty->on_record());
  EXPECT_FALSE(empty->next());
}

TEST_F(HostTables, KeyViolationsAndBadValuesAreErrorsNamingTableAndField) {
  auto c = db_->open_table("Belplichtige")->open_cursor();
  Record r = Record::blank(c->schema_ptr());
  r.set(0, int64_t{7});
  r.set(1, "Jansen");
  c->insert(r);
  std::string e = error_of([&] { c->insert(r); });
  EXPECT_NE(e.find("Belplichtige.db"), std::string::npos) << e;
  EXPECT_NE(e.find("key violation"), std::string::npos) << e;
  EXPECT_EQ(c->count(), 1u) << "a refused insert leaves nothing behind";

  e = error_of([&] { r.set(1, std::string(31, 'x')); });
  EXPECT_NE(e.find("CORRESP_NAAM"), std::string::npos) << e;
  EXPECT_NE(e.find("too long"), std::string::npos) << e;
  EXPECT_NE(e.find("Belplichtige.db"), std::string::npos) << e;
  EXPECT_NO_THROW(r.set(1, std::string(30, 'x')));
  e = error_of([&] { c->schema().require_field("ONBEKEND"); });
  EXPECT_NE(e.find("ONBEKEND"), std::string::npos) << e;
  EXPECT_NE(error_of([&] { r.set(0, "tekst"); }), "");
  EXPECT_NE(error_of([&] { r.set(0, int64_t{1} << 40); }), "");

  // An update onto an existing key is refused and leaves both records alone.
  r.set(0, int64_t{8});
  c->insert(r);
  Record moved = c->record();
  moved.set(0, int64_t{7});
  EXPECT_NE(error_of([&] { c->update(moved); }).find("key violation"), std::string::npos);
  EXPECT_TRUE(c->seek(int64_t{8}));
  EXPECT_TRUE(c->seek(int64_t{7}));
}

TEST_F(HostTables, EmptyFieldsReadAsNullAndAlphaTakesWholeNumbersAsText) {
  auto c = db_->open_table("Verliezen")->open_cursor();
  Record r = Record::blank(c->schema_ptr());
  r.set(4, int64_t{2});
  c->insert(r);
  Record back = c->record();
  EXPECT_TRUE(back.get(1).is_null());
  EXPECT_TRUE(back.get(2).is_null());
  EXPECT_TRUE(back.is_null(3));
  EXPECT_EQ(back.get(4).as_text(), "2");
  back.set(3, 12345.6789);
  c->update(back);
  EXPECT_EQ(c->record().get(3).as_float(), 12345.6789);
  back.set(3, Value());
  c->update(back);
  EXPECT_TRUE(c->record().is_null(3));
}

TEST(CreateTable, SchemasAreCheckedAndWideRecordsGetLargerBlocks) {
  TempDir dir;
  auto db = Database::open_directory(dir.path());
  auto alpha_fields = [](int n) {
    TableSchema s;
    for (int i = 0; i < n; ++i) s.fields.push_back({"VELD" + std::to_string(i), FieldType::Alpha, 255});
    s.key_fields = 1;
    return s;
  };
  db->create_table("Breed", alpha_fields(20));  // 5100-byte records
  {
    auto c = db->open_table("Breed")->open_cursor();
    for (int i = 0; i < 30; ++i) {
      Record r = Record::blank(c->schema_ptr());
      r.set(0, "sleutel " + std::to_string(100 + i));
      r.set(19, std::string(255, 'z'));
      c->insert(r);
    }
  }
  auto c = Database::open_directory(dir.path())->open_table("Breed")->open_cursor();
  EXPECT_EQ(c->count(), 30u);
  ASSERT_TRUE(c->last());
  EXPECT_EQ(c->record().get(0).as_text(), "sleutel 129");

  struct Case {
    const char* what;
    TableSchema schema;
  };
  TableSchema duplicate{"", {{"A", FieldType::Long, 0}, {"a", FieldType::Long, 0}}, 1, {}};
  TableSchema bad_size{"", {{"A", FieldType::Long, 3}}, 1, {}};
  TableSchema long_alpha{"", {{"A", FieldType::Alpha, 256}}, 1, {}};
  TableSchema unkeyed_index{"", {{"A", FieldType::Long, 0}}, 0, {{"I", {"A"}, true}}};
  TableSchema unknown_index_field{"", {{"A", FieldType::Long, 0}}, 1, {{"I", {"B"}, true}}};
  const Case cases[] = {{"no fields", TableSchema{}},
                        {"a name twice", duplicate},
                        {"a long of 3 bytes", bad_size},
                        {"alpha longer than 255", long_alpha},
                        {"an index without a key", unkeyed_index},
                        {"an index on an unknown field", unknown_index_field},
                        {"records beyond the largest block", alpha_fields(140)}};
  for (const auto& k : cases) {
    EXPECT_THROW(db->create_table("Fout", k.schema), base::DbError) << k.what;
    EXPECT_FALSE(db->table_exists("Fout")) << k.what << ": nothing is left behind";
  }
}

// Several tables opened in one ListingScope share one listing of their
// directory; a table created meanwhile is still found, with its index.
TEST(ListingScope, ATableCreatedInsideTheScopeIsFound) {
  TempDir dir;
  auto db = Database::open_directory(dir.path());
  create_host_tables(*db);
  ListingScope one_listing;
  auto lines = db->open_table("Verliezen");
  TableSchema extra;
  extra.fields = {{"NR", FieldType::AutoInc, 0}, {"ID", FieldType::Long, 0}};
  extra.key_fields = 1;
  extra.indexes = {{"Index_Extra", {"ID"}}};
  db->create_table("Extra", extra);
  auto table = db->open_table("extra.DB");
  EXPECT_EQ(table->schema()->indexes.size(), 1u);
  EXPECT_NE(error_of([&] { db->open_table("Ontbreekt"); }), "");
}

// A listing gives every file of a folder, also when the names fill more than
// one read of the folder's entries, and no folder.
TEST(ListDirectory, GivesEveryFileAndNoFolder) {
  TempDir dir;
  const std::filesystem::path root(dir.path());
  std::set<std::string> made;
  for (int i = 0; i < 1200; ++i) {
    const std::string name = "Verliezen_van_een_belastingplichtige_" + std::to_string(i) + ".db";
    std::ofstream(root / name) << "x";
    made.insert(name);
  }
  std::filesystem::create_directory(root / "Map.db");
  const std::vector<std::string> listed = list_directory(dir.path());
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), made);
  EXPECT_EQ(listed.size(), made.size());
}

// A table found in one ListingScope is not looked for again in that scope;
// its file removed is still noticed at the next look in a later scope, and
// outside any.
TEST(ListingScope, ARemovedTableIsNoticedInTheNextScope) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps an open table's file from being removed";
#endif
  TempDir dir;
  auto db = Database::open_directory(dir.path());
  create_host_tables(*db);
  auto held = db->open_table("Verliezen");
  {
    ListingScope one_listing;
    db->open_table("Verliezen");
    EXPECT_EQ(db->open_table("VERLIEZEN.db"), held);
  }
  ASSERT_TRUE(std::filesystem::remove(std::filesystem::path(dir.path()) / "Verliezen.db"));
  {
    ListingScope next_listing;
    EXPECT_NE(error_of([&] { db->open_table("Verliezen"); }).find("not found"), std::string::npos);
  }
  EXPECT_NE(error_of([&] { db->open_table("Verliezen"); }).find("not found"), std::string::npos);
}

// An open table is found again through its open file, which must still
// have its name: deleted, or replaced by another file under its name, it has
// not (the table is then looked for in the listing again). On Windows an
// open table file can be neither deleted nor renamed.
TEST(OpenFile, KnowsWhenItsNameNoLongerLeadsToIt) {
  TempDir dir;
  const std::string path = (std::filesystem::path(dir.path()) / "Verliezen.db").string();
  const std::string other = (std::filesystem::path(dir.path()) / "Kopie.db").string();
  os::FileSystem& fs = os::file_system();
  auto open = [&] {
    os::OpenOptions options;
    options.mode = os::OpenMode::ReadWrite;
    os::Error error;
    return fs.open(path, options, error);
  };
  std::ofstream(path) << "x";
  std::ofstream(other) << "y";
  auto table_file = open();
  ASSERT_TRUE(table_file);
  EXPECT_TRUE(table_file->still_linked());
#ifdef _WIN32
  EXPECT_NE(fs.remove(path), os::Error::None);
  EXPECT_NE(fs.rename(other, path), os::Error::None);
  EXPECT_TRUE(table_file->still_linked());
#else
  ASSERT_EQ(fs.rename(other, path), os::Error::None);
  EXPECT_FALSE(table_file->still_linked());
  auto again = open();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->still_linked());
  ASSERT_EQ(fs.remove(path), os::Error::None);
  EXPECT_FALSE(again->still_linked());
#endif
}

}  // namespace
}  // namespace engine
