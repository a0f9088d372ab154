#pragma once
// PageControl and TabSheet: a tab control whose tabs each show one page.
//
// A click on a tab (or the tab control's own keys) asks on_changing first,
// which may refuse the change (allow = false, or an exception, which also
// goes to the application's handling); after the change on_change runs.
// set_active_page changes the page without either event; select_next_page
// runs both, as the user's change does, and wraps at the ends.
//
// Tabs are of fixed width (tab_width; 0 lets them fit their text) and of
// tab_height (0: the default height). The page control itself is no tab
// stop; the pages fill its display area.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace ui {

class PageControl;

class TabSheet : public Control {
 public:
  TabSheet(PageControl* owner, const std::string& caption);
  ~TabSheet() override;
  PageControl* page_control() const { return page_control_; }
  const std::string& caption() const { return caption_; }
  int page_index() const;

 private:
  PageControl* page_control_;
  std::string caption_;
};

class PageControl : public Control {
 public:
  explicit PageControl(Control* parent, bool tabs_at_bottom = false);

  TabSheet* add_page(const std::string& caption);
  int page_count() const { return static_cast<int>(pages_.size()); }
  TabSheet* page(int index) const;
  int active_page_index() const;
  TabSheet* active_page() const;
  void set_active_page(int index);
  void set_active_page(TabSheet* page);
  // The user's change to the next or previous page: events run, ends wrap.
  void select_next_page(bool forward);

  int tab_height() const { return tab_height_; }
  int tab_width() const { return tab_width_; }
  // Throws base::RangeError for a negative height or width.
  void set_tab_height(int height);
  void set_tab_width(int width);
  void set_hot_track(bool on);

  std::function<void(PageControl&, bool& allow)> on_changing;
  std::function<void(PageControl&)> on_change;

 protected:
  void handle_message(Message& m) override;
  bool reflect(Message& m) override;

 private:
  friend class TabSheet;
  void insert_tab(TabSheet* page);
  void remove_tab(TabSheet* page);
  void apply_item_size();
  void place_pages();
  void show_active();
  bool ask_changing();

  std::vector<TabSheet*> pages_;
  int tab_height_ = 0;
  int tab_width_ = 0;
};

}  // namespace ui
