// The host's view of GetVerliezen: the test loads Verliezen_test.dll (the real
// entry code with a recording window seam) and calls it exactly as a Delphi
// host does, through host/register_call, then checks each clause of the
// calling contract and the order of the call's steps.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "host/register_call.h"
#include "tests/win/contract/test_seam_api.h"

namespace {

template <typename Fn>
Fn resolve(HMODULE dll, const char* name) {
  auto p = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
  if (p == nullptr) ADD_FAILURE() << "missing export " << name;
  return p;
}

uint16_t control_word() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
void set_control_word(uint16_t cw) { asm volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }
uint16_t status_word() {
  uint16_t sw;
  asm volatile("fnstsw %0" : "=m"(sw));
  return sw;
}

constexpr int32_t kUnwritten = -77;

class ContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dll_ = LoadLibraryA("Verliezen_test.dll");
    ASSERT_NE(dll_, nullptr) << "LoadLibrary failed, error " << GetLastError();
    get_verliezen_ = reinterpret_cast<const void*>(GetProcAddress(dll_, "GetVerliezen"));
    ASSERT_NE(get_verliezen_, nullptr);
    get_record_ = resolve<VzTestGetRecordFn>(dll_, "VzTestGetRecord");
    get_state_ = resolve<VzTestGetStateFn>(dll_, "VzTestGetState");
    set_hook_ = resolve<VzTestSetHookFn>(dll_, "VzTestSetHook");
    set_declarant_ = resolve<VzTestSetDeclarantFn>(dll_, "VzTestSetDeclarant");
    throw_at_ = resolve<VzTestThrowAtFn>(dll_, "VzTestThrowAt");
  }
  void TearDown() override {
    if (dll_ == nullptr) return;
    set_hook_(nullptr, nullptr);  // the hook's context may be gone by now
    FreeLibrary(dll_);
  }

  host::RegisterCallReport call(int32_t declarant, int32_t id, uint32_t host_window,
                                const host::Rect& rect) {
    rect_ = rect;
    last_ = kUnwritten;
    return host::call_register_convention(get_verliezen_, declarant, id, host_window, &rect_,
                                           &last_);
  }
  VzTestRecord record() {
    VzTestRecord r{};
    get_record_(&r);
    return r;
  }

  HMODULE dll_ = nullptr;
  const void* get_verliezen_ = nullptr;
  VzTestGetRecordFn get_record_ = nullptr;
  VzTestGetStateFn get_state_ = nullptr;
  VzTestSetHookFn set_hook_ = nullptr;
  VzTestSetDeclarantFn set_declarant_ = nullptr;
  VzTestThrowAtFn throw_at_ = nullptr;
  host::Rect rect_{};
  int32_t last_ = kUnwritten;
};

void expect_contract_kept(const host::RegisterCallReport& r) {
  EXPECT_EQ(r.ebx, host::kSentinelEbx) << "EBX not preserved";
  EXPECT_EQ(r.esi, host::kSentinelEsi) << "ESI not preserved";
  EXPECT_EQ(r.edi, host::kSentinelEdi) << "EDI not preserved";
  EXPECT_EQ(r.ebp, host::kSentinelEbp) << "EBP not preserved";
  EXPECT_EQ(r.esp_delta, 0) << "callee must remove exactly its 8 bytes of stack arguments";
}

struct ArgumentCase {
  int32_t declarant, id;
  uint32_t host_window;
  host::Rect rect;
};

// Distinct values in every register and every rectangle field, so a swap or
// an off-by-one stack slot shows up as a wrong field.
const ArgumentCase kArgumentCases[] = {
    {1, 7, 0x00010ABC, {10, 20, 800, 600}},
    {2, 12345, 0, {-5, 10, -1, -2}},
    {2, INT32_MAX, 0xFFFFFFF0, {INT32_MIN, INT32_MAX, 3, 4}},
    {3, -1, 0x7FFF0001, {0, 0, 0, 0}},  // passed on unchecked
};

