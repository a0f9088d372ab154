// vz_e2e_driver.exe: plays a user at host.exe's loss window.
//
//   vz_e2e_driver --log FILE --out FILE [--shots DIR] STEP... -- host.exe ARG...
//
// It starts host.exe with ARG... (its output in --out), then runs the steps
// in order with real keyboard and mouse input, and writes what it did and
// saw to --log, ending in "result: ok" or "result: FAIL <why>". Exit status
// 0 when every step held, 1 when one failed, 2 on bad arguments. A host that
// still runs after the last step is a failure and is ended by its handle.
//
// Steps:
//   window          wait for the loss window of a new call (an earlier call's
//                   window must be hidden by then), bring it forward
//   key:CHORD       press a key: ENTER, INSERT, F12, alt+F4, ...
//   type:TEXT       type text
//   toolbar:N       click toolbar button N (0 euro, 1 waste bin, 2 calculator,
//                   3 belastingplichtige, 4 fiscal partner)
//   click:X,Y       click a point of the client area
//   menu:X          click the menu bar X pixels right of the client's left edge
//   popup:I/N       click item I (from 0) of the open popup menu of N items
//   close-button    click the title bar's close button
//   shot:NAME       save the screen as SHOTS/NAME.bmp
//   dialog:TEXT     wait for a message box whose texts hold TEXT, press Enter
//   no-dialog       fail if a message box shows up within a second
//   alive           the host still runs and its loss window is visible
//   caption:TEXT    the loss window's caption is TEXT (within 10 s: a busy
//                   host may still be handling the key that changes it)
//   host-hidden     host.exe's own window is hidden
//   banner:N        wait until the toolbar shows declarant N's banner colour
//                   (red for 1, green for 2): a switch has taken effect
//   random:SEED:N   N random steps of a user (random_input.h); a message box
//                   that shows up is logged and answered with Enter, and the
//                   step fails afterwards when any did
//   exit            wait for the host to end (the window was closed)
//   kill            end the host by its process handle
//   wait:MS         let time pass
//   front           bring the loss window found last to the foreground again
//   signal:FILE     create FILE (tells a script or another driver how far this
//                   session got)
//   wait-file:FILE  wait up to 120 s until FILE exists (another session got
//                   that far)
//   unsignal:FILE   remove FILE (a flag a script or the host's test setting
//                   watches, e.g. the full disk of VERLIEZEN_TEST_DISK_FULL)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/driver/host_process.h"
#include "tests/e2e/driver/host_windows.h"
#include "tests/e2e/driver/input.h"
#include "tests/e2e/driver/random_input.h"
#include "tests/e2e/driver/screen_capture.h"

namespace {

constexpr const char* kCaption = "Nog te verrekenen verliezen uit box I";
constexpr const char* kHostCaption = "Zentra 2009 (stand-in host)";

struct Options {
  std::string log, out, shots;
  std::vector<std::string> steps;
  std::string host;
  std::vector<std::string> host_args;
};

class StepFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Options parse(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") break;
    if ((a == "--log" || a == "--out" || a == "--shots") && i + 1 < argc) {
      (a == "--log" ? o.log : a == "--out" ? o.out : o.shots) = argv[++i];
    } else {
      o.steps.push_back(a);
    }
  }
  if (i + 1 >= argc || o.log.empty() || o.out.empty())
    throw std::invalid_argument(
        "usage: vz_e2e_driver --log FILE --out FILE [--shots DIR] STEP... -- host.exe ARG...");
  o.host = argv[i + 1];
  for (int j = i + 2; j < argc; ++j) o.host_args.push_back(argv[j]);
  return o;
}

class Session {
 public:
  Session(const Options& options, std::ofstream& log) : options_(options), log_(log) {}

  void start() { host_ = std::make_unique<e2e::HostProcess>(options_.host, options_.host_args, options_.out); }

