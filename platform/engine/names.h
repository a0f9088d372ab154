#pragma once
// Names of tables, fields, indexes and aliases compare without regard to
// letter case (ASCII letters; Windows-1252 letters fold as in Paradox).
#include <string>

namespace engine {

std::string upper_name(const std::string& name);
bool same_name(const std::string& a, const std::string& b);

}  // namespace engine
