// The data-aware grid over a real table: typing into cells reaches the
// table, the cell editor's life (Enter, leaving the cell, posting), the keys
// that append, cancel and delete rows, leaving the grid, and the cell
// colours that a drawing handler sets, read back from the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid_fixture.h"
#include "platform/base/errors.h"
#include "platform/data/field.h"
#include "platform/ui/application.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "ui_driver.h"

namespace {

using data::DataSetState;

class GridTest : public ::testing::Test {
 protected:
  void build(const std::vector<uitest::Line>& lines = {}) {
    db = std::make_unique<uitest::LinesDb>(lines);
    ui::FormSettings s;
    s.caption = "Grid";
    s.client_width = 500;
    s.client_height = 300;
    s.key_preview = true;
    form = new ui::Form(s, &app);
    grid = new ui::DbGrid(form);
    grid->set_bounds(0, 0, 480, 200);
    grid->add_column("OMSCHRIJVING").width = 300;
    auto& amount = grid->add_column("BEDRAG");
    amount.width = 120;
    amount.alignment = ui::TextAlign::right;
    grid->set_data_source(&db->source);
    other = new ui::Edit(form);
    other->set_bounds(0, 220, 100, 21);
  }
  DataSetState state() { return db->table.state(); }

  ui::Application app;
  uitest::Driver driver;
  std::unique_ptr<uitest::LinesDb> db;
  ui::Form* form = nullptr;
  ui::DbGrid* grid = nullptr;
  ui::Edit* other = nullptr;
};

TEST_F(GridTest, TypedRowsReachTheTable) {
  build();
  std::vector<DataSetState> states;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { grid->set_focus(); });
    d.key(VK_INSERT);
    d.on_ui([&] { states.push_back(state()); });
    d.type("Huur");
    d.key(VK_TAB);
    d.type("500");
    d.key(VK_RETURN);  // writes 500 and closes the editor
    d.on_ui([&] { states.push_back(state()); });
    d.key(VK_DOWN);    // posts the row and appends the next
    d.on_ui([&] { states.push_back(state()); });
    d.key(VK_ESCAPE);  // the untouched new row goes
    d.on_ui([&] { states.push_back(state()); });
  });
  EXPECT_EQ(states, (std::vector<DataSetState>{DataSetState::Insert, DataSetState::Insert, DataSetState::Insert,
                                               DataSetState::Browse}));
  EXPECT_EQ(db->stored(), (std::vector<uitest::Line>{{"Huur", 500}}));
}

TEST_F(GridTest, TypingIntoAnEmptyTableStartsANewRow) {
  build();
  std::string text;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { grid->set_focus(); });
    d.type("Huur");
    d.on_ui([&] { text = grid->editor() ? grid->editor()->text() : "<no editor>"; });
    d.key(VK_RETURN);
    d.on_ui([&] { db->table.post(); });
  });
  EXPECT_EQ(text, "Huur");
  EXPECT_EQ(db->stored(), (std::vector<uitest::Line>{{"Huur", 0}}));
}

TEST_F(GridTest, EditorWritesItsTextWhenTheDataSetPosts) {
  build({{"Huur", 100}});
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] {
      grid->set_focus();
      grid->set_selected_index(1);
    });
    d.type("250");  // typing on the grid opens the editor with the character
    d.on_ui([&] {
      EXPECT_EQ(form->active_control(), grid->editor());
      EXPECT_EQ(state(), DataSetState::Edit);
      db->table.post();  // asks the editor for its text first
    });
  });
  EXPECT_EQ(db->stored(), (std::vector<uitest::Line>{{"Huur", 250}}));
}

TEST_F(GridTest, EnterOpensTheEditorAndClosesItUnlessTheKeyPressTakesIt) {
  build({{"Huur", 100}});
  bool swallow = false;
  std::vector<std::string> log;
  grid->on_key_press = [&](ui::DbGrid& g, char& ch) {
    log.push_back(std::string(g.editor_mode() ? "editor " : "grid ") + std::to_string(ch));
    if (swallow && ch == 13) ch = 0;
  };
  std::vector<bool> open;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { grid->set_focus(); });
    d.key(VK_RETURN);
    d.on_ui([&] { open.push_back(grid->editor_mode()); });
    d.on_ui([&] { swallow = true; });
    d.key(VK_RETURN);
    d.on_ui([&] { open.push_back(grid->editor_mode()); });
    d.on_ui([&] { swallow = false; });
    d.key(VK_RETURN);
    d.on_ui([&] { open.push_back(grid->editor_mode() || form->active_control() != grid); });
  });
  EXPECT_EQ(open, (std::vector<bool>{true, true, false}));
  ASSERT_NE(grid->editor(), nullptr);
  EXPECT_FALSE(grid->editor()->tab_stop());
  EXPECT_EQ(grid->editor()->parent(), grid);
  EXPECT_EQ(log, (std::vector<std::string>{"grid 13", "editor 13", "editor 13"}));
}

