#pragma once
// The files of one table in a directory, and the file steps of lossdb
// repair: a backup copy put on the disk before anything changes, and the
// rebuilt files moved in by renames, the data file last.
#include <string>
#include <vector>

namespace lossdb {

struct TableFiles {
  std::string data;                  // the .DB file as named on disk
  std::vector<std::string> indexes;  // .PX, .X??, .Y?? (any letter case)
  std::vector<std::string> others;   // the journal (.db.jnl) and memo file (.MB): kept, backed up
};

// The table's files among names (the directory's file names).
TableFiles files_of_table(const std::vector<std::string>& names, const std::string& data_file);
// Index files (.PX, .X??, .Y??) whose table (.DB) is not among names.
std::vector<std::string> index_files_without_table(const std::vector<std::string>& names);
bool is_index_file_name(const std::string& name);
// The name without its last extension: "Verliezen" of "Verliezen.XG0".
std::string file_stem(const std::string& name);

// A new directory DIR/<prefix>-YYYYMMDD-HHMMSS (with -2, -3, ... when that
// exists); returns its path. Throws CommandError when it cannot be made.
std::string make_dated_directory(const std::string& dir, const std::string& prefix);

// Copies a file and puts the copy on the disk. Throws CommandError.
void copy_to_disk(const std::string& from, const std::string& to);
// Writes a small text file and puts it on the disk. Throws CommandError.
void write_to_disk(const std::string& path, const std::string& text);
// Puts a directory's entries (new names, renames) on the disk, where the
// system can; nothing on Windows, where a rename is written through.
void sync_directory(const std::string& dir);
// Renames over an existing file. Throws CommandError.
void move_over(const std::string& from, const std::string& to);
// Removes a file; throws CommandError when it stays.
void remove_file(const std::string& path);

}  // namespace lossdb
