#include "platform/ui/db_grid.h"

#include <algorithm>
#include <exception>

#include "platform/base/format_settings.h"
#include "platform/data/data_link.h"
#include "platform/data/dataset.h"
#include "platform/os/work_timing.h"
#include "platform/ui/data_typing.h"
#include "platform/ui/dialogs.h"

namespace ui {

// ---- the data link -------------------------------------------------------

class DbGrid::Link : public data::DataLink {
 public:
  explicit Link(DbGrid& grid) : grid_(grid) {}
  void active_changed() override {
    grid_.top_ = 1;
    grid_.hide_editor();
    grid_.data_changed();
  }
  void dataset_changed() override { grid_.data_changed(); }
  void dataset_scrolled() override { grid_.scrolled(); }
  void record_changed(data::Field* f) override { grid_.record_changed(f); }
  void editing_changed() override { grid_.editing_changed(); }
  void update_record() override { grid_.update_data(); }

 private:
  DbGrid& grid_;
};

// ---- the cell editor -----------------------------------------------------

GridEditor::GridEditor(DbGrid* grid) : Edit(grid, false), grid_(grid) {
  set_tab_stop(false);
  set_visible(false);
}

void GridEditor::handle_message(Message& m) {
  switch (m.msg) {
    case WM_GETDLGCODE:
      m.result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL | (grid_->options().tabs ? DLGC_WANTTAB : 0);
      return;
    case WM_KEYDOWN: {
      WORD key = static_cast<WORD>(m.wparam);
      grid_->key_down(key, current_shift(), true);
      if (key == 0) return;
      if (key == VK_DELETE && grid_->selected_field()) {
        bool was_modified = modified();
        set_modified(true);
        if (!grid_->link_->edit()) {
          set_modified(was_modified);
          return;
        }
      }
      m.wparam = key;
      default_handling(m);
      return;
    }
    case WM_CHAR: {
      char ch = static_cast<char>(m.wparam);
      // A character the grid hands on has been through its events already.
      if (!grid_->forwarding_) grid_->key_press(ch, true);
      if (ch == 0) return;
      bool printable = static_cast<unsigned char>(ch) >= 32;
      if (printable || ch == 8) {
        if (printable && !grid_->numeric_char_allowed(ch)) {
          MessageBeep(0);
          return;
        }
        if (!begin_data_typing(*this, grid_->selected_field(), *grid_->link_)) return;
      }
      m.wparam = static_cast<unsigned char>(ch);
      default_handling(m);
      return;
    }
    case WM_KILLFOCUS: {
      default_handling(m);
      HWND new_focus = reinterpret_cast<HWND>(m.wparam);
      if (new_focus == grid_->handle()) {
        grid_->update_data();
        grid_->hide_editor();
      } else {
        grid_->focus_lost(new_focus);
      }
      return;
    }
  }
  Edit::handle_message(m);
}

// ---- the grid --------------------------------------------------------------

DbGrid::DbGrid(Control* parent) : Control(parent), link_(std::make_unique<Link>(*this)) {
  Control::set_color(kWindow);
  create_window("VzDbGrid", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_CLIPCHILDREN, WS_EX_CLIENTEDGE, 0, 0, 320,
                120);
  update_scroll_bar();
}

DbGrid::~DbGrid() { link_->set_data_source(nullptr); }

void DbGrid::set_data_source(data::DataSource* source) {
  link_->set_data_source(source);
  top_ = 1;
  data_changed();
}

data::DataSource* DbGrid::data_source() const { return link_->data_source(); }
data::DataSet* DbGrid::dataset() const { return link_->dataset(); }

bool DbGrid::dataset_usable() const {
  data::DataSet* ds = dataset();
  return ds && ds->active();
}

GridColumn& DbGrid::add_column(const std::string& field_name, const std::string& title) {
  GridColumn c;
  c.field_name = field_name;
  c.title = title.empty() ? field_name : title;
  c.title_font = font();
  columns_.push_back(c);
  invalidate();
  return columns_.back();
}

void DbGrid::set_column_width(int index, int width) {
  column(index).width = width;
  if (editor_mode()) show_editor();
  invalidate();
}

data::Field* DbGrid::column_field(int index) const {
  if (index < 0 || index >= column_count() || !dataset_usable()) return nullptr;
  return dataset()->find_field(columns_[static_cast<size_t>(index)].field_name);
}

int DbGrid::field_count() const {
  int n = 0;
  for (int i = 0; i < column_count(); ++i)
    if (column_field(i)) ++n;
  return n;
}

void DbGrid::set_options(const GridOptions& options) {
  options_ = options;
  invalidate();
}

void DbGrid::set_selected_index(int index) { move_column(index); }

int DbGrid::row() const {
  if (!dataset_usable()) return 0;
  int rec = dataset()->rec_no();
  return rec == 0 ? 0 : rec - top_ + 1;
}

int DbGrid::row_height() const {
  if (painting_row_height_ > 0) return painting_row_height_;
  HDC dc = GetDC(handle());
  HGDIOBJ old = SelectObject(dc, font_handle());
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(handle(), dc);
  return tm.tmHeight + 4 + (options_.row_lines ? 1 : 0);
}

int DbGrid::title_height() const {
  if (!options_.titles) return 0;
  if (painting_title_height_ > 0) return painting_title_height_;
  int h = font().height;
  for (const GridColumn& c : columns_) h = std::max(h, c.title_font.height);
  HDC dc = GetDC(handle());
  TEXTMETRICA tm = {};
  for (const GridColumn& c : columns_) {
    HFONT f = make_font(c.title_font);
    HGDIOBJ old = SelectObject(dc, f);
    GetTextMetricsA(dc, &tm);
    h = std::max<int>(h, tm.tmHeight);
    SelectObject(dc, old);
    DeleteObject(f);
  }
  ReleaseDC(handle(), dc);
  return h + 5;
}

int DbGrid::visible_row_count() const {
  int h = client_height() - title_height();
  return std::max(1, h / row_height());
}

RECT DbGrid::cell_rect(int screen_row, int col) const {
  int x = 0;
  for (int i = 0; i < col && i < column_count(); ++i) x += columns_[static_cast<size_t>(i)].width + (options_.column_lines ? 1 : 0);
  int w = col < column_count() ? columns_[static_cast<size_t>(col)].width : 0;
  if (screen_row == 0) return RECT{x, 0, x + w, title_height() - 1};
  int rh = row_height();
  int y = title_height() + (screen_row - 1) * rh;
  return RECT{x, y, x + w, y + rh - (options_.row_lines ? 1 : 0)};
}

// ---- following the data set ------------------------------------------------

void DbGrid::data_changed() {
  make_current_visible();
  update_scroll_bar();
  // Unsaved text is kept only while the data set still edits the row it was
  // typed into; otherwise the editor shows the current row's value.
  if (editor_mode() && (!editor_->modified() || !link_->editing())) show_current_value();
  invalidate();
}

void DbGrid::editing_changed() {
  // The data set stopped editing without taking the editor's text (the row
  // was cancelled, deleted or closed): the text belonged to that row and
  // must not reach the row that is current now. The change notice that
  // follows puts the current row's value into the editor.
  if (editor_ && !link_->editing()) editor_->set_modified(false);
  invalidate();
}

void DbGrid::show_current_value() {
  data::Field* f = selected_field();
  editor_->set_text(f ? f->edit_text() : std::string());
  editor_->set_modified(false);
  // As a freshly opened editor: what is typed next replaces the value.
  if (editor_->focused()) editor_->select_all();
}

void DbGrid::scrolled() {
  hide_editor();
  make_current_visible();
  update_scroll_bar();
  invalidate();
}

void DbGrid::record_changed(data::Field* field) {
  if (editor_mode() && editor_ && !editor_->modified() && (!field || field == selected_field())) {
    if (data::Field* f = selected_field()) editor_->set_text(f->edit_text());
    editor_->set_modified(false);
  }
  invalidate();
}

void DbGrid::make_current_visible() {
  if (!dataset_usable()) {
    top_ = 1;
    return;
  }
  int rec = dataset()->rec_no();
  int visible = visible_row_count();
  if (rec < top_) top_ = std::max(1, rec);
  if (rec >= top_ + visible) top_ = rec - visible + 1;
  int total = dataset()->record_count() + (dataset()->state() == data::DataSetState::Insert ? 1 : 0);
  // No empty space under the last row while rows above are hidden.
  if (total - top_ + 1 < visible) top_ = std::max(1, total - visible + 1);
  top_ = std::max(1, top_);
}

void DbGrid::update_scroll_bar() {
  if (!handle()) return;
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
  int total = 0;
  if (dataset_usable())
    total = dataset()->record_count() + (dataset()->state() == data::DataSetState::Insert ? 1 : 0);
  si.nMin = 0;
  si.nMax = std::max(0, total - 1);
  si.nPage = static_cast<UINT>(visible_row_count());
  si.nPos = top_ - 1;
  const ScrollState wanted{si.nMax, static_cast<int>(si.nPage), si.nPos};
  if (wanted == scroll_set_) return;
  scroll_set_ = wanted;
  os::TimedSystemCall timed(os::SystemCall::window);
  SetScrollInfo(handle(), SB_VERT, &si, TRUE);
}

// ---- the editor --------------------------------------------------------------

bool DbGrid::editor_mode() const { return editor_ && IsWindowVisible(editor_->handle()); }

void DbGrid::show_editor() {
  if (!options_.editing || !dataset_usable()) return;
  data::Field* f = selected_field();
  if (!f) return;
  // On an empty data set editing starts a new row (DataSet::edit appends).
  if (row() < 1 && dataset()->is_empty() && !link_->edit()) return;
  int r = row();
  if (r < 1) return;
  if (!editor_) editor_ = new GridEditor(this);
  RECT cell = cell_rect(r, selected_);
  editor_->set_font(font());
  bool was_shown = editor_mode();
  editor_->set_bounds(cell.left + 1, cell.top + 1, std::max(0L, cell.right - cell.left - 2),
                      std::max(0L, cell.bottom - cell.top - 2));
  if (!was_shown) {
    editor_->set_text(f->edit_text());
    editor_->set_modified(false);
    ShowWindow(editor_->handle(), SW_SHOW);
  }
  editor_->set_focus();
  editor_->select_all();
}

void DbGrid::hide_editor() {
  if (!editor_mode()) return;
  bool had_focus = editor_->focused();
  editor_->set_modified(false);
  ShowWindow(editor_->handle(), SW_HIDE);
  if (had_focus) SetFocus(handle());
  invalidate();
}

void DbGrid::update_data() {
  if (!editor_ || !editor_->modified()) return;
  data::Field* f = selected_field();
  if (!f) return;
  // Text changed without a keystroke that starts editing (pasted, undone)
  // goes into the current row, which is the row under the editor.
  if (!link_->editing() && !link_->edit()) {
    editor_->set_modified(false);
    return;
  }
  std::string text = editor_->text();
  editor_->set_modified(false);
  f->set_text(text);
}

bool DbGrid::numeric_char_allowed(char ch) const {
  data::Field* f = selected_field();
  if (!f || !f->is_numeric()) return true;
  if (ch >= '0' && ch <= '9') return true;
  const base::FormatSettings& fs = base::format_settings();
  return ch == '-' || ch == '+' || ch == 'E' || ch == 'e' || ch == fs.decimal_separator ||
         ch == fs.thousand_separator;
}

// ---- keys ---------------------------------------------------------------------

void DbGrid::move_column(int index) {
  index = std::clamp(index, 0, std::max(0, column_count() - 1));
  if (index == selected_) return;
  update_data();
  hide_editor();
  selected_ = index;
  invalidate();
}

void DbGrid::move_row(int distance) {
  if (!dataset_usable() || distance == 0) return;
  update_data();
  hide_editor();
  dataset()->move_by(distance);
}

void DbGrid::delete_current_row() {
  data::DataSet* ds = dataset();
  if (!ds || ds->is_empty()) return;
  if (options_.confirm_delete &&
      message_dialog("Delete record?", DialogType::confirmation, MB_OKCANCEL) != IDOK)
    return;
  hide_editor();
  ds->remove();
}

void DbGrid::key_down(WORD& key, Shift shift, bool from_editor) {
  if (on_key_down) on_key_down(*this, key, shift);
  if (key == 0 || !dataset_usable()) return;
  data::DataSet* ds = dataset();
  bool ctrl = shift & kCtrl;
  bool untouched_new = ds->state() == data::DataSetState::Insert && !ds->modified() &&
                       !(editor_ && editor_->modified());
  int last_col = std::max(0, column_count() - 1);
  auto down = [&] {
    update_data();
    hide_editor();
    if (ds->state() == data::DataSetState::Insert && !ds->modified()) return;
    if (ds->rec_no() >= ds->record_count() && options_.editing)
      ds->append();
    else
      ds->next();
  };
  switch (key) {
    case VK_UP:
      update_data();
      hide_editor();
      if (untouched_new)
        ds->cancel();
      else
        ds->prior();
      key = 0;
      break;
    case VK_DOWN:
      down();
      key = 0;
      break;
    case VK_PRIOR:
      move_row(-visible_row_count());
      key = 0;
      break;
    case VK_NEXT:
      move_row(visible_row_count());
      key = 0;
      break;
    case VK_LEFT:
      if (!from_editor) {
        move_column(selected_ - 1);
        key = 0;
      }
      break;
    case VK_RIGHT:
      if (!from_editor) {
        move_column(selected_ + 1);
        key = 0;
      }
      break;
    case VK_HOME:
      if (ctrl) {
        update_data();
        hide_editor();
        ds->first();
        key = 0;
      } else if (!from_editor) {
        move_column(0);
        key = 0;
      }
      break;
    case VK_END:
      if (ctrl) {
        update_data();
        hide_editor();
        ds->last();
        key = 0;
      } else if (!from_editor) {
        move_column(last_col);
        key = 0;
      }
      break;
    case VK_TAB:
      if (!options_.tabs || ctrl) break;
      if (shift & kShift) {
        if (selected_ > 0) {
          move_column(selected_ - 1);
        } else if (ds->rec_no() > 1) {
          move_row(-1);
          move_column(last_col);
        }
      } else if (selected_ < last_col) {
        move_column(selected_ + 1);
      } else {
        down();
        move_column(0);
      }
      key = 0;
      break;
    case VK_ESCAPE:
      if (editor_) editor_->set_modified(false);
      hide_editor();
      ds->cancel();
      key = 0;
      break;
    case VK_INSERT:
      if (shift == 0 && options_.editing) {
        update_data();
        hide_editor();
        ds->insert();
        key = 0;
      }
      break;
    case VK_DELETE:
      if (ctrl) {
        delete_current_row();
        key = 0;
      }
      break;
    case VK_F2:
      if (editor_mode()) {
        update_data();
        hide_editor();
      } else {
        show_editor();
      }
      key = 0;
      break;
  }
}

void DbGrid::key_press(char& ch, bool from_editor) {
  if (ch == 13) update_data();
  if (on_key_press) on_key_press(*this, ch);
  if (ch == 0) return;
  if (ch == 13) {
    if (editor_mode())
      hide_editor();
    else
      show_editor();
    ch = 0;
    return;
  }
  if (ch == 27 || ch == 9) {
    ch = 0;
    return;
  }
  if (from_editor) return;
  // A character typed on the grid starts editing the cell with it.
  bool printable = static_cast<unsigned char>(ch) >= 32;
  if ((printable || ch == 8) && options_.editing && dataset_usable()) {
    show_editor();
    if (editor_mode()) {
      editor_->set_text("");
      forwarding_ = true;
      try {
        SendMessageA(editor_->handle(), WM_CHAR, static_cast<unsigned char>(ch), 0);
      } catch (...) {
        forwarding_ = false;
        throw;
      }
      forwarding_ = false;
    }
  }
  ch = 0;
}

void DbGrid::focus_lost(HWND new_focus) {
  if (new_focus == handle() || (editor_ && new_focus == editor_->handle())) return;
  update_data();
  data::DataSet* ds = dataset();
  if (options_.cancel_on_exit && ds && ds->state() == data::DataSetState::Insert && !ds->modified()) ds->cancel();
  hide_editor();
  invalidate();
  if (on_exit) on_exit(*this);
}

// ---- mouse -------------------------------------------------------------------

int DbGrid::hit_column(int x) const {
  int left = 0;
  for (int i = 0; i < column_count(); ++i) {
    int right = left + columns_[static_cast<size_t>(i)].width;
    if (x < right) return i;
    left = right + (options_.column_lines ? 1 : 0);
  }
  return -1;
}

int DbGrid::resize_border(int x, int y) const {
  if (!options_.column_resize || !options_.titles || y >= title_height()) return -1;
  int right = 0;
  for (int i = 0; i < column_count(); ++i) {
    right += columns_[static_cast<size_t>(i)].width;
    if (x >= right - 3 && x <= right + 3) return i;
  }
  return -1;
}

void DbGrid::click(int x, int y, bool double_click) {
  bool had_focus = focused() || (editor_ && editor_->focused());
  if (!focused()) set_focus();
  if (!dataset_usable() || y < title_height()) return;
  int screen_row = (y - title_height()) / row_height() + 1;
  int col = hit_column(x);
  if (col < 0) return;
  data::DataSet* ds = dataset();
  int total = ds->record_count() + (ds->state() == data::DataSetState::Insert ? 1 : 0);
  int rec = top_ + screen_row - 1;
  if (rec > total) return;
  if (rec == ds->rec_no() && col == selected_) {
    if (had_focus || double_click) show_editor();
    return;
  }
  move_row(rec - ds->rec_no());
  move_column(col);
}

// ---- painting ----------------------------------------------------------------

Canvas& DbGrid::canvas() { return *canvas_; }

void DbGrid::default_draw_column_cell(const RECT& rect, int data_col, const GridColumn& col, GridDrawState) {
  Canvas& c = canvas();
  c.fill_rect(rect);
  data::Field* f = column_field(data_col);
  if (!f || !drawn_row_) return;
  std::string text = f->display_text(*drawn_row_);
  int w = c.text_width(text);
  int x = rect.left + 2;
  if (col.alignment == TextAlign::right) x = rect.right - 2 - w;
  if (col.alignment == TextAlign::center) x = (rect.left + rect.right - w) / 2;
  c.text_rect(rect, x, rect.top + 2, text);
}

void DbGrid::draw_titles(HDC dc) {
  for (int i = 0; i < column_count(); ++i) {
    const GridColumn& col = columns_[static_cast<size_t>(i)];
    RECT r = cell_rect(0, i);
    Canvas c(dc);
    c.set_font(col.title_font);
    c.set_brush_color(col.title_color);
    c.fill_rect(r);
    int w = c.text_width(col.title);
    int x = r.left + 2;
    if (col.title_alignment == TextAlign::right) x = r.right - 2 - w;
    if (col.title_alignment == TextAlign::center) x = (r.left + r.right - w) / 2;
    c.text_rect(r, x, r.top + 2, col.title);
    RECT edge = r;
    DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
  }
  RECT line = {0, title_height() - 1, client_width(), title_height()};
  HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
  FillRect(dc, &line, b);
  DeleteObject(b);
}

void DbGrid::draw_row(HDC dc, int screen_row, int rec_no) {
  data::DataSet* ds = dataset();
  engine::Record row = ds->row_at(rec_no);
  bool current = rec_no == ds->rec_no();
  bool has_focus = focused() || (editor_ && editor_->focused());
  drawn_row_ = &row;
  drawn_screen_row_ = screen_row;
  for (int i = 0; i < column_count(); ++i) {
    RECT r = cell_rect(screen_row, i);
    GridDrawState state = 0;
    if (current && (i == selected_ || options_.row_select) && (has_focus || options_.always_show_selection))
      state |= kCellSelected;
    if (current && i == selected_ && has_focus) state |= kCellFocused;
    Canvas c(dc);
    canvas_ = &c;
    Font f = font();
    c.set_brush_color(kWindow);
    if (state & kCellSelected) {
      c.set_brush_color(kHighlight);
      f.color = sys_color(COLOR_HIGHLIGHTTEXT);
    }
    c.set_font(f);
    default_draw_column_cell(r, i, columns_[static_cast<size_t>(i)], state);
    if (on_draw_column_cell) on_draw_column_cell(*this, r, i, columns_[static_cast<size_t>(i)], state);
    canvas_ = nullptr;
  }
  drawn_row_ = nullptr;
  drawn_screen_row_ = 0;
  if (options_.column_lines) {
    HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    for (int i = 0; i < column_count(); ++i) {
      RECT r = cell_rect(screen_row, i);
      RECT line = {r.right, r.top, r.right + 1, r.bottom + (options_.row_lines ? 1 : 0)};
      FillRect(dc, &line, b);
    }
    DeleteObject(b);
  }
  if (options_.row_lines) {
    RECT last = cell_rect(screen_row, std::max(0, column_count() - 1));
    RECT line = {0, last.bottom, last.right, last.bottom + 1};
    HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &line, b);
    DeleteObject(b);
  }
}