TEST_F(ContractTest, ArgumentsArriveWhereTheHostPutsThem) {
  for (const ArgumentCase& c : kArgumentCases) {
    SCOPED_TRACE("declarant " + std::to_string(c.declarant) + " id " + std::to_string(c.id));
    host::RegisterCallReport report = call(c.declarant, c.id, c.host_window, c.rect);
    expect_contract_kept(report);
    VzTestState s = record().at_show;
    EXPECT_EQ(s.declarant, c.declarant);
    EXPECT_EQ(s.belastingplichtige_id, c.id);
    EXPECT_EQ(s.host_window, c.host_window);
    EXPECT_EQ(s.pinned_left, c.rect.left);
    EXPECT_EQ(s.pinned_top, c.rect.top);
    EXPECT_EQ(s.window_set, 1);
    EXPECT_EQ(last_, c.declarant);
    EXPECT_EQ(std::memcmp(&rect_, &c.rect, sizeof rect_), 0) << "caller's rectangle was written";
  }
}

// Watches the host's variables from inside the call.
struct Watch {
  int32_t* last;
  host::Rect* rect;
  int32_t last_at_create = 0, last_at_show = 0;
  VzTestSetDeclarantFn switch_to = nullptr;
  bool scribble_on_rect = false;
};

void watch_hook(void* context, int32_t phase) {
  auto* w = static_cast<Watch*>(context);
  if (phase == kVzCreate) {
    w->last_at_create = *w->last;
    if (w->scribble_on_rect) *w->rect = host::Rect{901, 902, 903, 904};
  }
  if (phase == kVzShow) {
    w->last_at_show = *w->last;
    if (w->switch_to != nullptr) w->switch_to(2);  // the user picks the fiscal partner
  }
}

TEST_F(ContractTest, LastDeclarantIsWrittenOnlyOnReturnAndFollowsASwitch) {
  Watch w{&last_, &rect_};
  w.switch_to = set_declarant_;
  set_hook_(watch_hook, &w);
  expect_contract_kept(call(1, 7, 0, {10, 20, 30, 40}));
  EXPECT_EQ(w.last_at_create, kUnwritten);
  EXPECT_EQ(w.last_at_show, kUnwritten);
  EXPECT_EQ(last_, 2);
}

TEST_F(ContractTest, RectangleIsCopiedBeforeTheWindowIsCreated) {
  Watch w{&last_, &rect_};
  w.scribble_on_rect = true;
  set_hook_(watch_hook, &w);
  expect_contract_kept(call(1, 7, 0, {-5, 10, 30, 40}));
  VzTestState s = record().at_show;
  EXPECT_EQ(s.pinned_left, -5);
  EXPECT_EQ(s.pinned_top, 10);
}

TEST_F(ContractTest, StateStartsAtLoadValuesAndCarriesOverBetweenCalls) {
  VzTestState at_load{};
  get_state_(&at_load);
  EXPECT_EQ(at_load.declarant, 0);
  EXPECT_EQ(at_load.belastingplichtige_id, 0);
  EXPECT_EQ(at_load.host_window, 0u);
  EXPECT_EQ(at_load.pinned_left, 0);
  EXPECT_EQ(at_load.pinned_top, 0);
  EXPECT_EQ(at_load.window_set, 0);
  EXPECT_EQ(at_load.totals_current, 1);
  EXPECT_EQ(record().starts, 1);

  call(1, 7, 0x111, {10, 20, 30, 40});
  call(2, 8, 0x222, {50, 60, 70, 80});
  // The window's creation steps run before the new arguments are stored.
  VzTestRecord r = record();
  EXPECT_EQ(r.creates, 2);
  EXPECT_EQ(r.shows, 2);
  EXPECT_EQ(r.at_create.declarant, 1);
  EXPECT_EQ(r.at_create.belastingplichtige_id, 7);
  EXPECT_EQ(r.at_create.host_window, 0x111u);
  EXPECT_EQ(r.at_create.pinned_left, 10);
  EXPECT_EQ(r.at_create.pinned_top, 20);
  EXPECT_EQ(r.at_show.declarant, 2);
  EXPECT_EQ(r.at_show.belastingplichtige_id, 8);
  EXPECT_EQ(r.at_show.pinned_top, 60);
  EXPECT_EQ(r.at_show.totals_current, 1) << "a call must not touch the totals-current flag";
}

