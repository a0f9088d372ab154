#include "platform/data/filter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"
#include "platform/data/row_fields.h"

namespace data {

using engine::Value;

namespace {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

struct Token {
  enum Kind { Word, Number, Text, Symbol, End } kind = End;
  std::string text;
  size_t pos = 0;
};

bool is_word_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool keyword(const Token& t, const char* word) {
  if (t.kind != Token::Word) return false;
  std::string w = word;
  if (t.text.size() != w.size()) return false;
  for (size_t i = 0; i < w.size(); ++i)
    if ((t.text[i] | 0x20) != (w[i] | 0x20)) return false;
  return true;
}

// Reads a whole number or decimal written with '.'; false if s is not one.
bool strict_number(std::string_view s, double& out) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  size_t start = i;
  const bool negative = i < n && s[i] == '-';
  if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
  bool digits = false;
  bool fraction = false;
  int64_t whole = 0;
  size_t whole_digits = 0;
  while (i < n && is_digit(s[i])) {
    whole = whole * 10 + (s[i] - '0');
    ++whole_digits;
    ++i;
    digits = true;
  }
  if (i < n && s[i] == '.') {
    fraction = true;
    ++i;
    while (i < n && is_digit(s[i])) { ++i; digits = true; }
  }
  size_t end = i;
  while (i < n && s[i] == ' ') ++i;
  if (!digits || i != n) return false;
  // A whole number of up to 15 digits is exact as a double: no need for
  // strtod, which a filter would otherwise call for every row it looks at.
  if (!fraction && whole_digits <= 15) {
    out = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
    return true;
  }
  out = std::strtod(std::string(s.substr(start, end - start)).c_str(), nullptr);
  return true;
}

}  // namespace

struct Filter::Node {
  enum Kind { And, Or, Not, Compare } kind = Compare;
  std::unique_ptr<Node> a, b;
  // Compare: each side a field column (>= 0) or a literal.
  int left_col = -1, right_col = -1;
  Value left, right;
  Op op = Op::Eq;
};

namespace {

class Parser {
 public:
  Parser(const std::string& text, const engine::TableSchema& schema) : text_(text), schema_(schema) {
    tokenize();
  }

  std::unique_ptr<Filter::Node> parse() {
    auto n = parse_or();
    if (peek().kind != Token::End) fail("onverwacht '" + peek().text + "'", peek().pos);
    return n;
  }

 private:
  [[noreturn]] void fail(const std::string& what, size_t pos) const {
    throw base::DbError("Fout in filter '" + text_ + "': " + what + " op positie " + std::to_string(pos + 1));
  }

  void tokenize() {
    size_t i = 0;
    while (i < text_.size()) {
      char c = text_[i];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') { ++i; continue; }
      Token t;
      t.pos = i;
      bool sign_allowed = tokens_.empty() || tokens_.back().kind == Token::Symbol ||
                          keyword(tokens_.back(), "and") || keyword(tokens_.back(), "or") ||
                          keyword(tokens_.back(), "not");
      if (sign_allowed && tokens_.size() && tokens_.back().text == ")") sign_allowed = false;
      if (is_word_start(c)) {
        size_t j = i;
        while (j < text_.size() && (is_word_start(text_[j]) || is_digit(text_[j]))) ++j;
        t.kind = Token::Word;
        t.text = text_.substr(i, j - i);
        i = j;
      } else if (c == '[') {
        size_t j = text_.find(']', i);
        if (j == std::string::npos) fail("']' ontbreekt", i);
        t.kind = Token::Word;
        t.text = text_.substr(i + 1, j - i - 1);
        i = j + 1;
      } else if (is_digit(c) || (c == '.' && i + 1 < text_.size() && is_digit(text_[i + 1])) ||
                 (c == '-' && sign_allowed && i + 1 < text_.size() &&
                  (is_digit(text_[i + 1]) || text_[i + 1] == '.'))) {
        size_t j = i + 1;
        while (j < text_.size() && (is_digit(text_[j]) || text_[j] == '.')) ++j;
        t.kind = Token::Number;
        t.text = text_.substr(i, j - i);
        i = j;
      } else if (c == '\'' || c == '"') {
        std::string s;
        size_t j = i + 1;
        for (;;) {
          if (j >= text_.size()) fail("tekst zonder afsluitend aanhalingsteken", i);
          if (text_[j] == c) {
            if (j + 1 < text_.size() && text_[j + 1] == c) { s += c; j += 2; continue; }
            break;
          }
          s += text_[j++];
        }
        t.kind = Token::Text;
        t.text = s;
        i = j + 1;
      } else {
        static const char* two[] = {"<>", "<=", ">=", "!="};
        t.kind = Token::Symbol;
        t.text = std::string(1, c);
        for (const char* op : two)
          if (text_.compare(i, 2, op) == 0) t.text = op;
        if (t.text.size() == 1 && std::string("=<>()").find(c) == std::string::npos)
          fail("onverwacht teken '" + t.text + "'", i);
        i += t.text.size();
      }
      tokens_.push_back(t);
    }
    Token end;
    end.pos = text_.size();
    end.text = "einde";
    tokens_.push_back(end);
  }

  const Token& peek() const { return tokens_[pos_]; }
  Token take() { return tokens_[pos_++]; }

  std::unique_ptr<Filter::Node> join(Filter::Node::Kind kind, std::unique_ptr<Filter::Node> a,
                                     std::unique_ptr<Filter::Node> b) {
    auto n = std::make_unique<Filter::Node>();
    n->kind = kind;
    n->a = std::move(a);
    n->b = std::move(b);
    return n;
  }

