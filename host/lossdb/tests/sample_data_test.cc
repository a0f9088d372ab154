#include "host/lossdb/sample_data.h"

#include <gtest/gtest.h>

#include <set>

namespace lossdb {
namespace {

std::vector<SampleLine> all_lines(SampleGenerator& g) {
  std::vector<SampleLine> lines;
  SampleLine line;
  while (g.next_line(&line)) lines.push_back(line);
  return lines;
}

TEST(SampleGenerator, SameSeedSameDataOtherSeedOtherData) {
  SampleGenerator a(7, 50, 200), b(7, 50, 200), c(8, 50, 200);
  auto la = all_lines(a), lb = all_lines(b), lc = all_lines(c);
  ASSERT_EQ(la.size(), 200u);
  bool same_as_c = true;
  for (size_t i = 0; i < la.size(); ++i) {
    EXPECT_EQ(la[i].person, lb[i].person);
    EXPECT_EQ(la[i].omschrijving, lb[i].omschrijving);
    EXPECT_EQ(la[i].amount_units, lb[i].amount_units);
    EXPECT_EQ(la[i].declarant, lb[i].declarant);
    same_as_c = same_as_c && la[i].amount_units == lc[i].amount_units;
  }
  for (size_t i = 0; i < a.people().size(); ++i) EXPECT_EQ(a.people()[i].corresp_naam, b.people()[i].corresp_naam);
  EXPECT_FALSE(same_as_c);
}

TEST(SampleGenerator, DataFitsTheTablesAndVaries) {
  SampleGenerator g(1, 400, 3000);
  int partners = 0;
  for (const SamplePerson& p : g.people()) {
    EXPECT_FALSE(p.corresp_naam.empty());
    EXPECT_LE(p.corresp_naam.size(), 30u);
    EXPECT_LE(p.p_naam.size(), 30u);
    EXPECT_EQ(p.fiscal_partner, !p.p_naam.empty()) << p.corresp_naam;
    partners += p.fiscal_partner;
  }
  EXPECT_GT(partners, 0);
  EXPECT_LT(partners, 400);

  auto lines = all_lines(g);
  std::set<int64_t> persons;
  bool negative = false, cents = false, declarant2 = false, exactly_70 = false, high_bytes = false;
  for (const SampleLine& l : lines) {
    ASSERT_GE(l.person, 0);
    ASSERT_LT(l.person, 400);
    persons.insert(l.person);
    EXPECT_LE(l.omschrijving.size(), 70u);
    EXPECT_NE(l.omschrijving.back(), ' ');
    EXPECT_NE(l.amount_units, 0);
    EXPECT_EQ(l.amount_units % 100, 0) << "amounts have at most two decimals";
    if (l.declarant == 2) {
      EXPECT_TRUE(g.people()[static_cast<size_t>(l.person)].fiscal_partner);
    }
    negative = negative || l.amount_units < 0;
    cents = cents || l.amount_units % 10000 != 0;
    declarant2 = declarant2 || l.declarant == 2;
    exactly_70 = exactly_70 || l.omschrijving.size() == 70;
    for (char c : l.omschrijving) high_bytes = high_bytes || static_cast<unsigned char>(c) >= 0x80;
  }
  EXPECT_TRUE(negative);
  EXPECT_TRUE(cents);
  EXPECT_TRUE(declarant2);
  EXPECT_TRUE(exactly_70);
  EXPECT_TRUE(high_bytes);
  EXPECT_LT(persons.size(), 400u) << "some declarants have no losses";
}

TEST(SampleGenerator, EdgeSizes) {
  SampleGenerator none(1, 0, 0);
  SampleLine line;
  EXPECT_TRUE(none.people().empty());
  EXPECT_FALSE(none.next_line(&line));

  SampleGenerator one(1, 1, 3);  // a single person gets every line
  auto lines = all_lines(one);
  ASSERT_EQ(lines.size(), 3u);
  for (const SampleLine& l : lines) EXPECT_EQ(l.person, 0);
}

TEST(SampleTotals, SumsPerPersonAndDeclarant) {
  SampleTotals totals(3);
  totals.add({0, "a", 50000000, 1});
  totals.add({0, "b", -12345000, 1});
  totals.add({0, "c", 10000, 2});
  totals.add({2, "d", 5000, 1});
  totals.add({2, "e", -5000, 1});
  EXPECT_EQ(totals.sum_units(0, 1), 37655000);
  EXPECT_EQ(totals.sum_units(0, 2), 10000);
  EXPECT_TRUE(totals.has_lines(2, 1));
  EXPECT_EQ(totals.sum_units(2, 1), 0) << "lines that cancel out still make a total of 0";
  EXPECT_FALSE(totals.has_lines(1, 1));
  EXPECT_FALSE(totals.has_lines(2, 2));
}

}  // namespace
}  // namespace lossdb
