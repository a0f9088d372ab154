#pragma once
// One text per field value, the same whether pxlib or our engine read it, so
// that rows from the two can be compared as strings and a difference shows
// the field and both readings.
#include <string>
#include <vector>

#include "platform/engine/record.h"
#include "platform/engine/schema.h"
#include "tests/native/pxlib_peer/pxlib_table.h"

namespace pxpeer {

std::string render_px(const PxCell& cell, const PxField& field);
std::string render_engine(const engine::Value& value, const engine::FieldDef& field);

std::vector<std::string> render_px_row(const std::vector<PxCell>& row, const std::vector<PxField>& fields);
std::vector<std::string> render_engine_row(const engine::Record& record);

// Rows joined into one line each ("a|b|c"), for whole-table comparisons.
std::string join(const std::vector<std::string>& cells);

}  // namespace pxpeer
