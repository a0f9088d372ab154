#pragma once
// Names of tables, fields, indexes and parameters match without regard to
// letter case, for the letters of Windows-1252 (so "één" matches "ÉÉN").
#include <string>

namespace engine::sql {

std::string to_upper(std::string s);
bool same_name(const std::string& a, const std::string& b);

}  // namespace engine::sql
