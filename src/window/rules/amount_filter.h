#pragma once
// The characters that the amount column of the loss grid lets through.

namespace window_rules {

// Leaves key as it is for backspace (8), '%', '\'', '-' and the digits '0' to
// '9'; sets it to 0 (dropped) for every other character, among them 'E',
// '+', ',', '.', space, Enter and Tab. What the amount field then still
// refuses as no part of a number ('%', '\'') the cell editor rejects itself.
void FilterAmountKey(char& key);

}  // namespace window_rules
