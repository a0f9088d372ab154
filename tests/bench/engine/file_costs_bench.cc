// What one system call of each kind the loss tables use costs on this
// machine, in the folder where the engine bench keeps its data. The view's
// opening, close and end of call make more calls of some kinds than SQLite
// does (a Paradox table is several files; a rollback journal syncs twice);
// multiplied by the extra calls that scripts/bench --syscalls counts, these
// figures give the time those calls cost at the least, whatever the code
// around them does.
//   file_costs_bench [ROUNDS]   (default 2000; the syncs take ROUNDS / 40)
// Prints, per kind, the median and the lowest of the rounds' times, in
// microseconds per call.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figure {
  double median_us;
  double lowest_us;
};

// Runs `timed` `rounds` times, each between an untimed `before` and `after`,
// and returns the median and the lowest time of one round, each divided by
// `calls_per_round`.
Figure measure(int rounds, int calls_per_round, const std::function<void()>& timed,
               const std::function<void()>& before = [] {}, const std::function<void()>& after = [] {}) {
  std::vector<double> times;
  times.reserve(static_cast<size_t>(rounds));
  for (int i = 0; i < rounds; ++i) {
    before();
    auto start = Clock::now();
    timed();
    auto took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    after();
    times.push_back(took / calls_per_round);
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front()};
}

void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

void print(const char* kind, Figure f) {
  std::printf("%-44s %8.2f %8.2f\n", kind, f.median_us, f.lowest_us);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(40, std::atoi(argv[1])) : 2000;
  char dir_template[] = "/tmp/vz-file-costs-XXXXXX";
  if (!mkdtemp(dir_template)) fail("mkdtemp");
  std::string dir = dir_template;
  std::string path = dir + "/Verliezen.db";

  // A table-sized file: a 2 KiB header and a few 4 KiB blocks.
  std::vector<unsigned char> block(6 * 1024, 0x5a);
  int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
  if (fd < 0) fail("open");
  for (int i = 0; i < 4; ++i)
    if (pwrite(fd, block.data(), block.size(), static_cast<off_t>(i) * block.size()) < 0) fail("pwrite");
  if (fdatasync(fd) != 0) fail("fdatasync");

  std::printf("%-44s %8s %8s\n", "call (microseconds per call)", "median", "lowest");
  // Opening and closing are timed apart, as the view opens its files at the
  // opening and closes them at the end of the call. Sixteen files a round,
  // as many as the view opens more than SQLite does.
  constexpr int kFiles = 16;
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back(dir + "/file" + std::to_string(i));
    int f = open(paths.back().c_str(), O_RDWR | O_CREAT, 0644);
    if (f < 0 || pwrite(f, block.data(), block.size(), 0) < 0) fail("create");
    close(f);
  }
  std::vector<int> fds(kFiles, -1);
  auto open_all = [&] {
    for (int i = 0; i < kFiles; ++i)
      if ((fds[i] = open(paths[i].c_str(), O_RDWR)) < 0) fail("open");
  };
  auto close_all = [&] {
    for (int f : fds) close(f);
  };
  print("openat of a table file", measure(rounds, kFiles, open_all, [] {}, close_all));
  print("close of a table file", measure(rounds, kFiles, close_all, open_all));
  print("newfstatat of a table file", measure(rounds, 1, [&] {
          struct stat st;
          if (stat(path.c_str(), &st) != 0) fail("stat");
        }));
  // An open table found again asks its open file whether it still has its
  // name, instead of looking the name up.
  print("fstat of an open table file", measure(rounds, 1, [&] {
          struct stat st;
          if (fstat(fd, &st) != 0) fail("fstat");
        }));
  print("pread64 of 2 KiB (cached)", measure(rounds, 1, [&] {
          if (pread(fd, block.data(), 2048, 0) < 0) fail("pread");
        }));
  print("pread64 of 6 KiB (cached)", measure(rounds, 1, [&] {
          if (pread(fd, block.data(), 6144, 0) < 0) fail("pread");
        }));
  print("fcntl: a shared lock taken and given back", measure(rounds, 2, [&] {
          struct flock lk {};
          lk.l_type = F_RDLCK;
          lk.l_whence = SEEK_SET;
          lk.l_start = 0;
          lk.l_len = 1;
          if (fcntl(fd, F_SETLK, &lk) != 0) fail("fcntl");
          lk.l_type = F_UNLCK;
          if (fcntl(fd, F_SETLK, &lk) != 0) fail("fcntl");
        }));
  // A lock file's mapping: made at the opening (its first page read), given
  // back at the end of the call.
  void* mapped = nullptr;
  auto map_one = [&] {
    mapped = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) fail("mmap");
    volatile unsigned char c = static_cast<unsigned char*>(mapped)[0];
    (void)c;
  };
  auto unmap_one = [&] { munmap(mapped, 4096); };
  print("mmap of 4 KiB and its first page read", measure(rounds, 1, map_one, [] {}, unmap_one));
  print("munmap of it", measure(rounds, 1, unmap_one, map_one));
  print("pwrite64 of 4 KiB + fdatasync", measure(std::max(10, rounds / 40), 1, [&] {
          block[0]++;
          if (pwrite(fd, block.data(), 4096, 2048) < 0) fail("pwrite");
          if (fdatasync(fd) != 0) fail("fdatasync");
        }));

  close(fd);
  unlink(path.c_str());
  for (const auto& p : paths) unlink(p.c_str());
  rmdir(dir.c_str());
  return 0;
}
