// What the user reads when the engine fails: a Dutch text per engine error
// code, naming the table, on real files where the failure can be made.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/errors.h"
#include "platform/data/table.h"
#include "platform/engine/dbi.h"
#include "platform/engine/lock_file.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/declarant_view.h"
#include "src/store/engine_messages.h"
#include "src/store/totals.h"
#include "tests/native/store/store_fixture.h"

namespace store_test {
namespace {

using store::DataModule1;
using store::UserMessage;

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(EngineMessagesTest, EveryCodeAUserMayMeetHasADutchTextNamingTheTableAndWhatToDo) {
  struct Case {
    int code;
    const char* engine_text;
    const char* what;    // says what went wrong
    const char* remedy;  // says what the user can do
  };
  const Case cases[] = {
      {engine::DBIERR_NOSUCHTABLE, "P_Totalen.db: table not found in C:\\db", "niet gevonden", "Controleer"},
      {engine::DBIERR_LOCKED, "Verliezen.db: table is in use, another program is changing it; cannot change it",
       "in gebruik", "probeer het opnieuw"},
      {engine::DBIERR_DAMAGED, "Verliezen.db: not a Paradox table (file too short)", "beschadigd",
       "reservekopie"},
      {engine::DBIERR_INDEXOUTOFDATE, "Verliezen.db: index 'Index_Verliezen' out of date (entry missing)",
       "index", "opnieuw opbouwen"},
      {engine::DBIERR_NOSUCHINDEX, "Verliezen.db: index 'Index_Verliezen' unknown", "ontbreekt",
       "opnieuw opbouwen"},
      {engine::DBIERR_READERR, "Verliezen.PX: cannot read block 3", "kan niet worden gelezen", "bereikbaar"},
      {engine::DBIERR_WRITEERR, "B_Totalen.db: changes could not be saved (cannot write block 1)",
       "niet worden opgeslagen", "schrijven"},
      {engine::DBIERR_DISKFULL, "B_Totalen.db: changes could not be saved (cannot write block 1)",
       "de schijf is vol", "ruimte vrij"},
      {engine::DBIERR_KEYVIOL, "Verliezen.db: key violation (a record with this key exists)", "sleutel",
       "open het opnieuw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine_text);
    const std::string text = UserMessage(base::DbError(c.engine_text, c.code));
    EXPECT_TRUE(Holds(text, store::TableNamed(c.engine_text))) << text;
    EXPECT_TRUE(Holds(text, c.what)) << text;
    EXPECT_TRUE(Holds(text, c.remedy)) << text;
    EXPECT_FALSE(Holds(text, c.engine_text)) << text;
  }
  // Without a table in the message: the database's folder.
  const std::string folder = UserMessage(base::DbError("Alias 'ZENTRA09' unknown", engine::DBIERR_UNKNOWNDB));
  EXPECT_TRUE(Holds(folder, "De map van de database is niet gevonden")) << folder;
}

TEST(EngineMessagesTest, OtherFailuresKeepTheirOwnText) {
  EXPECT_EQ(UserMessage(base::DbError("Kan niet opslaan: Tbl_Verliezen is niet in bewerk- of invoegmodus")),
            "Kan niet opslaan: Tbl_Verliezen is niet in bewerk- of invoegmodus");
  EXPECT_EQ(UserMessage(base::ConvertError("'12a' is geen geldig getal")), "'12a' is geen geldig getal");
  EXPECT_EQ(UserMessage(std::runtime_error("iets anders")), "iets anders");
}

TEST(EngineMessagesTest, TheTableIsTheStemOfTheFileTheMessageStartsWith) {
  EXPECT_EQ(store::TableNamed("Verliezen.db: table is in use"), "Verliezen.db");
  EXPECT_EQ(store::TableNamed("Verliezen.PX: damaged header (index root)"), "Verliezen.db");
  EXPECT_EQ(store::TableNamed("B_Totalen.XG0: index does not match its table"), "B_Totalen.db");
  // The primary index's file speaks as "<table> index".
  EXPECT_EQ(store::TableNamed("Belplichtige.db index: cannot read the header"), "Belplichtige.db");
  EXPECT_EQ(store::TableNamed("Alias 'ZENTRA09' unknown"), "");
  EXPECT_EQ(store::TableNamed("Database directory 'C:\\db' not found"), "");
}

// On the real tables: the opening of a damaged or missing table, and a line
// posted while another program holds the table, each show the Dutch text
// after the window's own prefix.
class EngineMessagesOnFilesTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    AddBelastingplichtige(7, "Zeven", "J");
    AddLoss(7, "Eerste", 1000, "1");
    AddTotal("B_Totalen.db", 7, 1000.0);
  }
  void TearDown() override {
    engine::set_lock_wait_ms(5000);
    StoreTest::TearDown();
  }
};

TEST_F(EngineMessagesOnFilesTest, AFailedOpeningShowsTheDutchText) {
  struct Case {
    const char* what;
    void (*spoil)(const std::filesystem::path& dir);
    const char* shown;
  };
  const Case cases[] = {
      {"damaged", [](const std::filesystem::path& dir) { std::ofstream(dir / "Verliezen.db") << "dit is geen tabel"; },
       "De tabel Verliezen.db is beschadigd"},
      {"missing", [](const std::filesystem::path& dir) { std::filesystem::remove(dir / "B_Totalen.db"); },
       "De tabel B_Totalen.db is niet gevonden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    screen_.log.clear();
    c.spoil(dir_);
    Call(1, 7);
    store::OpenDeclarantView();
    auto messages = screen_.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(std::string("error:Fout bij openen tabellen \n\r") + c.shown, 0), 0u) << messages[0];
    store::CloseDeclarantView();
  }
}

TEST_F(EngineMessagesOnFilesTest, ALineCommittedWhileAnotherProgramHoldsTheTableShowsTheDutchText) {
  Call(1, 7);
  store::OpenDeclarantView();
  ASSERT_TRUE(screen_.messages().empty());
  engine::set_lock_wait_ms(50);
  engine::LockFile other(engine::lock_file_path(dir_, "Verliezen.db"), "Verliezen.db");
  ASSERT_TRUE(other.try_lock(engine::LockFile::Lock::Writer, true));
  DataModule1->Tbl_Verliezen->edit();
  DataModule1->Tbl_VerliezenBEDRAG->set_float(1500);
  store::ControlInfo grid{store::ControlKind::DataGrid, DataModule1->DtSrc_Verliezen};
  EXPECT_EQ(store::CommitControlDataset(&grid), "");
  auto messages = screen_.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("warning:Fout: \nDe tabel Verliezen.db is in gebruik", 0), 0u) << messages[0];
  other.unlock(engine::LockFile::Lock::Writer);
  DataModule1->Tbl_Verliezen->cancel();
  store::CloseDeclarantView();
}

}  // namespace
}  // namespace store_test
