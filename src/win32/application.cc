/*
 * Supplies the Windows side that the program's windows share: control text, message boxes, DPI
 * lookup, font choice and the message loop. An error that escapes a handler run through RunGuarded
 * goes by ShowErrorBox to Boxes::Error. The three kinds of box meet in ShowBox, whose thread hook
 * widens the box as it opens. A TApplication should exist before the first window, since its
 * constructor sets the DPI awareness and starts COM. The nested loops, RunUntil and
 * ProcessMessages, put WM_QUIT back so that Run ends too.
 */
#include "win32/application.h"

#include <commctrl.h>
#include <objbase.h>

#include <set>

#include "program/error_box.h"
#include "program/forms.h"
#include "program/system.h"

namespace wolist {

std::string WindowText(HWND window) {
  int n = GetWindowTextLengthW(window);
  // One more than the text, for the terminating null that GetWindowTextW writes; the second call's
  // count excludes it, so the resize drops it.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(window, text.data(), n + 1);
  text.resize(static_cast<size_t>(n));
  return Narrow(text);
}

void SetControlText(HWND window, std::string_view utf8) { SetWindowTextW(window, Wide(utf8).c_str()); }

// ------------------------------------------------------------ message boxes

namespace {

// The hook of the message box being shown on this thread.
thread_local HHOOK box_hook = nullptr;

// Windows sizes a message box to its text and buttons alone, so a short
// text ("12/15 not Found !!! ") cuts the caption to "W…": the box is
// widened, its contents kept centred, until the caption shows whole.
LRESULT CALLBACK WidenBoxToCaption(int code, WPARAM wparam, LPARAM lparam) {
  // HCBT_ACTIVATE comes when a window is about to be activated; by then the box has its size and
  // its controls, so both can be adjusted.
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wparam);
    wchar_t window_class[16] = {};
    GetClassNameW(box, window_class, 16);
    if (lstrcmpW(window_class, L"#32770") == 0) {
      FitBoxToCaption(box);
      // The first dialog seen is taken for the box, so the hook goes at once and a later dialog on
      // this thread is not resized. Clearing box_hook tells ShowBox that nothing is left to
      // remove.
      UnhookWindowsHookEx(box_hook);
      box_hook = nullptr;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void ShowBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  box_hook = SetWindowsHookExW(WH_CBT, WidenBoxToCaption, nullptr, GetCurrentThreadId());
  MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), type);
  // Still set when no box was activated, for example when MessageBoxW failed.
  if (box_hook) UnhookWindowsHookEx(box_hook);
  box_hook = nullptr;
}

}  // namespace

int CaptionRoomNeeded(HWND window) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return 0;
  HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
  const UINT dpi = WindowDpi(window);
  // The caption's text, its icon, the close box and the frame, with room
  // to spare: what Windows takes from the title bar differs by version.
  const int width = TextWidth(font, Wide(WindowText(window))) + GetSystemMetrics(SM_CXSMICON) +
                    2 * GetSystemMetrics(SM_CXSIZE) + 2 * GetSystemMetrics(SM_CXFIXEDFRAME) + Scale(24, dpi);
  DeleteObject(font);
  return width;
}

void FitBoxToCaption(HWND box) {
  RECT outer;
  GetWindowRect(box, &outer);
  // For a box 200 pixels wide that needs 300, grow is 100: the left edge moves 50 to the left, the
  // width becomes 300 and the contents shift 50 to the right.
  const int grow = CaptionRoomNeeded(box) - (outer.right - outer.left);
  if (grow <= 0) return;
  SetWindowPos(box, nullptr, outer.left - grow / 2, outer.top, outer.right - outer.left + grow, outer.bottom - outer.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(child, nullptr, r.left + grow / 2, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Boxes::Warning(HWND owner, const std::string& text, const std::string& detail) {
  ShowBox(owner, detail.empty() ? text : text + "\n\n" + detail, "Warning", MB_ICONWARNING | MB_OK);
}

void Boxes::Message(HWND owner, const std::string& text) { ShowBox(owner, text, ApplicationTitleText(), MB_OK); }

void Boxes::Error(HWND owner, const std::string& text) {
  ShowBox(owner, text, ApplicationTitleText(), MB_ICONERROR | MB_OK);
}

std::string ApplicationTitleText() { return ApplicationTitle(ProgramFilePath("wolist.exe")); }

void ShowErrorBox(Boxes& boxes, HWND owner, std::exception_ptr error) { boxes.Error(owner, EscapedErrorText(error)); }

void RunGuarded(Boxes& boxes, HWND owner, const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    ShowErrorBox(boxes, owner, std::current_exception());
  }
}

void ShowPaintedNow() {
  GdiFlush();
  // A private message that nothing posts: the peek finds nothing.
  constexpr UINT kNever = WM_APP + 0x3FFF;
  MSG none;
  // The peek still lets messages sent from other threads reach their window procedures, so a
  // handler may run inside this call.
  PeekMessageW(&none, nullptr, kNever, kNever, PM_NOREMOVE | PM_NOYIELD);
}

// ------------------------------------------------------------ DPI

namespace {

template <typename F>
F User32Function(const char* name) {
  // Null when this Windows lacks the function; callers test for that. Looking it up at run time
  // lets the program start without it.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

UINT SystemDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT WindowDpi(HWND window) {
  // GetDpiForWindow exists from Windows 10 1607 on.
  static const auto get_dpi = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (window && get_dpi) {
    if (UINT dpi = get_dpi(window)) return dpi;
  }
  return SystemDpi();
}

bool EnablePerMonitorDpi() {
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  if (auto set_context = User32Function<SetContext>("SetProcessDpiAwarenessContext")) {
    if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) || set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) {
      return true;
    }
    // Already set, by the manifest or an earlier call.
    return GetLastError() == ERROR_ACCESS_DENIED;
  }
  return false;
}

// ------------------------------------------------------------ fonts

namespace {

int CALLBACK CollectFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM faces) {
  // Names with a leading @ are the variants for vertical writing. The set drops a face that is
  // reported more than once.
  if (font->lfFaceName[0] != L'@') reinterpret_cast<std::set<std::wstring>*>(faces)->insert(font->lfFaceName);
  return 1;
}

// The faces installed for a character set.
std::set<std::wstring> InstalledFaces(BYTE charset) {
  std::set<std::wstring> faces;
  LOGFONTW query{};
  query.lfCharSet = charset;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &query, CollectFace, reinterpret_cast<LPARAM>(&faces), 0);
  ReleaseDC(nullptr, screen);
  return faces;
}

}  // namespace

