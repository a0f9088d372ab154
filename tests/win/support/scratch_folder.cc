#include "tests/win/support/scratch_folder.h"

#include <tlhelp32.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support_test {

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of('\\'));
}

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string full = folder + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(full);
      else DeleteFileA(full.c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

ScratchFolder::ScratchFolder() {
  static int counter = 0;
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::string base = temp;
  if (!base.empty() && base.back() == '\\') base.pop_back();
  path_ = base + "\\vz_support_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
  RemoveTree(path_);
  if (!CreateDirectoryA(path_.c_str(), nullptr)) throw std::runtime_error("cannot create " + path_);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

std::string ScratchFolder::Make(const std::string& relative) const {
  std::string full = path_;
  std::stringstream parts(relative);
  std::string part;
  while (std::getline(parts, part, '\\')) {
    full += "\\" + part;
    CreateDirectoryA(full.c_str(), nullptr);
  }
  return full;
}

void CopyStandIn(const std::string& name, const std::string& destination) {
  std::string source = ProgramFolder() + "\\" + name;
  if (!CopyFileA(source.c_str(), destination.c_str(), FALSE)) {
    throw std::runtime_error("cannot copy " + source + " to " + destination);
  }
}

namespace {

struct WindowSearch {
  std::string window_class, title_prefix;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<WindowSearch*>(lp);
  char cls[256] = {}, title[1024] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  GetWindowTextA(hwnd, title, sizeof title);
  if (s->window_class == cls && std::string(title).rfind(s->title_prefix, 0) == 0) s->found.push_back(hwnd);
  return TRUE;
}

}  // namespace

std::vector<HWND> WindowsOf(const std::string& window_class, const std::string& title_prefix) {
  WindowSearch search{window_class, title_prefix, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool CanCreateWindows() {
  HWND probe = CreateWindowExA(0, "STATIC", "probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (probe == nullptr) return false;
  DestroyWindow(probe);
  return true;
}

bool IsTopMost(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

namespace {

// Calls `visit` with each running process's image path and its id.
void ForEachProcess(const std::function<void(const std::string&, DWORD)>& visit) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    char image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    bool named = QueryFullProcessImageNameA(process, 0, image, &size);
    CloseHandle(process);
    if (named) visit(image, entry.th32ProcessID);
  }
  CloseHandle(snapshot);
}

}  // namespace

int ProcessesOf(const std::string& path) {
  int count = 0;
  ForEachProcess([&](const std::string& image, DWORD) {
    if (lstrcmpiA(image.c_str(), path.c_str()) == 0) ++count;
  });
  return count;
}

void EndProcessesUnder(const std::string& folder) {
  const std::string prefix = folder + "\\";
  ForEachProcess([&](const std::string& image, DWORD pid) {
    if (image.size() <= prefix.size() || lstrcmpiA(image.substr(0, prefix.size()).c_str(), prefix.c_str()) != 0) {
      return;
    }
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    if (process == nullptr) return;
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  });
}

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    Sleep(50);
  }
  return done();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace support_test