TEST_F(ContractTest, FailuresStayInsideTheLibrary) {
  struct Case {
    int32_t phase, kind;
    const char* reported;  // expected in the failure message
  };
  const Case cases[] = {
      {kVzCreate, kVzThrowStd, "kapot in fase 1"},
      {kVzCreate, kVzThrowOther, "Fout bij openen venster"},
      {kVzShow, kVzThrowStd, "kapot in fase 2"},
      {kVzShow, kVzThrowOther, "Fout bij tonen venster"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("phase " + std::to_string(c.phase) + " kind " + std::to_string(c.kind));
    throw_at_(c.phase, c.kind);
    int32_t before = record().failures;
    expect_contract_kept(call(2, 9, 0, {1, 2, 3, 4}));
    VzTestRecord r = record();
    EXPECT_EQ(last_, 2) << "LastDeclarant must be written after a failure too";
    EXPECT_EQ(r.failures, before + 1);
    EXPECT_NE(std::strstr(r.last_failure, c.reported), nullptr) << r.last_failure;
    VzTestState now{};
    get_state_(&now);
    EXPECT_EQ(now.belastingplichtige_id, 9) << "call state stored even when the window failed";
  }
  EXPECT_EQ(record().shows, 2) << "a window that failed to be created is not shown";
}

void make_nan(void*, int32_t phase) {
  if (phase != kVzShow) return;
  volatile double zero = 0.0;
  volatile double nan = zero / zero;  // raises the invalid-operation flag
  (void)nan;
}

TEST_F(ContractTest, HostControlWordIsKeptAndLibraryRunsMasked) {
  // A Delphi host's default: invalid operation, zero divide and overflow unmasked.
  const uint16_t delphi = 0x1332;
  const uint16_t original = control_word();
  set_hook_(make_nan, nullptr);
  set_control_word(delphi);
  const uint16_t before = control_word();  // as the FPU reports it (bit 6 reads as set)
  host::RegisterCallReport report = call(1, 7, 0, {0, 0, 0, 0});
  uint16_t after = control_word();
  uint16_t pending = status_word() & 0x3F;
  set_control_word(original);

  expect_contract_kept(report);
  EXPECT_EQ(before & 0x3F, 0x32);
  EXPECT_EQ(after, before);
  EXPECT_EQ(pending, 0) << "an exception flag left pending would fault in the host";
  EXPECT_EQ(record().control_word_at_show & 0x3F, 0x3F) << "library must run with exceptions masked";
}

void count_stop(void* context, int32_t phase) {
  if (phase == kVzStop) ++*static_cast<int*>(context);
}

TEST_F(ContractTest, UnloadStopsTheApplicationAndReloadStartsClean) {
  static int stops = 0;
  stops = 0;
  call(2, 7, 0x333, {5, 6, 7, 8});
  set_hook_(count_stop, &stops);
  ASSERT_TRUE(FreeLibrary(dll_));
  dll_ = nullptr;
  EXPECT_EQ(stops, 1);

  SetUp();
  VzTestState s{};
  get_state_(&s);
  EXPECT_EQ(s.declarant, 0);
  EXPECT_EQ(s.belastingplichtige_id, 0);
  EXPECT_EQ(s.totals_current, 1);
}

// The shipped DLL: GetVerliezen by name and as ordinal 1, and nothing of the
// test seam.
TEST(ShippedLibrary, ExportsGetVerliezenAtOrdinalOneOnly) {
  HMODULE dll = LoadLibraryA(VZ_SHIPPED_DLL);
  ASSERT_NE(dll, nullptr) << VZ_SHIPPED_DLL << ": error " << GetLastError();
  FARPROC by_name = GetProcAddress(dll, "GetVerliezen");
  EXPECT_NE(by_name, nullptr);
  EXPECT_EQ(by_name, GetProcAddress(dll, MAKEINTRESOURCEA(1)));
  EXPECT_EQ(GetProcAddress(dll, "VzTestGetRecord"), nullptr);
  EXPECT_EQ(GetProcAddress(dll, "get_verliezen@20"), nullptr);
  FreeLibrary(dll);
}

// A host may free the library and load it again in one run: the second
// start-up must find nothing of the first (window classes, globals) in its way.
TEST(ShippedLibrary, LoadsAgainAfterUnload) {
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    HMODULE dll = LoadLibraryA(VZ_SHIPPED_DLL);
    ASSERT_NE(dll, nullptr) << "error " << GetLastError();
    EXPECT_TRUE(FreeLibrary(dll));
  }
}

}  // namespace
