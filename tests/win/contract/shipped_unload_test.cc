// The shipped Verliezen.dll on a real database, loaded per call as a host
// may do: LoadLibrary, one call whose window a second thread closes,
// FreeLibrary. After the last FreeLibrary the library must be gone from the
// process (its detach has run), and the next load must start afresh.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "host/alias_registry.h"
#include "host/register_call.h"
#include "tests/support/host_db_fixture.h"

namespace {

constexpr const char* kLossWindowTitle = "Nog te verrekenen verliezen uit box I";

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK MatchLossWindow(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  char title[128] = {};
  GetWindowTextA(h, title, sizeof title);
  if (pid == s->process && IsWindowVisible(h) && std::string(title) == kLossWindowTitle) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

// Closes the loss window once it is shown, as the user's close button does.
// The time-out only keeps a broken library from hanging the test.
class WindowCloser {
 public:
  WindowCloser() : thread_([this] { run(); }) {}
  ~WindowCloser() {
    done_ = true;
    thread_.join();
  }
  bool closed() const { return closed_; }

 private:
  void run() {
    for (int waited = 0; waited < 60000 && !done_; waited += 20) {
      Search s{GetCurrentProcessId(), nullptr};
      EnumWindows(&MatchLossWindow, reinterpret_cast<LPARAM>(&s));
      if (s.found) {
        PostMessageA(s.found, WM_CLOSE, 0, 0);
        closed_ = true;
        return;
      }
      Sleep(20);
    }
  }
  std::atomic<bool> done_{false};
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

TEST(ShippedLibraryUnload, FreeLibraryAfterACallUnloadsAndTheNextLoadStartsAfresh) {
  hostdb::HostDbFolder db("vz_unload");
  db.AddBelastingplichtige(7, "Dhr. A. Jansen", "", "");
  db.AddLoss(7, "Verlies 2001", 1000, "1");
  db.AddTotal("B_Totalen", 7, 1000);
  host::write_alias("ZENTRA09", db.dir());

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    ASSERT_EQ(GetModuleHandleA("Verliezen.dll"), nullptr) << "still loaded before the load";
    HMODULE dll = LoadLibraryA(VZ_SHIPPED_DLL);
    ASSERT_NE(dll, nullptr) << "error " << GetLastError();
    const void* get_verliezen = reinterpret_cast<const void*>(GetProcAddress(dll, "GetVerliezen"));
    ASSERT_NE(get_verliezen, nullptr);

    host::Rect rect{10, 10, 700, 500};
    int32_t last = 0;
    host::RegisterCallReport report;
    {
      WindowCloser closer;
      report = host::call_register_convention(get_verliezen, 1, 7, 0, &rect, &last);
      EXPECT_TRUE(closer.closed()) << "the loss window was never shown";
    }
    EXPECT_TRUE(host::kept_contract(report));
    EXPECT_EQ(last, 1);

    EXPECT_TRUE(FreeLibrary(dll));
    EXPECT_EQ(GetModuleHandleA("Verliezen.dll"), nullptr)
        << "FreeLibrary after a call left the library loaded";
  }
}

}  // namespace
