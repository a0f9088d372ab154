#pragma once
// TFrm_Hoofd: the loss window, the library's only window.
//
// GetVerliezen makes a new one for every call, stores it as the call state's
// window, lets it run its creation steps (FormCreate) and shows it modally.
// The window holds the toolbar with its five speed buttons, the menu bar and
// a page control with the pages "Verliezen" (the loss grid, the note and a
// status bar with a progress bar) and "Overzicht" (the declarant's total and
// a status bar). It keeps no state of its own: declarant, host window and
// pinned position live in the call state (src/entry/call_state.h).
//
// The components are public members, built in hoofd_compose.cc with their
// design settings; the form owns each of them. The window's create, show,
// close, key and resize events reach the handlers below through the form
// sizer GTDBForm1. The methods live in files named after what they do:
//   hoofd_compose.cc     the components and the binding of their events
//   hoofd_lifecycle.cc   creation, show, close, system commands, moves,
//                        the exception hook
//   hoofd_commands.cc    menu and button commands, keys, page changes,
//                        declarant switch, focus redirection
//   grid_behaviour.cc    cell colours, Enter and amount keys, leaving the
//                        grid, NoEmptyRecord, recovery from bad input
//   layout.cc            the resize handler and its layout steps
//   status_banner.cc     status panels, progress bar placement, banner
//
// Every handler runs inside the component layer's exception handling: what
// it throws goes to the application's handling and so to this window's
// exception hook once FormCreate has installed it.
#include <exception>
#include <memory>
#include <string>

#include "platform/ui/form.h"
#include "platform/ui/keys.h"
#include "platform/ui/win.h"

namespace base {
class Component;
}
namespace data {
class DataSet;
}
namespace store {
struct ControlInfo;
}
namespace ui {
class Canvas;
class DbEdit;
class DbGrid;
class FormSizer;
class Label;
class MainMenu;
class MenuItem;
class MenuPainter;
class PageControl;
class Panel;
class ProgressBar;
class RichText;
class SpeedButton;
class StatusBar;
class TabSheet;
class ToolBar;
struct GridColumn;
}  // namespace ui
namespace window {
class HoofdScreen;
}  // namespace window

class TFrm_Hoofd : public ui::Form {
 public:
  // Builds the window and its components, hidden, owned by `owner` (the
  // application object). FormCreate has not run yet: the caller stores the
  // window in the call state first and then calls notify_created().
  explicit TFrm_Hoofd(base::Component* owner);
  // Unregisters the window from the store's screen and takes its exception
  // hook off the application when the hook is still this window's.
  ~TFrm_Hoofd() override;

  // --- Components --------------------------------------------------------
  ui::ToolBar* ToolBar = nullptr;
  ui::SpeedButton* SpeedButton4 = nullptr;            // euro calculator
  ui::SpeedButton* SpeedButton2 = nullptr;            // waste bin
  ui::SpeedButton* SpeedButton1 = nullptr;            // pocket calculator
  ui::SpeedButton* SpeedButtonWisselMan = nullptr;    // belastingplichtige
  ui::SpeedButton* SpeedButtonWisselVrouw = nullptr;  // fiscal partner

  ui::MainMenu* MainMenu1 = nullptr;
  ui::MenuItem* Aangifte1 = nullptr;
  ui::MenuItem* Nieuw1 = nullptr;
  ui::MenuItem* Afsluiten1 = nullptr;
  ui::MenuItem* Help1 = nullptr;
  ui::MenuPainter* XPMenu1 = nullptr;
  ui::FormSizer* GTDBForm1 = nullptr;

  ui::PageControl* PageControl1 = nullptr;
  ui::TabSheet* TbSht_Verliezen = nullptr;
  ui::DbGrid* DBGrid_Verliezen = nullptr;
  ui::RichText* Memo_Verliezen = nullptr;
  ui::StatusBar* StatusBar_Verliezen = nullptr;
  ui::ProgressBar* ProgressBar_Verliezen = nullptr;

  ui::TabSheet* TabSheet2 = nullptr;
  ui::Panel* Panel_Header = nullptr;
  ui::Panel* Panel2 = nullptr;
  ui::Label* Label2 = nullptr;
  ui::DbEdit* DBEdit1 = nullptr;
  ui::StatusBar* StatusBar_Overzicht = nullptr;
  ui::ProgressBar* ProgressBar1 = nullptr;

