#pragma once
// The tokens of a statement and where each one stands in its text.
#include <cstddef>
#include <string>

namespace engine::sql {

// A place in the statement text: 1-based line and column, and the byte offset.
struct Position {
  int line = 1;
  int column = 1;
  size_t offset = 0;
};

// "regel 2, kolom 15"
std::string describe(const Position& pos);
// A name or text from the statement as a message quotes it: whole when it is
// of a sensible length, otherwise its start followed by "...", so that a
// mistyped statement of megabytes does not come back whole in the message.
std::string shown_name(const std::string& name);

enum class TokenKind {
  Word,        // a bare name or keyword: SELECT, Bedrag, B_Totalen
  QuotedName,  // a name in double quotes: "Verliezen.db"; text without the quotes
  String,      // a literal in single quotes; text with '' turned into '
  Integer,     // 123
  Decimal,     // 12.50
  Parameter,   // :IDD; text is the name without the colon
  Symbol,      // ( ) , . ; * + - / = <> != < <= > >=
  End,         // after the last token
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  Position pos;
  size_t end = 0;  // offset just past the token

  bool is_symbol(const char* s) const { return kind == TokenKind::Symbol && text == s; }
  // A bare word equal to keyword (given in capitals), in any letter case.
  bool is_keyword(const char* keyword) const;
  // The token as a user would recognise it in a message: 'FORM', "einde".
  std::string shown() const;
};

}  // namespace engine::sql