TEST_F(GridTest, AmountColumnRefusesWhatIsNoPartOfANumber) {
  build({{"Huur", 0}});
  std::string text;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] {
      grid->set_focus();
      grid->set_selected_index(1);
    });
    d.type("12a%'-");
    d.on_ui([&] { text = grid->editor()->text(); });
    d.key(VK_ESCAPE);
  });
  EXPECT_EQ(text, "12-");
}

TEST_F(GridTest, KeyEventsOfTheEditorReachTheGridWithTheGridAsSender) {
  build({{"Huur", 100}});
  std::vector<std::string> log;
  int presses = 0;
  grid->on_key_press = [&](ui::DbGrid&, char&) { ++presses; };
  grid->on_key_down = [&](ui::DbGrid& g, WORD& key, ui::Shift) {
    if (key == 'X') log.push_back(std::string("down ") + (g.editor() ? "with editor" : "no editor"));
    if (g.editor()) g.editor()->set_color(ui::kYellow);
  };
  COLORREF editor_back = 0;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { grid->set_focus(); });
    d.key('X');
    d.key('X');
    d.on_ui([&] {
      grid->editor()->repaint();
      editor_back = uitest::pixel(grid->editor()->handle(), grid->editor()->client_width() - 2, 2);
    });
  });
  EXPECT_EQ(log, (std::vector<std::string>{"down no editor", "down with editor"}));
  EXPECT_EQ(presses, 2) << "the character that opens the editor is seen once";
  EXPECT_EQ(editor_back, 0x0000FFFFu);
}

TEST_F(GridTest, LeavingTheGridCancelsAnUntouchedNewRowButKeepsTypedText) {
  build({{"Huur", 100}});
  std::vector<std::string> log;
  grid->on_exit = [&](ui::Control&) { log.push_back("exit " + std::to_string(db->table.record_count())); };
  std::vector<DataSetState> states;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { grid->set_focus(); });
    d.key(VK_INSERT);
    d.on_ui([&] { other->set_focus(); });
    d.on_ui([&] { states.push_back(state()); });
    d.on_ui([&] { grid->set_focus(); });
    d.key(VK_INSERT);
    d.type("Auto");  // editor open with text, not yet written
    d.on_ui([&] { other->set_focus(); });
    d.on_ui([&] { states.push_back(state()); });
    d.on_ui([&] { db->table.post(); });
  });
  EXPECT_EQ(states, (std::vector<DataSetState>{DataSetState::Browse, DataSetState::Insert}));
  EXPECT_EQ(log, (std::vector<std::string>{"exit 1", "exit 1"}));
  EXPECT_EQ(db->stored(), (std::vector<uitest::Line>{{"Huur", 100}, {"Auto", 0}}));
}

TEST_F(GridTest, CtrlDeleteAsksFirst) {
  build({{"Huur", 100}, {"Auto", 200}});
  std::string first_question, second_question;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { grid->set_focus(); });
    // The question is modal; press the keys without waiting for the UI.
    auto ctrl_delete = [] {
      INPUT in[4] = {};
      for (auto& i : in) i.type = INPUT_KEYBOARD;
      in[0].ki.wVk = VK_CONTROL;
      in[1].ki.wVk = VK_DELETE;
      in[1].ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
      in[2].ki.wVk = VK_DELETE;
      in[2].ki.dwFlags = KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP;
      in[3].ki.wVk = VK_CONTROL;
      in[3].ki.dwFlags = KEYEVENTF_KEYUP;
      SendInput(4, in, sizeof(INPUT));
    };
    ctrl_delete();
    first_question = d.answer_message_box(IDCANCEL);
    ctrl_delete();
    second_question = d.answer_message_box(IDOK);
  });
  EXPECT_EQ(first_question, "Confirm|Delete record?");
  EXPECT_EQ(second_question, "Confirm|Delete record?");
  EXPECT_EQ(db->stored(), (std::vector<uitest::Line>{{"Auto", 200}}));
}

