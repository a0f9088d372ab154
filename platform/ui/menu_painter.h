#pragma once
// MenuPainter: owner-draws a main menu with its own colours and font.
//
// Popup items: the menu colour as background, an icon column at the left in
// its own colour (a check mark drawn there on the checked colour), the
// selected item filled with the selection colour inside a border of the
// selection-border colour, disabled items in their colour, the shortcut text
// right-aligned. Bar items: the bar colour, and the selection colour while
// selected or hot. The painter makes its menu owner-drawn as long as it is
// active; colours changed through the setters show at once.
#include <string>

#include "platform/base/component.h"
#include "platform/ui/font.h"

namespace ui {

class MainMenu;
class MenuItem;

struct MenuColors {
  Color icon_back = kButtonFace;
  Color selection = kHighlight;
  Color checked = kButtonFace;
  Color menu_back = kWindow;
  Color bar = kButtonFace;
  Color separator = kButtonFace;
  Color selection_border = kHighlight;
  Color selected_text = kMenuText;
  Color disabled_text = kInactiveCaption;
  Color text = kMenuText;
};

class MenuPainter : public base::Component {
 public:
  MenuPainter(base::Component* owner, MainMenu* menu);
  ~MenuPainter() override;

  bool active = true;  // use set_active to change
  Font font{"Tahoma", 11, true, false, kMenuText};
  int icon_width = 24;
  bool draw_selection = true;
  bool use_system_colors = false;
  bool gradient = false;
  bool flat = false;
  bool auto_detect = true;
  MenuColors colors;

  void set_active(bool on);
  void set_icon_back_color(Color c);
  void set_selection_color(Color c);
  void set_checked_color(Color c);
  void set_menu_color(Color c);
  void set_colors(const MenuColors& c);

  void measure(HWND window, const MenuItem& item, MEASUREITEMSTRUCT& mis) const;
  void draw(const MenuItem& item, DRAWITEMSTRUCT& dis) const;

 private:
  void draw_bar_item(const MenuItem& item, DRAWITEMSTRUCT& dis) const;
  void draw_popup_item(const MenuItem& item, DRAWITEMSTRUCT& dis) const;
  Color pick(Color own, Color system) const { return use_system_colors ? system : own; }
  void changed();

  MainMenu* menu_;
};

}  // namespace ui
