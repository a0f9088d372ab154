#include "src/window/form_sizer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/db_grid.h"

namespace window {
namespace {

int scaled(int value, int now, int design) {
  if (design <= 0) return value;
  return static_cast<int>(std::lround(static_cast<double>(value) * now / design));
}

}  // namespace

FormSizer::FormSizer(ui::Form* form, int design_client_width, int design_client_height)
    : base::Component(form, "GTDBForm1"),
      form_(form),
      design_width_(design_client_width),
      design_height_(design_client_height) {
  form->on_create = [this](ui::Form&) { created(); };
  form->on_show = [this](ui::Form&) {
    if (GTOnShow) GTOnShow();
  };
  form->on_close = [this](ui::Form&, ui::CloseAction& action) {
    if (GTOnClose) GTOnClose(action);
  };
  form->on_key_down = [this](ui::Form&, WORD& key, ui::Shift shift) {
    if (GTOnKeyDown) GTOnKeyDown(key, shift);
  };
  form->on_key_press = [this](ui::Form&, char& key) {
    if (GTOnKeyPress) GTOnKeyPress(key);
  };
  form->on_resize = [this](ui::Form&) { rescale(); };
  form->on_sizing = [this](ui::Form&, int edge, RECT& rect) { keep_ratio(edge, rect); };
}

void FormSizer::keep_size(ui::Control* control) { fixed_.push_back(control); }

void FormSizer::set_keep_proportions(bool on) {
  keep_proportions_ = on;
  if (!on) form_->set_auto_scroll(false);
}

void FormSizer::created() {
  keep_proportions_ = true;
  scaling_ = true;  // the design size is the reference, not a change of it
  form_->set_client_size(design_width_, design_height_);
  scaling_ = false;
  record_references();
  if (GTOnCreate) GTOnCreate();
}

void FormSizer::record_references() {
  references_.clear();
  for (ui::Control* c : form_->all_controls()) {
    if (std::find(fixed_.begin(), fixed_.end(), c) != fixed_.end()) continue;
    Reference r{c, c->bounds(), c->font().height, {}};
    if (auto* grid = dynamic_cast<ui::DbGrid*>(c))
      for (int i = 0; i < grid->column_count(); ++i) r.title_font_heights.push_back(grid->column(i).title_font.height);
    references_.push_back(r);
  }
  recorded_ = true;
}

void FormSizer::rescale() {
  if (!recorded_ || scaling_) return;
  int cw = form_->client_width(), ch = form_->client_height();
  if (cw <= 0 || ch <= 0) return;  // minimised or not laid out yet
  scaling_ = true;
  for (const Reference& r : references_) {
    ui::Control* c = r.control;
    int left = scaled(r.bounds.left, cw, design_width_);
    int top = scaled(r.bounds.top, ch, design_height_);
    int width = scaled(r.bounds.right - r.bounds.left, cw, design_width_);
    int height = scaled(r.bounds.bottom - r.bounds.top, ch, design_height_);
    switch (c->align()) {
      case ui::Align::none:
        c->set_bounds(left, top, width, height);
        break;
      case ui::Align::top:
      case ui::Align::bottom:
      case ui::Align::client:
      case ui::Align::left:
      case ui::Align::right:
        // Their parent places them; a fixed-height bar keeps its height.
        break;
    }
    if (c->tag() != ignore_tag) {
      ui::Font f = c->font();
      int h = scaled(r.font_height, ch, design_height_);
      if (h < 1) h = 1;
      if (f.height != h) {
        f.height = h;
        c->set_font(f);
      }
      if (auto* grid = dynamic_cast<ui::DbGrid*>(c)) {
        int n = std::min(grid->column_count(), static_cast<int>(r.title_font_heights.size()));
        for (int i = 0; i < n; ++i)
          grid->column(i).title_font.height = std::max(1, scaled(r.title_font_heights[i], ch, design_height_));
        grid->invalidate();
      }
    }
  }
  scaling_ = false;
  if (GTOnResize) GTOnResize();
}

void FormSizer::keep_ratio(int edge, RECT& rect) const {
  if (!keep_proportions_ || design_width_ <= 0) return;
  // Outer size less the frame gives the client size the ratio applies to.
  int frame_w = form_->width() - form_->client_width();
  int frame_h = form_->height() - form_->client_height();
  int client_w = (rect.right - rect.left) - frame_w;
  int client_h = client_w * design_height_ / design_width_;
  if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
    rect.top = rect.bottom - (client_h + frame_h);
  else
    rect.bottom = rect.top + client_h + frame_h;
}

}  // namespace window
