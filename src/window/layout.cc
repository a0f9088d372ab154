// The loss window's resize handler: after the form sizer has scaled every
// control in proportion, it puts right what proportional scaling gets wrong.
// The numbers come from the window's layout rules; this file measures the
// controls, asks the rules and applies their answers.
#include <exception>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/label.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/status_bar.h"
#include "src/window/hoofd.h"
#include "src/window/rules/layout_rules.h"

namespace {

int CurrentScreenFactor() { return window_rules::ScreenFactor(ui::Application::screen_width()); }

// The grid's border as the window shows it: the sunken client edge is the
// three-dimensional single border, a plain border line the flat one.
window_rules::GridBorder BorderOf(const ui::DbGrid& grid) {
  LONG_PTR ex_style = GetWindowLongPtrA(grid.handle(), GWL_EXSTYLE);
  LONG_PTR style = GetWindowLongPtrA(grid.handle(), GWL_STYLE);
  if (ex_style & WS_EX_CLIENTEDGE) return window_rules::GridBorder::Single3D;
  if (style & WS_BORDER) return window_rules::GridBorder::SingleFlat;
  return window_rules::GridBorder::None;
}

}  // namespace

void TFrm_Hoofd::GTDBForm1GTOnResize() {
  const int factor = CurrentScreenFactor();
  // The tabs come first: setting their width makes the page control place its
  // pages in its display area again, so the loss page is laid out in the
  // page's final size.
  PageControl1->set_tab_width(window_rules::TabWidth(width(), factor));

  LayoutLossPage(*DBGrid_Verliezen);
  NormalizeLabelHeights();
  SetStatusPanelWidths(*StatusBar_Verliezen);
  SetStatusPanelWidths(*StatusBar_Overzicht);

  // The column widths already leave room for the vertical scroll bar; show it
  // even when every line fits, so the columns never stop short of it.
  ShowScrollBar(DBGrid_Verliezen->handle(), SB_VERT, TRUE);

  window_rules::StatusPanels panels{StatusBar_Overzicht->panel(0).width, StatusBar_Overzicht->panel(1).width,
                                    StatusBar_Overzicht->panel(2).width};
  // Across panel 3 of the overview's bar. Its top and height are those of the
  // bar on its page, which inside the bar lies below what the bar shows: the
  // overview has no progress to show, so the bar stays out of sight.
  window_rules::Bounds progress = window_rules::ProgressBar1Bounds(
      width(), panels, factor, StatusBar_Overzicht->top(), StatusBar_Overzicht->height());
  ProgressBar1->set_bounds(progress.left, progress.top, progress.width, progress.height);
}

void TFrm_Hoofd::LayoutLossPage(ui::DbGrid& grid) {
  window_rules::LossPageInput in;
  in.page_width = TbSht_Verliezen->width();
  in.page_height = TbSht_Verliezen->height();
  in.note_height = Memo_Verliezen->height();
  in.bar_height = StatusBar_Verliezen->height();
  in.bar_top = StatusBar_Verliezen->top();
  in.screen_factor = CurrentScreenFactor();
  window_rules::LossPageLayout layout = window_rules::LayOutLossPage(in);

  grid.set_height(layout.grid_height);
  grid.set_width(layout.grid_width);
  Memo_Verliezen->set_top(layout.note_top);

  window_rules::LossColumns columns = window_rules::LossColumnWidths(layout.grid_width);
  if (grid.column_count() >= 2) {
    grid.set_column_width(0, columns.description);
    grid.set_column_width(1, columns.amount);
  }
  FitGridColumns(grid);
}

void TFrm_Hoofd::FitGridColumns(ui::DbGrid& grid) {
  window_rules::GridGeometry geometry;
  for (int i = 0; i < grid.column_count(); ++i) geometry.column_widths.push_back(grid.column(i).width);
  geometry.grid_width = grid.width();
  geometry.scroll_bar_width = ui::Application::vertical_scroll_bar_width();
  geometry.has_column_lines = grid.options().column_lines;
  geometry.has_indicator = grid.options().indicator;
  geometry.border = BorderOf(grid);
  window_rules::FitGridColumns(geometry);
  for (int i = 0; i < grid.column_count(); ++i) {
    grid.set_column_width(i, geometry.column_widths[static_cast<size_t>(i)]);
  }
}

void TFrm_Hoofd::NormalizeLabelHeights() {
  const std::vector<base::Component*>& owned = components();
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    auto* label = dynamic_cast<ui::Label*>(*it);
    if (!label || label->tag() != 0) continue;
    int height = window_rules::NormalizeLabelHeight(label->height());
    if (height != label->height()) label->set_height(height);
  }
}

void TFrm_Hoofd::SetStatusPanelWidths(ui::StatusBar& bar) {
  try {
    window_rules::StatusPanels panels = window_rules::StatusPanelWidths(width());
    bar.set_panel_width(0, panels.panel0);
    bar.set_panel_width(1, panels.panel1);
    bar.set_panel_width(2, panels.panel2);
  } catch (const std::exception&) {
    ui::message_dialog("Fout: Statusbarvakjes", ui::DialogType::warning, MB_OK);
  }
}
