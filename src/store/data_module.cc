#include "src/store/data_module.h"

#include <cstring>
#include <vector>

#include "platform/engine/dbi.h"
#include "src/entry/call_state.h"
#include "src/store/save_changes.h"
#include "src/store/screen.h"

namespace store {

TDataModule1* DataModule1 = nullptr;

namespace {

// Money fields show whole units with thousands grouping, no currency symbol.
constexpr const char* kMoneyFormat = "#,0";

data::Table* MakeTable(base::Component* owner, const char* name, const char* table_name) {
  auto* table = new data::Table(owner, name);
  table->set_database_name(DesignAliasName);
  table->set_table_name(table_name);
  return table;
}

data::Field* MakeField(base::Component* owner, data::DataSet* dataset, const std::string& field_name) {
  return new data::Field(owner, dataset->name() + field_name, dataset, field_name);
}

data::DataSource* MakeSource(base::Component* owner, const char* name, data::DataSet* dataset) {
  auto* source = new data::DataSource(owner, name);
  source->set_dataset(dataset);
  return source;
}

}  // namespace

TDataModule1::TDataModule1(base::Component* owner) : base::Component(owner, "DataModule1") {
  CreateComponents();
  BindEvents();
  DataModuleCreate();
}

TDataModule1::~TDataModule1() {
  if (DataModule1 == this) DataModule1 = nullptr;
}

// The components in the order the module owns them; ApplyRuntimeAlias walks
// them in this order.
void TDataModule1::CreateComponents() {
  Tbl_Belastingplichtige = MakeTable(this, "Tbl_Belastingplichtige", "Belplichtige.db");
  Tbl_BelastingplichtigeID = MakeField(this, Tbl_Belastingplichtige, "ID");
  Tbl_BelastingplichtigeID->set_read_only(true);
  Tbl_BelastingplichtigeCORRESP_NAAM = MakeField(this, Tbl_Belastingplichtige, "CORRESP_NAAM");
  Tbl_BelastingplichtigeP_NAAM = MakeField(this, Tbl_Belastingplichtige, "P_NAAM");
  Tbl_BelastingplichtigeFISCAAL_PARTNER = MakeField(this, Tbl_Belastingplichtige, "FISCAAL_PARTNER");
  DtSrc_Belastingplichtige = MakeSource(this, "DtSrc_Belastingplichtige", Tbl_Belastingplichtige);

  Tbl_Verliezen = MakeTable(this, "Tbl_Verliezen", "Verliezen");
  Tbl_VerliezenID = MakeField(this, Tbl_Verliezen, "ID");
  Tbl_VerliezenOMSCHRIJVING = MakeField(this, Tbl_Verliezen, "OMSCHRIJVING");
  Tbl_VerliezenBEDRAG = MakeField(this, Tbl_Verliezen, "BEDRAG");
  Tbl_VerliezenBEDRAG->set_display_format(kMoneyFormat);
  Tbl_VerliezenAANGEVER = MakeField(this, Tbl_Verliezen, "AANGEVER");
  DtSrc_Verliezen = MakeSource(this, "DtSrc_Verliezen", Tbl_Verliezen);

  Tbl_Totalen = MakeTable(this, "Tbl_Totalen", "B_Totalen");
  Tbl_TotalenID = MakeField(this, Tbl_Totalen, "ID");
  Tbl_TotalenVERLIEZEN = MakeField(this, Tbl_Totalen, "VERLIEZEN");
  Tbl_TotalenVERLIEZEN->set_display_format(kMoneyFormat);
  DtSrc_Totalen = MakeSource(this, "DtSrc_Totalen", Tbl_Totalen);

  Tbl_EindTotaal = MakeTable(this, "Tbl_EindTotaal", "B_Totalen.DB");
  Tbl_EindTotaalVERLIEZEN = MakeField(this, Tbl_EindTotaal, "VERLIEZEN");
  Tbl_EindTotaalVERLIEZEN->set_display_format(kMoneyFormat);
  Tbl_EindTotaalID = MakeField(this, Tbl_EindTotaal, "ID");

  Qry_Totalen = new data::Query(this, "Qry_Totalen");
  Qry_Totalen->set_database_name(DesignAliasName);
}

void TDataModule1::BindEvents() {
  // The store's tables write each change through to their files at once: a
  // change whose save fails (a full disk) is dropped by the engine and the
  // row stays pending in the grid, so nothing the user typed is lost and the
  // next post tries again. The saves after each post below then find nothing
  // left to write and let go of the writer lock.
  for (data::Table* table : {Tbl_Verliezen, Tbl_Totalen, Tbl_EindTotaal}) table->set_save_each_write(true);
  Tbl_Verliezen->before_post = [this](data::DataSet& ds) { Tbl_VerliezenBeforePost(ds); };
  Tbl_Verliezen->on_new_record = [this](data::DataSet& ds) { Tbl_VerliezenNewRecord(ds); };
  Tbl_Verliezen->after_insert = [this](data::DataSet& ds) { Tbl_VerliezenAfterInsert(ds); };
  Tbl_Verliezen->after_edit = [this](data::DataSet& ds) { Tbl_VerliezenAfterEdit(ds); };
  Tbl_Verliezen->after_post = [this](data::DataSet& ds) { Tbl_VerliezenAfterPost(ds); };
  Tbl_Verliezen->after_delete = [this](data::DataSet& ds) { Tbl_VerliezenAfterDelete(ds); };
  DtSrc_Verliezen->on_state_change = [this](data::DataSource& src) { DtSrc_VerliezenStateChange(src); };
  Tbl_Totalen->after_post = [this](data::DataSet& ds) { TotalsAfterPost(ds); };
  Tbl_EindTotaal->after_post = [this](data::DataSet& ds) { TotalsAfterPost(ds); };
}

void TDataModule1::DataModuleCreate() { ApplyRuntimeAlias(); }

void TDataModule1::ApplyRuntimeAlias() {
  for (base::Component* component : components()) {
    if (auto* table = dynamic_cast<data::Table*>(component)) {
      table->set_database_name(RuntimeAliasName);
    } else if (auto* query = dynamic_cast<data::Query*>(component)) {
      query->set_database_name(RuntimeAliasName);
    }
  }
}

// Every posted line carries the declarant current at that moment; the integer
// lands in the alpha field as "1" or "2".
void TDataModule1::Tbl_VerliezenBeforePost(data::DataSet&) {
  Tbl_VerliezenAANGEVER->set_int(entry::call_state().declarant);
}

// A new line starts in the description column.
void TDataModule1::Tbl_VerliezenNewRecord(data::DataSet&) {
  if (Screen* screen = ActiveScreen()) screen->SetLossGridColumn(0);
}

void TDataModule1::Tbl_VerliezenAfterInsert(data::DataSet&) { entry::call_state().totals_current = false; }

// Entering edit mode alone clears the flag, changed or not.
void TDataModule1::Tbl_VerliezenAfterEdit(data::DataSet&) { entry::call_state().totals_current = false; }

// The flag is cleared first: a line that could not be saved still counts as
// changed.
void TDataModule1::Tbl_VerliezenAfterPost(data::DataSet& dataset) {
  entry::call_state().totals_current = false;
  SaveNow(dataset);
}

void TDataModule1::Tbl_VerliezenAfterDelete(data::DataSet& dataset) {
  entry::call_state().totals_current = false;
  SaveNow(dataset);
}

void TDataModule1::TotalsAfterPost(data::DataSet& dataset) { SaveNow(dataset); }

void TDataModule1::DtSrc_VerliezenStateChange(data::DataSource&) {
  if (Screen* screen = ActiveScreen()) screen->ShowDatasetState();
}

TDataModule1* CreateDataModule1(base::Component* owner) {
  DataModule1 = new TDataModule1(owner);
  return DataModule1;
}

void DestroyDataModule1() {
  delete DataModule1;  // the destructor clears DataModule1
}

std::string AliasPath(const std::string& alias) {
  // The record and the name are plain buffers that are released on every
  // path out; the name goes to the engine as it stands, byte for byte.
  std::vector<char> name(alias.begin(), alias.end());
  name.push_back('\0');
  std::vector<unsigned char> record(sizeof(engine::DBDesc), 0);
  auto* desc = reinterpret_cast<engine::DBDesc*>(record.data());
  int result;
  try {
    result = engine::DbiGetDatabaseDesc(name.data(), desc);
  } catch (...) {
    return "";
  }
  if (result != engine::DBIERR_NONE) return "";
  constexpr size_t kMaxPath = sizeof(desc->szPhyName) - 1;  // 260 characters
  return std::string(desc->szPhyName, strnlen(desc->szPhyName, kMaxPath));
}

}  // namespace store
