#pragma once
// FormSizer: keeps a form's controls in proportion to its client area and
// routes the form's events to the sizer's own handlers.
//
// It takes over the form's create, show, close, key-down, key-press, resize
// and sizing events when it is made. When the form is created
// (Form::notify_created) it gives the form its design client size, records
// that size and every control's bounds and font height as the reference,
// switches its keep-proportions mode on and then runs on_create.
//
// On every later change of the client size it scales each control's bounds
// by the change of the client width and height against the reference (a
// control aligned to an edge of its parent has only its size across that
// edge scaled, or none of it when scale_edge_bars is off; a client-aligned
// one, a page of a page control and a grid's cell editor are placed by their
// parents, and scaling them would fight that), scales font heights by the
// change of the client height (a data grid's column title fonts included;
// controls whose tag is ignore_tag keep their fonts), and then runs
// on_resize. An empty client area (minimised, or not laid out yet) is no
// change to lay out: nothing is scaled and on_resize does not run. Controls
// made after the reference was taken are recorded at their first rescaling,
// as they stand then.
//
// In keep-proportions mode the user's sizing keeps the client area's
// width-to-height ratio of the design. Switching the mode off also switches
// the form's automatic scroll bars off.
#include <functional>
#include <vector>

#include "platform/base/component.h"
#include "platform/ui/form.h"

namespace ui {

struct FormSizerSettings {
  int design_screen_width = 1024;
  int design_screen_height = 768;
  int client_width = 0;   // 0: the form's client size when created
  int client_height = 0;
  int ignore_tag = 1;
  // Off: a control aligned to an edge (a toolbar, a header panel) keeps its
  // design size across that edge, so a bar of fixed height stays so; its
  // font is still scaled.
  bool scale_edge_bars = true;
};

class FormSizer : public base::Component {
 public:
  FormSizer(Form* form, const FormSizerSettings& settings);

  Form* form() const { return form_; }
  const FormSizerSettings& settings() const { return settings_; }
  bool keep_proportions() const { return keep_proportions_; }
  void set_keep_proportions(bool on);
  // Leaves a control's bounds and font as they are: for what sits on a bar
  // of fixed height (speed buttons, status bars), which scaling would not fit.
  void keep_size(Control* control);

  // Scales every control to the form's present client size, then runs
  // on_resize. Nothing happens before the form was created.
  void rescale();

  std::function<void(Form&)> on_create;
  std::function<void(Form&)> on_show;
  std::function<void(Form&, CloseAction&)> on_close;
  std::function<void(Form&, WORD& key, Shift shift)> on_key_down;
  std::function<void(Form&, char& key)> on_key_press;
  std::function<void(Form&)> on_resize;

 private:
  struct Reference {
    Control* control;
    RECT bounds;
    int font_height;
    std::vector<int> title_font_heights;
  };

  void start();
  Reference record(Control* c, double fx, double fy) const;
  void scale(const Reference& r, double fx, double fy);
  bool placed_by_parent(Control* c) const;
  void keep_ratio(int edge, RECT& rect);

  Form* form_;
  FormSizerSettings settings_;
  bool started_ = false;
  bool keep_proportions_ = false;
  bool scaling_ = false;
  int ref_width_ = 0;
  int ref_height_ = 0;
  std::vector<Reference> refs_;
  std::vector<Control*> kept_;
};

}  // namespace ui
