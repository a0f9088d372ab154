// The declarant view reads the belastingplichtige's own rows, not the whole
// loss table: blocks read by an opening, a declarant switch and a closing
// are about the same for a small table and for one many times larger, with
// a grid-like control following the loss lines all the while.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/data_link.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"
#include "platform/paradox/pager.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/declarant_view.h"
#include "tests/native/store/store_fixture.h"

namespace store_test {
namespace {

using store::DataModule1;

// Asks what a grid asks whenever the loss lines change or move: where the
// current line stands, how many lines there are, and the lines of one screen.
class FollowingGrid : public data::DataLink {
 public:
  void active_changed() override { look(); }
  void dataset_changed() override { look(); }
  void dataset_scrolled() override { look(); }

 private:
  void look() {
    data::DataSet* ds = dataset();
    if (!ds || !ds->active()) return;
    ds->rec_no();
    int total = ds->record_count();
    for (int n = 1; n <= std::min(total, 20); ++n) ds->row_at(n);
  }
};

struct Reads {
  uint64_t opening, switching, closing;
};

class ViewReadsTest : public StoreTest {
 protected:
  // Belastingplichtige 7 (with a partner) and `others` lines of other
  // belastingplichtigen before his own three, none of them a partner's: an
  // opening for the partner that looked for its first line outside 7's
  // lines would walk the whole table.
  void Seed(int others) {
    AddBelastingplichtige(3, "Drie", "N");
    AddBelastingplichtige(7, "Zeven", "J");
    AddTotal("B_Totalen.db", 7, 3500.0);
    AddTotal("P_Totalen.db", 7, 400.0);
    auto db = engine::Database::open_directory(dir_);
    auto table = db->open_table("Verliezen");
    auto cursor = table->open_cursor();
    const auto& schema = table->schema();
    auto line = [&](int id, const std::string& text, double amount, const char* aangever) {
      engine::Record r = engine::Record::blank(schema);
      r.set(schema->field_index("ID"), engine::Value(id));
      r.set(schema->field_index("OMSCHRIJVING"), engine::Value(text));
      r.set(schema->field_index("BEDRAG"), engine::Value(amount));
      r.set(schema->field_index("AANGEVER"), engine::Value(std::string(aangever)));
      cursor->insert(r);
    };
    for (int i = 0; i < others; ++i) line(100 + i % 997, "Verlies van een ander", 10.0 + i, "1");
    line(7, "Eerste", 1000, "1");
    line(7, "Partner", 400, "2");
    line(7, "Tweede", 2500, "1");
    ASSERT_EQ(cursor->save_changes(), 0);
  }

  std::vector<double> Amounts() {
    std::vector<double> out;
    data::Table& losses = *DataModule1->Tbl_Verliezen;
    for (losses.first(); !losses.eof(); losses.next()) out.push_back(DataModule1->Tbl_VerliezenBEDRAG->as_float());
    return out;
  }

  // One call as the window makes it: open for the partner, switch to the
  // belastingplichtige, close; the tables stay open for the call's length.
  Reads MeasureCall() {
    FollowingGrid grid;
    grid.set_data_source(DataModule1->DtSrc_Verliezen);
    engine::KeepTablesOpen call;
    Reads r{};
    Call(2, 7);
    uint64_t start = paradox::Pager::process_disk_reads();
    store::OpenDeclarantView();
    r.opening = paradox::Pager::process_disk_reads() - start;
    EXPECT_EQ(Amounts(), std::vector<double>{400});

    start = paradox::Pager::process_disk_reads();
    store::CloseDeclarantView();
    entry::call_state().declarant = 1;
    store::OpenDeclarantView();
    r.switching = paradox::Pager::process_disk_reads() - start;
    EXPECT_EQ(Amounts(), (std::vector<double>{1000, 2500}));

    start = paradox::Pager::process_disk_reads();
    store::CloseDeclarantView();
    r.closing = paradox::Pager::process_disk_reads() - start;
    EXPECT_TRUE(screen_.messages().empty());
    grid.set_data_source(nullptr);
    return r;
  }
};

TEST_F(ViewReadsTest, OpeningSwitchAndClosingReadAboutAsMuchOfALargeTableAsOfASmallOne) {
  Seed(200);
  Reads small = MeasureCall();
  TearDown();
  SetUp();
  Seed(20000);
  Reads large = MeasureCall();
  // A table a hundred times larger has index trees a level or two deeper;
  // each table's search pays that once or twice.
  constexpr uint64_t kSlack = 16;
  EXPECT_LE(large.opening, small.opening + kSlack) << "small " << small.opening;
  EXPECT_LE(large.switching, small.switching + kSlack) << "small " << small.switching;
  EXPECT_LE(large.closing, small.closing + kSlack) << "small " << small.closing;
  EXPECT_EQ(StoredTotal("B_Totalen.db", 7), 3500.0);
  EXPECT_EQ(StoredTotal("P_Totalen.db", 7), 400.0);
}

}  // namespace
}  // namespace store_test
