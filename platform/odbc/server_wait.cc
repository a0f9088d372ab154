#include "platform/odbc/server_wait.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace odbc {
namespace {

struct Pending {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool given_up = false;
  short rc = 0;
  std::function<void()> after;
};

// A thread left waiting in the driver returns into this code some day: the
// module that holds it (the library or the program) is kept loaded to the
// end of the process, past a host's FreeLibrary.
void keep_code_loaded() {
#ifdef _WIN32
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&keep_code_loaded), &self);
#endif
}

}  // namespace

std::optional<short> call_with_deadline(const std::function<short()>& call, int seconds,
                                        std::function<void()> after_given_up) {
  auto pending = std::make_shared<Pending>();
  pending->after = std::move(after_given_up);
  std::thread worker([pending, call] {
    const short rc = call();
    std::function<void()> after;
    {
      std::lock_guard<std::mutex> lock(pending->m);
      pending->rc = rc;
      pending->done = true;
      if (pending->given_up) after = std::move(pending->after);
    }
    pending->cv.notify_all();
    if (after) after();
  });
  std::unique_lock<std::mutex> lock(pending->m);
  if (pending->cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return pending->done; })) {
    lock.unlock();
    worker.join();
    return pending->rc;
  }
  pending->given_up = true;
  lock.unlock();
  keep_code_loaded();
  worker.detach();
  return std::nullopt;
}

}  // namespace odbc
