#include "src/window/rules/amount_filter.h"

namespace window_rules {

void FilterAmountKey(char& key) {
  bool kept = key == 8 || key == '%' || key == '\'' || key == '-' || (key >= '0' && key <= '9');
  if (!kept) key = 0;
}

}  // namespace window_rules
