// The loss window's components with their design settings, and the binding
// of their events to the window's handlers.
#include <memory>

#include "platform/os/work_timing.h"
#include "platform/ui/application.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/form_sizer.h"
#include "platform/ui/label.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_painter.h"
#include "platform/ui/page_control.h"
#include "platform/ui/panel.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/toolbar.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/screen.h"
#include "src/window/hoofd.h"
#include "src/window/hoofd_screen.h"

namespace {

// The overview's panel and the note share this deep blue (red 0, green 106,
// blue 157).
constexpr ui::Color kInfoBlue = 0x009D6A00;
constexpr ui::Color kTitleBlue = 0x00C08000;

ui::FormSettings DesignSettings() {
  ui::FormSettings s;
  s.caption = "Nog te verrekenen verliezen uit box I";
  s.border_icons.system_menu = true;
  s.border_icons.minimize = false;
  s.border_icons.maximize = false;
  s.border_icons.help = true;
  s.sizeable = true;
  s.color = ui::kSilver;
  s.client_width = 632;
  s.client_height = 417;
  s.font = ui::Font{"MS Sans Serif", 11, false, false, ui::kWindowText};
  s.key_preview = true;
  s.auto_scroll = false;
  return s;
}

ui::Font StatusFont() { return ui::Font{"MS Sans Serif", 11, true, false, ui::kButtonText}; }

const std::vector<std::string>& NoteLines() {
  static const std::vector<std::string> lines = {
      "Te verrekenen verliezen uit voorgaande jaren.",
      "Let op:",
      "Dit kan ook betrekking hebben op ter beschikking gestelde vermogensbestanddelen",
      "aan fiscale partner c.q. aan belastingplichtge gelieerde personen, ",
      "waarbij (negatieve) ROW of WINST werd behaald.",
  };
  return lines;
}

}  // namespace

TFrm_Hoofd::TFrm_Hoofd(base::Component* owner) : ui::Form(DesignSettings(), owner) {
  set_name("Frm_Hoofd");
  os::TimedPart part("compose");
  {
    os::TimedPart p("compose-toolbar");
    ComposeToolBar();
  }
  {
    os::TimedPart p("compose-menu");
    ComposeMenu();
  }
  os::TimedPart pages("compose-pages");
  // The bars along the edges (the toolbar, the overview's header) keep their
  // design height; the page control places its pages.
  ui::FormSizerSettings sizing;
  sizing.client_width = 632;
  sizing.client_height = 417;
  sizing.scale_edge_bars = false;
  GTDBForm1 = new ui::FormSizer(this, sizing);
  GTDBForm1->set_name("GTDBForm1");
  PageControl1 = new ui::PageControl(this, /*tabs_at_bottom=*/true);
  PageControl1->set_name("PageControl1");
  PageControl1->set_align(ui::Align::client);
  PageControl1->set_tab_height(20);
  PageControl1->set_tab_width(150);
  PageControl1->set_hot_track(true);
  PageControl1->set_tab_stop(false);
  ui::Font tabs = font();
  tabs.bold = true;
  PageControl1->set_font(tabs);
  {
    os::TimedPart p("compose-loss-page");
    ComposeLossPage();
  }
  {
    os::TimedPart p("compose-overview-page");
    ComposeOverviewPage();
  }
  PageControl1->set_active_page(0);
  // The toolbar and the status bars keep their design height, and so do what
  // lies on them.
  for (ui::Control* c : {static_cast<ui::Control*>(SpeedButton4), static_cast<ui::Control*>(SpeedButton2),
                         static_cast<ui::Control*>(SpeedButton1), static_cast<ui::Control*>(SpeedButtonWisselMan),
                         static_cast<ui::Control*>(SpeedButtonWisselVrouw),
                         static_cast<ui::Control*>(StatusBar_Verliezen), static_cast<ui::Control*>(StatusBar_Overzicht),
                         static_cast<ui::Control*>(ProgressBar_Verliezen)})
    GTDBForm1->keep_size(c);
  BindEvents();
  screen_ = std::make_unique<window::HoofdScreen>(*this);
  store::SetScreen(screen_.get());
}

