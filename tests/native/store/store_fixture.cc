#include "tests/native/store/store_fixture.h"

#include "platform/engine/alias.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"

namespace store_test {

std::vector<std::string> RecordingScreen::messages() const {
  std::vector<std::string> out;
  for (const auto& entry : log) {
    if (entry.rfind("error:", 0) == 0 || entry.rfind("warning:", 0) == 0 || entry.rfind("box:", 0) == 0) {
      out.push_back(entry);
    }
  }
  return out;
}

std::vector<std::string> RecordingScreen::without_states() const {
  std::vector<std::string> out;
  for (const auto& entry : log) {
    if (entry != "state") out.push_back(entry);
  }
  return out;
}

void StoreTest::SetUp() {
  db_ = std::make_unique<hostdb::HostDbFolder>("vz_store_");
  dir_ = db_->dir();
  engine::define_alias(store::RuntimeAliasName, dir_);
  entry::reset_call_state();
  store::SetScreen(&screen_);
  store::CreateDataModule1(nullptr);
}

void StoreTest::TearDown() {
  store::DestroyDataModule1();
  store::SetScreen(nullptr);
  entry::reset_call_state();
  engine::forget_alias(store::RuntimeAliasName);
  db_.reset();
}

void StoreTest::AddBelastingplichtige(int id, const std::string& name, const std::string& fiscaal_partner) {
  db_->Insert("Belplichtige.db",
              {{"ID", engine::Value(id)}, {"CORRESP_NAAM", engine::Value(name)}, {"P_NAAM", engine::Value("P " + name)},
               {"FISCAAL_PARTNER", engine::Value(fiscaal_partner)}});
}

void StoreTest::AddLoss(int id, const std::string& omschrijving, double bedrag, const std::string& aangever) {
  db_->AddLoss(id, omschrijving, bedrag, aangever);
}

void StoreTest::AddTotal(const std::string& table, int id, std::optional<double> verliezen) {
  db_->AddTotal(table, id, verliezen);
}

std::optional<double> StoreTest::StoredTotal(const std::string& table, int id) { return db_->StoredTotal(table, id); }

int StoreTest::TotalsRows(const std::string& table, int id) { return db_->TotalsRows(table, id); }

std::vector<LossLine> StoreTest::StoredLines() {
  std::vector<LossLine> lines;
  for (const hostdb::LossRow& row : db_->LossRows()) {
    lines.push_back({row.id.value_or(0), row.omschrijving, row.bedrag.value_or(0.0), row.aangever});
  }
  return lines;
}

void StoreTest::Call(int declarant, int belastingplichtige_id) {
  entry::call_state().declarant = declarant;
  entry::call_state().belastingplichtige_id = belastingplichtige_id;
}

}  // namespace store_test