  // --- Lifecycle (hoofd_lifecycle.cc) --------------------------------------
  // Creation steps: formats, hook, icon, network directory, registry geometry,
  // toolbar and menu colours. A failing step ends them; the window still shows.
  void FormCreate();
  // Hides the host window, opens the first page and the declarant view, paints
  // the banner and enables the partner button for FISCAAL_PARTNER "J".
  void FormShow();
  // Closes the declarant view (storing the total) and restores the host
  // window. A failure refuses the close: the window stays open.
  void FormClose(ui::CloseAction& action);
  // Every system command: drop an empty new line, commit the focused
  // control's table (recomputing when it is the loss table), then the
  // standard handling.
  void WMSysCommand(ui::Message& m);
  // Every move: the standard handling, then back to the pinned position.
  void WMMove(ui::Message& m);
  // The application's exception handler while this window is the last one:
  // RecoverFromInputError first, the standard error box when it declines.
  void ApplicationException(base::Component* sender, const std::exception& e);

  // --- Commands (hoofd_commands.cc) ---------------------------------------
  void FormKeyDown(WORD& key, ui::Shift shift);
  void PageControl1Changing(bool& allow);
  void PageControl1Change();
  void SpeedButtonWisselManClick();
  void SpeedButtonWisselVrouwClick();
  void Nieuw1Click();
  void SpeedButton2Click();
  void Afsluiten1Click();
  void Help1Click();
  void SpeedButton4Click();
  void SpeedButton1Click();
  void Panel2Enter();
  void DBEdit1Enter();
  void Memo_VerliezenEnter();
  // The steps both declarant buttons share, for declarant 1 or 2.
  void SwitchDeclarant(int declarant);
  // CommitAndRecompute with the focused control; a failed commit or totals
  // statement (already reported) ends the calling command silently.
  void CommitAndRecomputeOrStop();
  // The focused control as the store's commit needs to know it.
  store::ControlInfo ActiveControlInfo() const;

  // --- Grid behaviour (grid_behaviour.cc) ---------------------------------
  void DBGrid_VerliezenDrawColumnCell(ui::DbGrid& sender, const RECT& rect, int data_col,
                                      const ui::GridColumn& column, unsigned state);
  void GTDBForm1GTOnKeyPress(char& key);
  void DBGrid_VerliezenKeyPress(ui::DbGrid& sender, char& key);
  void DBGrid_VerliezenKeyDown(ui::DbGrid& sender, WORD& key, ui::Shift shift);
  void DBGrid_VerliezenExit();
  // Cancels a pending new line of the grid's table whose shown fields are all
  // empty. Does nothing for a control that is not a data grid. A failure is
  // reported and ends the calling command with a silent abort.
  void NoEmptyRecord(ui::Control* grid);
  // Empties and paints red the control holding bad input; true when the
  // error needs no message after that.
  bool RecoverFromInputError(const std::exception& e);

  // --- Layout (layout.cc) -------------------------------------------------
  void GTDBForm1GTOnResize();
  void LayoutLossPage(ui::DbGrid& grid);
  void FitGridColumns(ui::DbGrid& grid);
  void NormalizeLabelHeights();
  void SetStatusPanelWidths(ui::StatusBar& bar);

  // --- Status bar and banner (status_banner.cc) ---------------------------
  // Panel 0 of `bar` names the state of `dataset` ("Bladeren", ...).
  void ShowDatasetState(ui::StatusBar& bar, data::DataSet& dataset);
  // Panels 1 and 2: the declarant's name and role.
  void DrawDeclarantPanels(ui::StatusBar& bar, int panel, const RECT& rect, ui::Canvas& canvas);
  // Fits `progress` over panel 3 of `bar` when that panel is painted.
  void PlaceProgressBar(ui::ProgressBar& progress, ui::StatusBar& bar, int panel, const RECT& rect);
  void StatusBar_VerliezenDrawPanel(ui::StatusBar& sender, int panel, const RECT& rect, ui::Canvas& canvas);
  void StatusBar_OverzichtDrawPanel(ui::StatusBar& sender, int panel, const RECT& rect, ui::Canvas& canvas);
  // Red "BELASTINGPLICHTIGE" for declarant 1, green "PARTNER" for 2.
  void ShowDeclarantBanner();
  void PaintToolBarCaption(ui::ToolBar& bar, const std::string& caption, ui::Color font_color);

 protected:
  // Paints the banner's caption once the shown window is on screen: FormShow
  // runs while the window is still hidden, where painting leaves no trace.
  void handle_message(ui::Message& m) override;

 private:
  void ComposeToolBar();
  void ComposeMenu();
  void ComposeLossPage();
  void ComposeOverviewPage();
  void BindEvents();

  std::unique_ptr<window::HoofdScreen> screen_;
  // The window whose exception hook the application holds, if any.
  static TFrm_Hoofd* hook_owner_;
};

// The window instance of the call state (Frm_Hoofd): the current call's
// window, or null when none exists.
TFrm_Hoofd* Frm_Hoofd();
