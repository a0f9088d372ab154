#pragma once
// ProgressBar: a progress bar with a range, a position and a step.
#include "platform/ui/control.h"

namespace ui {

class ProgressBar : public Control {
 public:
  explicit ProgressBar(Control* parent);

  int min() const { return min_; }
  int max() const { return max_; }
  void set_min(int min);
  void set_max(int max);
  int position() const;
  void set_position(int position);
  int step() const { return step_; }
  void set_step(int step);
  // Advances the position by the step, stopping at the maximum.
  void step_it();

 private:
  int min_ = 0;
  int max_ = 100;
  int step_ = 10;
};

}  // namespace ui
