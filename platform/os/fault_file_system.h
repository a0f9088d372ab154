#pragma once
// A file system that makes chosen calls fail, for tests of what the file
// layer and the engine do when the disk does not do what they ask.
//
// It passes every call to another file system (the system's own unless told
// otherwise) and counts the calls of each kind from the moment it is armed.
// A rule makes the N-th call of one kind fail with a chosen error, once or
// from then on; the files it opens carry the same rule. Nothing here is in
// place in a program unless a test (or a test-only setting) installs it.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/os/file_system.h"

namespace os {

enum class CallKind { Open, Read, Write, Sync, Lock, Truncate, Remove, Rename };
constexpr int kCallKinds = 8;
const char* name_of(CallKind kind);

enum class FaultError {
  Io,          // the device reports an error (EIO)
  DiskFull,    // no room on the disk (ENOSPC, ERROR_DISK_FULL)
  ShortWrite,  // a write puts only the first half of its bytes down, then the disk is full
};

struct FaultRule {
  CallKind kind = CallKind::Write;
  uint64_t nth = 1;  // counted from 1 since the file system was armed
  FaultError error = FaultError::Io;
  bool from_then_on = false;  // every later call of the kind fails too
};

// "write:3:enospc", "sync:1:eio:always", "write:2:short": kind, N, error
// (eio, enospc or diskfull, short) and optionally "always" for a fault that
// stays. Nothing for a text that is not such a rule.
std::optional<FaultRule> parse_fault_rule(const std::string& text);

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner = system_file_system()) : inner_(inner) {}

  // Counts from zero again and makes the rule's call fail (no rule: counts
  // only).
  void arm(std::optional<FaultRule> rule);
  // No more faults from now on; the counts go on.
  void heal() { rule_.reset(); }
  uint64_t calls(CallKind kind) const { return calls_[static_cast<int>(kind)]; }
  // How many calls failed because of the rule since it was armed.
  uint64_t faults() const { return faults_; }

  // Counts the call and says how it is to fail (Error::None: it goes ahead).
  // Used by the files this file system opens.
  Error next(CallKind kind);
  bool short_write() const { return rule_ && rule_->error == FaultError::ShortWrite; }

  std::unique_ptr<File> open(const std::string& path, const OpenOptions& options, Error& error) override;
  FileInfo stat(const std::string& path) override { return inner_.stat(path); }
  std::vector<std::string> list(const std::string& directory) override { return inner_.list(directory); }
  std::optional<std::string> name_on_disk(const std::string& path) override { return inner_.name_on_disk(path); }
  Error remove(const std::string& path) override;
  Error rename(const std::string& from, const std::string& to) override;
  void sync_directory(const std::string& directory) override { inner_.sync_directory(directory); }
  bool same_directory(const std::string& a, const std::string& b) override { return inner_.same_directory(a, b); }
  uint64_t now_ms() override { return inner_.now_ms(); }
  void sleep_ms(int ms) override { inner_.sleep_ms(ms); }

 private:
  FileSystem& inner_;
  std::optional<FaultRule> rule_;
  uint64_t calls_[kCallKinds] = {};
  uint64_t faults_ = 0;
};

// Puts a faulty file system in place for the whole process (over the one in
// place now) armed with rule, and returns it; a second call re-arms the same
// one. For a test-only setting of a program; remove_faults() lets every call
// through again (files opened meanwhile keep counting on it).
FaultyFileSystem& install_faults(std::optional<FaultRule> rule);
void remove_faults();

// A faulty file system in place while the object lives, for a test.
class FaultScope {
 public:
  FaultScope() : previous_(set_file_system(&faulty_)) {}
  ~FaultScope() { set_file_system(previous_ == &system_file_system() ? nullptr : previous_); }
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;
  FaultyFileSystem& fs() { return faulty_; }

 private:
  FaultyFileSystem faulty_;
  FileSystem* previous_;
};

}  // namespace os
