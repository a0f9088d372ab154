#pragma once
// TDataModule1: the data module that owns every table, query and data source
// of the library, and the one instance DataModule1 that lives from start-up
// to unload.
//
// Creating it opens nothing: its creation handler (DataModuleCreate) only
// points every table and query at the run-time alias "ZENTRA09". The design
// settings (table names, persistent fields, display formats) are made in the
// constructor; filters, indexes, master links and the totals tables' names
// are set at run time by the declarant view and stay on the components after
// the tables close.
//
// The loss table's events stamp each posted line with the call's declarant
// and clear the totals-current flag of the call state on every insert, edit,
// post and delete; they reach the window only through store::ActiveScreen().
// Every post of a loss line or a total, and every delete of a line, is saved
// at once (one atomic save of that table), whoever made it: the grid when the
// user leaves a line included. So a line the user saw accepted survives a
// host that dies, and no other workstation waits for this one's writer lock
// while the window stays open.
#include <string>

#include "platform/base/component.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/query.h"
#include "platform/data/table.h"

namespace store {

// The alias every table and query uses at run time.
inline constexpr const char* RuntimeAliasName = "ZENTRA09";
// The alias the components name at design time; replaced before anything opens.
inline constexpr const char* DesignAliasName = "ZENTRA";

class TDataModule1 : public base::Component {
 public:
  explicit TDataModule1(base::Component* owner = nullptr);
  // Clears DataModule1 when it is this module.
  ~TDataModule1() override;

  // The belastingplichtige records (read only).
  data::Table* Tbl_Belastingplichtige;
  data::Field* Tbl_BelastingplichtigeID;
  data::Field* Tbl_BelastingplichtigeCORRESP_NAAM;
  data::Field* Tbl_BelastingplichtigeP_NAAM;
  data::Field* Tbl_BelastingplichtigeFISCAAL_PARTNER;
  data::DataSource* DtSrc_Belastingplichtige;

  // The loss lines, source of the loss grid.
  data::Table* Tbl_Verliezen;
  data::Field* Tbl_VerliezenID;
  data::Field* Tbl_VerliezenOMSCHRIJVING;
  data::Field* Tbl_VerliezenBEDRAG;
  data::Field* Tbl_VerliezenAANGEVER;
  data::DataSource* DtSrc_Verliezen;

  // The declarant's totals row, shown on the page "Overzicht".
  data::Table* Tbl_Totalen;
  data::Field* Tbl_TotalenID;
  data::Field* Tbl_TotalenVERLIEZEN;
  data::DataSource* DtSrc_Totalen;

  // A second view on the same totals row, written only when the view closes.
  data::Table* Tbl_EindTotaal;
  data::Field* Tbl_EindTotaalVERLIEZEN;
  data::Field* Tbl_EindTotaalID;

  // Runs the totals statement.
  data::Query* Qry_Totalen;

  // Creation handler: ApplyRuntimeAlias.
  void DataModuleCreate();
  // Every owned table or query (or kind derived from either), in order of
  // ownership, gets DatabaseName RuntimeAliasName. Opens nothing, touches no
  // other component.
  void ApplyRuntimeAlias();

  // Events of the loss table and its data source.
  void Tbl_VerliezenBeforePost(data::DataSet& dataset);
  void Tbl_VerliezenNewRecord(data::DataSet& dataset);
  void Tbl_VerliezenAfterInsert(data::DataSet& dataset);
  void Tbl_VerliezenAfterEdit(data::DataSet& dataset);
  void Tbl_VerliezenAfterPost(data::DataSet& dataset);
  void Tbl_VerliezenAfterDelete(data::DataSet& dataset);
  void DtSrc_VerliezenStateChange(data::DataSource& source);
  // After post of either totals table: saves the row at once.
  void TotalsAfterPost(data::DataSet& dataset);

 private:
  void CreateComponents();
  void BindEvents();
};

// The data module of this load; null before CreateDataModule1 and after the
// module is destroyed.
extern TDataModule1* DataModule1;

// Creates DataModule1, owned by owner (the application object; null leaves
// it to DestroyDataModule1). Start-up calls this once.
TDataModule1* CreateDataModule1(base::Component* owner);
// Destroys DataModule1 (closing any open table) unless it is already gone.
void DestroyDataModule1();

// The physical directory of a database alias as the engine describes it
// (DbiGetDatabaseDesc), or "" when the engine does not know the alias or
// fails in any way. Reports nothing.
std::string AliasPath(const std::string& alias);

}  // namespace store
