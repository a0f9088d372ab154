#pragma once
// FormSizer (GTDBForm1): keeps a form's controls in proportion to its client
// area and routes the form's events to the handlers set on it.
//
// When the form is created (Form::notify_created) the sizer gives it its
// design client size, switches its keep-proportions mode on, records every
// control's bounds and font height as the reference, and then runs GTOnCreate.
// On every later change of the client size it scales each control's bounds by
// the change of the client width and height (controls aligned to an edge are
// placed by their parent, so only their size across the edge is scaled),
// scales font heights, a data grid's column title fonts included, by the
// change of the client height (controls whose tag is ignore_tag keep theirs)
// and then runs GTOnResize.
//
// In keep-proportions mode the user's sizing keeps the client area's
// width-to-height ratio; switching the mode off also switches the form's
// automatic scroll bars off. The show, close, key-down and key-press events
// go straight to GTOnShow, GTOnClose, GTOnKeyDown and GTOnKeyPress.
#include <functional>
#include <vector>

#include "platform/base/component.h"
#include "platform/ui/form.h"

namespace window {

class FormSizer : public base::Component {
 public:
  // Takes over the form's create, show, close, key, size and sizing events.
  FormSizer(ui::Form* form, int design_client_width, int design_client_height);

  int design_client_width() const { return design_width_; }
  int design_client_height() const { return design_height_; }
  int ignore_tag = 1;

  // Leaves a control's bounds and font as designed, for controls on a bar of
  // fixed height (speed buttons, status bars) that scaling would not fit.
  void keep_size(ui::Control* control);

  bool keep_proportions() const { return keep_proportions_; }
  void set_keep_proportions(bool on);

  std::function<void()> GTOnCreate;
  std::function<void()> GTOnShow;
  std::function<void(ui::CloseAction&)> GTOnClose;
  std::function<void(WORD&, ui::Shift)> GTOnKeyDown;
  std::function<void(char&)> GTOnKeyPress;
  std::function<void()> GTOnResize;

  // Scales every recorded control to the form's present client size and runs
  // GTOnResize. The form's size event calls this; nothing happens before the
  // form was created.
  void rescale();

 private:
  struct Reference {
    ui::Control* control;
    RECT bounds;
    int font_height;
    std::vector<int> title_font_heights;  // a data grid's column titles
  };
  void created();
  void record_references();
  void keep_ratio(int edge, RECT& rect) const;

  ui::Form* form_;
  int design_width_;
  int design_height_;
  bool keep_proportions_ = false;
  bool recorded_ = false;
  bool scaling_ = false;
  std::vector<Reference> references_;
  std::vector<ui::Control*> fixed_;
};

}  // namespace window
