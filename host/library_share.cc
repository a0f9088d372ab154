#include "host/library_share.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace host {

namespace {

const char* const kCallKinds[] = {"open", "close", "read", "write", "lock", "unlock", "sync", "other", "window"};
constexpr size_t kKinds = sizeof kCallKinds / sizeof kCallKinds[0];

// "key=value" words of a line.
bool value_of(const std::string& word, const char* key, std::string& value) {
  const std::string prefix = std::string(key) + "=";
  if (word.compare(0, prefix.size(), prefix) != 0) return false;
  value = word.substr(prefix.size());
  return true;
}

}  // namespace

std::vector<Piece> parse_pieces(const std::string& text, double& ticks_per_second, const char* head_wanted) {
  std::vector<Piece> pieces;
  ticks_per_second = 0;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string head, word, value;
    words >> head;
    if (head == "work-clock") {
      while (words >> word)
        if (value_of(word, "ticks-per-second", value)) ticks_per_second = std::strtod(value.c_str(), nullptr);
      continue;
    }
    if (head != head_wanted) continue;
    Piece p;
    p.calls.assign(kKinds, 0);
    while (words >> word) {
      if (value_of(word, "what", value)) p.what = value;
      else if (value_of(word, "begin", value)) p.begin = std::strtoll(value.c_str(), nullptr, 10);
      else if (value_of(word, "end", value)) p.end = std::strtoll(value.c_str(), nullptr, 10);
      else if (value_of(word, "system-us", value)) p.system_us = std::strtod(value.c_str(), nullptr);
      else if (value_of(word, "window-us", value)) p.window_us = std::strtod(value.c_str(), nullptr);
      else
        for (size_t k = 0; k < kKinds; ++k)
          if (value_of(word, kCallKinds[k], value)) p.calls[k] = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    }
    pieces.push_back(p);
  }
  return pieces;
}

std::vector<StepShare> share_of_steps(const std::vector<Step>& steps, const std::vector<Piece>& pieces,
                                      double ticks_per_second) {
  std::vector<StepShare> shares;
  for (const Step& s : steps) {
    StepShare share;
    share.step = s.name;
    for (const Piece& p : pieces) {
      if (p.begin < s.begin || p.begin > s.end || ticks_per_second <= 0) continue;
      const bool loose = p.what == "loose";
      const double span_ms = static_cast<double>(p.end - p.begin) * 1000.0 / ticks_per_second;
      const double ms = loose ? p.system_us / 1000.0 : span_ms - p.window_us / 1000.0;
      share.share_ms += ms;
      share.system_ms += p.system_us / 1000.0;
      share.window_ms += p.window_us / 1000.0;
      for (size_t k = 0; k < kKinds && k < p.calls.size(); ++k) share.calls[k] += p.calls[k];
      char text[96];
      std::snprintf(text, sizeof text, "%s%s:%.1f", share.pieces.empty() ? "" : ",", p.what.c_str(), ms);
      share.pieces += text;
    }
    shares.push_back(share);
  }
  return shares;
}

std::string start_share_file() {
  char dir[MAX_PATH];
  const DWORD n = GetTempPathA(sizeof dir, dir);
  std::string file = (n > 0 && n < sizeof dir) ? std::string(dir, n) : std::string(".\\");
  file += "vz_library_share_" + std::to_string(GetCurrentProcessId()) + ".txt";
  DeleteFileA(file.c_str());
  SetEnvironmentVariableA("VZ_TIMING_FILE", file.c_str());
  return file;
}

std::string take_share_file(const std::string& file) {
  std::string text;
  if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    std::fclose(f);
  }
  DeleteFileA(file.c_str());
  return text;
}

}  // namespace host
