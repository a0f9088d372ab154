#include "host/call_timing.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace host {

namespace {

// What the hook waits for next; one CallTiming at a time owns it.
enum class Awaiting { nothing, first_paint, paint_after_click };

struct HookState {
  HHOOK hook = nullptr;
  UINT paint_done = 0;  // posted to this thread after a grid paint went out
  Awaiting awaiting = Awaiting::nothing;
  LARGE_INTEGER since{};  // the call's start or the click
  LARGE_INTEGER f12{};
  bool f12_seen = false;
  double* window_ms = nullptr;
  std::vector<double>* switch_ms = nullptr;
  std::vector<Step>* steps = nullptr;
};

HookState state;

LARGE_INTEGER now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t;
}

double ms_between(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

bool is_grid(HWND window) {
  char name[32] = {};
  return window && GetClassNameA(window, name, sizeof name) && std::string(name) == "VzDbGrid";
}

void on_message(const MSG& m) {
  if (m.message == state.paint_done) {
    LARGE_INTEGER t = now();
    if (state.awaiting == Awaiting::first_paint && state.window_ms) {
      *state.window_ms = ms_between(state.since, t);
      state.steps->push_back(Step{"window", state.since.QuadPart, t.QuadPart});
    }
    if (state.awaiting == Awaiting::paint_after_click && state.switch_ms) {
      state.switch_ms->push_back(ms_between(state.since, t));
      state.steps->push_back(
          Step{"switch" + std::to_string(state.switch_ms->size()), state.since.QuadPart, t.QuadPart});
    }
    state.awaiting = Awaiting::nothing;
  } else if (m.message == WM_PAINT && is_grid(m.hwnd)) {
    if (state.awaiting != Awaiting::nothing) PostThreadMessageA(GetCurrentThreadId(), state.paint_done, 0, 0);
  } else if (m.message == WM_LBUTTONUP) {
    state.since = now();
    state.awaiting = Awaiting::paint_after_click;
  } else if (m.message == WM_KEYDOWN && m.wParam == VK_F12 && !state.f12_seen) {
    state.f12 = now();
    state.f12_seen = true;
  }
}

LRESULT CALLBACK get_message_hook(int code, WPARAM removal, LPARAM message) {
  if (code == HC_ACTION && removal == PM_REMOVE) on_message(*reinterpret_cast<const MSG*>(message));
  return CallNextHookEx(state.hook, code, removal, message);
}

void print_ms(const char* what, double ms) {
  if (ms < 0) std::printf(" %s=-", what);
  else std::printf(" %s=%.1f", what, ms);
}

}  // namespace

CallTiming::CallTiming() {
  state.paint_done = RegisterWindowMessageA("VzHostTimingPaintDone");
  state.hook = SetWindowsHookExA(WH_GETMESSAGE, get_message_hook, nullptr, GetCurrentThreadId());
  share_file_ = start_share_file();
}

CallTiming::~CallTiming() {
  if (state.hook) UnhookWindowsHookEx(state.hook);
  state = HookState{};
}

void CallTiming::call_begins() {
  figures_ = Figures{};
  state.window_ms = &figures_.window_ms;
  state.switch_ms = &figures_.switch_ms;
  state.steps = &figures_.steps;
  state.f12_seen = false;
  state.since = now();
  state.awaiting = Awaiting::first_paint;
}

void CallTiming::call_returned() {
  LARGE_INTEGER t = now();
  if (state.f12_seen) {
    figures_.close_ms = ms_between(state.f12, t);
    figures_.steps.push_back(Step{"close", state.f12.QuadPart, t.QuadPart});
  }
  state.awaiting = Awaiting::nothing;
  state.window_ms = nullptr;
  state.switch_ms = nullptr;
  state.steps = nullptr;
}

void CallTiming::print(int call) {
  std::printf("timing call=%d", call);
  print_ms("window-ms", figures_.window_ms);
  std::printf(" switch-ms=");
  if (figures_.switch_ms.empty()) std::printf("-");
  for (size_t i = 0; i < figures_.switch_ms.size(); ++i) std::printf("%s%.1f", i ? "," : "", figures_.switch_ms[i]);
  print_ms("close-ms", figures_.close_ms);
  std::printf("\n");
  print_share(call);
}

void CallTiming::print_share(int call) {
  double ticks_per_second = 0;
  const std::string text = take_share_file(share_file_);
  const std::vector<Piece> pieces = parse_pieces(text, ticks_per_second);
  const std::vector<StepShare> shares = share_of_steps(figures_.steps, pieces, ticks_per_second);
  std::printf("share call=%d", call);
  double window = -1, close = -1;
  std::vector<double> switches;
  for (const StepShare& s : shares) {
    if (s.step == "window") window = s.share_ms;
    else if (s.step == "close") close = s.share_ms;
    else switches.push_back(s.share_ms);
  }
  print_ms("window-ms", window);
  std::printf(" switch-ms=");
  if (switches.empty()) std::printf("-");
  for (size_t i = 0; i < switches.size(); ++i) std::printf("%s%.1f", i ? "," : "", switches[i]);
  print_ms("close-ms", close);
  std::printf("\n");
  static const char* const kinds[] = {"open", "close", "read", "write", "lock", "unlock", "sync", "other", "window"};
  for (const StepShare& s : shares) {
    std::printf("share-calls call=%d step=%s system-ms=%.1f window-ms=%.1f", call, s.step.c_str(), s.system_ms,
                s.window_ms);
    for (size_t k = 0; k < s.calls.size(); ++k) std::printf(" %s=%u", kinds[k], static_cast<unsigned>(s.calls[k]));
    std::printf(" pieces=%s\n", s.pieces.empty() ? "-" : s.pieces.c_str());
  }
  // The finer parts, when the library records any, each with its own share.
  const std::vector<Piece> parts = parse_pieces(text, ticks_per_second, "part");
  if (parts.empty()) return;
  for (const StepShare& s : share_of_steps(figures_.steps, parts, ticks_per_second))
    if (!s.pieces.empty()) std::printf("share-parts call=%d step=%s parts=%s\n", call, s.step.c_str(), s.pieces.c_str());
}

}  // namespace host
