// The library's record of its own work for host.exe --timing: nothing when
// the host did not ask, the outermost piece only, the file system's calls
// counted where they were made, and the lines the host reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/os/file_system.h"
#include "platform/os/work_timing.h"
#include "tests/native/engine/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace durabilitytest {
namespace {

void set_timing_file(const std::string& file) {
#ifdef _WIN32
  SetEnvironmentVariableA("VZ_TIMING_FILE", file.empty() ? nullptr : file.c_str());
#else
  if (file.empty()) unsetenv("VZ_TIMING_FILE");
  else setenv("VZ_TIMING_FILE", file.c_str(), 1);
#endif
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t calls(const os::WorkPiece& p, os::SystemCall kind) { return p.counts.calls[static_cast<int>(kind)]; }

// Opens, reads, writes, locks, syncs and closes one file.
void touch_a_file(const std::string& path) {
  os::Error e;
  os::OpenOptions create;
  create.mode = os::OpenMode::CreateOrTruncate;
  std::unique_ptr<os::File> f = os::system_file_system().open(path, create, e);
  ASSERT_TRUE(f);
  char b[4] = {'a', 'b', 'c', 'd'};
  ASSERT_EQ(f->write_at(0, b, 4), os::Error::None);
  ASSERT_EQ(f->read_at(0, b, 4), os::Error::None);
  ASSERT_EQ(f->read_at(2, b, 2), os::Error::None);
  ASSERT_TRUE(f->try_lock(100, true));
  f->unlock(100);
  ASSERT_EQ(f->sync(), os::Error::None);
}

TEST(WorkTiming, NothingIsRecordedUnlessTheHostAsked) {
  enginetest::TempDir dir;
  set_timing_file("");
  EXPECT_FALSE(os::start_call_timing());
  {
    os::TimedWork work("open-view");
    touch_a_file(dir.path() + "/a.bin");
  }
  os::end_call_timing();
  EXPECT_FALSE(os::timing_on());
  EXPECT_TRUE(os::take_recorded().empty());
}

TEST(WorkTiming, NestedPiecesCountAsTheOutermostWithTheCallsMadeInThem) {
  enginetest::TempDir dir;
  os::start_timing();
  touch_a_file(dir.path() + "/before.bin");  // outside any piece: loose
  {
    os::TimedWork outer("switch-view");
    {
      os::TimedWork inner("close-view");
      touch_a_file(dir.path() + "/in.bin");
    }
    os::TimedSystemCall drawn(os::SystemCall::window);
    os::TimedSystemCall drawn_inside(os::SystemCall::window);  // the outer one's
  }
  const std::vector<os::WorkPiece> pieces = os::take_recorded();
  os::end_call_timing();
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].what, "loose");
  EXPECT_EQ(pieces[1].what, "switch-view");
  for (const os::WorkPiece& p : pieces) {
    SCOPED_TRACE(p.what);
    const struct {
      os::SystemCall kind;
      uint32_t count;
    } expected[] = {{os::SystemCall::open, 1}, {os::SystemCall::close, 1}, {os::SystemCall::read, 2},
                    {os::SystemCall::write, 1}, {os::SystemCall::lock, 1},  {os::SystemCall::unlock, 1},
                    {os::SystemCall::sync, 1}};
    for (const auto& x : expected) EXPECT_EQ(calls(p, x.kind), x.count) << static_cast<int>(x.kind);
    EXPECT_LE(p.begin, p.end);
  }
  EXPECT_EQ(calls(pieces[0], os::SystemCall::window), 0u);
  EXPECT_EQ(calls(pieces[1], os::SystemCall::window), 1u);
  EXPECT_LE(pieces[0].end, pieces[1].begin);
  EXPECT_GE(pieces[1].end - pieces[1].begin, pieces[1].counts.file_ticks + pieces[1].counts.window_ticks);
}

