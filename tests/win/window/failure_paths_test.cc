// The promise of every call also on the paths that go wrong: after a call the
// stored total of the call's belastingplichtige equals its lines, and no
// other household's rows changed. A view that does not stand on the call's
// belastingplichtige takes no edit and stores nothing; a quit ends the window
// through its close steps; a call made during a call changes nothing; a
// table another program holds refuses the close until it is free.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/lossdb/commands.h"
#include "platform/base/errors.h"
#include "platform/data/table.h"
#include "platform/engine/lock_file.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/speed_button.h"
#include "src/entry/call_state.h"
#include "src/entry/get_verliezen.h"
#include "src/store/data_module.h"
#include "src/window/hoofd.h"
#include "tests/win/window/window_fixture.h"

#include "tests/native/store/file_bytes.h"

namespace windowtest {
namespace {

constexpr const char* kNoBox = "<no message box>";

using store_test::ExpectUnchanged;
using store_test::FileBytes;
using store_test::FilesOf;

// lossdb check: every table and index agrees with its data, but for the
// table a test broke on purpose.
void ExpectTablesCheck(const std::string& dir, const std::string& broken = "") {
  std::ostringstream out;
  std::vector<std::string> faults = lossdb::check_tables(dir, out);
  for (const std::string& f : faults)
    if (broken.empty() || f.find(broken) == std::string::npos) ADD_FAILURE() << "lossdb check: " << f;
}

bool WindowShown() {
  TFrm_Hoofd* w = entry::call_state().window;
  return w && w->visible();
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A second process that holds a table's writer lock for a while.
class LockHolder {
 public:
  LockHolder(const std::string& dir, const std::string& table_file, int hold_ms) {
    const std::string event_name = "VzWindowLockHeld" + std::to_string(GetCurrentProcessId());
    held_ = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
    std::string command = Quoted(VZ_LOCK_HOLDER) + " " + Quoted(engine::lock_file_path(dir, table_file)) + " " +
                          table_file + " " + std::to_string(hold_ms) + " " + event_name;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
  }
  ~LockHolder() {
    if (started_) {
      if (WaitForSingleObject(pi_.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 9);
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
    }
    CloseHandle(held_);
  }
  // Whether the holder holds the lock (waits for it to say so).
  bool holds() { return started_ && WaitForSingleObject(held_, 20000) == WAIT_OBJECT_0; }
  // Waits for the holder to let go and end; its exit code.
  DWORD wait_done() {
    if (!started_) return 99;
    WaitForSingleObject(pi_.hProcess, 60000);
    DWORD code = 99;
    GetExitCodeProcess(pi_.hProcess, &code);
    return code;
  }

 private:
  HANDLE held_ = nullptr;
  PROCESS_INFORMATION pi_ = {};
  bool started_ = false;
};

// Belastingplichtige 1 comes first in the file and has no totals row; 7 is
// the call's, with lines of both declarants and totals that agree.
class FailurePathsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetWindowInfo(800, 600, 20);
    AddBelastingplichtige(1, "Eerste in het bestand", "", "N");
    AddBelastingplichtige(7, "Dhr. A. Jansen", "Mevr. B. Jansen", "J");
    AddLoss(1, "Van een ander huishouden", 75, "1");
    AddLoss(7, "Verlies 2001", 1000, "1");
    AddLoss(7, "Verlies 2002", 250, "1");
    AddLoss(7, "Partner", 400, "2");
    AddTotal("B_Totalen", 7, 1250);
    AddTotal("P_Totalen", 7, 400);
  }

};

// Each step a user may try in a view that takes no edit: not one of them
// may put up a box.
struct Attempt {
  const char* name;
  std::function<void(uitest::Driver&, HWND waste_bin)> act;
};

const Attempt kEditAttempts[] = {
    {"Insert and a new line", [](uitest::Driver& d, HWND) {
       d.key(VK_INSERT);
       d.type("Vreemd");
       d.key(VK_RETURN);
       d.type("12");
       d.key(VK_RETURN);
     }},
    {"typing on the grid", [](uitest::Driver& d, HWND) { d.type("Xyz"); }},
    {"the waste bin", [](uitest::Driver& d, HWND bin) { d.click(bin, 20, 20); }},
    {"Ctrl+Delete", [](uitest::Driver& d, HWND) { d.key(VK_DELETE, ui::kCtrl); }},
    {"Down on the last line", [](uitest::Driver& d, HWND) { d.key(VK_DOWN); }},
    {"to the overview and back", [](uitest::Driver& d, HWND) {
       d.key(VK_NEXT);
       d.key(VK_PRIOR);
     }},
};

// After "Fout bij openen tabellen" or "Kan record niet vinden" the window
// stays usable for looking and closing, shows no line, takes no edit, and
// its closing (by F12 or a system command) stores nothing: every file keeps
// its bytes.
TEST_F(FailurePathsTest, AViewOnNoBelastingplichtigeTakesNoEditAndStoresNothing) {
  struct Case {
    const char* name;
    int declarant;
    int id;
    // The totals table the opening meets after the loss table is open:
    // missing, damaged, or as it should be ("").
    const char* broken_totals;
    const char* box;
    bool close_with_alt_f4;
  };
  const Case cases[] = {
      {"the partner's totals table is missing", 2, 7, "P_Totalen", "Fout bij openen tabellen", false},
      {"the totals table is damaged, Alt+F4", 1, 7, "B_Totalen", "Fout bij openen tabellen", true},
      {"an ID without record", 1, 99, "", "Kan record niet vinden", false},
      {"an ID without record, partner, Alt+F4", 2, 99, "", "Kan record niet vinden", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string broken = c.broken_totals;
    if (broken == "P_Totalen") {
      for (const auto& entry : std::filesystem::directory_iterator(dir()))
        if (entry.path().filename().string().rfind("P_Totalen.", 0) == 0) std::filesystem::remove(entry.path());
    } else if (broken == "B_Totalen") {
      std::ofstream damaged(dir() + "\\B_Totalen.db", std::ios::binary | std::ios::trunc);
      damaged << "geen Paradox-tabel";
    }
    const FileBytes before = FilesOf(dir());
    HostWindow host;
    std::string box;
    bool closed_by_the_user = false;
    CallArgs args;
    args.declarant = c.declarant;
    args.id = c.id;
    args.host = host.handle();
    args.before_show = [&](uitest::Driver& d) { box = d.answer_message_box(IDOK, 30000); };
    Call(args, [&](uitest::Driver& d) {
      OnWindow(d, [](TFrm_Hoofd&) {
        EXPECT_FALSE(store::DataModule1->Tbl_Verliezen->active()) << "the grid shows no line";
      });
      HWND bin = nullptr;
      OnWindow(d, [&](TFrm_Hoofd& w) { bin = w.SpeedButton2->handle(); });
      for (const Attempt& a : kEditAttempts) {
        a.act(d, bin);
        EXPECT_EQ(d.answer_message_box(IDOK, 300), kNoBox) << "after " << a.name;
      }
      if (c.close_with_alt_f4)
        d.key(VK_F4, ui::kAlt);
      else
        d.key(VK_F12);
      closed_by_the_user = d.wait_until([] { return !WindowShown(); }, 10000);
    });
    EXPECT_NE(box.find(c.box), std::string::npos) << box;
    EXPECT_TRUE(closed_by_the_user) << "the window closed at the user's close";
    EXPECT_TRUE(stray_boxes().empty()) << stray_boxes().front();
    EXPECT_TRUE(IsWindowVisible(host.handle())) << "the host window is back";
    ExpectUnchanged(before, FilesOf(dir()));
    ExpectTablesCheck(dir(), broken);
    TearDown();
    SetUp();
  }
}

// A quit posted while the window is open (a host that shuts down) closes the
// window the way its close button does: the line being typed is stored, the
// total counted and stored, the host window restored. The quit then reaches
// the host's own loop.
TEST_F(FailurePathsTest, AQuitClosesTheWindowThroughItsCloseStepsAndIsPassedOn) {
  HostWindow host;
  bool quit_passed_on = false;
  WPARAM quit_code = 0;
  CallArgs args;
  args.host = host.handle();
  args.after_return = [&] {
    MSG m;
    quit_passed_on = PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    quit_code = m.wParam;
  };
  const FileBytes before = FilesOf(dir());
  Call(args, [&](uitest::Driver& d) {
    d.key(VK_INSERT);
    d.type("Bij afsluiten");
    d.key(VK_TAB);
    d.type("300");  // still in the cell editor
    d.on_ui([] { PostQuitMessage(7); });
    EXPECT_TRUE(d.wait_until([] { return !WindowShown(); }, 20000));
  });
  EXPECT_TRUE(quit_passed_on);
  EXPECT_EQ(quit_code, 7u);
  EXPECT_TRUE(IsWindowVisible(host.handle()));
  EXPECT_TRUE(stray_boxes().empty()) << stray_boxes().front();
  bool stored = false;
  for (const Line& l : StoredLines())
    if (l.id == 7 && l.omschrijving == "Bij afsluiten" && l.bedrag == 300 && l.aangever == "1") stored = true;
  std::string lines;
  for (const Line& l : StoredLines())
    lines += std::to_string(l.id) + " '" + l.omschrijving + "' " + std::to_string(l.bedrag) + " " + l.aangever + "; ";
  EXPECT_TRUE(stored) << "the line being typed is stored: " << lines;
  EXPECT_EQ(StoredTotal("B_Totalen", 7), 1550);
  EXPECT_EQ(StoredTotal("P_Totalen", 7), 400);
  EXPECT_TRUE(FilesOf(dir()).at("Belplichtige.db") == before.at("Belplichtige.db"));
  ExpectTablesCheck(dir());
}

void CALLBACK CallAgainFromATimer(HWND, UINT, UINT_PTR id, DWORD);

struct InnerCall {
  int32_t last = -7;
  bool ran = false;
  TFrm_Hoofd* window_before = nullptr;
  TFrm_Hoofd* window_after = nullptr;
  bool losses_open_after = false;
};
InnerCall* inner_call = nullptr;

void CALLBACK CallAgainFromATimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  InnerCall& c = *inner_call;
  c.window_before = entry::call_state().window;
  RECT r = {0, 0, 100, 100};
  get_verliezen(2, 1, nullptr, &r, &c.last);
  c.window_after = entry::call_state().window;
  c.losses_open_after = store::DataModule1->Tbl_Verliezen->active();
  c.ran = true;
}

// A call made while a call runs (from a host timer the modal loop
// dispatches) returns at once and changes nothing; the running call goes on.
TEST_F(FailurePathsTest, ACallDuringACallReturnsAtOnceAndChangesNothing) {
  InnerCall c;
  inner_call = &c;
  int last = Call({}, [&](uitest::Driver& d) {
    d.on_ui([] { SetTimer(nullptr, 0, 10, &CallAgainFromATimer); });
    EXPECT_TRUE(d.wait_until([&] { return c.ran; }, 10000));
    OnWindow(d, [](TFrm_Hoofd& w) {
      EXPECT_TRUE(w.visible());
      EXPECT_EQ(entry::call_state().declarant, 1);
      EXPECT_EQ(entry::call_state().belastingplichtige_id, 7);
      EXPECT_EQ(store::DataModule1->Tbl_Verliezen->record_count(), 2);
    });
    d.key(VK_F12);
  });
  inner_call = nullptr;
  EXPECT_EQ(c.last, -7) << "the inner caller's LastDeclarant is untouched";
  EXPECT_NE(c.window_before, nullptr);
  EXPECT_EQ(c.window_after, c.window_before);
  EXPECT_TRUE(c.losses_open_after);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(StoredTotal("B_Totalen", 7), 1250);
  EXPECT_TRUE(stray_boxes().empty()) << stray_boxes().front();
  ExpectTablesCheck(dir());
}

// Another program holds B_Totalen's writer lock when the user closes: the
// close is refused with one message naming the table, the host window stays
// hidden, nothing is stored; once the lock is gone a second close stores the
// right total. Every route that closes behaves alike.
TEST_F(FailurePathsTest, ALockedTotalsTableRefusesTheCloseUntilItIsFree) {
  const struct {
    const char* name;
    bool alt_f4;
    // On the overview the line and its total were saved when the page was
    // left; the close then fails while it stores the total (in FormClose).
    bool on_overview;
    double total_while_held;
  } routes[] = {{"F12", false, false, 1250}, {"Alt+F4", true, false, 1250}, {"F12 on the overview", false, true, 1500}};
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    HostWindow host;
    std::vector<std::string> boxes;
    bool open_after_refusal = false, host_hidden_after_refusal = false;
    std::optional<double> total_after_refusal;
    Call({.host = host.handle()}, [&](uitest::Driver& d) {
      d.on_ui([] { store::DataModule1->Tbl_Verliezen->last(); });
      d.key(VK_RIGHT);
      d.type("500");
      d.key(VK_RETURN);  // the second line is now 500: the total must be 1500
      if (route.on_overview) d.key(VK_NEXT);
      LockHolder holder(dir(), "B_Totalen.db", 9000);
      ASSERT_TRUE(holder.holds());
      const FileBytes before = FilesOf(dir());
      if (route.alt_f4)
        d.key(VK_F4, ui::kAlt);
      else
        d.key(VK_F12);
      boxes.push_back(d.answer_message_box(IDOK, 30000));
      boxes.push_back(d.answer_message_box(IDOK, 1000));
      d.settle();
      d.on_ui([&] {
        open_after_refusal = WindowShown();
        host_hidden_after_refusal = !IsWindowVisible(host.handle());
      });
      total_after_refusal = StoredTotal("B_Totalen", 7);
      EXPECT_TRUE(FilesOf(dir()).at("B_Totalen.db") == before.at("B_Totalen.db")) << "B_Totalen.db changed";
      EXPECT_EQ(holder.wait_done(), 0u);
      d.key(VK_F12);
      EXPECT_TRUE(d.wait_until([] { return !WindowShown(); }, 20000));
    });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("B_Totalen"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], kNoBox) << "one message for one refused close";
    EXPECT_TRUE(open_after_refusal) << "the close was refused";
    EXPECT_TRUE(host_hidden_after_refusal);
    EXPECT_EQ(total_after_refusal, route.total_while_held) << "nothing stored while the table is held";
    EXPECT_TRUE(IsWindowVisible(host.handle()));
    EXPECT_EQ(StoredTotal("B_Totalen", 7), 1500);
    EXPECT_EQ(StoredTotal("P_Totalen", 7), 400);
    EXPECT_TRUE(stray_boxes().empty()) << stray_boxes().front();
    ExpectTablesCheck(dir());
    TearDown();
    SetUp();
  }
}

