#pragma once
// The rollback journal that makes a save of a table whole or nothing.
//
// Before any block of a table's files is overwritten, the old bytes of every
// range about to be written, and each file's old length, go to a journal
// file beside the table; it is flushed to disk before the first table write.
// When all table files are written and flushed, the journal's magic is
// blanked: that is the moment the save counts. A journal with its magic
// found later ("hot") means a save was cut off; replaying it puts the old bytes back and
// truncates each file to its old length, which gives the table as it was
// before that save.
//
// The journal file stays, cold, between saves, and the next save writes over
// it in place. Creating and deleting it for every save would cost a flush of
// the directory each time (the directory entry of a new journal must be on
// disk before the table is touched), and emptying it would free and take
// disk blocks each time; an existing file of the same length needs only its
// data flushed.
//
// A journal that is incomplete (cut off while it was written) is ignored and
// made cold: the table files were not touched yet in that case.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/file_system.h"
#include "platform/paradox/bytes.h"

namespace paradox {

struct JournalFile {
  std::string path;       // the table file this part restores
  uint64_t old_size = 0;  // its length before the save
  std::vector<std::pair<uint64_t, Bytes>> pieces;  // offset and old bytes
};

// Writes the journal and flushes it to disk; a journal file made new here
// has its directory flushed too. Throws base::DbError naming label when it
// cannot be written (the journal is then left cold). Returns the journal
// still open, so that commit_journal need not open it again.
std::unique_ptr<os::File> write_journal(const std::string& journal_path, const std::vector<JournalFile>& files,
                                        const std::string& label);

// Makes the journal cold once the table files are written and flushed: the
// save counts from here on. journal: the one write_journal returned, or
// nullptr to open it by its path. Throws base::DbError naming label when it
// cannot.
void commit_journal(const std::string& journal_path, const std::string& label, os::File* journal = nullptr);

// Whether the journal holds a save that was cut off (or is being made now):
// it exists and starts with the journal's magic.
bool journal_is_hot(const std::string& journal_path);

// Replays a hot journal and makes it cold. Returns false when there was no
// journal, a cold one, or only an incomplete one (made cold as well). Throws
// base::DbError when the journal is whole but the table files cannot be
// restored; the journal then stays for the next attempt.
bool replay_journal(const std::string& journal_path, const std::string& label);

bool file_exists(const std::string& path);

// Called at every step of a save (journal, each block and header written,
// each file flushed, journal removed), so that crash tests can stop a
// process between any two of them. Nothing is called unless a test sets it.
void set_save_step_hook(void (*hook)());
void save_step();

}  // namespace paradox
