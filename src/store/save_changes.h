#pragma once
// The store's own posts and deletes are written to the table files at once:
// each is followed by the engine's save-changes call on the table's cursor.
#include <exception>

namespace data {
class DataSet;
}

namespace store {

// DbiSaveChanges on the data set's engine cursor; its result code is ignored.
// Nothing for a data set that has no cursor (not an open table).
void SaveChanges(data::DataSet& dataset);

// Writes the data set's buffered changes now and lets go of the table's
// writer lock, so that no other program waits for this one. Throws
// base::DbError with the engine's error code when they cannot be written.
// Nothing for a data set that has no cursor.
void SaveNow(data::DataSet& dataset);

// Post, save the changes, refresh.
void PostSaveAndRefresh(data::DataSet& dataset);

// True for the silent-abort kind, which the store's error handling lets pass
// so that it ends the command without a message.
bool IsSilentAbort(const std::exception& error);

}  // namespace store