// Another program holds Verliezen's writer lock while the user posts a
// changed amount in the grid: the engine's refusal is shown (naming the
// table) rather than taken for bad input, the amount stays in the grid, and
// once the lock is gone F12 stores the line and its total.
TEST_F(FailurePathsTest, AGridPostTheEngineRefusesIsShownAndKeepsTheAmount) {
  HostWindow host;
  std::string box, second_box;
  std::optional<double> amount_after_refusal;
  std::optional<double> total_while_held;
  Call({.host = host.handle()}, [&](uitest::Driver& d) {
    d.on_ui([] { store::DataModule1->Tbl_Verliezen->last(); });
    LockHolder holder(dir(), "Verliezen.db", 9000);
    ASSERT_TRUE(holder.holds());
    d.key(VK_RIGHT);
    d.type("500");
    d.key(VK_RETURN);  // the amount leaves the cell editor
    d.key(VK_RETURN);  // the post meets the held table
    box = d.answer_message_box(IDOK, 30000);
    second_box = d.answer_message_box(IDOK, 1000);
    d.settle();
    d.on_ui([&] {
      data::Field* amount = store::DataModule1->Tbl_Verliezen->field_by_name("BEDRAG");
      if (amount && !amount->is_null()) amount_after_refusal = amount->as_float();
    });
    total_while_held = StoredTotal("B_Totalen", 7);
    EXPECT_EQ(holder.wait_done(), 0u);
    d.key(VK_F12);
    EXPECT_TRUE(d.wait_until([] { return !WindowShown(); }, 20000));
  });
  EXPECT_NE(box.find("Verliezen"), std::string::npos) << box;
  EXPECT_NE(box.find("in gebruik"), std::string::npos) << "the engine's refusal in Dutch: " << box;
  EXPECT_EQ(second_box, kNoBox) << "one message for one refused post";
  EXPECT_EQ(amount_after_refusal, 500) << "the typed amount was emptied";
  EXPECT_EQ(total_while_held, 1250);
  EXPECT_EQ(StoredTotal("B_Totalen", 7), 1500);
  EXPECT_EQ(StoredTotal("P_Totalen", 7), 400);
  EXPECT_TRUE(stray_boxes().empty()) << stray_boxes().front();
  ExpectTablesCheck(dir());
}