TEST_F(GridTest, DrawingHandlerColoursShowOnScreen) {
  build({{"Huur", 100}, {"Schuld", -500}, {"Auto", 200}});
  grid->column(0).title_color = 0x00C08000;
  grid->on_draw_column_cell = [](ui::DbGrid& g, const RECT& r, int col, const ui::GridColumn& c,
                                 ui::GridDrawState state) {
    bool current = g.drawn_screen_row() == g.row();
    if (current) {
      g.canvas().set_brush_color(0x00A87200);
      g.canvas().set_font_color(ui::kWhite);
      if (state & ui::kCellFocused) g.canvas().set_brush_color(0x00775100);
    } else {
      g.canvas().set_brush_color(ui::kWhite);
    }
    g.default_draw_column_cell(r, col, c, state);
  };
  COLORREF title = 0, focused_cell = 0, current_row = 0, other_row = 0;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { grid->set_focus(); });
    d.key(VK_DOWN);  // the second row is current, its description focused
    d.on_ui([&] {
      grid->repaint();
      RECT t = grid->cell_rect(0, 0), f = grid->cell_rect(2, 0), c = grid->cell_rect(2, 1), o = grid->cell_rect(3, 1);
      title = uitest::pixel(grid->handle(), t.left + 150, t.bottom - 3);
      focused_cell = uitest::pixel(grid->handle(), f.right - 3, f.bottom - 2);
      current_row = uitest::pixel(grid->handle(), c.left + 3, c.bottom - 2);
      other_row = uitest::pixel(grid->handle(), o.left + 3, o.bottom - 2);
    });
  });
  EXPECT_EQ(title, 0x00C08000u);
  EXPECT_EQ(focused_cell, 0x00775100u);
  EXPECT_EQ(current_row, 0x00A87200u);
  EXPECT_EQ(other_row, 0x00FFFFFFu);
}

TEST_F(GridTest, AFailingDrawingHandlerIsReportedOncePerPaint) {
  build({{"Huur", 100}});
  int reported = 0;
  app.on_exception = [&](base::Component*, const std::exception&) { ++reported; };
  bool fail = false;
  grid->on_draw_column_cell = [&](ui::DbGrid&, const RECT&, int, const ui::GridColumn&, ui::GridDrawState) {
    if (fail) throw base::DbError("Lines.db: damaged block");
  };
  int after_one_paint = 0;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] {
      fail = true;
      grid->invalidate();
    });
    d.settle();
    d.settle();
    d.on_ui([&] {
      after_one_paint = reported;
      fail = false;
    });
  });
  EXPECT_EQ(after_one_paint, 1);
}

TEST_F(GridTest, DataAwareEditFollowsTheRowAndWritesOnExit) {
  build({{"Huur", 100}, {"Auto", 200}});
  auto* edit = new ui::DbEdit(form);
  edit->set_bounds(200, 220, 100, 21);
  edit->set_data_source(&db->source);
  edit->set_data_field("OMSCHRIJVING");
  std::vector<std::string> shown;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { shown.push_back(edit->text()); });
    d.on_ui([&] { db->table.next(); });
    d.on_ui([&] { shown.push_back(edit->text()); });
    d.on_ui([&] {
      edit->set_focus();
      edit->select_all();
    });
    d.type("Fiets");
    d.on_ui([&] { other->set_focus(); });
    d.on_ui([&] { db->table.post(); });
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"Huur", "Auto"}));
  EXPECT_EQ(db->stored(), (std::vector<uitest::Line>{{"Huur", 100}, {"Fiets", 200}}));
}

TEST_F(GridTest, MouseSelectsACellAndASecondClickOpensTheEditor) {
  build({{"Huur", 100}, {"Auto", 200}, {"Fiets", 300}});
  struct Step {
    int screen_row, column;
    int rec_no, selected;
    bool editor;
  };
  const std::vector<Step> steps = {
      {3, 1, 3, 1, false},  // a click on another cell selects it
      {3, 1, 3, 1, true},   // a click on the selected cell edits it
      {1, 0, 1, 0, false},  // and a click elsewhere closes the editor
  };
  std::vector<Step> got;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { grid->set_focus(); });
    for (const Step& s : steps) {
      RECT r;
      d.on_ui([&] { r = grid->cell_rect(s.screen_row, s.column); });
      d.click(grid->handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
      d.on_ui([&] {
        got.push_back({s.screen_row, s.column, db->table.rec_no(), grid->selected_index(), grid->editor_mode()});
      });
    }
  });
  ASSERT_EQ(got.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(got[i].rec_no, steps[i].rec_no) << "step " << i;
    EXPECT_EQ(got[i].selected, steps[i].selected) << "step " << i;
    EXPECT_EQ(got[i].editor, steps[i].editor) << "step " << i;
  }
}

