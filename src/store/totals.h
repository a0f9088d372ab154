#pragma once
// Keeping each declarant's stored total equal to the sum of its loss lines.
//
// RecomputeTotals runs one local-SQL statement that sets VERLIEZEN of the
// belastingplichtige's row in the declarant's totals table to the sum of the
// declarant's loss amounts, but only when the call state's totals-current flag
// is cleared, that is when a loss line changed since the last recomputation
// that succeeded. CommitControlDataset first brings the pending edit of the
// focused control's table to the files so that the statement sees it.
// All of it runs on an open declarant view.
#include <string>

namespace store {

struct ControlInfo;

// Runs the totals statement when the flag is cleared and refreshes
// Tbl_Totalen. A failing statement is shown ("DB-Fout verliezen ") and leaves
// the flag cleared, so that the next command tries again.
void RecomputeTotals();

// Commits the table behind a data-aware control (exactly a data grid, a
// data-aware edit box or a data-aware lookup combo box): enters edit mode,
// posts, saves and refreshes, and returns the table component's name. Returns
// "" and does nothing for no control, another kind of control, a control
// without table, or a table that shows no row. A failure is shown
// ("Fout: ") and gives "".
std::string CommitControlDataset(const ControlInfo* control);

// CommitControlDataset, then RecomputeTotals when the committed table was
// Tbl_Verliezen.
void CommitAndRecompute(const ControlInfo* control);

// How many failed commits and totals statements have been shown to the user
// so far. A command that saw the number change knows its save was refused
// and already reported, and goes no further.
int ReportedSaveFailures();

}  // namespace store