TFrm_Hoofd::~TFrm_Hoofd() {
  if (store::ActiveScreen() == screen_.get()) store::SetScreen(nullptr);
  // A released window takes its exception hook with it.
  if (hook_owner_ == this) {
    if (ui::Application* app = ui::Application::current()) app->on_exception = nullptr;
    hook_owner_ = nullptr;
  }
  entry::CallState& state = entry::call_state();
  if (state.window == this) state.window = nullptr;
}

void TFrm_Hoofd::ComposeToolBar() {
  ToolBar = new ui::ToolBar(this);
  ToolBar->set_name("ToolBar");
  ToolBar->set_flat(true);
  ToolBar->set_button_height(40);
  ToolBar->set_auto_size(true);
  ToolBar->set_edges(BF_LEFT | BF_TOP | BF_RIGHT);
  SpeedButton4 = new ui::SpeedButton(ToolBar, 0, ui::Glyph::euro);
  SpeedButton4->set_name("SpeedButton4");
  SpeedButton2 = new ui::SpeedButton(ToolBar, 40, ui::Glyph::waste_bin);
  SpeedButton2->set_name("SpeedButton2");
  SpeedButton1 = new ui::SpeedButton(ToolBar, 80, ui::Glyph::calculator);
  SpeedButton1->set_name("SpeedButton1");
  SpeedButtonWisselMan = new ui::SpeedButton(ToolBar, 120, ui::Glyph::man_face);
  SpeedButtonWisselMan->set_name("SpeedButtonWisselMan");
  SpeedButtonWisselVrouw = new ui::SpeedButton(ToolBar, 160, ui::Glyph::woman_face);
  SpeedButtonWisselVrouw->set_name("SpeedButtonWisselVrouw");
}

void TFrm_Hoofd::ComposeMenu() {
  MainMenu1 = new ui::MainMenu(this);
  MainMenu1->set_name("MainMenu1");
  Aangifte1 = &MainMenu1->add("Aangifte");
  Nieuw1 = &Aangifte1->add("Nieuw", ui::ShortCut{VK_INSERT, 0});
  Afsluiten1 = &Aangifte1->add("Afsluiten", ui::ShortCut{VK_F12, 0});
  Help1 = &MainMenu1->add("Help");
  XPMenu1 = new ui::MenuPainter(this, MainMenu1);
  XPMenu1->set_name("XPMenu1");
  XPMenu1->font = ui::Font{"Tahoma", 11, true, false, ui::kMenuText};
  XPMenu1->icon_width = 24;
  XPMenu1->draw_selection = true;
  XPMenu1->use_system_colors = false;
  XPMenu1->gradient = false;
  XPMenu1->flat = false;
  XPMenu1->auto_detect = true;
  XPMenu1->set_active(true);
  set_menu(MainMenu1);
}

