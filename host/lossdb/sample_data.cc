#include "host/lossdb/sample_data.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace lossdb {
namespace {

// Windows-1252 text: \xEB is e-diaeresis, \xE9 e-acute, \x80 the euro sign,
// \x84 and \x94 the low and right double quotes.
// clang-format off
const char* const kSurnames[] = {
    "de Vries",  "Jansen",   "de Jong",   "Bakker",     "van Dijk",     "Visser",         "Smit",
    "Meijer",    "de Boer",  "Mulder",    "de Groot",   "Bos",          "Vos",            "Peters",
    "Hendriks",  "van Leeuwen", "Dekker", "Brouwer",    "de Wit",       "Dijkstra",       "Smits",
    "de Graaf",  "van der Meer", "van der Linden", "Kok", "Jacobs",     "de Haan",        "Vermeulen",
    "van den Berg", "van der Heijden", "'t Hart", "D'Hondt", "Hoekstra", "Koster",        "Prins",
    "Huisman",   "Kuipers",  "van Vliet", "Willems",    "Maas",         "Verhoeven",      "Schouten",
    "Post",      "Blom",     "van Beek",  "Gerritsen",  "Citro\xEBn",   "Ru\xEBl",         "Zo\xEB Andr\xE9",
    "van Oosterhout-Wijnbergen",
};
// clang-format on

const char* const kMalePrefix = "Dhr.";
const char* const kFemalePrefix = "Mevr.";
const char kInitials[] = "ABCDEFGHJKLMNPRSTW";

const char* const kDescriptions[] = {
    "Verlies onderneming",
    "Verlies uit aanmerkelijk belang",
    "Verlies box I",
    "Ondernemingsverlies",
    "Verlies uit werk en woning",
    "Negatief inkomen uit eigen woning",
    "Persoonsgebonden aftrekpost",
    "Verlies resultaat overige werkzaamheden",
    "Correctie verliesverrekening",
    "Verlies caf\xE9 De Gouden Leeuw",
    "Verlies eenmanszaak \x84"
    "De Hoek\x94",
    "Koersverlies \x80-obligaties",
    "Verlies onderneming, deel 2",
    "Verlies \"De Zon\" v.o.f.",
    // Longer than a description may be: cut to exactly 70 characters.
    "Verlies uit aanmerkelijk belang in Holding Van der Meer & Zonen B.V. te Utrecht",
};

constexpr size_t kMaxName = 30;
constexpr size_t kMaxDescription = 70;

template <size_t N>
const char* pick(SampleRng& rng, const char* const (&list)[N]) {
  return list[rng.below(N)];
}

std::string initials(SampleRng& rng) {
  std::string text;
  int count = static_cast<int>(rng.between(1, 3));
  for (int i = 0; i < count; ++i) {
    text += kInitials[rng.below(sizeof(kInitials) - 1)];
    text += '.';
  }
  return text;
}

std::string cut(std::string text, size_t max) {
  if (text.size() > max) text.resize(max);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

SampleGenerator::SampleGenerator(uint64_t seed, int64_t people, int64_t lines) : rng_(seed), line_count_(lines) {
  people_.reserve(static_cast<size_t>(people));
  for (int64_t i = 0; i < people; ++i) {
    people_.push_back(make_person());
    // About one in ten declarants has no losses at all, so that empty totals
    // occur in every sample database of some size.
    if (!rng_.percent(10)) with_losses_.push_back(i);
  }
  if (with_losses_.empty()) {
    for (int64_t i = 0; i < people; ++i) with_losses_.push_back(i);
  }
  if (people == 0) line_count_ = 0;  // lines need someone to belong to
}

SamplePerson SampleGenerator::make_person() {
  SamplePerson person;
  bool male = rng_.percent(55);
  std::string surname = pick(rng_, kSurnames);
  person.corresp_naam =
      cut(std::string(male ? kMalePrefix : kFemalePrefix) + " " + initials(rng_) + " " + surname, kMaxName);
  person.fiscal_partner = rng_.percent(60);
  if (person.fiscal_partner) {
    // The partner often keeps a name of their own; sometimes a double name.
    std::string partner_surname = rng_.percent(50) ? pick(rng_, kSurnames) : surname;
    if (rng_.percent(25)) partner_surname = surname + "-" + pick(rng_, kSurnames);
    person.p_naam =
        cut(std::string(male ? kFemalePrefix : kMalePrefix) + " " + initials(rng_) + " " + partner_surname, kMaxName);
  }
  return person;
}

std::string SampleGenerator::make_description() {
  std::string text = pick(rng_, kDescriptions);
  char year[8];
  std::snprintf(year, sizeof year, " %d", static_cast<int>(rng_.between(1999, 2008)));
  // The over-long description is cut before the year would fit.
  return cut(text + year, kMaxDescription);
}

int64_t SampleGenerator::make_amount() {
  uint64_t roll = rng_.below(100);
  int64_t euros;
  if (roll < 30) {
    euros = rng_.between(100, 999);
  } else if (roll < 70) {
    euros = rng_.between(1000, 9999);
  } else if (roll < 95) {
    euros = rng_.between(10000, 99999);
  } else {
    euros = rng_.between(100000, 999999);
  }
  int64_t units = euros * 10000;
  if (rng_.percent(25)) units += rng_.between(1, 99) * 100;  // some amounts carry cents
  // Corrections of earlier years are entered as negative amounts.
  return rng_.percent(20) ? -units : units;
}

bool SampleGenerator::next_line(SampleLine* line) {
  if (lines_made_ >= line_count_) return false;
  ++lines_made_;
  line->person = with_losses_[rng_.below(with_losses_.size())];
  const SamplePerson& person = people_[static_cast<size_t>(line->person)];
  line->declarant = person.fiscal_partner && rng_.percent(40) ? 2 : 1;
  line->omschrijving = make_description();
  line->amount_units = make_amount();
  return true;
}

SampleTotals::SampleTotals(int64_t people) {
  for (int d = 0; d < 2; ++d) {
    sums_[d].assign(static_cast<size_t>(people), 0);
    seen_[d].assign(static_cast<size_t>(people), 0);
  }
}

void SampleTotals::add(const SampleLine& line) {
  size_t d = line.declarant == 2 ? 1 : 0;
  sums_[d][static_cast<size_t>(line.person)] += line.amount_units;
  seen_[d][static_cast<size_t>(line.person)] = 1;
}

bool SampleTotals::has_lines(int64_t person, int declarant) const {
  return seen_[declarant == 2 ? 1 : 0][static_cast<size_t>(person)] != 0;
}

int64_t SampleTotals::sum_units(int64_t person, int declarant) const {
  return sums_[declarant == 2 ? 1 : 0][static_cast<size_t>(person)];
}

}  // namespace lossdb
