#pragma once
// DbGrid: a grid over the rows of a data source's data set, drawn with GDI.
//
// Columns are bound to fields by name and show each row's display text in
// the column's alignment under a title row. One row is current (the data
// set's current row) and one column is selected (selected_index, from 0).
//
// Editing: a cell editor (GridEditor, an EDIT child of the grid, no tab
// stop, made the first time a cell is edited and kept from then on) is
// placed over the current cell by Enter, F2, a click on the current cell or
// a typed character. While it has the focus it is the form's active control.
// Its text goes into the field on Enter, when the cell is left (another cell,
// row, or the focus leaving the editor) and when the data set asks its
// controls for pending edits before a post. Typing puts the data set into
// edit state first; a numeric field refuses, with a beep, printable
// characters that cannot be part of a number. The text belongs to the row
// it was typed into: when the data set stops editing that row without
// taking the text (cancel, delete, close) the text is dropped and the
// editor shows the current row's value; another row becoming current
// closes the editor.
//
// Keys (after on_key_down): arrows, PageUp/PageDown, Home/End move; Tab and
// Shift+Tab move between cells (options.tabs); Escape cancels the pending
// row; Down on the last row appends a new row (but not from an untouched new
// row); Insert inserts one; Ctrl+Delete deletes the current row after a
// confirmation (options.confirm_delete). Characters go to on_key_press first
// (0 consumes them); Enter still 13 afterwards opens the editor, or closes
// it when open. Key-downs and characters typed into the editor reach
// on_key_down and on_key_press too, with the grid as sender.
//
// Drawing: for each data cell the grid sets the canvas to the default
// colours (window background and the cell font; highlight for the selected
// cell), draws the cell (default_draw_column_cell) and then runs
// on_draw_column_cell, which may change the canvas's colours and draw again.
//
// Focus: on_enter and on_exit (of Control) run when the focus enters or
// leaves the grid and its editor as one: a move between the two runs
// neither. Before on_exit the editor's text is written and, with
// options.cancel_on_exit, an untouched new row is cancelled.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/ui/canvas.h"
#include "platform/ui/edit.h"
#include "platform/ui/panel.h"

namespace ui {

class DbGrid;

// What the grid offers. The indicator column and multiple selection are not
// offered: their flags are kept for the caller's own use (a layout that
// counts the indicator's width) and change nothing on screen.
struct GridOptions {
  bool editing = true;
  bool titles = true;
  bool column_resize = true;
  bool row_lines = true;
  bool tabs = true;
  bool confirm_delete = true;
  bool cancel_on_exit = true;
  bool always_show_editor = false;
  bool indicator = false;
  bool column_lines = false;
  bool row_select = false;
  bool always_show_selection = false;
  bool multi_select = false;
};

struct GridColumn {
  std::string field_name;
  std::string title;
  TextAlign title_alignment = TextAlign::left;
  Font title_font;
  Color title_color = kButtonFace;
  TextAlign alignment = TextAlign::left;
  int width = 64;
};

// Flags of a drawn cell.
using GridDrawState = unsigned;
constexpr GridDrawState kCellSelected = 1;
constexpr GridDrawState kCellFocused = 2;
constexpr GridDrawState kCellFixed = 4;

// The cell editor of a DbGrid.
class GridEditor : public Edit {
 public:
  explicit GridEditor(DbGrid* grid);
  DbGrid* grid() const { return grid_; }

 protected:
  void handle_message(Message& m) override;

 private:
  DbGrid* grid_;
};

class DbGrid : public Control {
 public:
  explicit DbGrid(Control* parent);
  ~DbGrid() override;

  void set_data_source(data::DataSource* source);
  data::DataSource* data_source() const;
  data::DataSet* dataset() const;

