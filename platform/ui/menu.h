#pragma once
// MainMenu and MenuItem: a form's menu bar with its submenus.
//
// Items are added to the menu (top level) or to another item (its submenu).
// A top-level item without a submenu is an action of its own: a click on the
// menu bar runs it. An item's shortcut shows in its text after a Tab and is
// looked up by the form before its key events (Form::preprocess_message),
// so a key that is a shortcut reaches no key-down event. Clicks run on_click
// inside the application's exception handling.
//
// With a painter (MenuPainter) the items are owner-drawn; the menu then hands
// WM_MEASUREITEM and WM_DRAWITEM, which the form receives, to the painter.
// The menu's Win32 handles are rebuilt after every change of the item tree.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/component.h"
#include "platform/ui/keys.h"

namespace ui {

class MainMenu;
class MenuPainter;

class MenuItem {
 public:
  MenuItem(MainMenu* menu, MenuItem* parent, std::string caption, ShortCut shortcut);

  const std::string& caption() const { return caption_; }
  void set_caption(const std::string& caption);
  ShortCut shortcut() const { return shortcut_; }
  // The text Windows shows: the caption, then a Tab and the shortcut's name.
  std::string display_text() const;
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool checked() const { return checked_; }
  void set_checked(bool checked);
  bool separator() const { return caption_ == "-"; }
  MenuItem* parent() const { return parent_; }
  const std::vector<std::unique_ptr<MenuItem>>& items() const { return items_; }
  UINT command_id() const { return id_; }

  // Adds an item to this item's submenu.
  MenuItem& add(const std::string& caption, ShortCut shortcut = {}, std::function<void(MenuItem&)> on_click = {});

  // Runs on_click inside the application's exception handling.
  void click();
  std::function<void(MenuItem&)> on_click;

 private:
  friend class MainMenu;
  MainMenu* menu_;
  MenuItem* parent_;
  std::string caption_;
  ShortCut shortcut_;
  bool enabled_ = true;
  bool checked_ = false;
  UINT id_;
  std::vector<std::unique_ptr<MenuItem>> items_;
};

class MainMenu : public base::Component {
 public:
  explicit MainMenu(base::Component* owner);
  ~MainMenu() override;

  HMENU handle() const { return bar_; }
  const std::vector<std::unique_ptr<MenuItem>>& items() const { return items_; }
  MenuItem& add(const std::string& caption, ShortCut shortcut = {}, std::function<void(MenuItem&)> on_click = {});

  // The enabled item with this shortcut, or nullptr.
  MenuItem* find_shortcut(const ShortCut& shortcut) const;
  MenuItem* find_command(UINT id) const;
  void dispatch_command(UINT id);

  MenuPainter* painter() const { return painter_; }
  void set_painter(MenuPainter* painter);

  void measure_item(HWND window, MEASUREITEMSTRUCT& mis);
  void draw_item(DRAWITEMSTRUCT& dis);

  // Rebuilds the Win32 menus from the items and redraws the bar of the form
  // that shows the menu.
  void rebuild();

 private:
  friend class MenuItem;
  void build_items(HMENU menu, const std::vector<std::unique_ptr<MenuItem>>& items);
  void destroy_handles();
  UINT next_id() { return next_id_++; }

  HMENU bar_ = nullptr;
  std::vector<HMENU> popups_;
  std::vector<HBRUSH> brushes_;
  std::vector<std::unique_ptr<MenuItem>> items_;
  MenuPainter* painter_ = nullptr;
  UINT next_id_ = 100;
};

}  // namespace ui
