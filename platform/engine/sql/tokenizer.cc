#include "platform/engine/sql/tokenizer.h"

#include "platform/base/errors.h"

namespace engine::sql {
namespace {

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_name_char(unsigned char c) { return is_letter(c) || is_digit(c); }

class Scanner {
 public:
  explicit Scanner(const std::string& text) : text_(text) {}

  std::vector<Token> run() {
    std::vector<Token> tokens;
    for (;;) {
      skip_blanks_and_comments();
      Token t;
      t.pos = pos_;
      if (at_end()) {
        t.kind = TokenKind::End;
        t.end = pos_.offset;
        tokens.push_back(t);
        return tokens;
      }
      scan_token(t);
      t.end = pos_.offset;
      tokens.push_back(std::move(t));
    }
  }

 private:
  bool at_end() const { return pos_.offset >= text_.size(); }
  unsigned char peek(size_t ahead = 0) const {
    size_t i = pos_.offset + ahead;
    return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0;
  }

  void advance() {
    if (text_[pos_.offset] == '\n') {
      ++pos_.line;
      pos_.column = 1;
    } else {
      ++pos_.column;
    }
    ++pos_.offset;
  }

  [[noreturn]] void fail(const std::string& what, const Position& where) {
    throw base::DbError("Syntaxfout: " + what + " op " + describe(where));
  }

  void skip_blanks_and_comments() {
    while (!at_end()) {
      unsigned char c = peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        advance();
      } else if (c == '-' && peek(1) == '-') {
        while (!at_end() && peek() != '\n') advance();
      } else if (c == '/' && peek(1) == '*') {
        Position start = pos_;
        advance();
        advance();
        while (!at_end() && !(peek() == '*' && peek(1) == '/')) advance();
        if (at_end()) fail("commentaar zonder */", start);
        advance();
        advance();
      } else {
        return;
      }
    }
  }

  void scan_token(Token& t) {
    unsigned char c = peek();
    if (is_letter(c)) {
      t.kind = TokenKind::Word;
      while (!at_end() && is_name_char(peek())) take(t);
    } else if (is_digit(c)) {
      scan_number(t);
    } else if (c == '\'') {
      t.kind = TokenKind::String;
      scan_quoted(t, '\'', "tekst zonder afsluitend '");
    } else if (c == '"') {
      t.kind = TokenKind::QuotedName;
      scan_quoted(t, '"', "naam zonder afsluitend \"");
      if (t.text.empty()) fail("lege naam \"\"", t.pos);
    } else if (c == ':') {
      advance();
      t.kind = TokenKind::Parameter;
      while (!at_end() && is_name_char(peek())) take(t);
      if (t.text.empty()) fail("dubbele punt zonder parameternaam", t.pos);
    } else {
      scan_symbol(t);
    }
  }

  void take(Token& t) {
    t.text.push_back(text_[pos_.offset]);
    advance();
  }

  void scan_number(Token& t) {
    t.kind = TokenKind::Integer;
    while (is_digit(peek())) take(t);
    if (peek() == '.' && is_digit(peek(1))) {
      t.kind = TokenKind::Decimal;
      take(t);
      while (is_digit(peek())) take(t);
    }
  }

  // Quotes inside are written twice: 'it''s'.
  void scan_quoted(Token& t, char quote, const char* unclosed) {
    advance();
    for (;;) {
      if (at_end()) fail(unclosed, t.pos);
      if (peek() == static_cast<unsigned char>(quote)) {
        advance();
        if (peek() != static_cast<unsigned char>(quote)) return;
      }
      take(t);
    }
  }

  void scan_symbol(Token& t) {
    static const char* const two[] = {"<>", "!=", "<=", ">="};
    t.kind = TokenKind::Symbol;
    for (const char* s : two) {
      if (peek() == static_cast<unsigned char>(s[0]) && peek(1) == static_cast<unsigned char>(s[1])) {
        take(t);
        take(t);
        return;
      }
    }
    static const std::string one = "(),.;*+-/=<>";
    if (one.find(static_cast<char>(peek())) == std::string::npos) {
      unsigned char c = peek();
      std::string shown = (c >= 0x20 && c < 0x7F) ? std::string("'") + static_cast<char>(c) + "'"
                                                  : "teken " + std::to_string(c);
      fail("onverwacht " + shown, pos_);
    }
    take(t);
  }

  const std::string& text_;
  Position pos_;
};

}  // namespace

std::string describe(const Position& pos) {
  return "regel " + std::to_string(pos.line) + ", kolom " + std::to_string(pos.column);
}

bool Token::is_keyword(const char* keyword) const {
  if (kind != TokenKind::Word) return false;
  size_t n = 0;
  for (; keyword[n]; ++n) {
    if (n >= text.size()) return false;
    char c = text[n];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != keyword[n]) return false;
  }
  return n == text.size();
}

std::string shown_name(const std::string& name) {
  constexpr size_t kShown = 60;
  if (name.size() <= kShown + 3) return name;
  size_t cut = kShown;
  // Not inside a character of several bytes, when the text is UTF-8.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + "...";
}

std::string Token::shown() const {
  switch (kind) {
    case TokenKind::End: return "einde van de opdracht";
    case TokenKind::String:
      return "'" + shown_name(text) + "'";
    case TokenKind::QuotedName:
      return "\"" + shown_name(text) + "\"";
    case TokenKind::Parameter:
      return "':" + shown_name(text) + "'";
    default:
      return "'" + shown_name(text) + "'";
  }
}

std::vector<Token> tokenize(const std::string& text) { return Scanner(text).run(); }

}  // namespace engine::sql