  GridColumn& add_column(const std::string& field_name, const std::string& title = {});
  int column_count() const { return static_cast<int>(columns_.size()); }
  GridColumn& column(int index) { return columns_.at(static_cast<size_t>(index)); }
  const GridColumn& column(int index) const { return columns_.at(static_cast<size_t>(index)); }
  void set_column_width(int index, int width);
  // The field of a column, or nullptr while closed or unbound.
  data::Field* column_field(int index) const;
  // Columns bound to a field of the open data set.
  int field_count() const;

  const GridOptions& options() const { return options_; }
  void set_options(const GridOptions& options);

  int selected_index() const { return selected_; }
  void set_selected_index(int index);
  data::Field* selected_field() const { return column_field(selected_); }
  // The current row's number on screen: 1 for the first row under the
  // titles, 0 when there is none.
  int row() const;
  // Position (rec_no) of the first row shown.
  int top_row() const { return top_; }
  int visible_row_count() const;
  int row_height() const;
  int title_height() const;
  // The rectangle of a cell: screen row from 1 (0 for the titles), column.
  RECT cell_rect(int screen_row, int column) const;

  GridEditor* editor() const { return editor_; }
  bool editor_mode() const;
  void show_editor();
  void hide_editor();
  // Writes the editor's text into the selected field when it was changed.
  void update_data();

  // The canvas of the cell being drawn (valid inside on_draw_column_cell).
  Canvas& canvas();
  void default_draw_column_cell(const RECT& rect, int data_col, const GridColumn& column, GridDrawState state);

  std::function<void(DbGrid&, const RECT& rect, int data_col, const GridColumn& column, GridDrawState state)>
      on_draw_column_cell;
  std::function<void(DbGrid&, WORD& key, Shift shift)> on_key_down;
  std::function<void(DbGrid&, char& key)> on_key_press;
  // While a cell is drawn: its row, and that row's position among the rows
  // the grid shows (1 for the top one). nullptr / 0 outside drawing.
  const engine::Record* drawn_row() const { return drawn_row_; }
  int drawn_screen_row() const { return drawn_screen_row_; }

  // Key handling shared by the grid and its editor.
  void key_down(WORD& key, Shift shift, bool from_editor);
  void key_press(char& key, bool from_editor);
  // The focus left the grid or its editor for new_focus.
  void focus_lost(HWND new_focus);

 protected:
  void handle_message(Message& m) override;

 private:
  class Link;
  friend class Link;
  friend class GridEditor;

  void data_changed();
  void editing_changed();
  void show_current_value();
  void scrolled();
  void record_changed(data::Field* field);
  void make_current_visible();
  void update_scroll_bar();
  void paint(HDC dc);
  void draw_titles(HDC dc);
  void draw_row(HDC dc, int screen_row, int rec_no);
  void move_column(int index);
  void move_row(int distance);
  void click(int x, int y, bool double_click);
  int hit_column(int x) const;
  int resize_border(int x, int y) const;
  bool numeric_char_allowed(char ch) const;
  void delete_current_row();
  bool dataset_usable() const;

  std::unique_ptr<Link> link_;
  std::vector<GridColumn> columns_;
  GridOptions options_;
  int selected_ = 0;
  int top_ = 1;
  // What the scroll bar was last set to (range end, page, position), so that
  // a change of the data set that leaves them as they were does not have the
  // system draw the bar again; under Wine each setting is a redraw of it.
  struct ScrollState {
    int max = -1, page = -1, pos = -1;
    bool operator==(const ScrollState&) const = default;
  };
  ScrollState scroll_set_;
  GridEditor* editor_ = nullptr;
  Canvas* canvas_ = nullptr;
  const engine::Record* drawn_row_ = nullptr;
  int drawn_screen_row_ = 0;
  int painting_row_height_ = 0;    // while a paint runs
  int painting_title_height_ = 0;
  bool forwarding_ = false;  // a typed character goes on to the new editor
  int resizing_ = -1;
  int resize_start_x_ = 0;
  int resize_start_width_ = 0;
};

}  // namespace ui
