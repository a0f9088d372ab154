#include "tests/e2e/driver/input.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <vector>

namespace e2e {

namespace {

INPUT key_input(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  switch (vk) {
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
      in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
      break;
    default:
      break;
  }
  if (up) in.ki.dwFlags |= KEYEVENTF_KEYUP;
  return in;
}

void send(std::vector<INPUT>& inputs) {
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  Sleep(30);
}

bool key_code(const std::string& name, WORD& vk) {
  static const std::map<std::string, WORD> names = {
      {"ENTER", VK_RETURN}, {"ESC", VK_ESCAPE}, {"TAB", VK_TAB},     {"INSERT", VK_INSERT},
      {"DELETE", VK_DELETE}, {"UP", VK_UP},      {"DOWN", VK_DOWN},   {"LEFT", VK_LEFT},
      {"RIGHT", VK_RIGHT},  {"PGUP", VK_PRIOR},  {"PGDN", VK_NEXT},   {"HOME", VK_HOME},
      {"END", VK_END},      {"BACK", VK_BACK},   {"SPACE", VK_SPACE},
  };
  auto found = names.find(name);
  if (found != names.end()) {
    vk = found->second;
    return true;
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = std::atoi(name.c_str() + 1);
    if (n < 1 || n > 12) return false;
    vk = static_cast<WORD>(VK_F1 + n - 1);
    return true;
  }
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    vk = static_cast<WORD>(std::toupper(static_cast<unsigned char>(name[0])));
    return true;
  }
  return false;
}

}  // namespace

bool press_key(const std::string& chord) {
  std::vector<WORD> modifiers;
  std::string rest = chord;
  for (;;) {
    size_t plus = rest.find('+');
    if (plus == std::string::npos || plus + 1 == rest.size()) break;
    std::string mod = rest.substr(0, plus);
    rest = rest.substr(plus + 1);
    if (mod == "alt") modifiers.push_back(VK_MENU);
    else if (mod == "shift") modifiers.push_back(VK_SHIFT);
    else if (mod == "ctrl") modifiers.push_back(VK_CONTROL);
    else return false;
  }
  WORD vk = 0;
  if (!key_code(rest, vk)) return false;
  std::vector<INPUT> inputs;
  for (WORD m : modifiers) inputs.push_back(key_input(m, false));
  inputs.push_back(key_input(vk, false));
  inputs.push_back(key_input(vk, true));
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) inputs.push_back(key_input(*m, true));
  send(inputs);
  return true;
}

void type_text(const std::string& text) {
  for (char c : text) {
    std::vector<INPUT> inputs;
    SHORT scan = VkKeyScanA(c);
    if (scan != -1 && (scan & 0x0600) == 0) {
      bool shift = (scan & 0x0100) != 0;
      WORD vk = static_cast<WORD>(scan & 0xff);
      if (shift) inputs.push_back(key_input(VK_SHIFT, false));
      inputs.push_back(key_input(vk, false));
      inputs.push_back(key_input(vk, true));
      if (shift) inputs.push_back(key_input(VK_SHIFT, true));
    } else {
      wchar_t wide = 0;
      MultiByteToWideChar(1252, 0, &c, 1, &wide, 1);
      for (bool up : {false, true}) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wScan = wide;
        in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
        inputs.push_back(in);
      }
    }
    send(inputs);
  }
}

void click_screen(POINT at) {
  // The pointer is moved as input too, and the button goes down only once
  // the system has it at the point: a click must not land where an earlier
  // session left the pointer.
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  std::vector<INPUT> move(1);
  move[0].type = INPUT_MOUSE;
  move[0].mi.dx = static_cast<LONG>((at.x * 65535LL + width / 2) / (width - 1));
  move[0].mi.dy = static_cast<LONG>((at.y * 65535LL + height / 2) / (height - 1));
  move[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  for (int attempt = 0; attempt < 20; ++attempt) {
    send(move);
    POINT now{};
    GetCursorPos(&now);
    if (now.x == at.x && now.y == at.y) break;
    SetCursorPos(at.x, at.y);
    Sleep(50);
  }
  std::vector<INPUT> inputs(2);
  inputs[0].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].type = INPUT_MOUSE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  send(inputs);
}

}  // namespace e2e
