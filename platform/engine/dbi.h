#pragma once
// The two engine entry points the library calls directly, with the layout of
// their records, and the engine's session settings.
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class Cursor;

// Database description record: 357 bytes, szPhyName at byte 64 (261 bytes).
#pragma pack(push, 1)
struct DBDesc {
  char szName[32];
  char szText[32];
  char szPhyName[261];
  char szDbType[32];
};
#pragma pack(pop)
static_assert(sizeof(DBDesc) == 357, "DBDesc is 357 bytes");
static_assert(offsetof(DBDesc, szPhyName) == 64, "szPhyName at byte 64");

constexpr int DBIERR_NONE = 0;
constexpr int DBIERR_UNKNOWNDB = 0x2B01;
constexpr int DBIERR_INVALIDHNDL = 0x2106;  // no cursor given
constexpr int DBIERR_INVALIDPARAM = 0x2102; // a null argument
constexpr int DBIERR_WRITEERR = 0x2202;     // the files could not be written
constexpr int DBIERR_NOSUCHTABLE = 0x2A04;
constexpr int DBIERR_KEYVIOL = 0x2601;
constexpr int DBIERR_NOSUCHINDEX = 0x2710;
constexpr int DBIERR_LOCKED = 0x2801;       // another program holds the table's lock
constexpr int DBIERR_DAMAGED = 0x2101;      // a file is not a Paradox table, or is damaged
constexpr int DBIERR_READERR = 0x2201;      // the files could not be read
constexpr int DBIERR_DISKFULL = 0x2203;     // no room left on the disk for a save
constexpr int DBIERR_INDEXOUTOFDATE = 0x2711;  // an index does not match its table's records

// Writes the cursor's buffered changes to the files; returns an error code.
int DbiSaveChanges(Cursor* cursor);
// Fills desc for the alias; 0 on success, DBIERR_UNKNOWNDB for an unknown alias.
int DbiGetDatabaseDesc(const char* alias, DBDesc* desc);

// The network control directory, where the engine keeps its lock files.
void set_net_file_dir(const std::string& directory);
const std::string& net_file_dir();

}  // namespace engine
