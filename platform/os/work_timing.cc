#include "platform/os/work_timing.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace os {

namespace timing_detail {
bool on = false;
OpenCall open_call = OpenCall::none;
uint64_t nested_file_ticks = 0;
}  // namespace timing_detail

namespace {

struct Recorder {
  std::string file;
  std::vector<WorkPiece> pieces;
  int depth = 0;
  WorkPiece current;  // the outermost piece under way
  WorkPiece loose;    // system calls outside any piece since the last one
  std::vector<WorkPiece> parts;
  std::vector<size_t> open_parts;  // indexes into parts
};

Recorder recorder;

void add(SystemCallCounts& to, SystemCall kind, uint64_t ticks) {
  to.calls[static_cast<int>(kind)]++;
  (kind == SystemCall::window ? to.window_ticks : to.file_ticks) += ticks;
}

WorkPiece named(const char* what) {
  WorkPiece p;
  p.what = what;
  return p;
}

void flush_loose() {
  if (recorder.loose.counts.total() == 0) return;
  recorder.pieces.push_back(recorder.loose);
  recorder.loose = named("loose");
}

}  // namespace

uint32_t SystemCallCounts::total() const {
  uint32_t n = 0;
  for (uint32_t c : calls) n += c;
  return n;
}

void start_timing() {
  recorder = Recorder{};
  timing_detail::open_call = timing_detail::OpenCall::none;
  timing_detail::nested_file_ticks = 0;
  recorder.loose = named("loose");
  timing_detail::on = true;
}

std::vector<WorkPiece> take_recorded_parts() {
  std::vector<WorkPiece> out;
  out.swap(recorder.parts);
  recorder.open_parts.clear();
  return out;
}

std::vector<WorkPiece> take_recorded() {
  flush_loose();
  std::vector<WorkPiece> out;
  out.swap(recorder.pieces);
  return out;
}

bool start_call_timing() {
  timing_detail::on = false;
  std::string file = timing_detail::asked_file();
  if (file.empty()) return false;
  start_timing();
  recorder.file = file;
  return true;
}

void end_call_timing() {
  if (!timing_on()) return;
  const std::string file = recorder.file;
  const std::vector<WorkPiece> pieces = take_recorded();
  const std::vector<WorkPiece> parts = take_recorded_parts();
  timing_detail::on = false;
  append_pieces(file, pieces, parts);
}

namespace {

void write_lines(std::FILE* f, const char* head, const std::vector<WorkPiece>& pieces) {
  static const char* const kinds[kSystemCallKinds] = {"open", "close", "read", "write", "lock", "unlock", "sync", "other", "window"};
  const double us_per_tick = 1e6 / static_cast<double>(clock_ticks_per_second());
  for (const WorkPiece& p : pieces) {
    std::fprintf(f, "%s what=%s begin=%" PRIu64 " end=%" PRIu64, head, p.what.c_str(), p.begin, p.end);
    for (int k = 0; k < kSystemCallKinds; ++k) std::fprintf(f, " %s=%" PRIu32, kinds[k], p.counts.calls[k]);
    std::fprintf(f, " system-us=%.0f window-us=%.0f\n", static_cast<double>(p.counts.file_ticks) * us_per_tick,
                 static_cast<double>(p.counts.window_ticks) * us_per_tick);
  }
}

}  // namespace

bool append_pieces(const std::string& file, const std::vector<WorkPiece>& pieces,
                   const std::vector<WorkPiece>& parts) {
  std::FILE* f = std::fopen(file.c_str(), "a");
  if (!f) return false;
  std::fprintf(f, "work-clock ticks-per-second=%" PRIu64 "\n", clock_ticks_per_second());
  write_lines(f, "work", pieces);
  write_lines(f, "part", parts);
  return std::fclose(f) == 0;
}

void TimedWork::begin(const char* what) {
  active_ = true;
  if (recorder.depth++ > 0) return;
  flush_loose();
  recorder.current = named(what);
  recorder.current.begin = clock_ticks();
}

void TimedWork::end() {
  if (--recorder.depth > 0) return;
  recorder.current.end = clock_ticks();
  recorder.pieces.push_back(recorder.current);
}

void TimedPart::begin(const char* what) {
  active_ = true;
  index_ = recorder.parts.size();
  recorder.parts.push_back(named(what));
  recorder.open_parts.push_back(index_);
  recorder.parts.back().begin = clock_ticks();
}

void TimedPart::end() {
  // Parts taken while this one ran (the call's end) leave nothing to close.
  if (index_ >= recorder.parts.size()) return;
  recorder.parts[index_].end = clock_ticks();
  auto& open = recorder.open_parts;
  open.erase(std::remove(open.begin(), open.end(), index_), open.end());
}

void TimedSystemCall::begin() {
  using timing_detail::OpenCall;
  const bool window = kind_ == SystemCall::window;
  if (timing_detail::open_call == OpenCall::none) {
    timing_detail::open_call = window ? OpenCall::window : OpenCall::file;
    timing_detail::nested_file_ticks = 0;
  } else if (timing_detail::open_call == OpenCall::window && !window) {
    inside_window_call_ = true;
  } else {
    return;
  }
  since_ = clock_ticks();
}

void TimedSystemCall::end() {
  const uint64_t now = clock_ticks();
  uint64_t ticks = now - since_;
  if (inside_window_call_) {
    timing_detail::nested_file_ticks += ticks;
  } else {
    if (kind_ == SystemCall::window) ticks -= std::min(ticks, timing_detail::nested_file_ticks);
    timing_detail::open_call = timing_detail::OpenCall::none;
  }
  for (size_t i : recorder.open_parts) add(recorder.parts[i].counts, kind_, ticks);
  if (recorder.depth > 0) {
    add(recorder.current.counts, kind_, ticks);
    return;
  }
  WorkPiece& loose = recorder.loose;
  if (loose.counts.total() == 0) loose.begin = since_;
  loose.end = now;
  add(loose.counts, kind_, ticks);
}

}  // namespace os
