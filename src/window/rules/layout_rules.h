#pragma once
// The arithmetic of the loss window's layout. The window's resize handler
// measures its controls, asks these functions and applies the answers; kept
// free of Win32 so the numbers can be checked on their own.
#include <cstdint>
#include <vector>

namespace window_rules {

// The screen factor that widens some margins on wide screens: screen width
// divided by 640, rounded down (0 below 640, 1 up to 1279, 2 up to 1919...).
int ScreenFactor(int screen_width);

// x when it is whole; otherwise its whole part moved one step away from zero
// (2.25 -> 3, -2.25 -> -3). Throws base::RangeError when x is NaN or the
// result would not fit 64 bits.
int64_t RoundAwayFromZero(long double x);

// Where the grid, the note and the status bar of the page "Verliezen" go: the
// grid fills the page above the note, 5 pixels clear of it, and is
// 2 x screen factor narrower than the page; the note rests on the status bar.
struct LossPageInput {
  int page_width = 0;
  int page_height = 0;
  int note_height = 0;
  int bar_height = 0;
  int bar_top = 0;
  int screen_factor = 0;
};
struct LossPageLayout {
  int grid_width = 0;
  int grid_height = 0;
  int note_top = 0;
};
LossPageLayout LayOutLossPage(const LossPageInput& in);

// The loss grid's two columns before fitting: the description 0.85 and the
// amount 0.1 of the grid width, each rounded away from zero; then the amount
// column takes whatever is left of the grid width. Whole pixels are used, so
// the result does not depend on the processor's floating-point precision.
struct LossColumns {
  int description = 0;
  int amount = 0;
};
LossColumns LossColumnWidths(int grid_width);

// A data grid as far as fitting its columns goes.
enum class GridBorder { None, Single3D, SingleFlat };
struct GridGeometry {
  std::vector<int> column_widths;
  int grid_width = 0;
  int scroll_bar_width = 0;  // the system's vertical scroll bar width
  bool has_column_lines = false;
  bool has_indicator = false;  // the row-indicator column at the left
  GridBorder border = GridBorder::Single3D;
};

// Fits the columns to the grid's usable width (grid width less the scroll
// bar, the indicator column and the border): a surplus is shared out evenly,
// rounded down, the rest stays at the right edge; a shortage is taken evenly
// from every column, rounded up, so the columns always fit. A column never
// gets a negative width (a very narrow grid leaves columns at 0).
void FitGridColumns(GridGeometry& grid);

// Label heights snap to three values: below 21 -> 18, 21..35 -> 35,
// 36..40 -> 40; taller labels keep their height. Applies only to labels whose
// tag is 0; the window checks the tag.
int NormalizeLabelHeight(int height);

// Widths of status panels 0, 1 and 2 for a window of this outer width:
// 1/8, 1/3 and 1/7 of it, rounded down. Panel 3 stretches to the bar's end.
struct StatusPanels {
  int panel0 = 0;
  int panel1 = 0;
  int panel2 = 0;
};
StatusPanels StatusPanelWidths(int window_width);

// The overview page's progress bar over panel 3 of its status bar: it starts
// 4 pixels after panels 0 to 2 and ends 25 x screen factor short of the
// window's width (never narrower than 0). Top and height follow the status
// bar as it lies on its page.
struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
Bounds ProgressBar1Bounds(int window_width, const StatusPanels& panels, int screen_factor, int bar_top,
                          int bar_height);

// Width of each of the two page tabs: together they span the window's width
// less 12 x screen factor. Never below 0.
int TabWidth(int window_width, int screen_factor);

}  // namespace window_rules