  void run(const std::string& step) {
    size_t colon = step.find(':');
    std::string verb = step.substr(0, colon);
    std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
    if (verb == "window") find_window();
    else if (verb == "key") key(arg);
    else if (verb == "type") typed(arg);
    else if (verb == "toolbar") click(e2e::client_point(need_window(), 40 * std::atoi(arg.c_str()) + 20, 20));
    else if (verb == "click") click_client(arg);
    else if (verb == "menu") click(e2e::menu_bar_point(need_window(), std::atoi(arg.c_str())));
    else if (verb == "popup") popup(arg);
    else if (verb == "close-button") close_button();
    else if (verb == "shot") shot(arg);
    else if (verb == "dialog") dialog(arg);
    else if (verb == "no-dialog") no_dialog();
    else if (verb == "alive") alive();
    else if (verb == "caption") caption(arg);
    else if (verb == "host-hidden") host_hidden();
    else if (verb == "banner") banner(arg);
    else if (verb == "random") random_user(arg);
    else if (verb == "exit") expect_exit();
    else if (verb == "kill") host_->terminate();
    else if (verb == "wait") Sleep(static_cast<DWORD>(std::atoi(arg.c_str())));
    else if (verb == "front") front();
    else if (verb == "signal") signal(arg);
    else if (verb == "wait-file") wait_file(arg);
    else if (verb == "unsignal") unsignal(arg);
    else throw StepFailed("unknown step");
  }

  // After the last step: the host must have ended by itself.
  void finish() {
    if (host_->wait_exit(3000)) return;
    host_->terminate();
    throw StepFailed("host.exe still ran after the last step; ended it");
  }

 private:
  HWND need_window() {
    if (!window_ || !IsWindow(window_)) throw StepFailed("no loss window (missing 'window' step?)");
    return window_;
  }

  void find_window() {
    // A later call's window, never the one the last 'window' step found;
    // that one must stay hidden.
    HWND earlier = window_;
    window_ = e2e::wait_for_window(host_->id(), kCaption, earlier, 30000);
    if (!window_) throw StepFailed(std::string("no window \"") + kCaption + "\" within 30 s");
    if (earlier && IsWindow(earlier) && IsWindowVisible(earlier))
      throw StepFailed("the earlier call's window is still shown");
    if (!e2e::bring_to_front(window_)) throw StepFailed("the loss window did not come to the foreground");
    host_->settle();
  }

  void front() {
    if (!e2e::bring_to_front(need_window())) throw StepFailed("the loss window did not come to the foreground");
    host_->settle();
  }

  void signal(const std::string& path) {
    std::ofstream file(path, std::ios::binary);
    if (!file) throw StepFailed("cannot create " + path);
  }