  std::unique_ptr<Filter::Node> parse_or() {
    auto n = parse_and();
    while (keyword(peek(), "or")) {
      take();
      n = join(Filter::Node::Or, std::move(n), parse_and());
    }
    return n;
  }

  std::unique_ptr<Filter::Node> parse_and() {
    auto n = parse_not();
    while (keyword(peek(), "and")) {
      take();
      n = join(Filter::Node::And, std::move(n), parse_not());
    }
    return n;
  }

  std::unique_ptr<Filter::Node> parse_not() {
    if (keyword(peek(), "not")) {
      take();
      return join(Filter::Node::Not, parse_not(), nullptr);
    }
    if (peek().kind == Token::Symbol && peek().text == "(") {
      take();
      auto n = parse_or();
      if (!(peek().kind == Token::Symbol && peek().text == ")")) fail("')' verwacht", peek().pos);
      take();
      return n;
    }
    return parse_compare();
  }

  void parse_operand(int& col, Value& lit) {
    Token t = take();
    switch (t.kind) {
      case Token::Word: {
        if (keyword(t, "and") || keyword(t, "or") || keyword(t, "not")) fail("veldnaam verwacht", t.pos);
        col = schema_.field_index(t.text);
        if (col < 0) fail("onbekend veld '" + t.text + "'", t.pos);
        return;
      }
      case Token::Number: {
        double d;
        if (!strict_number(t.text, d)) fail("ongeldig getal '" + t.text + "'", t.pos);
        if (t.text.find('.') == std::string::npos) lit = Value(static_cast<int64_t>(std::strtoll(t.text.c_str(), nullptr, 10)));
        else lit = Value(d);
        return;
      }
      case Token::Text:
        lit = Value(t.text);
        return;
      default:
        fail("veldnaam of waarde verwacht in plaats van '" + t.text + "'", t.pos);
    }
  }

  std::unique_ptr<Filter::Node> parse_compare() {
    auto n = std::make_unique<Filter::Node>();
    n->kind = Filter::Node::Compare;
    parse_operand(n->left_col, n->left);
    Token op = take();
    if (op.kind != Token::Symbol) fail("vergelijking verwacht in plaats van '" + op.text + "'", op.pos);
    if (op.text == "=") n->op = Op::Eq;
    else if (op.text == "<>" || op.text == "!=") n->op = Op::Ne;
    else if (op.text == "<") n->op = Op::Lt;
    else if (op.text == ">") n->op = Op::Gt;
    else if (op.text == "<=") n->op = Op::Le;
    else if (op.text == ">=") n->op = Op::Ge;
    else fail("vergelijking verwacht in plaats van '" + op.text + "'", op.pos);
    parse_operand(n->right_col, n->right);
    return n;
  }

  std::string text_;
  const engine::TableSchema& schema_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

bool as_number(const FieldView& v, double& out) {
  switch (v.kind) {
    case FieldView::Int: out = static_cast<double>(v.i); return true;
    case FieldView::Float: out = v.f; return true;
    case FieldView::Bool: out = static_cast<double>(v.i); return true;
    case FieldView::Text: return strict_number(v.s, out);
    default: return false;
  }
}

bool holds(Op op, int c) {
  switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    case Op::Ge: return c >= 0;
  }
  return false;
}

// Compares two values; incomparable pairs (no number on one side of a number
// comparison) satisfy only "<>".
bool compare(const FieldView& l, const FieldView& r, Op op) {
  bool l_text = l.kind == FieldView::Null || l.kind == FieldView::Text;
  bool r_text = r.kind == FieldView::Null || r.kind == FieldView::Text;
  if (l_text && r_text) {
    int c = l.s.compare(r.s);  // an empty field's view is empty text
    return holds(op, c < 0 ? -1 : c > 0 ? 1 : 0);
  }
  double a, b;
  if (l.kind == FieldView::Null || r.kind == FieldView::Null || !as_number(l, a) || !as_number(r, b))
    return op == Op::Ne;
  return holds(op, a < b ? -1 : a > b ? 1 : 0);
}

// The fields are read in place from the row's bytes: a walk asks this for
// every row it steps over.
bool eval(const Filter::Node& n, const engine::Record& row, const std::vector<engine::FieldPlace>& places) {
  switch (n.kind) {
    case Filter::Node::And: return eval(*n.a, row, places) && eval(*n.b, row, places);
    case Filter::Node::Or: return eval(*n.a, row, places) || eval(*n.b, row, places);
    case Filter::Node::Not: return !eval(*n.a, row, places);
    case Filter::Node::Compare: break;
  }
  FieldView l = n.left_col >= 0 ? read_view(row, places[n.left_col]) : view_of(n.left);
  FieldView r = n.right_col >= 0 ? read_view(row, places[n.right_col]) : view_of(n.right);
  return compare(l, r, n.op);
}

}  // namespace

Filter::Filter() = default;
Filter::~Filter() = default;
Filter::Filter(Filter&&) noexcept = default;
Filter& Filter::operator=(Filter&&) noexcept = default;

Filter Filter::compile(const std::string& expression, const engine::TableSchema& schema) {
  Filter f;
  bool blank = expression.find_first_not_of(" \t\r\n") == std::string::npos;
  if (!blank) f.root_ = Parser(expression, schema).parse();
  f.places_ = engine::field_places(schema);
  return f;
}

bool Filter::matches(const engine::Record& row) const { return !root_ || eval(*root_, row, places_); }

}  // namespace data