HFONT CreateFormFont(const std::wstring& face, int char_height) {
  LOGFONTW lf{};
  lf.lfHeight = -char_height;  // negative: the character height, without internal leading
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  return CreateFontIndirectW(&lf);
}

bool FontHolds(HFONT font, const std::wstring& text) {
  if (text.empty()) return true;
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font);
  std::vector<WORD> glyphs(text.size());
  DWORD n = GetGlyphIndicesW(screen, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                             GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  if (n == GDI_ERROR) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // 0xFFFF marks a character without a glyph. Blanks and line breaks are let through, since they
    // show nothing even where a font lacks them.
    if (glyphs[i] == 0xFFFF && text[i] != L' ' && text[i] != L'\n') return false;
  }
  return true;
}

std::wstring ChooseFontFace(const std::vector<std::wstring>& texts) {
  // The texts are joined because one face has to hold them all; a face that covers just some of
  // them is passed over.
  std::wstring all;
  for (const std::wstring& t : texts) all += t;
  std::set<std::wstring> installed = InstalledFaces(DEFAULT_CHARSET);
  std::vector<std::wstring> candidates;
  for (std::string_view family : FormFontFamilies()) {
    std::wstring face = Wide(family);
    // "MS Sans Serif" is always tried (Windows maps it to its sans serif face).
    if (candidates.empty() || installed.count(face)) candidates.push_back(face);
  }
  // These come after the preferred families, so one of them is taken just when no preferred face
  // holds the texts. A face listed twice is merely tested twice.
  for (const std::wstring& face : InstalledFaces(CHINESEBIG5_CHARSET)) candidates.push_back(face);
  for (const std::wstring& face : candidates) {
    HFONT font = CreateFormFont(face, 16);
    bool holds = FontHolds(font, all);
    DeleteObject(font);
    if (holds) return face;
  }
  return candidates.front();
}

int TextWidth(HFONT font, const std::wstring& text) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font);
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT measures without drawing, and DT_NOPREFIX counts an & as a character instead of an
  // underline mark.
  DrawTextW(screen, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return r.right - r.left;
}

int LineHeight(HFONT font) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(screen, &tm);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return tm.tmHeight;
}

// ------------------------------------------------------------ application

TApplication::TApplication() {
  // Comes first because the awareness has to be set before the process makes a window.
  EnablePerMonitorDpi();
  // S_FALSE, COM already started on this thread, counts as success and also needs its
  // CoUninitialize. After a failure the destructor must not call it, hence the flag.
  com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
}

TApplication::~TApplication() {
  if (com_) CoUninitialize();
}

void TApplication::Dispatch(MSG& msg) {
  // The keys of a form's controls go to the dialog manager first.
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  // True means that the dialog manager has handled the message; dispatching it as well would
  // handle it twice.
  if (root && IsDialogMessageW(root, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

int TApplication::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
  return static_cast<int>(msg.wParam);
}

void TApplication::RunUntil(const std::function<bool()>& done) {
  MSG msg;
  // The condition is tested again after each message, so what makes it true should happen while a
  // message is handled; otherwise the loop stays waiting in GetMessageW.
  while (!done()) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // Fetching WM_QUIT consumed it, so it is posted again with its exit code. An error (-1) ends
      // this loop without a quit.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    Dispatch(msg);
  }
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      // Without leaving here the loop would fetch the WM_QUIT just posted again and again.
      return;
    }
    Dispatch(msg);
  }
}

}  // namespace wolist
