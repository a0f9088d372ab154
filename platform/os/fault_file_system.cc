/*
 * Wraps a file system and the files it opens, so that each call of a counted kind first asks
 * next(), which either lets it through or gives the error to return in its place. The files hold a
 * reference to the file system that opened them: its counters and rule are shared by them all, and
 * it must outlive them. parse_fault_rule turns a text into a rule, and install_faults and
 * remove_faults switch one process-wide instance on and off.
 */
#include "platform/os/fault_file_system.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace os {
namespace {

// A short write ends as a full disk too; only FaultyFile::write_at tells the two apart.
Error error_of(FaultError e) { return e == FaultError::Io ? Error::Io : Error::NoSpace; }

class FaultyFile : public File {
 public:
  FaultyFile(std::unique_ptr<File> inner, FaultyFileSystem& fs) : inner_(std::move(inner)), fs_(fs) {}

  Error read_at(uint64_t offset, void* to, size_t n) override {
    const Error e = fs_.next(CallKind::Read);
    return e != Error::None ? e : inner_->read_at(offset, to, n);
  }

  Error write_at(uint64_t offset, const void* from, size_t n) override {
    // This only tells what sort of rule is armed; the result of next() decides whether this call
    // is the one to fail. A failing short write of 9 bytes puts down 4, and one of 1 byte puts
    // down nothing.
    const bool short_write = fs_.short_write();
    const Error e = fs_.next(CallKind::Write);
    if (e == Error::None) return inner_->write_at(offset, from, n);
    // A torn write: the first half is on the disk when the error comes.
    if (short_write && n / 2 > 0) inner_->write_at(offset, from, n / 2);
    return e;
  }

  Error size(uint64_t& out) override { return inner_->size(out); }

  Error truncate(uint64_t size) override {
    const Error e = fs_.next(CallKind::Truncate);
    return e != Error::None ? e : inner_->truncate(size);
  }

  Error sync() override {
    const Error e = fs_.next(CallKind::Sync);
    return e != Error::None ? e : inner_->sync();
  }

  bool try_lock(uint64_t offset, bool exclusive) override {
    // A fault looks like a lock held by someone else, as there is no Error to return; the inner
    // file is then not asked.
    return fs_.next(CallKind::Lock) == Error::None && inner_->try_lock(offset, exclusive);
  }

  void unlock(uint64_t offset) override { inner_->unlock(offset); }

  const volatile uint8_t* map_for_reading(size_t n) override { return inner_->map_for_reading(n); }

  bool still_linked() override { return inner_->still_linked(); }

 private:
  std::unique_ptr<File> inner_;
  FaultyFileSystem& fs_;
};

// Made by the first install_faults and kept to the end of the process.
FaultyFileSystem* installed = nullptr;

// Starts with one part, so there is always a parts[0], and empty parts are kept. "Sync:1:EIO"
// gives "sync", "1" and "eio".
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ':') {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return parts;
}

}  // namespace

const char* name_of(CallKind kind) {
  switch (kind) {
    case CallKind::Open: return "open";
    case CallKind::Read: return "read";
    case CallKind::Write: return "write";
    case CallKind::Sync: return "sync";
    case CallKind::Lock: return "lock";
    case CallKind::Truncate: return "truncate";
    case CallKind::Remove: return "remove";
    case CallKind::Rename: return "rename";
  }
  return "?";
}

std::optional<FaultRule> parse_fault_rule(const std::string& text) {
  const std::vector<std::string> parts = split(text);
  if (parts.size() < 3 || parts.size() > 4) return std::nullopt;
  FaultRule rule;
  bool known = false;
  for (int k = 0; k < kCallKinds; ++k)
    if (parts[0] == name_of(static_cast<CallKind>(k))) {
      rule.kind = static_cast<CallKind>(k);
      known = true;
    }
  // Nine digits at most keep nth at 999999999 or below, so the sum cannot overflow.
  if (!known || parts[1].empty() || parts[1].size() > 9) return std::nullopt;
  // The default of 1 must go before the digits are added up: "12" gives 1, then 12.
  rule.nth = 0;
  for (char c : parts[1]) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    rule.nth = rule.nth * 10 + static_cast<uint64_t>(c - '0');
  }
  // The first call has number 1, so there is no call 0 to fail.
  if (rule.nth == 0) return std::nullopt;
  if (parts[2] == "eio")
    rule.error = FaultError::Io;
  else if (parts[2] == "enospc" || parts[2] == "diskfull")
    rule.error = FaultError::DiskFull;
  else if (parts[2] == "short")
    rule.error = FaultError::ShortWrite;
  else
    return std::nullopt;
  if (parts.size() == 4) {
    if (parts[3] != "always") return std::nullopt;
    rule.from_then_on = true;
  }
  return rule;
}

void FaultyFileSystem::arm(std::optional<FaultRule> rule) {
  rule_ = rule;
  for (auto& c : calls_) c = 0;
  faults_ = 0;
}

Error FaultyFileSystem::next(CallKind kind) {
  // Counted before the rule is looked at, so the numbers also run on without a rule and for other
  // kinds. With "sync:2:eio" the second sync fails and the third goes through; with "always" the
  // third fails too.
  const uint64_t n = ++calls_[static_cast<int>(kind)];
  if (!rule_ || rule_->kind != kind) return Error::None;
  if (n != rule_->nth && !(rule_->from_then_on && n > rule_->nth)) return Error::None;
  ++faults_;
  return error_of(rule_->error);
}

std::unique_ptr<File> FaultyFileSystem::open(const std::string& path, const OpenOptions& options, Error& error) {
  error = next(CallKind::Open);
  if (error != Error::None) return nullptr;
  // From here on error is the inner file system's own; an open that fails there has been counted
  // all the same.
  std::unique_ptr<File> file = inner_.open(path, options, error);
  if (!file) return nullptr;
  return std::make_unique<FaultyFile>(std::move(file), *this);
}

Error FaultyFileSystem::remove(const std::string& path) {
  const Error e = next(CallKind::Remove);
  return e != Error::None ? e : inner_.remove(path);
}

Error FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  const Error e = next(CallKind::Rename);
  return e != Error::None ? e : inner_.rename(from, to);
}

FaultyFileSystem& install_faults(std::optional<FaultRule> rule) {
  if (!installed) {
    // Taken before the swap: afterwards file_system() would give the new wrapper itself. A second
    // call skips this, so wrappers do not pile up.
    FileSystem& below = file_system();
    installed = new FaultyFileSystem(below);
    set_file_system(installed);
  }
  installed->arm(rule);
  return *installed;
}

void remove_faults() {
  // The faulty file system stays allocated: files opened through it may
  // still be open and count their calls on it.
  if (installed) installed->heal();
}

}  // namespace os
