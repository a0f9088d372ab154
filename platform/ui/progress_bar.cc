#include "platform/ui/progress_bar.h"

#include <algorithm>

#include "platform/os/work_timing.h"

namespace ui {

ProgressBar::ProgressBar(Control* parent) : Control(parent) {
  create_system_window(PROGRESS_CLASSA, WS_VISIBLE | PBS_SMOOTH, 0, 0, 0, 150, 16);
  SendMessageA(handle(), PBM_SETRANGE32, min_, max_);
  SendMessageA(handle(), PBM_SETSTEP, step_, 0);
}

void ProgressBar::set_min(int min) {
  os::TimedSystemCall timed(os::SystemCall::window);
  min_ = min;
  SendMessageA(handle(), PBM_SETRANGE32, min_, max_);
}

void ProgressBar::set_max(int max) {
  os::TimedSystemCall timed(os::SystemCall::window);
  max_ = max;
  SendMessageA(handle(), PBM_SETRANGE32, min_, max_);
}

int ProgressBar::position() const { return static_cast<int>(SendMessageA(handle(), PBM_GETPOS, 0, 0)); }

void ProgressBar::set_position(int position) {
  os::TimedSystemCall timed(os::SystemCall::window);
  SendMessageA(handle(), PBM_SETPOS, std::clamp(position, min_, std::max(min_, max_)), 0);
}

void ProgressBar::set_step(int step) {
  os::TimedSystemCall timed(os::SystemCall::window);
  step_ = step;
  SendMessageA(handle(), PBM_SETSTEP, step_, 0);
}

void ProgressBar::step_it() { set_position(std::min(max_, position() + step_)); }

}  // namespace ui
