#include "platform/ui/menu.h"

#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/os/work_timing.h"
#include "platform/ui/menu_painter.h"

namespace ui {

MenuItem::MenuItem(MainMenu* menu, MenuItem* parent, std::string caption, ShortCut shortcut)
    : menu_(menu), parent_(parent), caption_(std::move(caption)), shortcut_(shortcut), id_(menu->next_id()) {}

std::string MenuItem::display_text() const {
  std::string s = caption_;
  if (shortcut_.key) s += "\t" + shortcut_text(shortcut_);
  return s;
}

void MenuItem::set_caption(const std::string& caption) {
  caption_ = caption;
  menu_->rebuild();
}

void MenuItem::set_enabled(bool enabled) {
  enabled_ = enabled;
  menu_->rebuild();
}

void MenuItem::set_checked(bool checked) {
  checked_ = checked;
  menu_->rebuild();
}

MenuItem& MenuItem::add(const std::string& caption, ShortCut shortcut, std::function<void(MenuItem&)> on_click) {
  items_.push_back(std::make_unique<MenuItem>(menu_, this, caption, shortcut));
  items_.back()->on_click = std::move(on_click);
  menu_->rebuild();
  return *items_.back();
}

void MenuItem::click() {
  guarded(menu_, [&] {
    if (on_click) on_click(*this);
  });
}

MainMenu::MainMenu(base::Component* owner) : base::Component(owner) { rebuild(); }

MainMenu::~MainMenu() {
  if (auto* form = dynamic_cast<Form*>(owner()))
    if (form->menu() == this) SetMenu(form->handle(), nullptr);
  destroy_handles();
}

MenuItem& MainMenu::add(const std::string& caption, ShortCut shortcut, std::function<void(MenuItem&)> on_click) {
  items_.push_back(std::make_unique<MenuItem>(this, nullptr, caption, shortcut));
  items_.back()->on_click = std::move(on_click);
  rebuild();
  return *items_.back();
}

namespace {

template <typename F>
MenuItem* find_item(const std::vector<std::unique_ptr<MenuItem>>& items, F&& pred) {
  for (const auto& item : items) {
    if (pred(*item)) return item.get();
    if (MenuItem* found = find_item(item->items(), pred)) return found;
  }
  return nullptr;
}

bool item_enabled(const MenuItem& item) {
  for (const MenuItem* i = &item; i; i = i->parent())
    if (!i->enabled()) return false;
  return true;
}

}  // namespace

MenuItem* MainMenu::find_shortcut(const ShortCut& shortcut) const {
  if (shortcut.key == 0) return nullptr;
  return find_item(items_, [&](const MenuItem& i) { return i.shortcut() == shortcut && item_enabled(i); });
}

MenuItem* MainMenu::find_command(UINT id) const {
  return find_item(items_, [&](const MenuItem& i) { return i.command_id() == id; });
}

void MainMenu::dispatch_command(UINT id) {
  if (MenuItem* item = find_command(id)) item->click();
}

void MainMenu::set_painter(MenuPainter* painter) {
  painter_ = painter;
  rebuild();
}

void MainMenu::destroy_handles() {
  // Destroying the bar destroys the popups attached to it.
  if (bar_) DestroyMenu(bar_);
  bar_ = nullptr;
  popups_.clear();
  for (HBRUSH b : brushes_) DeleteObject(b);
  brushes_.clear();
}

void MainMenu::build_items(HMENU menu, const std::vector<std::unique_ptr<MenuItem>>& items) {
  bool owner_draw = painter_ && painter_->active;
  for (const auto& item : items) {
    UINT flags = 0;
    if (item->separator()) flags |= MF_SEPARATOR;
    if (!item->enabled()) flags |= MF_GRAYED;
    if (item->checked()) flags |= MF_CHECKED;
    UINT_PTR id = item->command_id();
    if (!item->items().empty()) {
      HMENU popup = CreatePopupMenu();
      popups_.push_back(popup);
      build_items(popup, item->items());
      flags |= MF_POPUP;
      id = reinterpret_cast<UINT_PTR>(popup);
    }
    std::string text = item->display_text();
    if (owner_draw) {
      AppendMenuA(menu, flags | MF_OWNERDRAW, id, reinterpret_cast<LPCSTR>(item.get()));
    } else {
      AppendMenuA(menu, flags | (item->separator() ? 0 : MF_STRING), id, text.c_str());
    }
  }
  if (owner_draw && menu != bar_) {
    MENUINFO mi = {};
    mi.cbSize = sizeof mi;
    mi.fMask = MIM_BACKGROUND;
    mi.hbrBack = CreateSolidBrush(to_rgb(painter_->colors.menu_back));
    brushes_.push_back(mi.hbrBack);
    SetMenuInfo(menu, &mi);
  }
}

void MainMenu::rebuild() {
  Form* form = dynamic_cast<Form*>(owner());
  bool shown = form && form->menu() == this;
  HMENU old = bar_;
  std::vector<HBRUSH> old_brushes;
  old_brushes.swap(brushes_);
  bar_ = CreateMenu();
  popups_.clear();
  build_items(bar_, items_);
  if (painter_ && painter_->active) {
    MENUINFO mi = {};
    mi.cbSize = sizeof mi;
    mi.fMask = MIM_BACKGROUND;
    mi.hbrBack = CreateSolidBrush(to_rgb(painter_->colors.bar));
    brushes_.push_back(mi.hbrBack);
    SetMenuInfo(bar_, &mi);
  }
  if (shown) {
    os::TimedSystemCall timed(os::SystemCall::window);
    SetMenu(form->handle(), bar_);
    DrawMenuBar(form->handle());
  }
  if (old) DestroyMenu(old);
  for (HBRUSH b : old_brushes) DeleteObject(b);
}

void MainMenu::measure_item(HWND window, MEASUREITEMSTRUCT& mis) {
  auto* item = reinterpret_cast<const MenuItem*>(mis.itemData);
  if (painter_ && item) painter_->measure(window, *item, mis);
}

void MainMenu::draw_item(DRAWITEMSTRUCT& dis) {
  auto* item = reinterpret_cast<const MenuItem*>(dis.itemData);
  if (painter_ && item) painter_->draw(*item, dis);
}

}  // namespace ui
