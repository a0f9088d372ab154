#pragma once
// The declarant view: the tables of DataModule1 open for one belastingplichtige
// (the call state's belastingplichtige ID) and one declarant (the call state's
// declarant).
//
// Tbl_Belastingplichtige stands on the belastingplichtige's record,
// Tbl_Verliezen shows that record's loss lines of the declarant, Tbl_Totalen
// its row of the declarant's totals table (B_Totalen for 1, P_Totalen for 2).
// Tbl_EindTotaal is pointed at the declarant's totals table only when the
// view closes, to store the total there for the host.
//
// Failures of the opening are shown on the screen and end it. A view that
// does not stand on the call's belastingplichtige (a failed opening, or an ID
// that matches no record) is refused: its tables are closed at once, so it
// shows no line and takes no edit, and its closing stores nothing.
#include <cstdint>

namespace data {
class Table;
}

namespace store {

// Opens the view for the call state's declarant and belastingplichtige, after
// making sure the belastingplichtige's totals row exists.
void OpenDeclarantView();

// Settles pending edits, brings the declarant's total up to date when a loss
// line changed since the last recomputation, stores it in the declarant's
// totals table and closes every table. Errors go to the caller; the tables
// stay as they are at that moment. When the total cannot be counted (the
// statement failed, and said so) nothing is stored and the closing ends with
// a silent abort, the view still open.
void CloseDeclarantView();

// Makes sure `table` (a totals table) holds a row with ID `id`, appending one
// that holds only the ID when it does not. Failures are shown ("Fout: Fill ").
void EnsureTotalsRow(data::Table& table, int32_t id);

// Posts, saves and refreshes each of Tbl_Verliezen, Tbl_Totalen and
// Tbl_EindTotaal that holds a pending row. Errors go to the caller.
void PostPendingEdits();

// True once an opening got through all its steps, until the view closes.
// Only a view that opened completely has a total that may be stored.
bool DeclarantViewComplete();

// True after an opening that failed or found no record for the call's ID,
// until the next opening: such a view takes no edit and stores nothing.
bool DeclarantViewRefused();

}  // namespace store
