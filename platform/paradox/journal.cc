#include "platform/paradox/journal.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/paradox/error_codes.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace paradox {
namespace {

// Layout: magic, the journal's length (u64), the number of files (u32),
// per file its name, old length and pieces, then an FNV-1a hash of all
// bytes before it and the end mark. The length lets a journal be written
// over a longer earlier one: bytes past it are left-overs.
constexpr char kMagic[8] = {'V', 'Z', 'J', 'O', 'U', 'R', 'N', '2'};
constexpr size_t kHead = 8 + 8 + 4;  // magic, length, file count
constexpr char kEnd[8] = {'V', 'Z', 'J', 'E', 'N', 'D', '.', '.'};

void put_u64(Bytes& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_u32v(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint64_t hash_of(const uint8_t* p, size_t n) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

std::string base_name(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string dir_name(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// How the journal is opened. Never through a symbolic link (or another
// reparse point on Windows): a journal is written over and its bytes are
// put back into files, so a link planted in the table's directory must not
// lead either to a file elsewhere.
enum class Access { Read, Update, Create };

class JournalLink : public base::DbError {
 public:
  explicit JournalLink(const std::string& path)
      : base::DbError("the journal " + path + " is a link or not a plain file; it is not followed. "
                      "Remove it and open the table again") {}
};

#ifdef _WIN32
std::FILE* open_journal(const std::string& path, Access access) {
  const DWORD rights = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const DWORD disposition = access == Access::Create ? CREATE_NEW : OPEN_EXISTING;
  HANDLE h = CreateFileA(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
      throw JournalLink(path);
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(h);
    throw JournalLink(path);
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), access == Access::Read ? _O_RDONLY | _O_BINARY
                                                                                       : _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, access == Access::Read ? "rb" : "r+b");
  if (!f) _close(fd);
  return f;
}
#else
std::FILE* open_journal(const std::string& path, Access access) {
  int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  flags |= access == Access::Read ? O_RDONLY : O_RDWR;
  if (access == Access::Create) flags |= O_CREAT | O_EXCL;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == ELOOP) throw JournalLink(path);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw JournalLink(path);
  }
  std::FILE* f = ::fdopen(fd, access == Access::Read ? "rb" : "r+b");
  if (!f) ::close(fd);
  return f;
}
#endif

// A name from a journal as it may be shown: control bytes as '?', and cut
// short, since a damaged journal can hold anything there.
std::string printable(const std::string& name) {
  std::string out;
  for (char c : name.substr(0, 64)) out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  return name.size() > 64 ? out + "..." : out;
}

// A name a journal may restore: one of the table's own files (its stem, a
// dot and a short extension), in the journal's directory. A name with a
// separator, a drive, "..", or another table's stem would let a planted
// journal write over any file the user may write.
bool own_file_name(const std::string& name, const std::string& journal_path) {
  // The journal is "<table file>.jnl"; the table's stem is its file name
  // without the last extension.
  std::string table = base_name(journal_path);
  table = table.substr(0, table.rfind('.'));
  const std::string stem = table.substr(0, table.rfind('.'));
  const size_t dot = name.rfind('.');
  if (stem.empty() || dot != stem.size() || name.find_first_of("/\\:") != std::string::npos) return false;
  for (size_t i = 0; i < stem.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(stem[i])))
      return false;
  const std::string ext = name.substr(dot + 1);
  if (ext.size() < 2 || ext.size() > 3) return false;
  for (char c : ext)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Makes the journal's directory entry durable, so that the journal is found
// after a power failure that strikes while the table files are written.
void sync_directory(const std::string& dir) {
#ifndef _WIN32
  int fd = ::open(dir.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
#else
  (void)dir;
#endif
}

bool truncate_file(std::FILE* f, uint64_t size) {
#ifdef _WIN32
  return _chsize_s(_fileno(f), static_cast<long long>(size)) == 0;
#else
  return ::ftruncate(fileno(f), static_cast<off_t>(size)) == 0;
#endif
}

bool seek_to(std::FILE* f, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Blanks a journal's magic, which makes it cold. The file keeps its length
// and its disk blocks, so the next save writes over it in place.
bool disarm(const std::string& path) {
  std::FILE* f = open_journal(path, Access::Update);
  if (!f) return !file_exists(path);
  const char blank[sizeof kMagic] = {};
  const bool ok = std::fwrite(blank, 1, sizeof blank, f) == sizeof blank;
  return std::fclose(f) == 0 && ok;
}

// A reader over the journal's bytes; any read past the end marks it broken.
struct Reader {
  const Bytes& b;
  size_t at = 0;
  bool broken = false;
  uint64_t u(int n) {
    if (at + n > b.size()) {
      broken = true;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
    at += n;
    return v;
  }
  Bytes take(size_t n) {
    if (n > b.size() - at) {
      broken = true;
      return {};
    }
    Bytes out(b.begin() + at, b.begin() + at + n);
    at += n;
    return out;
  }
};

bool read_whole(const std::string& path, Bytes& out) {
  std::FILE* f = open_journal(path, Access::Read);
  if (!f) return false;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The parts of a whole journal, or false for an incomplete or foreign one.
bool parse(const Bytes& whole, std::vector<JournalFile>& files) {
  if (whole.size() < kHead + 16 || std::memcmp(whole.data(), kMagic, 8) != 0) return false;
  Reader head{whole, 8};
  const uint64_t length = head.u(8);
  if (length < kHead + 16 || length > whole.size()) return false;
  const Bytes b(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
  if (std::memcmp(b.data() + b.size() - 8, kEnd, 8) != 0) return false;
  Reader tail{b, b.size() - 16};
  if (tail.u(8) != hash_of(b.data(), b.size() - 16)) return false;
  Reader r{b, 16};
  const uint32_t count = static_cast<uint32_t>(r.u(4));
  for (uint32_t i = 0; i < count && !r.broken; ++i) {
    JournalFile f;
    Bytes name = r.take(static_cast<size_t>(r.u(2)));
    f.path.assign(name.begin(), name.end());
    f.old_size = r.u(8);
    const uint32_t pieces = static_cast<uint32_t>(r.u(4));
    for (uint32_t p = 0; p < pieces && !r.broken; ++p) {
      uint64_t offset = r.u(8);
      Bytes old = r.take(static_cast<size_t>(r.u(4)));
      f.pieces.emplace_back(offset, std::move(old));
    }
    files.push_back(std::move(f));
  }
  return !r.broken && r.at == b.size() - 16;
}

void restore(const std::string& path, const JournalFile& part, const std::string& label) {
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) {
    // A file that a save created does not exist yet: nothing to restore.
    if (!file_exists(path)) return;
    throw base::DbError(label + ": cannot open " + path + " to undo an interrupted save");
  }
  bool ok = true;
  for (const auto& [offset, old] : part.pieces)
    ok = ok && seek_to(f, offset) && std::fwrite(old.data(), 1, old.size(), f) == old.size();
  ok = ok && std::fflush(f) == 0 && truncate_file(f, part.old_size) && sync_file(f);
  std::fclose(f);
  if (!ok) throw base::DbError(label + ": cannot write " + path + " to undo an interrupted save");
}

void (*step_hook)() = nullptr;

}  // namespace

void set_save_step_hook(void (*hook)()) { step_hook = hook; }
void save_step() {
  if (step_hook) step_hook();
}

bool file_exists(const std::string& path) {
#ifdef _WIN32
  struct _stat64 st;
  return _stat64(path.c_str(), &st) == 0;
#else
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
#endif
}

bool sync_file(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  // The data and the length are what a reader needs; fdatasync leaves the
  // rest of the file's metadata (times) to the system.
  return ::fdatasync(fileno(file)) == 0;
#endif
}

void write_journal(const std::string& journal_path, const std::vector<JournalFile>& files,
                   const std::string& label) {
  Bytes b(kMagic, kMagic + 8);
  put_u64(b, 0);  // the length, filled in below
  put_u32v(b, static_cast<uint32_t>(files.size()));
  for (const JournalFile& f : files) {
    const std::string name = base_name(f.path);
    b.push_back(static_cast<uint8_t>(name.size()));
    b.push_back(static_cast<uint8_t>(name.size() >> 8));
    b.insert(b.end(), name.begin(), name.end());
    put_u64(b, f.old_size);
    put_u32v(b, static_cast<uint32_t>(f.pieces.size()));
    for (const auto& [offset, old] : f.pieces) {
      put_u64(b, offset);
      put_u32v(b, static_cast<uint32_t>(old.size()));
      b.insert(b.end(), old.begin(), old.end());
    }
  }
  const uint64_t length = b.size() + 16;
  for (int i = 0; i < 8; ++i) b[8 + i] = static_cast<uint8_t>(length >> (8 * i));
  put_u64(b, hash_of(b.data(), b.size()));
  b.insert(b.end(), kEnd, kEnd + 8);
  save_step();
  // Written over the journal of an earlier save where there is one. Cut off
  // while it is written, it fails its check and is ignored: the table is
  // not touched before it is on disk.
  std::FILE* out = nullptr;
  bool made_new = false;
  try {
    out = open_journal(journal_path, Access::Update);
    made_new = !out;
    if (made_new) out = open_journal(journal_path, Access::Create);
  } catch (const JournalLink& e) {
    throw base::DbError(label + ": " + e.what());
  }
  if (!out) throw base::DbError(label + ": cannot create the journal " + journal_path, write_error_code(errno));
  errno = 0;
  const bool ok = std::fwrite(b.data(), 1, b.size(), out) == b.size() && sync_file(out);
  const int write_errno = errno;
  std::fclose(out);
  if (!ok) {
    disarm(journal_path);
    throw base::DbError(label + ": cannot write the journal " + journal_path, write_error_code(write_errno));
  }
  if (made_new) sync_directory(dir_name(journal_path));
  save_step();
}

void commit_journal(const std::string& journal_path, const std::string& label) {
  // Blanking the magic is not flushed: should it be lost in a power
  // failure, the next opening undoes this save, and the table is whole as
  // it was before it.
  if (!disarm(journal_path)) throw base::DbError(label + ": cannot close the journal " + journal_path);
}

bool journal_is_hot(const std::string& journal_path) {
  std::FILE* f = open_journal(journal_path, Access::Read);
  if (!f) return false;
  char magic[sizeof kMagic];
  const bool hot = std::fread(magic, 1, sizeof magic, f) == sizeof magic && std::memcmp(magic, kMagic, 8) == 0;
  std::fclose(f);
  return hot;
}

bool replay_journal(const std::string& journal_path, const std::string& label) {
  Bytes content;
  if (!read_whole(journal_path, content) || content.size() < sizeof kMagic ||
      std::memcmp(content.data(), kMagic, sizeof kMagic) != 0)
    return false;
  std::vector<JournalFile> files;
  if (!parse(content, files)) {
    disarm(journal_path);
    return false;
  }
  // Every name is checked before any file is touched; a journal naming
  // anything but the table's own files stays as it is for the user.
  for (const JournalFile& part : files)
    if (!own_file_name(part.path, journal_path))
      throw base::DbError(label + ": the journal " + journal_path + " names a file that is not one of the table's (" +
                          printable(part.path) + "); it is left as it is and nothing was restored");
  const std::string dir = dir_name(journal_path);
  for (const JournalFile& part : files) restore(dir + "/" + part.path, part, label);
  // Replaying again after a crash here would write the same old bytes.
  if (!disarm(journal_path)) throw base::DbError(label + ": cannot close the journal " + journal_path);
  return true;
}

}  // namespace paradox
