#include "platform/ui/form_sizer.h"

#include <algorithm>
#include <cmath>

#include "platform/os/work_timing.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/page_control.h"

namespace ui {
namespace {

int scaled(int v, double f) { return static_cast<int>(std::lround(v * f)); }

}  // namespace

FormSizer::FormSizer(Form* form, const FormSizerSettings& settings)
    : base::Component(form), form_(form), settings_(settings) {
  form_->on_create = [this](Form& f) {
    start();
    if (on_create) on_create(f);
  };
  form_->on_show = [this](Form& f) {
    if (on_show) on_show(f);
  };
  form_->on_close = [this](Form& f, CloseAction& a) {
    if (on_close) on_close(f, a);
  };
  form_->on_key_down = [this](Form& f, WORD& key, Shift shift) {
    if (on_key_down) on_key_down(f, key, shift);
  };
  form_->on_key_press = [this](Form& f, char& key) {
    if (on_key_press) on_key_press(f, key);
  };
  form_->on_resize = [this](Form&) { rescale(); };
  form_->on_sizing = [this](Form&, int edge, RECT& rect) { keep_ratio(edge, rect); };
}

void FormSizer::set_keep_proportions(bool on) {
  keep_proportions_ = on;
  if (!on) form_->set_auto_scroll(false);
}

void FormSizer::keep_size(Control* control) { kept_.push_back(control); }

bool FormSizer::placed_by_parent(Control* c) const {
  return c->align() == Align::client || dynamic_cast<TabSheet*>(c) || dynamic_cast<GridEditor*>(c) ||
         std::find(kept_.begin(), kept_.end(), c) != kept_.end();
}

void FormSizer::start() {
  int w = settings_.client_width ? settings_.client_width : form_->client_width();
  int h = settings_.client_height ? settings_.client_height : form_->client_height();
  scaling_ = true;  // the size set here is the reference, not a change
  form_->set_client_size(w, h);
  scaling_ = false;
  ref_width_ = std::max(1, form_->client_width());
  ref_height_ = std::max(1, form_->client_height());
  refs_.clear();
  for (Control* c : form_->all_controls()) refs_.push_back(record(c, 1.0, 1.0));
  keep_proportions_ = true;
  started_ = true;
}

FormSizer::Reference FormSizer::record(Control* c, double fx, double fy) const {
  RECT b = c->bounds();
  Reference r{c, {scaled(b.left, 1 / fx), scaled(b.top, 1 / fy), scaled(b.right, 1 / fx), scaled(b.bottom, 1 / fy)},
              scaled(c->font().height, 1 / fy), {}};
  if (auto* grid = dynamic_cast<DbGrid*>(c))
    for (int i = 0; i < grid->column_count(); ++i)
      r.title_font_heights.push_back(scaled(grid->column(i).title_font.height, 1 / fy));
  return r;
}

void FormSizer::scale(const Reference& r, double fx, double fy) {
  Control* c = r.control;
  bool fixed = std::find(kept_.begin(), kept_.end(), c) != kept_.end();
  if (fixed) return;
  if (!placed_by_parent(c)) {
    int l = scaled(r.bounds.left, fx), t = scaled(r.bounds.top, fy);
    int w = scaled(r.bounds.right, fx) - l, h = scaled(r.bounds.bottom, fy) - t;
    switch (c->align()) {
      case Align::top:
      case Align::bottom:
        if (settings_.scale_edge_bars) c->set_height(scaled(r.bounds.bottom - r.bounds.top, fy));
        break;
      case Align::left:
      case Align::right:
        if (settings_.scale_edge_bars) c->set_width(scaled(r.bounds.right - r.bounds.left, fx));
        break;
      default:
        c->set_bounds(l, t, w, h);
        break;
    }
  }
  if (c->tag() == settings_.ignore_tag) return;
  Font f = c->font();
  int height = std::max(1, scaled(r.font_height, fy));
  if (f.height != height) {
    f.height = height;
    c->set_font(f);
  }
  if (auto* grid = dynamic_cast<DbGrid*>(c)) {
    for (int i = 0; i < grid->column_count() && i < static_cast<int>(r.title_font_heights.size()); ++i)
      grid->column(i).title_font.height = std::max(1, scaled(r.title_font_heights[static_cast<size_t>(i)], fy));
    grid->invalidate();
  }
}

void FormSizer::rescale() {
  if (!started_ || scaling_) return;
  if (form_->client_width() <= 0 || form_->client_height() <= 0) return;  // minimised or not laid out yet
  os::TimedPart part("rescale");
  scaling_ = true;
  double fx = static_cast<double>(form_->client_width()) / ref_width_;
  double fy = static_cast<double>(form_->client_height()) / ref_height_;
  std::vector<Control*> present = form_->all_controls();
  // Forget controls that are gone; record new ones as they stand.
  refs_.erase(std::remove_if(refs_.begin(), refs_.end(),
                             [&](const Reference& r) {
                               return std::find(present.begin(), present.end(), r.control) == present.end();
                             }),
              refs_.end());
  for (Control* c : present) {
    bool known = std::any_of(refs_.begin(), refs_.end(), [&](const Reference& r) { return r.control == c; });
    if (!known) refs_.push_back(record(c, fx, fy));
  }
  // Parents before children, in the order of the form's controls.
  for (Control* c : present)
    for (const Reference& r : refs_)
      if (r.control == c) scale(r, fx, fy);
  scaling_ = false;
  if (on_resize) on_resize(*form_);
}

void FormSizer::keep_ratio(int edge, RECT& rect) {
  if (!keep_proportions_ || !started_) return;
  RECT window, client;
  GetWindowRect(form_->handle(), &window);
  GetClientRect(form_->handle(), &client);
  int frame_w = (window.right - window.left) - client.right;
  int frame_h = (window.bottom - window.top) - client.bottom;
  if (edge == WMSZ_TOP || edge == WMSZ_BOTTOM) {
    // Dragging the top or bottom edge: the width follows the height.
    int client_h = std::max(0L, rect.bottom - rect.top - frame_h);
    rect.right = rect.left + MulDiv(client_h, ref_width_, ref_height_) + frame_w;
    return;
  }
  int client_w = std::max(0L, rect.right - rect.left - frame_w);
  int client_h = MulDiv(client_w, ref_height_, ref_width_);
  if (edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
    rect.top = rect.bottom - client_h - frame_h;
  else
    rect.bottom = rect.top + client_h + frame_h;
}

}  // namespace ui
