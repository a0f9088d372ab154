#pragma once
// A fresh alias directory with the host's four tables, DataModule1 on it, a
// recorded screen and a clean call state, for each test of the store.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/database.h"
#include "tests/support/host_db_fixture.h"
#include "src/store/screen.h"

namespace store_test {

// Records what the store shows, one text per call: "error:<text>",
// "warning:<text>", "box:<text>", "max:<n>", "position:<n>", "step",
// "column:<n>", "state".
class RecordingScreen : public store::Screen {
 public:
  void ShowErrorDialog(const std::string& text) override { log.push_back("error:" + text); }
  void ShowWarningDialog(const std::string& text) override { log.push_back("warning:" + text); }
  void ShowSystemMessageBox(const std::string& text) override { log.push_back("box:" + text); }
  void SetProgressMax(int max) override { log.push_back("max:" + std::to_string(max)); }
  void SetProgressPosition(int position) override { log.push_back("position:" + std::to_string(position)); }
  void StepProgress() override { log.push_back("step"); }
  void SetLossGridColumn(int column) override { log.push_back("column:" + std::to_string(column)); }
  void ShowDatasetState() override { log.push_back("state"); }

  // The messages only (errors, warnings, boxes), in order.
  std::vector<std::string> messages() const;
  // Everything but the status-bar updates, in order.
  std::vector<std::string> without_states() const;

  std::vector<std::string> log;
};

struct LossLine {
  int id;
  std::string omschrijving;
  double bedrag;
  std::string aangever;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Seeding, written to the files before the store opens anything.
  void AddBelastingplichtige(int id, const std::string& name, const std::string& fiscaal_partner = "N");
  void AddLoss(int id, const std::string& omschrijving, double bedrag, const std::string& aangever);
  // A totals row; no value leaves VERLIEZEN empty.
  void AddTotal(const std::string& table, int id, std::optional<double> verliezen = std::nullopt);

  // Reading the files as the host would, through a database of its own.
  // nullopt for an empty VERLIEZEN; throws when the row is missing.
  std::optional<double> StoredTotal(const std::string& table, int id);
  int TotalsRows(const std::string& table, int id);
  std::vector<LossLine> StoredLines();

  // Sets the call state as GetVerliezen does.
  void Call(int declarant, int belastingplichtige_id);

  std::unique_ptr<hostdb::HostDbFolder> db_;
  std::string dir_;
  RecordingScreen screen_;
};

}  // namespace store_test
