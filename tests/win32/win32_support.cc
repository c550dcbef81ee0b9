/*
 * Drives real windows from a test and reads back what they show. Keys go in through SendInput and
 * take effect only while messages are handled, so the key helpers end by pumping the loop. Work
 * that must happen inside a modal loop waits in a map of tasks, keyed by timer id, until its timer
 * fires. Pictures are copied from the screen itself, so a window has to be visible and uncovered
 * to be captured.
 */
#include "win32/win32_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <map>
#include <stdexcept>

namespace wolist::test {

namespace {

// The application object of the test program, made once before the first
// test as wolist.exe makes it: COM, the common controls, DPI awareness.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<TApplication>(); }
  void TearDown() override { app_.reset(); }

 private:
  // Made in SetUp and not with the environment, which is itself built during static
  // initialisation, before main runs.
  std::unique_ptr<TApplication> app_;
};

::testing::Environment* const kApplication = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

// The signed difference keeps the wait right when the tick count wraps: with end at 5 and the
// clock at 0xFFFFFFF0, 21 ms are left. Messages are handled at least twice, even for 0 ms.
void Pump(int ms) {
  DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  do {
    TApplication::ProcessMessages();
    Sleep(1);
  } while (static_cast<int>(end - GetTickCount()) > 0);
  TApplication::ProcessMessages();
}

namespace {

INPUT Key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

std::map<UINT_PTR, std::function<void()>>& Tasks() {
  static std::map<UINT_PTR, std::function<void()>> tasks;
  return tasks;
}

// The timer would repeat, so it is killed first; a timer message already waiting finds no task and
// does nothing. The task leaves the map before it runs, as it may call Later or start a loop that
// runs other tasks.
void CALLBACK RunTask(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto it = Tasks().find(id);
  if (it == Tasks().end()) return;
  std::function<void()> task = std::move(it->second);
  Tasks().erase(it);
  task();
}

}  // namespace

void PressKey(WORD vk, bool shift) {
  std::vector<INPUT> keys;
  if (shift) keys.push_back(Key(VK_SHIFT, false));
  keys.push_back(Key(vk, false));
  keys.push_back(Key(vk, true));
  if (shift) keys.push_back(Key(VK_SHIFT, true));
  SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
  Pump();
}

// KEYEVENTF_UNICODE needs wVk to stay 0 and takes one UTF-16 unit in wScan.
void TypeText(const std::wstring& text) {
  for (wchar_t c : text) {
    INPUT in[2]{};
    for (int i = 0; i < 2; ++i) {
      in[i].type = INPUT_KEYBOARD;
      in[i].ki.wScan = c;
      in[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
    }
    SendInput(2, in, sizeof(INPUT));
    Pump(10);
  }
  Pump();
}

// With no window, SetTimer ignores the id given and returns a new one. Storing the task afterwards
// is early enough, because RunTask is called only while this thread handles messages.
void Later(std::function<void()> task) {
  UINT_PTR id = SetTimer(nullptr, 0, 10, RunTask);
  Tasks()[id] = std::move(task);
}

// The two corners are mapped as two points. At 144 dpi an edge at 300 comes back as 200.
RECT ClientRect96(HWND control, UINT dpi) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return RECT{MulDiv(r.left, 96, dpi), MulDiv(r.top, 96, dpi), MulDiv(r.right, 96, dpi), MulDiv(r.bottom, 96, dpi)};
}

RECT OuterRect96(HWND window, UINT dpi) {
  RECT r;
  GetWindowRect(window, &r);
  return RECT{MulDiv(r.left, 96, dpi), MulDiv(r.top, 96, dpi), MulDiv(r.right, 96, dpi), MulDiv(r.bottom, 96, dpi)};
}

std::string ClassOf(HWND window) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  return Narrow(name);
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW lf{};
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  // A control that was never given a font answers null, and the result stays all zero.
  if (font) GetObjectW(font, sizeof(lf), &lf);
  return lf;
}

int Picture::Count(uint32_t rgb, const RECT& r) const {
  int n = 0;
  // The rectangle is clipped to the picture, since At checks no bounds.
  for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(height, static_cast<int>(r.bottom)); ++y) {
    for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(width, static_cast<int>(r.right)); ++x) {
      n += At(x, y) == rgb;
    }
  }
  return n;
}

Picture Capture(HWND window) {
  // The frame too: Wine draws it itself where no window manager runs.
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
  RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump(500);
  return Snapshot(window);
}

Picture Snapshot(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  Picture p;
  p.width = r.right - r.left;
  p.height = r.bottom - r.top;
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = p.width;
  info.bmiHeader.biHeight = -p.height;  // top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, p.width, p.height, screen, r.left, r.top, SRCCOPY);
  // GDI may still hold the copy in its batch; the bits can be read directly only after a flush.
  GdiFlush();
  const auto* src = static_cast<const uint32_t*>(bits);
  // The top byte of a 32-bit pixel has no set meaning here, so it is cleared to let colours
  // compare equal.
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = src[i] & 0x00FFFFFF;
  // A bitmap can't be deleted while it is selected into a device context.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return p;
}

void WriteBmp(const Picture& picture, const std::string& path) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 and takes 16.
  int row = (picture.width * 3 + 3) & ~3;
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + static_cast<DWORD>(row) * picture.height;
  info.biSize = sizeof(info);
  info.biWidth = picture.width;
  info.biHeight = picture.height;  // bottom up
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  FILE* out = _wfopen(Wide(path).c_str(), L"wb");
  if (!out) throw std::runtime_error("Cannot write " + path);
  fwrite(&file, sizeof(file), 1, out);
  fwrite(&info, sizeof(info), 1, out);
  std::vector<unsigned char> line(static_cast<size_t>(row), 0);
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) {
      uint32_t c = picture.At(x, y);
      line[static_cast<size_t>(x) * 3] = c & 0xFF;
      line[static_cast<size_t>(x) * 3 + 1] = (c >> 8) & 0xFF;
      line[static_cast<size_t>(x) * 3 + 2] = (c >> 16) & 0xFF;
    }
    fwrite(line.data(), 1, line.size(), out);
  }
  fclose(out);
}

}  // namespace wolist::test