void TFrm_Hoofd::ComposeLossPage() {
  TbSht_Verliezen = PageControl1->add_page("Verliezen");
  TbSht_Verliezen->set_name("TbSht_Verliezen");

  DBGrid_Verliezen = new ui::DbGrid(TbSht_Verliezen);
  DBGrid_Verliezen->set_name("DBGrid_Verliezen");
  DBGrid_Verliezen->set_bounds(0, 0, 625, 205);
  DBGrid_Verliezen->set_font(ui::Font{"MS Sans Serif", 11, true, false, ui::kWindowText});
  ui::GridOptions options;
  options.editing = true;
  options.titles = true;
  options.column_resize = true;
  options.row_lines = true;
  options.tabs = true;
  options.confirm_delete = true;
  options.cancel_on_exit = true;
  options.always_show_editor = false;
  options.indicator = false;
  options.column_lines = false;
  options.row_select = false;
  options.always_show_selection = false;
  options.multi_select = false;
  DBGrid_Verliezen->set_options(options);
  ui::Font title_font{"MS Sans Serif", 12, true, false, ui::kWhite};
  ui::GridColumn& description = DBGrid_Verliezen->add_column("OMSCHRIJVING", "OMSCHRIJVING");
  description.title_alignment = ui::TextAlign::left;
  description.alignment = ui::TextAlign::left;
  description.title_color = kTitleBlue;
  description.title_font = title_font;
  ui::GridColumn& amount = DBGrid_Verliezen->add_column("BEDRAG", "BEDRAG");
  amount.title_alignment = ui::TextAlign::right;
  amount.alignment = ui::TextAlign::right;
  amount.title_color = kTitleBlue;
  amount.title_font = title_font;
  if (store::DataModule1) DBGrid_Verliezen->set_data_source(store::DataModule1->DtSrc_Verliezen);

  Memo_Verliezen = new ui::RichText(TbSht_Verliezen);
  Memo_Verliezen->set_name("Memo_Verliezen");
  Memo_Verliezen->set_bounds(-1, 230, 629, 89);
  Memo_Verliezen->set_read_only(true);
  Memo_Verliezen->set_tab_stop(false);
  Memo_Verliezen->set_color(kInfoBlue);
  Memo_Verliezen->set_font(ui::Font{"MS Sans Serif", 11, true, false, ui::kWhite});
  Memo_Verliezen->set_bevel(ui::Bevel::lowered);
  Memo_Verliezen->set_border_width(3);
  Memo_Verliezen->set_lines(NoteLines());

  StatusBar_Verliezen = new ui::StatusBar(TbSht_Verliezen);
  StatusBar_Verliezen->set_name("StatusBar_Verliezen");
  StatusBar_Verliezen->set_font(StatusFont());
  StatusBar_Verliezen->set_height(21);
  StatusBar_Verliezen->add_panel({"", 100, ui::PanelStyle::text});
  StatusBar_Verliezen->add_panel({"", 200, ui::PanelStyle::owner_draw});
  StatusBar_Verliezen->add_panel({"", 100, ui::PanelStyle::text});
  StatusBar_Verliezen->add_panel({"", 50, ui::PanelStyle::owner_draw});
  ProgressBar_Verliezen = new ui::ProgressBar(StatusBar_Verliezen);
  ProgressBar_Verliezen->set_name("ProgressBar_Verliezen");
  ProgressBar_Verliezen->set_bounds(424, 6, 150, 10);
  ProgressBar_Verliezen->set_min(0);
  ProgressBar_Verliezen->set_max(100);
  ProgressBar_Verliezen->set_step(1);
}

void TFrm_Hoofd::ComposeOverviewPage() {
  TabSheet2 = PageControl1->add_page("Overzicht");
  TabSheet2->set_name("TabSheet2");

  Panel_Header = new ui::Panel(TabSheet2);
  Panel_Header->set_name("Panel_Header");
  Panel_Header->set_align(ui::Align::top);
  Panel_Header->set_height(25);
  Panel_Header->set_caption(" INFORMATIE   ");
  Panel_Header->set_alignment(ui::TextAlign::left);
  Panel_Header->set_color(ui::kRed);
  Panel_Header->set_font(ui::Font{"MS Sans Serif", 11, true, false, ui::kWhite});

  Panel2 = new ui::Panel(TabSheet2);
  Panel2->set_name("Panel2");
  Panel2->set_bounds(8, 40, 360, 41);
  Panel2->set_color(kInfoBlue);
  Panel2->set_bevel_inner(ui::Bevel::raised);
  Panel2->set_bevel_outer(ui::Bevel::lowered);
  Panel2->set_bevel_width(2);
  Panel2->set_caption("");

  Label2 = new ui::Label(Panel2, "Totaal verliezen");
  Label2->set_name("Label2");
  Label2->set_bounds(12, 14, 110, 13);
  Label2->set_tag(0);
  Label2->set_font(ui::Font{"MS Sans Serif", 11, true, false, ui::kWhite});

  DBEdit1 = new ui::DbEdit(Panel2, /*border=*/false);
  DBEdit1->set_name("DBEdit1");
  DBEdit1->set_bounds(130, 12, 200, 17);
  DBEdit1->set_color(kInfoBlue);
  DBEdit1->set_font(ui::Font{"Courier New", 15, true, false, ui::kYellow});
  if (store::DataModule1) DBEdit1->set_data_source(store::DataModule1->DtSrc_Totalen);
  DBEdit1->set_data_field("VERLIEZEN");

  StatusBar_Overzicht = new ui::StatusBar(TabSheet2);
  StatusBar_Overzicht->set_name("StatusBar_Overzicht");
  StatusBar_Overzicht->set_font(StatusFont());
  StatusBar_Overzicht->set_height(21);
  StatusBar_Overzicht->add_panel({"", 50, ui::PanelStyle::text});
  StatusBar_Overzicht->add_panel({"", 50, ui::PanelStyle::owner_draw});
  StatusBar_Overzicht->add_panel({"", 50, ui::PanelStyle::owner_draw});
  StatusBar_Overzicht->add_panel({"", 50, ui::PanelStyle::owner_draw});
  ProgressBar1 = new ui::ProgressBar(StatusBar_Overzicht);
  ProgressBar1->set_name("ProgressBar1");
  ProgressBar1->set_bounds(414, 2, 150, 16);
  ProgressBar1->set_min(0);
  ProgressBar1->set_max(100);
}