  void unsignal(const std::string& path) {
    if (!DeleteFileA(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
      throw StepFailed("cannot remove " + path);
  }

  void wait_file(const std::string& path) {
    for (int i = 0; i < 1200; ++i) {
      if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return;
      Sleep(100);
    }
    throw StepFailed("no " + path + " within 120 s");
  }

  void key(const std::string& chord) {
    if (!e2e::press_key(chord)) throw StepFailed("unknown key");
    host_->settle();
  }

  void typed(const std::string& text) {
    e2e::type_text(text);
    host_->settle();
  }

  void click(POINT at) {
    e2e::click_screen(at);
    host_->settle();
  }

  void click_client(const std::string& arg) {
    int x = 0, y = 0;
    if (std::sscanf(arg.c_str(), "%d,%d", &x, &y) != 2) throw StepFailed("click wants X,Y");
    click(e2e::client_point(need_window(), x, y));
  }

  void popup(const std::string& arg) {
    int item = 0, count = 0;
    if (std::sscanf(arg.c_str(), "%d/%d", &item, &count) != 2 || count <= 0) throw StepFailed("popup wants I/N");
    HWND menu = nullptr;
    for (int i = 0; i < 30 && !menu; ++i) {
      menu = FindWindowA("#32768", nullptr);
      if (menu && !IsWindowVisible(menu)) menu = nullptr;
      if (!menu) Sleep(100);
    }
    if (!menu) throw StepFailed("no popup menu is open");
    RECT r;
    GetWindowRect(menu, &r);
    int border = GetSystemMetrics(SM_CYEDGE) + 1;
    int inner = (r.bottom - r.top) - 2 * border;
    click(POINT{(r.left + r.right) / 2, r.top + border + inner * (2 * item + 1) / (2 * count)});
  }

  void close_button() {
    POINT at;
    if (!e2e::close_button_point(need_window(), at)) throw StepFailed("found no close button on the title bar");
    log_ << "  close button at " << at.x << "," << at.y << "\n";
    click(at);
  }

  void shot(const std::string& name) {
    if (options_.shots.empty()) return;
    std::string path = options_.shots + "\\" + name + ".bmp";
    if (!e2e::save_screen(path)) throw StepFailed("cannot save " + path);
  }

  void dialog(const std::string& expected) {
    // Long enough for a server that does not answer: the message comes
    // after the connect or statement time-out.
    HWND box = e2e::wait_for_dialog(host_->id(), 60000);
    if (!box) throw StepFailed("no message box within 60 s");
    std::string texts = e2e::window_texts(box);
    log_ << "  message box: " << texts;
    if (texts.find(expected) == std::string::npos) throw StepFailed("the message box does not say that");
    e2e::bring_to_front(box);
    key("ENTER");
    for (int i = 0; i < 50 && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(100);
    if (IsWindow(box) && IsWindowVisible(box)) throw StepFailed("the message box did not close on Enter");
  }

  void no_dialog() {
    HWND box = e2e::wait_for_dialog(host_->id(), 1000);
    if (box) {
      log_ << "  unexpected window: " << e2e::window_texts(box);
      throw StepFailed("a message box appeared");
    }
  }

  void alive() {
    if (!host_->running()) throw StepFailed("host.exe has ended");
    if (!IsWindowVisible(need_window())) throw StepFailed("the loss window is hidden");
  }

  void caption(const std::string& expected) {
    char text[512] = {};
    for (int i = 0; i < 100; ++i) {
      GetWindowTextA(need_window(), text, sizeof text);
      if (expected == text) break;
      Sleep(100);
    }
    log_ << "  caption \"" << text << "\"\n";
    if (expected != text) throw StepFailed("the loss window has another caption");
  }

  void host_hidden() {
    if (e2e::wait_for_window(host_->id(), kHostCaption, nullptr, 0))
      throw StepFailed("host.exe's own window is still visible");
  }

  void banner(const std::string& arg) {
    int declarant = std::atoi(arg.c_str());
    if (declarant != 1 && declarant != 2) throw StepFailed("banner wants 1 or 2");
    COLORREF want = declarant == 1 ? RGB(255, 0, 0) : RGB(0, 191, 0);
    // Right of the toolbar's buttons, left of its caption.
    POINT at = e2e::client_point(need_window(), 220, 20);
    HDC screen = GetDC(nullptr);
    COLORREF seen = CLR_INVALID;
    for (int i = 0; i < 100; ++i) {
      seen = GetPixel(screen, at.x, at.y);
      if (seen == want) break;
      Sleep(100);
    }
    ReleaseDC(nullptr, screen);
    char colour[16];
    std::snprintf(colour, sizeof colour, "%06lX", static_cast<unsigned long>(seen));
    log_ << "  banner colour 0x" << colour << "\n";
    if (seen != want) throw StepFailed("the banner does not show declarant " + arg + " within 10 s");
  }

  void random_user(const std::string& arg) {
    unsigned seed = 0;
    int count = 0;
    if (std::sscanf(arg.c_str(), "%u:%d", &seed, &count) != 2 || count < 0) throw StepFailed("random wants SEED:N");
    int boxes = 0;
    std::vector<std::string> steps = e2e::random_steps(seed, count);
    for (size_t i = 0; i < steps.size(); ++i) {
      log_ << "  random " << i + 1 << ": " << steps[i] << "\n";
      log_.flush();
      run(steps[i]);
      if (HWND box = e2e::wait_for_dialog(host_->id(), 0)) {
        ++boxes;
        log_ << "  message box: " << e2e::window_texts(box);
        e2e::bring_to_front(box);
        key("ENTER");
        for (int j = 0; j < 50 && IsWindow(box) && IsWindowVisible(box); ++j) Sleep(100);
        if (IsWindow(box) && IsWindowVisible(box)) throw StepFailed("the message box did not close on Enter");
        e2e::bring_to_front(need_window());
      }
    }
    if (boxes > 0) throw StepFailed(std::to_string(boxes) + " message boxes in ordinary typing (logged above)");
  }

  void expect_exit() {
    if (!host_->wait_exit(20000)) throw StepFailed("host.exe did not end within 20 s");
    log_ << "  host exit code " << host_->exit_code() << "\n";
  }

  const Options& options_;
  std::ofstream& log_;
  std::unique_ptr<e2e::HostProcess> host_;
  HWND window_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parse(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  std::ofstream log(options.log, std::ios::binary);
  Session session(options, log);
  size_t n = 0;
  try {
    session.start();
    for (; n < options.steps.size(); ++n) {
      log << "step " << n + 1 << ": " << options.steps[n] << "\n";
      log.flush();
      session.run(options.steps[n]);
    }
    session.finish();
  } catch (const std::exception& e) {
    std::string where = n < options.steps.size() ? "step " + std::to_string(n + 1) + " (" + options.steps[n] + ")"
                                                 : "after the last step";
    log << "result: FAIL at " << where << ": " << e.what() << "\n";
    return 1;
  }
  log << "result: ok\n";
  return 0;
}
