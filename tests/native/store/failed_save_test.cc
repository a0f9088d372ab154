// A change the engine cannot save (the table's files cannot be written: a
// full disk, a folder gone read-only) loses nothing: the post fails with the
// engine's error, the line stays pending with what the user typed, the files
// keep their bytes, no lock is left held for other programs, and once the
// files can be written the same post stores the line. A removal that cannot
// be saved leaves the line where it was.
//
// The save is made to fail for real: the table's rollback journal, which
// every save writes first, is replaced by a folder of that name.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/data/table.h"
#include "platform/engine/dbi.h"
#include "platform/os/fault_file_system.h"
#include "host/lossdb/commands.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/declarant_view.h"
#include "src/store/engine_messages.h"
#include "tests/native/store/file_bytes.h"
#include "tests/native/store/store_fixture.h"

namespace store_test {
namespace {

namespace fs = std::filesystem;
using store::DataModule1;

data::Table& Losses() { return *DataModule1->Tbl_Verliezen; }

class FailedSaveTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    AddBelastingplichtige(3, "Drie", "N");
    AddBelastingplichtige(7, "Zeven", "J");
    AddLoss(7, "Eerste", 1000, "1");
    AddTotal("B_Totalen.db", 7, 1000.0);
    AddTotal("P_Totalen.db", 7);
  }

  // From here on every save of Verliezen fails before it writes the table.
  void BlockSaves() {
    const fs::path journal = fs::path(dir_) / "Verliezen.db.jnl";
    fs::remove(journal);
    fs::create_directory(journal);
  }
  void AllowSaves() { fs::remove(fs::path(dir_) / "Verliezen.db.jnl"); }
};

