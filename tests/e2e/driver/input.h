#pragma once
// Real input for the end-to-end driver: keys, typed text and mouse clicks go
// through SendInput, so the loss window in host.exe gets them from the
// system's input queue exactly as it gets a user's.
#include <windows.h>

#include <string>

namespace e2e {

// Presses and releases a key, with Shift, Ctrl or Alt held when asked.
// Names: ENTER, ESC, TAB, INSERT, DELETE, UP, DOWN, LEFT, RIGHT, PGUP, PGDN,
// HOME, END, BACK, F1..F12, or a single letter or digit. A chord is written
// "alt+F4" or "shift+TAB". Returns false for a name it does not know.
bool press_key(const std::string& chord);

// Types text one character at a time as key strokes of the current layout;
// characters the layout has no key for go as Unicode packets.
void type_text(const std::string& text);

// A left click at a point of the screen.
void click_screen(POINT at);

}  // namespace e2e
