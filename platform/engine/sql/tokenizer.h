#pragma once
// Splits a statement's text into tokens.
//
// Names are words of letters, digits and underscores (bytes above 127 count
// as letters, so Windows-1252 names work) or any text in double quotes.
// Comments run from -- to the end of the line or between /* and */.
// Throws base::DbError for a character that starts no token, an unclosed
// quote or comment, and a colon without a parameter name, giving the line and
// column.
#include <string>
#include <vector>

#include "platform/engine/sql/token.h"

namespace engine::sql {

std::vector<Token> tokenize(const std::string& text);

}  // namespace engine::sql
