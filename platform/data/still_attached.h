#pragma once
// Telling each of a list of listeners, where a listener told may detach
// itself or another one: the list is walked as it stood at the start, and
// one that went meanwhile is not told. The copy lives on the stack for the
// usual handful, so that telling a data source or a link costs no heap.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace data {

template <typename T, typename F>
void each_still_attached(const std::vector<T*>& attached, F f) {
  const size_t n = attached.size();
  if (n == 0) return;
  T* few[8];
  std::vector<T*> many;
  T** at_start = few;
  if (n > 8) {
    many = attached;
    at_start = many.data();
  } else {
    std::copy(attached.begin(), attached.end(), few);
  }
  for (size_t i = 0; i < n; ++i)
    if (std::find(attached.begin(), attached.end(), at_start[i]) != attached.end()) f(at_start[i]);
}

}  // namespace data
