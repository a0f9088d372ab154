#include "platform/engine/server_connections.h"

#include <mutex>
#include <utility>

#include "platform/engine/names.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace engine {
namespace {

unsigned long this_process() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

struct Kept {
  IdleConnection idle;
  unsigned long process = 0;
};

struct Keeper {
  std::mutex lock;
  bool process_ending = false;
  std::map<std::string, Kept> by_dsn;  // by the name in capitals
};

// Made once and never destroyed: a destructor would run at process end,
// when the driver may be unloaded already (see the header).
Keeper& keeper() {
  static Keeper* k = new Keeper();
  return *k;
}

// A connection made in another process (a forked child inherits the
// parent's) shares its socket with that process: it is let go without a
// word on it, never used or closed here.
void let_go(Kept& kept) {
  if (kept.process != this_process()) (void)kept.idle.connection.release();
  kept.idle.connection.reset();
}

}  // namespace

IdleConnection take_idle_connection(const std::string& dsn) {
  Keeper& k = keeper();
  Kept kept;
  {
    std::lock_guard<std::mutex> guard(k.lock);
    auto it = k.by_dsn.find(upper_name(dsn));
    if (it == k.by_dsn.end()) return {};
    kept = std::move(it->second);
    k.by_dsn.erase(it);
  }
  if (kept.process != this_process()) {
    let_go(kept);
    return {};
  }
  return std::move(kept.idle);
}

void keep_idle_connection(const std::string& dsn, IdleConnection idle) {
  if (server_connections_left_to_the_system()) {
    (void)idle.connection.release();
    return;
  }
  if (!idle.connection || !idle.connection->ready_for_reuse()) return;  // closed as it goes
  Kept kept{std::move(idle), this_process()};
  Keeper& k = keeper();
  std::lock_guard<std::mutex> guard(k.lock);
  Kept& slot = k.by_dsn[upper_name(dsn)];
  let_go(slot);
  slot = std::move(kept);
}

void close_idle_connections() {
  Keeper& k = keeper();
  std::map<std::string, Kept> closing;
  {
    std::lock_guard<std::mutex> guard(k.lock);
    if (k.process_ending) return;
    closing.swap(k.by_dsn);
  }
  for (auto& [dsn, kept] : closing) let_go(kept);
}

void leave_server_connections_to_the_system() {
  Keeper& k = keeper();
  std::lock_guard<std::mutex> guard(k.lock);
  k.process_ending = true;
  for (auto& [dsn, kept] : k.by_dsn) (void)kept.idle.connection.release();
  k.by_dsn.clear();
}

bool server_connections_left_to_the_system() {
  Keeper& k = keeper();
  std::lock_guard<std::mutex> guard(k.lock);
  return k.process_ending;
}

}  // namespace engine