void TFrm_Hoofd::BindEvents() {
  GTDBForm1->on_create = [this](ui::Form&) { FormCreate(); };
  GTDBForm1->on_show = [this](ui::Form&) { FormShow(); };
  GTDBForm1->on_close = [this](ui::Form&, ui::CloseAction& action) { FormClose(action); };
  GTDBForm1->on_key_down = [this](ui::Form&, WORD& key, ui::Shift shift) { FormKeyDown(key, shift); };
  GTDBForm1->on_key_press = [this](ui::Form&, char& key) { GTDBForm1GTOnKeyPress(key); };
  GTDBForm1->on_resize = [this](ui::Form&) { GTDBForm1GTOnResize(); };
  on_move = [this](ui::Form&, ui::Message& m) { WMMove(m); };
  on_syscommand = [this](ui::Form&, ui::Message& m) { WMSysCommand(m); };

  PageControl1->on_changing = [this](ui::PageControl&, bool& allow) { PageControl1Changing(allow); };
  PageControl1->on_change = [this](ui::PageControl&) { PageControl1Change(); };

  SpeedButton4->on_click = [this](ui::SpeedButton&) { SpeedButton4Click(); };
  SpeedButton2->on_click = [this](ui::SpeedButton&) { SpeedButton2Click(); };
  SpeedButton1->on_click = [this](ui::SpeedButton&) { SpeedButton1Click(); };
  SpeedButtonWisselMan->on_click = [this](ui::SpeedButton&) { SpeedButtonWisselManClick(); };
  SpeedButtonWisselVrouw->on_click = [this](ui::SpeedButton&) { SpeedButtonWisselVrouwClick(); };

  Nieuw1->on_click = [this](ui::MenuItem&) { Nieuw1Click(); };
  Afsluiten1->on_click = [this](ui::MenuItem&) { Afsluiten1Click(); };
  Help1->on_click = [this](ui::MenuItem&) { Help1Click(); };

  Panel2->on_enter = [this](ui::Control&) { Panel2Enter(); };
  DBEdit1->on_enter = [this](ui::Control&) { DBEdit1Enter(); };
  Memo_Verliezen->on_enter = [this](ui::Control&) { Memo_VerliezenEnter(); };

  DBGrid_Verliezen->on_draw_column_cell = [this](ui::DbGrid& grid, const RECT& rect, int data_col,
                                                 const ui::GridColumn& column, ui::GridDrawState state) {
    DBGrid_VerliezenDrawColumnCell(grid, rect, data_col, column, state);
  };
  DBGrid_Verliezen->on_key_press = [this](ui::DbGrid& grid, char& key) { DBGrid_VerliezenKeyPress(grid, key); };
  DBGrid_Verliezen->on_key_down = [this](ui::DbGrid& grid, WORD& key, ui::Shift shift) {
    DBGrid_VerliezenKeyDown(grid, key, shift);
  };
  DBGrid_Verliezen->on_exit = [this](ui::Control&) { DBGrid_VerliezenExit(); };

  StatusBar_Verliezen->on_draw_panel = [this](ui::StatusBar& bar, int panel, const RECT& rect, ui::Canvas& canvas) {
    StatusBar_VerliezenDrawPanel(bar, panel, rect, canvas);
  };
  StatusBar_Overzicht->on_draw_panel = [this](ui::StatusBar& bar, int panel, const RECT& rect, ui::Canvas& canvas) {
    StatusBar_OverzichtDrawPanel(bar, panel, rect, canvas);
  };
}

TFrm_Hoofd* Frm_Hoofd() { return entry::call_state().window; }
