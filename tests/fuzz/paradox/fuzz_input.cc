#include "tests/fuzz/paradox/fuzz_input.h"

#include <algorithm>

namespace fuzz {

FuzzInput split_input(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (size == 0) return input;
  input.mode = data[0];
  size_t at = 1;
  while (at < size && input.files.size() < 16) {
    FuzzFile file;
    file.extension = extensions()[data[at] % extensions().size()];
    ++at;
    uint32_t length = 0;
    for (int i = 0; i < 4 && at < size; ++i, ++at) length |= static_cast<uint32_t>(data[at]) << (8 * i);
    size_t take = std::min<size_t>(length, size - at);
    file.bytes.assign(data + at, data + at + take);
    at += take;
    input.files.push_back(std::move(file));
  }
  return input;
}

std::vector<uint8_t> join_input(const FuzzInput& input) {
  std::vector<uint8_t> out{input.mode};
  for (const FuzzFile& f : input.files) {
    auto pos = std::find(extensions().begin(), extensions().end(), f.extension);
    out.push_back(static_cast<uint8_t>(pos - extensions().begin()));
    uint32_t length = static_cast<uint32_t>(f.bytes.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    out.insert(out.end(), f.bytes.begin(), f.bytes.end());
  }
  return out;
}

}  // namespace fuzz