// A paint run inside a window call reads rows: those reads are the
// library's and count as file calls, their time out of the window call's.
TEST(WorkTiming, FileCallsInsideAWindowCallCountAsTheirOwn) {
  enginetest::TempDir dir;
  os::start_timing();
  {
    os::TimedWork work("close-view");
    os::TimedSystemCall drawn(os::SystemCall::window);
    touch_a_file(dir.path() + "/painted.bin");
  }
  const std::vector<os::WorkPiece> pieces = os::take_recorded();
  os::end_call_timing();
  ASSERT_EQ(pieces.size(), 1u);
  const os::WorkPiece& p = pieces[0];
  EXPECT_EQ(calls(p, os::SystemCall::window), 1u);
  EXPECT_EQ(calls(p, os::SystemCall::open), 1u);
  EXPECT_EQ(calls(p, os::SystemCall::read), 2u);
  EXPECT_EQ(calls(p, os::SystemCall::sync), 1u);
  EXPECT_GT(p.counts.file_ticks, 0u);
  EXPECT_GE(p.end - p.begin, p.counts.file_ticks + p.counts.window_ticks);
}

// Finer parts are recorded beside the pieces, with the calls made in them,
// and never change what the pieces hold.
TEST(WorkTiming, PartsAreRecordedApartWithTheirOwnCalls) {
  enginetest::TempDir dir;
  os::start_timing();
  {
    os::TimedWork work("create-window");
    os::TimedPart outer("compose");
    {
      os::TimedPart inner("compose-menu");
      touch_a_file(dir.path() + "/menu.bin");
    }
    os::TimedSystemCall drawn(os::SystemCall::window);
  }
  const std::vector<os::WorkPiece> pieces = os::take_recorded();
  const std::vector<os::WorkPiece> parts = os::take_recorded_parts();
  os::end_call_timing();
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(calls(pieces[0], os::SystemCall::open), 1u);
  EXPECT_EQ(calls(pieces[0], os::SystemCall::window), 1u);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].what, "compose");
  EXPECT_EQ(parts[1].what, "compose-menu");
  EXPECT_EQ(calls(parts[0], os::SystemCall::open), 1u);
  EXPECT_EQ(calls(parts[0], os::SystemCall::window), 1u);
  EXPECT_EQ(calls(parts[1], os::SystemCall::open), 1u);
  EXPECT_EQ(calls(parts[1], os::SystemCall::window), 0u);
  EXPECT_LE(parts[0].begin, parts[1].begin);
  EXPECT_GE(parts[0].end, parts[1].end);
  EXPECT_GE(pieces[0].end, parts[0].end);
}

TEST(WorkTiming, TheHostsFileGetsOneLinePerPieceAtTheEndOfTheCall) {
  enginetest::TempDir dir;
  const std::string file = dir.path() + "/share.txt";
  set_timing_file(file);
  ASSERT_TRUE(os::start_call_timing());
  { os::TimedWork work("open-view"); }
  {
    os::TimedWork work("close-view");
    os::TimedPart part("recompute");
  }
  EXPECT_EQ(read_text(file), "");  // nothing written while the call runs
  os::end_call_timing();
  set_timing_file("");
  EXPECT_FALSE(os::timing_on());

  std::istringstream lines(read_text(file));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line.rfind("work-clock ticks-per-second=", 0), 0u) << line;
  for (const char* what : {"open-view", "close-view"}) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.rfind(std::string("work what=") + what + " begin=", 0), 0u) << line;
    for (const char* field : {" open=0 ", " sync=0 ", " window=0 ", " system-us=0 ", " window-us=0"})
      EXPECT_NE(line.find(field), std::string::npos) << field << " in " << line;
  }
  // The parts after the pieces, under their own head, which the host's
  // reading of the pieces passes over.
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line.rfind("part what=recompute begin=", 0), 0u) << line;
  EXPECT_FALSE(std::getline(lines, line));
}

}  // namespace
}  // namespace durabilitytest
