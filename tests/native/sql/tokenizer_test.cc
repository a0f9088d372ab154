#include "platform/engine/sql/tokenizer.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"

namespace engine::sql {
namespace {

TEST(SqlTokenizer, TotalsStatementTokensAndPositions) {
  auto tokens = tokenize(
      "UPDATE B_Totalen.db SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\"\r\n"
      "WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD");
  ASSERT_GE(tokens.size(), 14u);
  EXPECT_EQ(tokens[1].kind, TokenKind::Word);
  EXPECT_EQ(tokens[1].text, "B_Totalen");
  EXPECT_TRUE(tokens[2].is_symbol("."));
  EXPECT_EQ(tokens[3].text, "db");
  EXPECT_EQ(tokens[14].kind, TokenKind::QuotedName);
  EXPECT_EQ(tokens[14].text, "Verliezen.db");
  const Token& idnr = tokens[18];
  EXPECT_EQ(idnr.kind, TokenKind::Parameter);
  EXPECT_EQ(idnr.text, "IDNR");
  EXPECT_EQ(idnr.pos.line, 2);
  EXPECT_EQ(idnr.pos.column, 18);
  EXPECT_EQ(tokens.back().kind, TokenKind::End);
}

TEST(SqlTokenizer, LiteralsNamesAndComments) {
  auto tokens = tokenize("'it''s' \"a \"\"b\"\" c\" 12 12.50 <> != <= >= -- rest\n/* block\n */ x");
  std::vector<std::pair<TokenKind, std::string>> want = {
      {TokenKind::String, "it's"},   {TokenKind::QuotedName, "a \"b\" c"}, {TokenKind::Integer, "12"},
      {TokenKind::Decimal, "12.50"}, {TokenKind::Symbol, "<>"},            {TokenKind::Symbol, "!="},
      {TokenKind::Symbol, "<="},     {TokenKind::Symbol, ">="},            {TokenKind::Word, "x"},
      {TokenKind::End, ""}};
  ASSERT_EQ(tokens.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(tokens[i].kind, want[i].first) << i;
    EXPECT_EQ(tokens[i].text, want[i].second) << i;
  }
  EXPECT_EQ(tokens[8].pos.line, 3);
}

TEST(SqlTokenizer, KeywordsInAnyCaseAndWindows1252Names) {
  auto tokens = tokenize("sElEcT Ma\xEFs");
  EXPECT_TRUE(tokens[0].is_keyword("SELECT"));
  EXPECT_FALSE(tokens[0].is_keyword("SELECTX"));
  EXPECT_EQ(tokens[1].kind, TokenKind::Word);
  EXPECT_EQ(tokens[1].text, "Ma\xEFs");
}

TEST(SqlTokenizer, ErrorsNameTheCharacterAndItsPlace) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"SELECT # FROM x", "Syntaxfout: onverwacht '#' op regel 1, kolom 8"},
      {"SELECT *\nFROM x WHERE a = 'open", "Syntaxfout: tekst zonder afsluitend ' op regel 2, kolom 18"},
      {"SELECT * FROM \"x", "Syntaxfout: naam zonder afsluitend \" op regel 1, kolom 15"},
      {"SELECT * FROM \"\"", "Syntaxfout: lege naam \"\" op regel 1, kolom 15"},
      {"WHERE ID = : IDD", "Syntaxfout: dubbele punt zonder parameternaam op regel 1, kolom 12"},
      {"x /* never closed", "Syntaxfout: commentaar zonder */ op regel 1, kolom 3"},
      {"x \x01", "Syntaxfout: onverwacht teken 1 op regel 1, kolom 3"},
  };
  for (const auto& c : cases) {
    try {
      tokenize(c.text);
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const base::DbError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace engine::sql
