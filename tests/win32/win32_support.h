// What the Win32 window tests share: message boxes that record instead of
// showing, the keyboard through SendInput (the path a person's keys take:
// the message loop, the dialog manager, WM_CHAR), running the message loop
// until something holds, geometry back at 96 dpi, and a window's picture.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "win32/application.h"

namespace wolist::test {

struct ShownBox {
  std::string kind;  // "warning", "message" or "error"
  std::string text;
  std::string detail;
  bool operator==(const ShownBox&) const = default;
};

inline void PrintTo(const ShownBox& b, std::ostream* os) {
  *os << b.kind << ": " << b.text << (b.detail.empty() ? "" : " / " + b.detail);
}

class RecordingBoxes : public Boxes {
 public:
  void Warning(HWND, const std::string& text, const std::string& detail) override {
    shown.push_back({"warning", text, detail});
  }
  void Message(HWND, const std::string& text) override { shown.push_back({"message", text, {}}); }
  void Error(HWND, const std::string& text) override { shown.push_back({"error", text, {}}); }
  std::vector<ShownBox> shown;
};

// Handles the messages waiting, then those that arrive within `ms`.
void Pump(int ms = 30);

// Keys as a person types them, to the window that has the focus.
void PressKey(WORD vk, bool shift = false);
void TypeText(const std::wstring& text);

// Runs `task` from the message loop as soon as it runs again (a modal
// window's loop included), like a person acting on what is shown.
void Later(std::function<void()> task);

// A control's rectangle in its parent's client area, at 96 dpi.
RECT ClientRect96(HWND control, UINT dpi);
// A window's outer rectangle on the screen, at 96 dpi.
RECT OuterRect96(HWND window, UINT dpi);
// The window class of a control ("Static", "Edit", ...).
std::string ClassOf(HWND window);

// The font a control draws with, as created.
LOGFONTW FontOf(HWND control);

// The window's picture as the screen shows it (32-bit BGRA rows, top down).
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // Pixels of exactly this colour inside a rectangle of the picture.
  int Count(uint32_t rgb, const RECT& r) const;
  bool operator==(const Picture&) const = default;
};
Picture Capture(HWND window);
// The screen where the window is, as it stands: nothing is repainted or
// handled first.
Picture Snapshot(HWND window);
// Writes a picture as a 24-bit BMP file.
void WriteBmp(const Picture& picture, const std::string& path);

inline RECT Rect(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

}  // namespace wolist::test

// RECT lives in the global namespace: so do its comparison and printing.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right - r.left << " x " << r.bottom - r.top << ")";
}
