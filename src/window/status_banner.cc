// The status bars of both pages and the toolbar's declarant banner.
#include <string>

#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/canvas.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/toolbar.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/support/constants.h"
#include "src/window/hoofd.h"
#include "src/window/rules/state_texts.h"

namespace {

// The field's text at paint time; nothing while its table is closed.
std::string FieldText(data::Field* field) {
  if (!field || !store::DataModule1 || !store::DataModule1->Tbl_Belastingplichtige->active()) return {};
  return field->as_text();
}

}  // namespace

void TFrm_Hoofd::ShowDatasetState(ui::StatusBar& bar, data::DataSet& dataset) {
  if (std::optional<std::string> text = window_rules::StateText(dataset.state())) bar.set_panel_text(0, *text);
}

void TFrm_Hoofd::DrawDeclarantPanels(ui::StatusBar& bar, int panel, const RECT& rect, ui::Canvas& canvas) {
  bar.set_panel_style(1, ui::PanelStyle::owner_draw);
  bar.set_panel_style(2, ui::PanelStyle::owner_draw);
  int declarant = entry::call_state().declarant;
  if (panel == 1) {
    canvas.set_font_color(ui::kBlack);
    std::string text;
    if (declarant == 1 && store::DataModule1)
      text = " " + FieldText(store::DataModule1->Tbl_BelastingplichtigeCORRESP_NAAM);
    else if (declarant == 2 && store::DataModule1)
      text = " " + FieldText(store::DataModule1->Tbl_BelastingplichtigeP_NAAM);
    if (!text.empty()) canvas.text_out(rect.left, rect.top, text);
  } else if (panel == 2) {
    canvas.set_font_color(ui::kBlack);
    if (declarant == 1) canvas.text_out(rect.left, rect.top, " Bel.plichtige");
    else if (declarant == 2) canvas.text_out(rect.left, rect.top, " Partner");
  }
}

void TFrm_Hoofd::PlaceProgressBar(ui::ProgressBar& progress, ui::StatusBar& bar, int panel, const RECT& rect) {
  if (panel != 3) return;
  bar.set_panel_style(3, ui::PanelStyle::owner_draw);
  progress.set_bounds(rect.left, rect.top, rect.right - rect.left, bar.height() - 5);
}

void TFrm_Hoofd::StatusBar_VerliezenDrawPanel(ui::StatusBar& sender, int panel, const RECT& rect,
                                              ui::Canvas& canvas) {
  (void)sender;
  DrawDeclarantPanels(*StatusBar_Verliezen, panel, rect, canvas);
  PlaceProgressBar(*ProgressBar_Verliezen, *StatusBar_Verliezen, panel, rect);
}

void TFrm_Hoofd::StatusBar_OverzichtDrawPanel(ui::StatusBar& sender, int panel, const RECT& rect,
                                              ui::Canvas& canvas) {
  (void)sender;
  DrawDeclarantPanels(*StatusBar_Overzicht, panel, rect, canvas);
}

void TFrm_Hoofd::ShowDeclarantBanner() {
  switch (entry::call_state().declarant) {
    case 1:
      ToolBar->set_color(support::ColorBannerBelastingplichtige);
      PaintToolBarCaption(*ToolBar, "BELASTINGPLICHTIGE", ui::kBlack);
      break;
    case 2:
      ToolBar->set_color(support::ColorBannerPartner);
      PaintToolBarCaption(*ToolBar, "PARTNER", ui::kBlack);
      break;
    default:
      break;
  }
}

void TFrm_Hoofd::PaintToolBarCaption(ui::ToolBar& bar, const std::string& caption, ui::Color font_color) {
  if (caption.empty()) return;
  bar.repaint();
  ui::ClientCanvas canvas = bar.canvas();
  canvas.set_font_size(14);
  canvas.set_font_color(font_color);
  canvas.set_brush_color(bar.color());
  int x = bar.width() - canvas.text_width(caption) - canvas.text_width(caption.substr(0, 1));
  int y = bar.height() / 4;
  canvas.text_out(x, y, caption);
}
