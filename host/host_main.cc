// host.exe: the stand-in for the income-levy program that loads Verliezen.dll.
// It registers the alias ZENTRA09 for the database directory, shows a window
// of its own, loads the library from beside itself, calls GetVerliezen through
// the register convention and prints what the host would read afterwards.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/alias_registry.h"
#include "host/call_timing.h"
#include "host/host_arguments.h"
#include "host/host_window.h"
#include "host/register_call.h"
#include "host/totals_report.h"

namespace {

std::string directory_of_this_program() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n == MAX_PATH) throw std::runtime_error("cannot find the program's own path");
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/") + 1);
}

const void* load_get_verliezen() {
  std::string dll = directory_of_this_program() + "Verliezen.dll";
  HMODULE library = LoadLibraryA(dll.c_str());
  if (library == nullptr)
    throw std::runtime_error("cannot load " + dll + " (error " + std::to_string(GetLastError()) +
                             ")");
  FARPROC procedure = GetProcAddress(library, "GetVerliezen");
  if (procedure == nullptr) throw std::runtime_error(dll + " does not export GetVerliezen");
  // The library stays loaded until the process ends, as with the real host.
  return reinterpret_cast<const void*>(procedure);
}

// Makes the file, then waits until someone removes it.
void pause_until_removed(const std::string& file) {
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make " + file);
  CloseHandle(h);
  while (GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES) Sleep(20);
}

int run(const host::HostArguments& args) {
  host::write_alias("ZENTRA09", args.database_directory);
  HWND window = host::create_host_window(args.left, args.top, args.right, args.bottom);
  const void* get_verliezen = load_get_verliezen();
  std::unique_ptr<host::CallTiming> timing;
  if (args.timing) timing = std::make_unique<host::CallTiming>();

  // Each call gets the same arguments, as a host that opens the losses again;
  // the library stays loaded between the calls.
  for (int32_t call = 1; call <= args.calls; ++call) {
    host::Rect rect{args.left, args.top, args.right, args.bottom};
    int32_t last_declarant = 0;
    if (timing) timing->call_begins();
    host::RegisterCallReport report = host::call_register_convention(
        get_verliezen, args.declarant, args.belastingplichtige_id,
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)), &rect, &last_declarant);

    if (timing) timing->call_returned();

    if (args.calls > 1) std::printf("call %d\n", static_cast<int>(call));
    if (timing) timing->print(static_cast<int>(call));
    std::printf("LastDeclarant=%d\n", static_cast<int>(last_declarant));
    host::print_totals(args.database_directory, args.belastingplichtige_id);
    std::fflush(stdout);
    const bool rect_kept = rect.left == args.left && rect.top == args.top &&
                           rect.right == args.right && rect.bottom == args.bottom;
    if (!host::kept_contract(report) || !rect_kept) {
      std::fprintf(stderr,
                   "host: GetVerliezen broke the calling contract (ESP moved %d, EBX %08lx, "
                   "ESI %08lx, EDI %08lx, EBP %08lx, rectangle %s)\n",
                   static_cast<int>(report.esp_delta), static_cast<unsigned long>(report.ebx),
                   static_cast<unsigned long>(report.esi), static_cast<unsigned long>(report.edi),
                   static_cast<unsigned long>(report.ebp), rect_kept ? "kept" : "written");
      DestroyWindow(window);
      return 3;
    }
    if (!args.pause_file.empty() && call < args.calls) pause_until_removed(args.pause_file);
  }
  DestroyWindow(window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::HostArguments args;
  try {
    args = host::parse_host_arguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "host: %s\n%s", e.what(), host::host_usage());
    return 2;
  }
  try {
    return run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "host: %s\n", e.what());
    return 1;
  }
}
