/* An example C host for Verliezen.dll (also compiles as C++):
 *
 *   verliezen_example ID DECLARANT
 *
 * loads Verliezen.dll from beside itself, calls GetVerliezen once through the
 * loaded address and once through the import library, frees the library and
 * prints LastDeclarant after each call. The alias ZENTRA09 must name the
 * directory of the tables (HKCU\Software\Zentra\Database\Aliases).
 *
 * Build: i686-w64-mingw32-gcc -O2 verliezen_example.c -o verliezen_example.exe
 *        -L. -lverliezen */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "verliezen.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: verliezen_example ID DECLARANT\n");
    return 2;
  }
  int32_t id = (int32_t)atoi(argv[1]);
  int32_t declarant = (int32_t)atoi(argv[2]);
  VerliezenRect rect = {10, 20, 800, 600};
  int32_t last = 0;

  /* The library from beside the program. */
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
  char* slash = strrchr(path, '\\');
  if (n == 0 || n == MAX_PATH || slash == NULL) return 2;
  strcpy(slash + 1, VERLIEZEN_DLL);
  HMODULE dll = LoadLibraryA(path);
  if (dll == NULL) {
    fprintf(stderr, "cannot load %s (error %lu)\n", path, (unsigned long)GetLastError());
    return 2;
  }
  GetVerliezenProc get = (GetVerliezenProc)GetProcAddress(dll, "GetVerliezen");
  if (get == NULL) return 2;
  call_get_verliezen(get, declarant, id, NULL, &rect, &last);
  printf("loaded: LastDeclarant=%d\n", (int)last);
  FreeLibrary(dll);

  /* The same export through the import library. */
  last = 0;
  call_get_verliezen(VERLIEZEN_STATIC_PROC, declarant, id, NULL, &rect, &last);
  printf("imported: LastDeclarant=%d\n", (int)last);
  return 0;
}