TEST_F(FailedSaveTest, ALineThatCannotBeSavedStaysPendingAndIsStoredByTheNextTry) {
  const struct Case {
    const char* name;
    // Makes the change and leaves it pending.
    std::function<void()> change;
    data::DataSetState pending_state;
    // The step that saves: tried while the files cannot be written, and
    // again once they can.
    std::function<void()> save;
    std::vector<double> amounts;  // 7's stored lines after the second try
    double total;                 // 7's stored total then
  } cases[] = {
      {"a new line posted",
       [] {
         Losses().append();
         DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Nieuw");
         DataModule1->Tbl_VerliezenBEDRAG->set_float(400);
       },
       data::DataSetState::Insert, [] { Losses().post(); }, {1000, 400}, 1000},
      {"a changed amount posted",
       [] {
         Losses().first();
         Losses().edit();
         DataModule1->Tbl_VerliezenBEDRAG->set_float(1200);
       },
       data::DataSetState::Edit, [] { Losses().post(); }, {1200}, 1000},
      {"a new line at the closing",
       [] {
         Losses().append();
         DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Nieuw");
         DataModule1->Tbl_VerliezenBEDRAG->set_float(400);
       },
       data::DataSetState::Insert, [] { store::CloseDeclarantView(); }, {1000, 400}, 1400},
      {"a line removed", [] { Losses().first(); }, data::DataSetState::Browse, [] { Losses().remove(); }, {}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call(1, 7);
    store::OpenDeclarantView();
    c.change();
    const double typed = DataModule1->Tbl_VerliezenBEDRAG->as_float();
    BlockSaves();
    const FileBytes before = FilesOf(dir_);

    std::string message;
    int code = 0;
    try {
      c.save();
    } catch (const base::DbError& e) {
      message = store::UserMessage(e);
      code = e.code();
    }
    EXPECT_EQ(code, engine::DBIERR_WRITEERR) << "the save failed and said so";
    EXPECT_NE(message.find("Verliezen.db"), std::string::npos) << message;
    EXPECT_EQ(Losses().state(), c.pending_state) << "the line is still pending";
    EXPECT_EQ(DataModule1->Tbl_VerliezenBEDRAG->as_float(), typed) << "with the amount typed";
    EXPECT_EQ(StoredLines().size(), 1u) << "7's line alone is stored";
    ExpectUnchanged(before, FilesOf(dir_));
    // No lock is left held: another program adds a line at once.
    EXPECT_NO_THROW(AddLoss(3, "Andere werkplek", 50, "1"));

    AllowSaves();
    c.save();
    std::vector<double> amounts;
    for (const LossLine& line : StoredLines())
      if (line.id == 7) amounts.push_back(line.bedrag);
    EXPECT_EQ(amounts, c.amounts) << "the second try stored the change";
    EXPECT_EQ(StoredTotal("B_Totalen.db", 7), c.total);
    if (DataModule1->Tbl_Verliezen->active()) store::CloseDeclarantView();
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace store_test

namespace store_test {
namespace {

// Each write of a post, and of the closing with a line pending, fails in
// turn and goes on failing, as on a disk that is full from then on: whether
// the journal, a table or a lock's state meets it, the step fails and says
// so, the view stays open with the line pending (or stored, when the fault
// came after its save), and once the disk has room the same step stores the
// line once and the total it makes, and lossdb check passes.
TEST_F(FailedSaveTest, AFullDiskAtAnyWriteOfAPostOrOfTheClosingKeepsTheLine) {
  const struct {
    const char* name;
    std::function<void()> save;
  } steps[] = {
      {"the post", [] { Losses().post(); }},
      {"the closing", [] { store::CloseDeclarantView(); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    uint64_t writes = 0;
    for (uint64_t n = 1; n == 1 || n <= writes; ++n) {
      SCOPED_TRACE("write " + std::to_string(n));
      {
        // In place before the tables open, so that every file of theirs
        // goes through it; they are closed before it goes.
        os::FaultScope disk;
        Call(1, 7);
        store::OpenDeclarantView();
        Losses().append();
        DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Nieuw");
        DataModule1->Tbl_VerliezenBEDRAG->set_float(400);
        if (writes == 0) {
          // The first round counts the step's writes, with none failing.
          disk.fs().arm(std::nullopt);
          step.save();
          writes = disk.fs().calls(os::CallKind::Write);
          ASSERT_GT(writes, 0u);
          std::printf("%s: %llu writes, each made to fail in turn\n", step.name, static_cast<unsigned long long>(writes));
        } else {
          disk.fs().arm(os::FaultRule{os::CallKind::Write, n, os::FaultError::DiskFull, true});
          std::string message;
          bool failed = true;
          try {
            step.save();
            failed = false;
          } catch (const base::DbError& e) {
            message = store::UserMessage(e);
          } catch (const base::Abort&) {
            // The closing's totals statement failed and said so on screen.
            if (!screen_.messages().empty()) message = screen_.messages().back();
          }
          if (!failed) {
            // Only a write after the save counted (the lock's state) may
            // fail without failing the step, and the line is stored then.
            EXPECT_EQ(StoredLines().size(), 2u) << "the step went through on a full disk without the line";
            disk.fs().heal();
          } else {
            EXPECT_NE(message.find("konden niet worden opgeslagen"), std::string::npos) << message;
            ASSERT_TRUE(Losses().active()) << "the view stays open";
            // The line is pending with its amount, or was stored before the
            // step met the full disk.
            if (Losses().state() == data::DataSetState::Insert)
              EXPECT_EQ(DataModule1->Tbl_VerliezenBEDRAG->as_float(), 400);
            else
              EXPECT_EQ(StoredLines().size(), 2u) << "the line left the grid unsaved";
            disk.fs().heal();
            step.save();
          }
        }
        if (Losses().active()) store::CloseDeclarantView();
      }
      std::vector<double> amounts;
      for (const LossLine& line : StoredLines())
        if (line.id == 7) amounts.push_back(line.bedrag);
      EXPECT_EQ(amounts, (std::vector<double>{1000, 400}));
      // Stored by the closing that ends each round.
      EXPECT_EQ(StoredTotal("B_Totalen.db", 7), 1400);
      std::ostringstream out;
      EXPECT_EQ(lossdb::check_tables(dir_, out), std::vector<std::string>{}) << out.str();
      TearDown();
      SetUp();
    }
  }
}

}  // namespace
}  // namespace store_test
