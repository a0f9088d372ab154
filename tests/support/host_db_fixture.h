#pragma once
// A fresh folder holding the host's four tables, for tests that seed them,
// run the library on them and read back what it wrote.
//
// The folder lies under the system's temporary folder with a name that
// starts with the given prefix; it and everything in it are removed when the
// object goes. Every call opens the files through a database of its own, as
// the host would, so nothing is cached between a write and a read.
// Failures throw std::runtime_error or the engine's errors.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/value.h"

namespace hostdb {

// A row of Verliezen.db as the file holds it; nullopt or "" where empty.
struct LossRow {
  std::optional<int> id;
  std::string omschrijving;
  std::optional<double> bedrag;
  std::string aangever;
};

class HostDbFolder {
 public:
  explicit HostDbFolder(const std::string& prefix);
  ~HostDbFolder();
  HostDbFolder(const HostDbFolder&) = delete;
  HostDbFolder& operator=(const HostDbFolder&) = delete;

  const std::string& dir() const { return dir_; }

  // One row with the named fields set, the others empty.
  void Insert(const std::string& table, const std::vector<std::pair<std::string, engine::Value>>& values);

  // Seeding. An empty fiscaal_partner leaves FISCAAL_PARTNER empty; no amount
  // leaves BEDRAG or VERLIEZEN empty.
  void AddBelastingplichtige(int id, const std::string& name, const std::string& partner_name,
                             const std::string& fiscaal_partner);
  void AddLoss(int id, const std::string& omschrijving, std::optional<double> bedrag, const std::string& aangever);
  void AddTotal(const std::string& table, int id, std::optional<double> verliezen);

  // Reading. StoredTotal is nullopt for an empty VERLIEZEN and throws when
  // the table has no row with that ID.
  std::optional<double> StoredTotal(const std::string& table, int id) const;
  int TotalsRows(const std::string& table, int id) const;
  std::vector<LossRow> LossRows() const;

 private:
  std::string dir_;
};

}  // namespace hostdb
