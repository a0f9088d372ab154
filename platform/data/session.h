#pragma once
// The databases this process has open, one per alias (any case), shared by
// every table and query on that alias so that they see one another's changes.
// A database stays open while a data set uses it.
#include <memory>
#include <string>

namespace engine {
class Database;
}

namespace data {

// Opens (or returns the open) database of an alias; base::DbError when the
// alias is unknown or empty.
std::shared_ptr<engine::Database> open_database(const std::string& alias);

}  // namespace data