void DbGrid::paint(HDC target) {
  RECT client;
  GetClientRect(handle(), &client);
  HDC dc = CreateCompatibleDC(target);
  HBITMAP bmp = CreateCompatibleBitmap(target, std::max(1L, client.right), std::max(1L, client.bottom));
  HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH back = CreateSolidBrush(to_rgb(color()));
  FillRect(dc, &client, back);
  DeleteObject(back);
  // The sizes hold still while one paint runs; measured once for it.
  painting_row_height_ = row_height();
  painting_title_height_ = title_height();
  // A row that cannot be read ends the drawing; what was drawn still shows
  // and the error goes on after the bitmap is released.
  std::exception_ptr failure;
  try {
    if (options_.titles) draw_titles(dc);
    if (dataset_usable()) {
      data::DataSet* ds = dataset();
      int total = ds->record_count() + (ds->state() == data::DataSetState::Insert ? 1 : 0);
      int visible = visible_row_count() + 1;  // a partly shown row at the bottom
      for (int i = 0; i < visible && top_ + i <= total; ++i) draw_row(dc, i + 1, top_ + i);
    }
  } catch (...) {
    failure = std::current_exception();
    canvas_ = nullptr;
    drawn_row_ = nullptr;
    drawn_screen_row_ = 0;
  }
  painting_row_height_ = painting_title_height_ = 0;
  BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  if (failure) std::rethrow_exception(failure);
}

