#pragma once
// How the engine's field types stand on the server, and values as the text
// they travel in between.
#include <optional>
#include <string>

#include "platform/engine/schema.h"
#include "platform/engine/value.h"

namespace engine {

// The column's type in CREATE TABLE ("varchar(30)", "numeric(20,4)", ...);
// throws base::DbError for a type the server tables do not take.
std::string server_column_type(const TableSchema& schema, const FieldDef& field);
// The type a parameter for the field is cast to ("integer", "varchar", ...).
std::string server_cast_type(FieldType type);
// The field a column of this type (as format_type() gives it) reads as;
// nullopt for a type we do not know.
std::optional<FieldDef> field_from_server(const std::string& name, const std::string& type, bool identity);

// A value as the text a parameter carries (nullopt: NULL); throws
// base::DbError for a value the server cannot hold (NaN, infinity).
std::optional<std::string> value_text(const Value& value, const TableSchema& schema, const FieldDef& field);
// A value of the field's type read back from its text.
Value value_from_text(const std::optional<std::string>& text, FieldType type);

}  // namespace engine