TEST_F(GridTest, TabWalksTheCellsAndAppendsAfterTheLastOne) {
  build({{"Huur", 100}});
  std::vector<std::string> cells;
  auto where = [&] {
    cells.push_back(std::to_string(db->table.rec_no()) + ":" + std::to_string(grid->selected_index()) +
                    (state() == DataSetState::Insert ? " new" : ""));
  };
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { grid->set_focus(); });
    d.key(VK_TAB);
    d.on_ui(where);
    d.key(VK_TAB);  // past the last cell of the last row: a new row
    d.on_ui(where);
    d.key(VK_TAB, ui::kShift);
    d.on_ui(where);
    d.key(VK_ESCAPE);
    d.on_ui(where);
  });
  EXPECT_EQ(cells, (std::vector<std::string>{"1:1", "2:0 new", "1:1", "1:1"}));
  EXPECT_EQ(db->stored(), (std::vector<uitest::Line>{{"Huur", 100}}));
}

TEST_F(GridTest, EscapePutsTheStoredValuesBack) {
  build({{"Huur", 100}});
  std::string shown;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { grid->set_focus(); });
    d.type("Auto");
    d.key(VK_TAB);  // "Auto" goes into the field
    d.key(VK_ESCAPE);
    d.on_ui([&] { shown = db->table.field_by_name("OMSCHRIJVING")->display_text(); });
  });
  EXPECT_EQ(shown, "Huur");
  EXPECT_EQ(state(), DataSetState::Browse);
  EXPECT_EQ(db->stored(), (std::vector<uitest::Line>{{"Huur", 100}}));
}

TEST_F(GridTest, CurrentRowStaysInViewAndTheScrollBarFollows) {
  std::vector<uitest::Line> lines;
  for (int i = 1; i <= 30; ++i) lines.push_back({"Regel " + std::to_string(i), static_cast<double>(i)});
  build(lines);
  int visible = 0, top_after_end = 0, row_after_end = 0, scroll_pos = 0, top_after_home = 0;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] {
      grid->set_focus();
      visible = grid->visible_row_count();
    });
    d.key(VK_END, ui::kCtrl);
    d.on_ui([&] {
      top_after_end = grid->top_row();
      row_after_end = grid->row();
      SCROLLINFO si = {};
      si.cbSize = sizeof si;
      si.fMask = SIF_POS;
      GetScrollInfo(grid->handle(), SB_VERT, &si);
      scroll_pos = si.nPos;
    });
    d.on_ui([&] { SendMessageA(grid->handle(), WM_VSCROLL, SB_PAGEUP, 0); });
    d.key(VK_HOME, ui::kCtrl);
    d.on_ui([&] { top_after_home = grid->top_row(); });
  });
  ASSERT_LT(visible, 30);
  EXPECT_EQ(top_after_end, 30 - visible + 1);
  EXPECT_EQ(row_after_end, visible);
  EXPECT_EQ(scroll_pos, top_after_end - 1);
  EXPECT_EQ(top_after_home, 1);
}

TEST_F(GridTest, DraggingATitleBorderResizesTheColumn) {
  build({{"Huur", 100}});
  int width = 0;
  driver.run(*form, [&](uitest::Driver& d) {
    RECT t;
    d.on_ui([&] { t = grid->cell_rect(0, 0); });
    POINT from = {t.right, (t.top + t.bottom) / 2};
    d.on_ui([&] {
      SendMessageA(grid->handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
      SendMessageA(grid->handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x - 50, from.y));
      SendMessageA(grid->handle(), WM_LBUTTONUP, 0, MAKELPARAM(from.x - 50, from.y));
      width = grid->column(0).width;
    });
  });
  EXPECT_EQ(width, 250);
}