void DbGrid::handle_message(Message& m) {
  switch (m.msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(handle(), &ps);
      try {
        paint(dc);
      } catch (...) {
        EndPaint(handle(), &ps);
        throw;
      }
      EndPaint(handle(), &ps);
      return;
    }
    case WM_ERASEBKGND:
      m.result = 1;
      return;
    case WM_GETDLGCODE:
      m.result = DLGC_WANTARROWS | DLGC_WANTCHARS | (options_.tabs ? DLGC_WANTTAB : 0);
      return;
    case WM_KEYDOWN: {
      WORD key = static_cast<WORD>(m.wparam);
      key_down(key, current_shift(), false);
      return;
    }
    case WM_CHAR: {
      char ch = static_cast<char>(m.wparam);
      key_press(ch, false);
      return;
    }
    case WM_SETFOCUS: {
      default_handling(m);
      HWND previous = reinterpret_cast<HWND>(m.wparam);
      if (!(editor_ && previous == editor_->handle()) && on_enter) on_enter(*this);
      invalidate();
      return;
    }
    case WM_KILLFOCUS:
      default_handling(m);
      focus_lost(reinterpret_cast<HWND>(m.wparam));
      invalidate();
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      int x = static_cast<short>(LOWORD(m.lparam)), y = static_cast<short>(HIWORD(m.lparam));
      int border = resize_border(x, y);
      if (border >= 0) {
        resizing_ = border;
        resize_start_x_ = x;
        resize_start_width_ = columns_[static_cast<size_t>(border)].width;
        SetCapture(handle());
        return;
      }
      click(x, y, m.msg == WM_LBUTTONDBLCLK);
      return;
    }
    case WM_MOUSEMOVE: {
      int x = static_cast<short>(LOWORD(m.lparam));
      if (resizing_ >= 0) {
        set_column_width(resizing_, std::max(4, resize_start_width_ + x - resize_start_x_));
        return;
      }
      break;
    }
    case WM_SETCURSOR:
      if (LOWORD(m.lparam) == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(handle(), &p);
        if (resizing_ >= 0 || resize_border(p.x, p.y) >= 0) {
          SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
          m.result = TRUE;
          return;
        }
      }
      break;
    case WM_LBUTTONUP:
      if (resizing_ >= 0) {
        resizing_ = -1;
        ReleaseCapture();
        return;
      }
      break;
    case WM_MOUSEWHEEL:
      move_row(static_cast<short>(HIWORD(m.wparam)) > 0 ? -1 : 1);
      return;
    case WM_VSCROLL: {
      if (!dataset_usable()) return;
      data::DataSet* ds = dataset();
      switch (LOWORD(m.wparam)) {
        case SB_LINEUP:
          move_row(-1);
          break;
        case SB_LINEDOWN:
          move_row(1);
          break;
        case SB_PAGEUP:
          move_row(-visible_row_count());
          break;
        case SB_PAGEDOWN:
          move_row(visible_row_count());
          break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
          SCROLLINFO si = {};
          si.cbSize = sizeof si;
          si.fMask = SIF_TRACKPOS;
          GetScrollInfo(handle(), SB_VERT, &si);
          move_row(si.nTrackPos + 1 - ds->rec_no());
          break;
        }
      }
      return;
    }
    case WM_SIZE:
      Control::handle_message(m);
      make_current_visible();
      update_scroll_bar();
      if (editor_mode()) show_editor();
      invalidate();
      return;
  }
  Control::handle_message(m);
}

}  // namespace ui
