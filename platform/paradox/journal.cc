#include "platform/paradox/journal.h"

#include <cctype>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/os/file_system.h"
#include "platform/paradox/error_codes.h"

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
enum class Access { Read, Update, Create, Peek };

class JournalLink : public base::DbError {
 public:
  explicit JournalLink(const std::string& path)
      : base::DbError("the journal " + path + " is a link or not a plain file; it is not followed. "
                      "Remove it and open the table again") {}
};

// The open journal, or nullptr (the reason in error) when it cannot be
// opened; throws JournalLink for a link or anything but a plain file.
std::unique_ptr<os::File> open_journal(const std::string& path, Access access, os::Error& error) {
  os::OpenOptions options;
  options.mode = access == Access::Read || access == Access::Peek ? os::OpenMode::ReadOnly
                 : access == Access::Update                         ? os::OpenMode::ReadWrite
                                                                    : os::OpenMode::CreateNew;
  options.no_follow = true;
  // A look at the magic: a folder or a device there reads as no journal.
  options.peek_only = access == Access::Peek;
  options.others_may_delete = true;
  std::unique_ptr<os::File> f = os::file_system().open(path, options, error);
  if (!f && error == os::Error::NotPlain) throw JournalLink(path);
  return f;
}

std::unique_ptr<os::File> open_journal(const std::string& path, Access access) {
  os::Error error;
  return open_journal(path, access, error);
}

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

// Blanks a journal's magic, which makes it cold. The file keeps its length
// and its disk blocks, so the next save writes over it in place.
// Error::None also when there is no journal at all.
os::Error disarm(const std::string& path, os::File* open = nullptr) {
  const char blank[sizeof kMagic] = {};
  if (open) return open->write_at(0, blank, sizeof blank);
  os::Error e;
  std::unique_ptr<os::File> f = open_journal(path, Access::Update, e);
  if (!f) return file_exists(path) ? e : os::Error::None;
  return f->write_at(0, blank, sizeof blank);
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
  std::unique_ptr<os::File> f = open_journal(path, Access::Read);
  uint64_t size = 0;
  if (!f || f->size(size) != os::Error::None) return false;
  out.resize(static_cast<size_t>(size));
  return f->read_at(0, out.data(), out.size()) == os::Error::None;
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
  os::Error e;
  std::unique_ptr<os::File> f = os::file_system().open(path, {os::OpenMode::ReadWrite}, e);
  if (!f) {
    // A file that a save created does not exist yet: nothing to restore.
    if (!file_exists(path)) return;
    throw base::DbError(label + ": cannot open " + path + " to undo an interrupted save" + os_reason(e));
  }
  for (const auto& [offset, old] : part.pieces) {
    e = f->write_at(offset, old.data(), old.size());
    if (e != os::Error::None) break;
  }
  if (e == os::Error::None) e = f->truncate(part.old_size);
  if (e == os::Error::None) e = f->sync();
  if (e != os::Error::None)
    throw base::DbError(label + ": cannot write " + path + " to undo an interrupted save" + os_reason(e),
                        write_error_code(e));
}

void (*step_hook)() = nullptr;

}  // namespace

void set_save_step_hook(void (*hook)()) { step_hook = hook; }
void save_step() {
  if (step_hook) step_hook();
}

bool file_exists(const std::string& path) { return os::file_system().stat(path).exists; }

std::unique_ptr<os::File> write_journal(const std::string& journal_path, const std::vector<JournalFile>& files,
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
  std::unique_ptr<os::File> out;
  os::Error e = os::Error::None;
  bool made_new = false;
  try {
    out = open_journal(journal_path, Access::Update, e);
    made_new = !out;
    if (made_new) out = open_journal(journal_path, Access::Create, e);
  } catch (const JournalLink& link) {
    throw base::DbError(label + ": " + link.what());
  }
  if (!out)
    throw base::DbError(label + ": cannot create the journal " + journal_path + os_reason(e), write_error_code(e));
  e = out->write_at(0, b.data(), b.size());
  if (e == os::Error::None) e = out->sync();
  if (e != os::Error::None) {
    disarm(journal_path, out.get());
    throw base::DbError(label + ": cannot write the journal " + journal_path + os_reason(e), write_error_code(e));
  }
  if (made_new) os::file_system().sync_directory(dir_name(journal_path));
  save_step();
  return out;
}

void commit_journal(const std::string& journal_path, const std::string& label, os::File* journal) {
  // Blanking the magic is not flushed: should it be lost in a power
  // failure, the next opening undoes this save, and the table is whole as
  // it was before it.
  const os::Error e = disarm(journal_path, journal);
  if (e != os::Error::None)
    throw base::DbError(label + ": cannot close the journal " + journal_path + os_reason(e), write_error_code(e));
}

bool journal_is_hot(const std::string& journal_path) {
  std::unique_ptr<os::File> f = open_journal(journal_path, Access::Peek);
  if (!f) return false;
  char magic[sizeof kMagic];
  return f->read_at(0, magic, sizeof magic) == os::Error::None && std::memcmp(magic, kMagic, 8) == 0;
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
  const os::Error e = disarm(journal_path);
  if (e != os::Error::None)
    throw base::DbError(label + ": cannot close the journal " + journal_path + os_reason(e), write_error_code(e));
  return true;
}

}  // namespace paradox
