#pragma once
// Realistic sample content for the host's tables: declarants with Dutch names,
// loss lines with Dutch descriptions and amounts, and the totals that belong
// to them.
//
// Everything is derived from one seed number, so the same seed, person count
// and line count give the same database everywhere. Text is Windows-1252, as
// the tables store it. Lines come one at a time so that a million of them
// need no memory beyond the per-person totals.
#include <cstdint>
#include <string>
#include <vector>

#include "host/lossdb/sample_rng.h"

namespace lossdb {

struct SamplePerson {
  std::string corresp_naam;     // at most 30 characters
  std::string p_naam;           // the partner's name; empty without a fiscal partner
  bool fiscal_partner = false;  // stored as "J" / "N"
};

struct SampleLine {
  int64_t person = 0;        // index into the people, 0-based
  std::string omschrijving;  // at most 70 characters
  int64_t amount_units = 0;  // amount in ten-thousandths (currency units)
  int declarant = 1;         // 1 or 2; 2 only for people with a fiscal partner
};

class SampleGenerator {
 public:
  SampleGenerator(uint64_t seed, int64_t people, int64_t lines);

  const std::vector<SamplePerson>& people() const { return people_; }
  int64_t line_count() const { return line_count_; }

  // The next loss line; false once every line has been handed out.
  bool next_line(SampleLine* line);

 private:
  SamplePerson make_person();
  std::string make_description();
  int64_t make_amount();

  SampleRng rng_;
  std::vector<SamplePerson> people_;
  std::vector<int64_t> with_losses_;  // people who get loss lines
  int64_t line_count_;
  int64_t lines_made_ = 0;
};

// The sum of the amounts per person and declarant, as the totals tables
// should hold it: empty (has_lines false) for a declarant without lines.
class SampleTotals {
 public:
  explicit SampleTotals(int64_t people);

  void add(const SampleLine& line);
  bool has_lines(int64_t person, int declarant) const;
  int64_t sum_units(int64_t person, int declarant) const;

 private:
  std::vector<int64_t> sums_[2];
  std::vector<uint8_t> seen_[2];
};

}  // namespace lossdb
