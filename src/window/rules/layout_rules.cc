#include "src/window/rules/layout_rules.h"

#include <cmath>
#include <limits>

#include "platform/base/errors.h"

namespace window_rules {

namespace {

// a / b rounded away from zero, for b > 0.
int64_t DivideAwayFromZero(int64_t a, int64_t b) {
  return a >= 0 ? (a + b - 1) / b : -((-a + b - 1) / b);
}

int64_t DivideUp(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

int ScreenFactor(int screen_width) { return screen_width / 640; }

int64_t RoundAwayFromZero(long double x) {
  // 2^63 is exactly representable; everything at or beyond it does not fit.
  constexpr long double kLimit = 9223372036854775808.0L;
  if (std::isnan(x) || x >= kLimit || x < -kLimit) {
    throw base::RangeError("Waarde buiten het bereik van een geheel getal");
  }
  long double whole = std::trunc(x);
  int64_t result = static_cast<int64_t>(whole);
  if (whole == x) return result;
  if (x >= 0) {
    if (result == std::numeric_limits<int64_t>::max()) throw base::RangeError("Waarde buiten het bereik van een geheel getal");
    return result + 1;
  }
  if (result == std::numeric_limits<int64_t>::min()) throw base::RangeError("Waarde buiten het bereik van een geheel getal");
  return result - 1;
}

LossPageLayout LayOutLossPage(const LossPageInput& in) {
  LossPageLayout out;
  out.grid_height = in.page_height - in.note_height - in.bar_height - 5;
  out.grid_width = in.page_width - 2 * in.screen_factor;
  out.note_top = in.bar_top - in.note_height;
  return out;
}

LossColumns LossColumnWidths(int grid_width) {
  // 0.85 and 0.1 of a whole width as exact fractions: the same answer as the
  // extended-precision product, without depending on how the FPU is set.
  LossColumns c;
  c.description = static_cast<int>(DivideAwayFromZero(int64_t{grid_width} * 85, 100));
  c.amount = static_cast<int>(DivideAwayFromZero(int64_t{grid_width} * 10, 100));
  if (c.description + c.amount < grid_width) c.amount = grid_width - c.description;
  return c;
}

void FitGridColumns(GridGeometry& grid) {
  const int n = static_cast<int>(grid.column_widths.size());
  if (n == 0) return;

  int64_t total = 0;
  for (int w : grid.column_widths) total += w;
  if (grid.has_column_lines) total += n;  // one pixel of line per column

  int64_t usable = int64_t{grid.grid_width} - grid.scroll_bar_width;
  if (grid.has_indicator) usable -= grid.has_column_lines ? 12 : 11;
  if (grid.border == GridBorder::Single3D) usable -= 4;
  if (grid.border == GridBorder::SingleFlat) usable -= 2;

  int64_t change = 0;
  if (usable > total) change = (usable - total) / n;
  if (usable < total) change = -DivideUp(total - usable, n);
  if (change == 0) return;
  for (int& w : grid.column_widths) {
    int64_t widened = w + change;
    w = widened < 0 ? 0 : static_cast<int>(widened);
  }
}

int NormalizeLabelHeight(int height) {
  if (height < 21) height = 18;
  if (height >= 21 && height <= 35) height = 35;
  if (height >= 36 && height <= 40) height = 40;
  return height;
}

StatusPanels StatusPanelWidths(int window_width) {
  return StatusPanels{window_width / 8, window_width / 3, window_width / 7};
}

Bounds ProgressBar1Bounds(int window_width, const StatusPanels& panels, int screen_factor, int bar_top,
                          int bar_height) {
  Bounds b;
  b.left = panels.panel0 + 4 + panels.panel1 + panels.panel2;
  b.width = window_width - panels.panel0 - panels.panel1 - panels.panel2 - 25 * screen_factor;
  if (b.width < 0) b.width = 0;
  b.top = bar_top;
  b.height = bar_height;
  return b;
}

int TabWidth(int window_width, int screen_factor) {
  int width = (window_width - 12 * screen_factor) / 2;
  return width < 0 ? 0 : width;
}

}  // namespace window_rules
