/*
 * Holds the process-wide choice of file system and the texts for Error values. A null pointer
 * stands for the system's own, so file_system() works without any set-up.
 */
#include "platform/os/file_system.h"

namespace os {
namespace {

FileSystem* current = nullptr;

}  // namespace

const char* describe(Error error) {
  switch (error) {
    case Error::None: return "no error";
    case Error::NotFound: return "not found";
    case Error::Exists: return "exists already";
    case Error::NotPlain: return "a link or not a plain file";
    case Error::IsDirectory: return "a folder";
    case Error::NoAccess: return "access denied";
    case Error::NoSpace: return "disk full";
    case Error::Io: return "I/O error";
  }
  return "unknown error";
}

FileSystem& file_system() { return current ? *current : system_file_system(); }

FileSystem* set_file_system(FileSystem* fs) {
  // Never null, even when nothing had been put in place.
  FileSystem* was = &file_system();
  current = fs;
  return was;
}

}  // namespace os