// A failure inside NoEmptyRecord is reported ("Fout in NoEmptyRecord") and
// ends the command that ran it: F12 or Alt+F4 do not close, nothing is
// stored, the host stays hidden. Once it no longer fails the window closes.
TEST_F(FailurePathsTest, AFailureInNoEmptyRecordIsReportedAndEndsTheClose) {
  const struct {
    const char* name;
    bool alt_f4;
  } routes[] = {{"F12", false}, {"Alt+F4", true}};
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    HostWindow host;
    std::vector<std::string> boxes;
    bool open_after = false, host_hidden_after = false;
    const FileBytes before = FilesOf(dir());
    Call({.host = host.handle()}, [&](uitest::Driver& d) {
      d.key(VK_INSERT);  // an empty new line, which NoEmptyRecord drops
      // Dropping it fails, as a cancel the table refuses would.
      d.on_ui([] {
        store::DataModule1->Tbl_Verliezen->before_cancel = [](data::DataSet&) {
          throw base::Exception("Proef: de nieuwe regel kan niet vervallen");
        };
      });
      if (route.alt_f4)
        d.key(VK_F4, ui::kAlt);
      else
        d.key(VK_F12);
      // The grid drops the untouched line too when the menu takes the
      // focus, and reports that failure on its own: answer every box.
      for (std::string b = d.answer_message_box(IDOK, 10000); b != kNoBox; b = d.answer_message_box(IDOK, 1000))
        boxes.push_back(b);
      d.on_ui([&] {
        open_after = WindowShown();
        host_hidden_after = !IsWindowVisible(host.handle());
        store::DataModule1->Tbl_Verliezen->before_cancel = nullptr;
      });
      ExpectUnchanged(before, FilesOf(dir()));
      d.key(VK_F12);
      EXPECT_TRUE(d.wait_until([] { return !WindowShown(); }, 10000));
    });
    std::string reported;
    for (const std::string& b : boxes)
      if (b.find("Fout in NoEmptyRecord") != std::string::npos) reported = b;
    EXPECT_NE(reported.find("Proef: de nieuwe regel kan niet vervallen"), std::string::npos)
        << "NoEmptyRecord reported the failure; boxes: " << boxes.size();
    EXPECT_TRUE(open_after) << "the close did not go on";
    EXPECT_TRUE(host_hidden_after);
    EXPECT_TRUE(IsWindowVisible(host.handle()));
    EXPECT_EQ(StoredLines().size(), 4u) << "the empty line was not stored";
    EXPECT_EQ(StoredTotal("B_Totalen", 7), 1250);
    EXPECT_TRUE(stray_boxes().empty()) << stray_boxes().front();
    ExpectTablesCheck(dir());
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace windowtest
