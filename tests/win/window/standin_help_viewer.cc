// Stands in for the help viewer in the help test: the file the shell asked it
// to open goes into help_opened.txt beside this program, one line per start.
// A Windows-subsystem program, as a viewer is, so that starting it makes no
// console window that would take the keyboard from the loss window.
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const int argc = __argc;
  char** argv = __argv;
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string out = self;
  out = out.substr(0, out.find_last_of('\\') + 1) + "help_opened.txt";
  if (FILE* f = std::fopen(out.c_str(), "a")) {
    std::fprintf(f, "%s\n", argc > 1 ? argv[1] : "");
    std::fclose(f);
  }
  return 0;
}