TEST_F(GridTest, TextThatANumberFieldRefusesReachesTheExceptionHook) {
  build({{"Huur", 100}});
  auto* edit = new ui::DbEdit(form);
  edit->set_bounds(200, 220, 100, 21);
  edit->set_data_source(&db->source);
  edit->set_data_field("BEDRAG");
  std::vector<std::string> errors;
  base::Component* sender = nullptr;
  app.on_exception = [&](base::Component* s, const std::exception& e) {
    sender = s;
    errors.push_back(base::is_exactly<base::ConvertError>(e) ? "convert" : e.what());
  };
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] {
      edit->set_focus();
      edit->select_all();
    });
    d.type("12x");
    d.on_ui([&] { other->set_focus(); });
    d.on_ui([&] { db->table.cancel(); });
  });
  EXPECT_EQ(errors, std::vector<std::string>{"convert"});
  EXPECT_EQ(sender, edit);
  EXPECT_EQ(db->stored(), (std::vector<uitest::Line>{{"Huur", 100}}));
}

}  // namespace

// The cell editor's text belongs to the row it was typed into. When that
// row goes away or changes under the editor, the text must reach no other
// row, and the next key must not fail on a row that is not being edited.
TEST_F(GridTest, TheEditorsTextNeverLandsOnAnotherRow) {
  const struct {
    const char* what;
    std::function<void(data::Table&)> change;
    const char* typed_after;  // typed after the change, before Down
    std::vector<uitest::Line> stored;
  } cases[] = {
      {"delete", [](data::Table& t) { t.remove(); }, "", {{"Gas", 50}}},
      {"delete, then typing", [](data::Table& t) { t.remove(); }, "X", {{"X", 50}}},
      {"delete and refresh", [](data::Table& t) { t.remove(); t.refresh(); }, "X", {{"X", 50}}},
      {"cancel", [](data::Table& t) { t.cancel(); }, "X", {{"X", 100}, {"Gas", 50}}},
      // A refresh or a move posts the pending row first: the text stays with it.
      {"refresh", [](data::Table& t) { t.refresh(); }, "", {{"12", 100}, {"Gas", 50}}},
      {"another row made current", [](data::Table& t) { t.set_rec_no(2); }, "", {{"12", 100}, {"Gas", 50}}},
      {"closed and opened again", [](data::Table& t) { t.close(); t.open(); }, "", {{"Huur", 100}, {"Gas", 50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    build({{"Huur", 100}, {"Gas", 50}});
    std::vector<std::string> errors;
    app.on_exception = [&](base::Component*, const std::exception& e) { errors.push_back(e.what()); };
    std::string shown = "<no editor>";
    std::string expected_shown;
    driver.run(*form, [&](uitest::Driver& d) {
      d.on_ui([&] { grid->set_focus(); });
      d.type("12");  // opens the editor on the first row's description
      d.on_ui([&] {
        c.change(db->table);
        if (grid->editor_mode()) {
          shown = grid->editor()->text() + (grid->editor()->modified() ? " (modified)" : "");
          data::Field* f = grid->selected_field();
          expected_shown = f ? f->edit_text() : "";
        } else {
          expected_shown = "<no editor>";
        }
      });
      d.type(c.typed_after);
      d.key(VK_DOWN);
      d.on_ui([&] {
        if (data::is_editing(db->table.state()) && db->table.modified()) db->table.post();
      });
    });
    EXPECT_EQ(shown, expected_shown) << "the editor shows the current row's value";
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(db->stored(), c.stored);
    form = nullptr;
  }
}

// Pasting into an open editor changes its text without a keystroke that
// starts editing; the text still goes into the row under the editor.
TEST_F(GridTest, PastedTextGoesIntoTheRowUnderTheEditor) {
  build({{"Huur", 100}, {"Gas", 50}});
  std::vector<std::string> errors;
  app.on_exception = [&](base::Component*, const std::exception& e) { errors.push_back(e.what()); };
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] {
      grid->set_focus();
      ASSERT_TRUE(OpenClipboard(nullptr));
      EmptyClipboard();
      HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
      memcpy(GlobalLock(text), "Fiets", 6);
      GlobalUnlock(text);
      SetClipboardData(CF_TEXT, text);
      CloseClipboard();
    });
    d.key(VK_RETURN);  // opens the editor, nothing typed
    d.key('V', ui::kCtrl);
    d.key(VK_DOWN);
  });
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(db->stored(), (std::vector<uitest::Line>{{"Fiets", 100}, {"Gas", 50}}));
}
