#pragma once
// The states of a data set, in the order in which data-aware controls and the
// status bar know them. Only inactive, browse, edit, insert, set-key and
// opening are ever entered by the data sets of this layer; the others exist so
// that code which maps every state (the status bar) has one name per state.
namespace data {

enum class DataSetState {
  Inactive,      // closed
  Browse,        // open, no pending row
  Edit,          // the current row is being changed
  Insert,        // a new row is pending
  SetKey,        // a search by key is being prepared
  CalcFields,    // calculated fields are being computed
  Filter,        // a filter is being evaluated
  NewValue,
  OldValue,
  CurValue,
  BlockRead,
  InternalCalc,
  Opening,       // between "open" being asked and the first row being read
};

// True for the two states that hold a pending row.
inline bool is_editing(DataSetState s) { return s == DataSetState::Edit || s == DataSetState::Insert; }

}  // namespace data
