// Built in place of lossdb while the engine layer is not in the tree.
#include <cstdio>

int main() {
  std::fputs("lossdb: not yet available\n", stderr);
  return 1;
}
