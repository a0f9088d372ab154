#include "platform/ui/page_control.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/os/work_timing.h"
#include "platform/ui/application.h"

namespace ui {

TabSheet::TabSheet(PageControl* owner, const std::string& caption)
    : Control(owner), page_control_(owner), caption_(caption) {
  create_window("VzTabSheet", WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, 0, 0, 100, 100);
  owner->insert_tab(this);
}

TabSheet::~TabSheet() {
  if (page_control_) page_control_->remove_tab(this);
}

int TabSheet::page_index() const {
  const auto& pages = page_control_->pages_;
  auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

PageControl::PageControl(Control* parent, bool tabs_at_bottom) : Control(parent) {
  DWORD style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | TCS_FIXEDWIDTH | (tabs_at_bottom ? TCS_BOTTOM : 0);
  create_system_window(WC_TABCONTROLA, style, WS_EX_CONTROLPARENT, 0, 0, 289, 193);
}

TabSheet* PageControl::add_page(const std::string& caption) { return new TabSheet(this, caption); }

void PageControl::insert_tab(TabSheet* page) {
  pages_.push_back(page);
  TCITEMA item = {};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>(page->caption().c_str());
  SendMessageA(handle(), TCM_INSERTITEMA, pages_.size() - 1, reinterpret_cast<LPARAM>(&item));
  place_pages();
  show_active();
}

void PageControl::remove_tab(TabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  if (handle()) SendMessageA(handle(), TCM_DELETEITEM, it - pages_.begin(), 0);
  pages_.erase(it);
  show_active();
}

TabSheet* PageControl::page(int index) const {
  return index >= 0 && index < page_count() ? pages_[static_cast<size_t>(index)] : nullptr;
}

int PageControl::active_page_index() const { return static_cast<int>(SendMessageA(handle(), TCM_GETCURSEL, 0, 0)); }
TabSheet* PageControl::active_page() const { return page(active_page_index()); }

void PageControl::set_active_page(int index) {
  if (!page(index)) return;
  SendMessageA(handle(), TCM_SETCURSEL, index, 0);
  show_active();
}

void PageControl::set_active_page(TabSheet* p) {
  if (p) set_active_page(p->page_index());
}

bool PageControl::ask_changing() {
  bool allow = true;
  if (!guarded(this, [&] {
        if (on_changing) on_changing(*this, allow);
      }))
    return false;
  return allow;
}

void PageControl::select_next_page(bool forward) {
  int n = page_count();
  if (n == 0) return;
  int next = ((active_page_index() + (forward ? 1 : -1)) % n + n) % n;
  if (!ask_changing()) return;
  set_active_page(next);
  guarded(this, [&] {
    if (on_change) on_change(*this);
  });
}

void PageControl::set_tab_height(int height) {
  if (height < 0) throw base::RangeError("Tab height " + std::to_string(height) + " is negative");
  tab_height_ = height;
  apply_item_size();
}

void PageControl::set_tab_width(int width) {
  if (width < 0) throw base::RangeError("Tab width " + std::to_string(width) + " is negative");
  tab_width_ = width;
  apply_item_size();
}

void PageControl::apply_item_size() {
  LONG style = GetWindowLongA(handle(), GWL_STYLE);
  style = tab_width_ > 0 ? (style | TCS_FIXEDWIDTH) : (style & ~TCS_FIXEDWIDTH);
  SetWindowLongA(handle(), GWL_STYLE, style);
  SendMessageA(handle(), TCM_SETITEMSIZE, 0, MAKELPARAM(tab_width_, tab_height_));
  place_pages();
  invalidate();
}

void PageControl::set_hot_track(bool on) {
  LONG style = GetWindowLongA(handle(), GWL_STYLE);
  SetWindowLongA(handle(), GWL_STYLE, on ? (style | TCS_HOTTRACK) : (style & ~TCS_HOTTRACK));
}

void PageControl::place_pages() {
  os::TimedSystemCall timed(os::SystemCall::window);
  RECT r;
  GetClientRect(handle(), &r);
  SendMessageA(handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  for (TabSheet* p : pages_)
    SetWindowPos(p->handle(), nullptr, r.left, r.top, std::max(0L, r.right - r.left), std::max(0L, r.bottom - r.top),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void PageControl::show_active() {
  os::TimedSystemCall timed(os::SystemCall::window);
  TabSheet* active = active_page();
  if (!active && !pages_.empty()) {
    SendMessageA(handle(), TCM_SETCURSEL, 0, 0);
    active = pages_.front();
  }
  HWND focus = GetFocus();
  for (TabSheet* p : pages_) {
    if (p == active) continue;
    // A hidden page must not keep the focus.
    if (focus && (focus == p->handle() || IsChild(p->handle(), focus))) SetFocus(handle());
    ShowWindow(p->handle(), SW_HIDE);
  }
  if (active) ShowWindow(active->handle(), SW_SHOWNA);
}

bool PageControl::reflect(Message& m) {
  if (m.msg != WM_NOTIFY) return false;
  auto* hdr = reinterpret_cast<NMHDR*>(m.lparam);
  if (hdr->code == TCN_SELCHANGING) {
    m.result = ask_changing() ? FALSE : TRUE;
    return true;
  }
  if (hdr->code == TCN_SELCHANGE) {
    show_active();
    m.result = 0;
    if (on_change) on_change(*this);
    return true;
  }
  return false;
}

void PageControl::handle_message(Message& m) {
  Control::handle_message(m);
  if (m.msg == WM_SIZE) place_pages();
}

}  // namespace ui
