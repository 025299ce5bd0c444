// The window toolkit on Win32: one top-level window built from its
// description, driven by a message loop that moves the focus with Tab in the
// description's order and leaves the rest of the keyboard to the dialog
// manager. Texts arrive as GBK and are converted with code page 936 named
// explicitly, so every caption is right on a system of any ANSI code page.
#include "platform/toolkit.h"

#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/accessible_name.h"
#include "platform/win32/system_library.h"
#include "platform/win32/worker_pool.h"

namespace {

constexpr UINT kGbk = 936;
constexpr int kDesignDpi = 96;
// Control ids start well above IDOK and IDCANCEL, which the dialog keyboard
// interface sends for Enter and Escape.
constexpr int kFirstControlId = 1000;
// Once the window is closed during a wait, the work it waits for is given
// this long to end; the program ends all the same after it.
constexpr DWORD kCloseGraceMilliseconds = 1000;
// At the end, work that was cut short is given this long to finish, so that
// the process does not end in the middle of it.
constexpr DWORD kSettleMilliseconds = 500;

// uxtheme's switches for SetThemeAppProperties.
constexpr DWORD kThemeNonClient = 0x1;
constexpr DWORD kThemeControls = 0x2;

std::wstring Wide(const char* gbk) {
  if (!gbk || !*gbk) return {};
  int units = MultiByteToWideChar(kGbk, 0, gbk, -1, nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(kGbk, 0, gbk, -1, wide.data(), units);
  wide.resize(static_cast<size_t>(units) - 1);
  return wide;
}

std::string Gbk(const std::wstring& wide) {
  if (wide.empty()) return {};
  int bytes = WideCharToMultiByte(kGbk, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string gbk(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(kGbk, 0, wide.c_str(), -1, gbk.data(), bytes, nullptr, nullptr);
  gbk.resize(static_cast<size_t>(bytes) - 1);
  return gbk;
}

// A Text goes to the system as a pointer to its characters, the empty Text as
// a null pointer.
const wchar_t* PointerOrNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

int SystemDpi() {
  using GetDpiForSystemFn = UINT(WINAPI*)();
  static const auto getDpiForSystem =
      LoadFunction<GetDpiForSystemFn>(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem");
  if (getDpiForSystem) return static_cast<int>(getDpiForSystem());
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

// The DPI of the monitor the window is on (where Windows knows it: 10 and
// later), else the system's.
int WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow =
      LoadFunction<GetDpiForWindowFn>(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
  if (getDpiForWindow) {
    if (UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

int Scale(int value, int dpi) { return MulDiv(value, dpi, kDesignDpi); }

// The system's default GUI font at `dpi`: the stock font itself at the
// system's DPI, which it is made for; elsewhere a copy of it scaled to `dpi`.
HFONT GuiFontAt(int dpi) {
  auto* const stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const int systemDpi = SystemDpi();
  LOGFONTW font{};
  if (dpi == systemDpi || !GetObjectW(stock, sizeof font, &font)) return stock;
  font.lfHeight = MulDiv(font.lfHeight, dpi, systemDpi);
  font.lfWidth = MulDiv(font.lfWidth, dpi, systemDpi);
  HFONT made = CreateFontIndirectW(&font);
  return made ? made : stock;
}

// The one window the toolkit serves, reached through the window's user data.
struct MainWindow {
  const WindowDescription* description = nullptr;
  HWND window = nullptr;
  std::vector<HWND> controls;
  int dpi = kDesignDpi;  // what the layout and the font are made for
  HFONT font = nullptr;
  HFONT madeFont = nullptr;  // `font` when the toolkit made it (deleted with the window)
  HWND lastFocus = nullptr;  // given back when the window is activated again
  bool handlerRunning = false;
  bool waiting = false;         // RunWhileWindowWaits is under way
  bool closeRequested = false;  // closed while waiting: destroyed once the handler returns
};

MainWindow* g_mainWindow = nullptr;
int g_liveWindows = 0;
// The message loop is running: only then does the last window's end tell it
// to quit. A window destroyed while it is being created must not leave a quit
// message behind, which would close the next message box at once.
bool g_loopRunning = false;

// The index of the control that is `window` or holds it; -1 for none.
int ControlIndex(const MainWindow& state, HWND window) {
  for (size_t i = 0; i < state.controls.size(); ++i) {
    HWND control = state.controls[i];
    if (window == control || IsChild(control, window)) return static_cast<int>(i);
  }
  return -1;
}

HWND FocusStop(const MainWindow& state, int position) {
  const int index = state.description->focusOrder[position];
  if (index < 0 || index >= static_cast<int>(state.controls.size())) return nullptr;
  return state.controls[static_cast<size_t>(index)];
}

HWND FirstFocusStop(const MainWindow& state) {
  const WindowDescription& description = *state.description;
  if (description.focusOrderCount > 0) return FocusStop(state, 0);
  for (int i = 0; i < description.controlCount; ++i) {
    if (description.controls[i].focusStop) return state.controls[static_cast<size_t>(i)];
  }
  return nullptr;
}

// The focus stop after the one that holds `from` in the description's focus
// order (before it when `backwards`), round the end, skipping stops that are
// hidden or disabled. From no stop: the first (or the last).
HWND NextFocusStop(const MainWindow& state, HWND from, bool backwards) {
  const int count = state.description->focusOrderCount;
  const int current = ControlIndex(state, from);
  int position = -1;
  for (int i = 0; i < count; ++i) {
    if (current >= 0 && state.description->focusOrder[i] == current) position = i;
  }
  if (position < 0) position = backwards ? 0 : count - 1;
  for (int step = 1; step <= count; ++step) {
    const int next = ((position + (backwards ? -step : step)) % count + count) % count;
    HWND candidate = FocusStop(state, next);
    if (candidate && IsWindowVisible(candidate) && IsWindowEnabled(candidate)) return candidate;
  }
  return nullptr;
}

// Tab and Shift+Tab, taken before the dialog manager sees them: it would
// follow the stacking order, which is not the order a person fills the form
// in. Otherwise it does what the dialog manager does. True when the key was
// handled here.
bool MoveFocusOnTab(const MainWindow& state, MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_TAB || state.description->focusOrderCount <= 0) {
    return false;
  }
  if (message.hwnd != state.window && !IsChild(state.window, message.hwnd)) return false;
  const LRESULT wanted = SendMessageW(message.hwnd, WM_GETDLGCODE, message.wParam, reinterpret_cast<LPARAM>(&message));
  if (wanted & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return false;
  if (HWND next = NextFocusStop(state, GetFocus(), GetKeyState(VK_SHIFT) < 0)) {
    // The focus was moved by keyboard: from now on show where it is.
    SendMessageW(state.window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(next, EM_SETSEL, 0, -1);
    SetFocus(next);
  }
  return true;
}

int RowHeight(HFONT font) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(screen, &metrics);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return metrics.tmHeight;
}

struct Place {
  int left, top, width, height;
};

// Control `index`'s place and size at `dpi`. A drop-down list's height
// covers field and list together.
Place ControlPlace(const WindowDescription& description, int index, int dpi) {
  const ControlDescription& control = description.controls[index];
  int height = control.height;
  if (control.kind == ControlKind::DropDownList) height = std::max(height, description.listHeight);
  return {Scale(control.left, dpi), Scale(control.top, dpi), Scale(control.width, dpi), Scale(height, dpi)};
}

// The rows of a drop-down list for its font, and as many of them shown as fit
// below the field within `height`, the height it was placed with.
void FitListRows(HWND list, HFONT font, int height) {
  // List rows one pixel taller than the font's own.
  SendMessageW(list, CB_SETITEMHEIGHT, 0, RowHeight(font) + 1);
  // With the version 6 controls the dropped list shows as many rows as its
  // minimum visible count (30), whatever the placed height.
  RECT field{};
  GetWindowRect(list, &field);
  const int row = static_cast<int>(SendMessageW(list, CB_GETITEMHEIGHT, 0, 0));
  const int room = height - (field.bottom - field.top) - 2 * GetSystemMetrics(SM_CYBORDER);
  if (row > 0) SendMessageW(list, CB_SETMINVISIBLE, static_cast<WPARAM>(std::max(1, room / row)), 0);
}

// Lays every control out again at `dpi` with a font made for it, as when
// they were created; the stacking order stays.
void ApplyDpi(MainWindow& state, int dpi) {
  const WindowDescription& description = *state.description;
  HFONT font = GuiFontAt(dpi);
  HFONT replaced = state.madeFont;
  state.dpi = dpi;
  state.font = font;
  state.madeFont = font == GetStockObject(DEFAULT_GUI_FONT) ? nullptr : font;
  for (int i = 0; i < description.controlCount; ++i) {
    HWND control = state.controls[static_cast<size_t>(i)];
    const Place place = ControlPlace(description, i, dpi);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SetWindowPos(control, nullptr, place.left, place.top, place.width, place.height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (description.controls[i].kind == ControlKind::DropDownList) FitListRows(control, font, place.height);
  }
  if (replaced && replaced != font) DeleteObject(replaced);
}

bool CreateControls(MainWindow& state, HINSTANCE instance) {
  const WindowDescription& description = *state.description;
  const int dpi = state.dpi;
  for (int i = 0; i < description.controlCount; ++i) {
    const ControlDescription& control = description.controls[i];
    const wchar_t* className = nullptr;  // a kind this toolkit does not know cannot be built
    DWORD style = WS_CHILD | WS_VISIBLE | (control.focusStop ? WS_TABSTOP : 0);
    DWORD exStyle = 0;
    std::wstring text = Wide(control.text);
    switch (control.kind) {
      case ControlKind::DropDownList:
        className = WC_COMBOBOXW;
        style |= CBS_DROPDOWNLIST | WS_VSCROLL;
        text.clear();
        break;
      case ControlKind::Label:
        className = WC_STATICW;
        style |= SS_LEFT;
        break;
      case ControlKind::Edit:
        className = WC_EDITW;
        style |= ES_LEFT | ES_AUTOHSCROLL;
        exStyle |= WS_EX_CLIENTEDGE;
        break;
      case ControlKind::Button:
        className = WC_BUTTONW;
        style |= BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE;
        break;
    }
    const Place place = ControlPlace(description, i, dpi);
    HWND handle = CreateWindowExW(
        exStyle, className, text.c_str(), style, place.left, place.top, place.width, place.height, state.window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)), instance, nullptr);
    if (!handle) return false;
    state.controls.push_back(handle);
    SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
    if (control.kind == ControlKind::Edit) SendMessageW(handle, EM_SETLIMITTEXT, 0, 0);  // 0: no limit
    if (control.kind == ControlKind::DropDownList) {
      for (int item = 0; item < description.listItemCount; ++item) {
        std::wstring itemText = Wide(description.listItems[item]);
        SendMessageW(handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(itemText.c_str()));
      }
      SendMessageW(handle, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      FitListRows(handle, state.font, place.height);
    }
  }
  // A control named by a label is announced by the label's text.
  for (int i = 0; description.labelledBy && i < description.controlCount; ++i) {
    const int label = description.labelledBy[i];
    if (label >= 0 && label < description.controlCount) {
      NameForAssistiveTechnology(state.controls[static_cast<size_t>(i)],
                                 Wide(description.controls[label].text).c_str());
    }
  }
  // Stack from the top down: each control in turn goes beneath the others.
  for (int i = 0; i < description.controlCount; ++i) {
    HWND control = state.controls[static_cast<size_t>(description.stackingOrder[i])];
    SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  return true;
}

// Runs a click handler. An exception must not leave it: the unwinder of the
// 32-bit toolchain cannot cross the system's frames between the window
// procedure and the message loop, and would end the process there.
void RunClickHandler(const WindowDescription& description, void (*onClick)()) {
  try {
    onClick();
  } catch (...) {
    ShowMessage(description.handlerFailedMessage, 0, description.handlerFailedCaption);
  }
}

// Shows the cursor the window under it asks for, as a mouse move would.
void RefreshCursor(HWND window) {
  POINT point;
  if (!GetCursorPos(&point)) return;
  HWND under = WindowFromPoint(point);
  if (under != window && !IsChild(window, under)) return;
  const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(hit, WM_MOUSEMOVE));
}

// Keys typed while the window waits are dropped, not kept for afterwards.
// System keys still go through: Alt+F4 closes the window.
bool IsTypedKey(const MSG& message) {
  return message.message == WM_KEYDOWN || message.message == WM_KEYUP || message.message == WM_CHAR ||
         message.message == WM_DEADCHAR;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      state = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      state->window = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
      ++g_liveWindows;
      break;
    }
    case WM_CREATE:
      // At the DPI of the monitor the window appears on.
      state->dpi = WindowDpi(window);
      state->font = GuiFontAt(state->dpi);
      if (state->font != GetStockObject(DEFAULT_GUI_FONT)) state->madeFont = state->font;
      return CreateControls(*state, reinterpret_cast<CREATESTRUCTW*>(lParam)->hInstance) ? 0 : -1;
    case WM_SETFONT:
      if (state) state->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return state ? reinterpret_cast<LRESULT>(state->font) : 0;
    case WM_DPICHANGED:
      // Moved to a monitor of another DPI: the size Windows suggests for it,
      // and every control laid out again for it.
      if (!state) break;
      if (const auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      ApplyDpi(*state, LOWORD(wParam));
      return 0;
    case WM_COMMAND: {
      // Only a button's own click notification runs a handler, and only when
      // no other is running: a click posted or sent to a disabled button (an
      // automation tool can) runs nothing while the window waits.
      const int index = LOWORD(wParam) - kFirstControlId;
      if (state && lParam && HIWORD(wParam) == BN_CLICKED && index >= 0 &&
          index < static_cast<int>(state->controls.size()) &&
          state->controls[static_cast<size_t>(index)] == reinterpret_cast<HWND>(lParam) && !state->handlerRunning) {
        if (auto onClick = state->description->controls[index].onClick) {
          state->handlerRunning = true;
          RunClickHandler(*state->description, onClick);
          state->handlerRunning = false;
          if (state->closeRequested) DestroyWindow(window);
        }
      }
      return 0;
    }
    case WM_CLOSE:
      // The close box, Alt+F4, the taskbar: while the window waits, the wait
      // is called off and the window closes once its handler has returned.
      if (state && state->waiting) {
        state->closeRequested = true;
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (state && state->waiting) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      if (!state) break;
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) state->lastFocus = focus;
      } else if (state->waiting) {
        SetFocus(window);  // the controls take no keys meanwhile
      } else {
        HWND focus = state->lastFocus && IsWindow(state->lastFocus) ? state->lastFocus : FirstFocusStop(*state);
        if (focus) SetFocus(focus);
      }
      return 0;
    case WM_NCDESTROY:
      if (state) {
        if (g_mainWindow == state) g_mainWindow = nullptr;
        // The controls, which used the font, are gone already.
        if (state->madeFont) DeleteObject(state->madeFont);
        state->madeFont = nullptr;
        state->window = nullptr;
      }
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (--g_liveWindows == 0 && g_loopRunning) PostQuitMessage(0);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

using SetWindowThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);

struct ThemeSwitch {
  SetWindowThemeFn setWindowTheme;
  bool themed;
};

BOOL CALLBACK SwitchWindowTheme(HWND window, LPARAM parameter) {
  const auto* change = reinterpret_cast<const ThemeSwitch*>(parameter);
  // Null names give the window back to the themed default; empty names keep
  // it classic.
  if (change->themed) {
    change->setWindowTheme(window, nullptr, nullptr);
  } else {
    change->setWindowTheme(window, L"", L"");
  }
  return TRUE;
}

BOOL CALLBACK SwitchTopLevelTheme(HWND window, LPARAM parameter) {
  SwitchWindowTheme(window, parameter);
  EnumChildWindows(window, SwitchWindowTheme, parameter);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return TRUE;
}

}  // namespace

HMODULE LoadSystemLibrary(const wchar_t* name) {
  HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER) {
    // Windows 7 without the search-path update: spell the directory out.
    wchar_t directory[MAX_PATH];
    UINT length = GetSystemDirectoryW(directory, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      std::wstring path = std::wstring(directory, length) + L"\\" + name;
      module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
  }
  return module;
}

void InitToolkit() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  OleInitialize(nullptr);
}

void EndToolkit() { OleUninitialize(); }

int RunMainWindow(const WindowDescription& description) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const std::wstring className = Wide(description.className);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = className.c_str();
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return -1;

  MainWindow state;
  state.description = &description;
  g_mainWindow = &state;

  // The window is made where it appears, so that it knows the DPI of that
  // monitor, then sized for it and centred on the screen; the recorded place
  // only matters to a toolkit that does not centre.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;  // fixed frame, close box only
  const std::wstring caption = Wide(description.caption);
  HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, className.c_str(), caption.c_str(), style, 0, 0, 0, 0, nullptr,
                                nullptr, instance, &state);
  if (!window) {
    g_mainWindow = nullptr;
    return -1;
  }
  const int width = Scale(description.width, state.dpi);
  const int height = Scale(description.height, state.dpi);
  SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

  if (description.onCreated) description.onCreated();
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);

  MSG message;
  int result;
  g_loopRunning = true;
  while ((result = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    if (g_mainWindow && MoveFocusOnTab(*g_mainWindow, message)) continue;
    HWND dialog = g_mainWindow ? g_mainWindow->window : nullptr;
    if (dialog && IsDialogMessageW(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  g_loopRunning = false;
  g_mainWindow = nullptr;
  WaitForIdleWorkers(kSettleMilliseconds);
  return result < 0 ? -1 : static_cast<int>(message.wParam);
}

bool RunWhileWindowWaits(std::function<void()> work, const std::function<void()>& cancel) {
  MainWindow* state = g_mainWindow;
  if (!state || !state->window) {
    // No window to keep answering: the work is simply done.
    work();
    return true;
  }
  if (state->waiting) return false;
  WorkerJob* job = StartWork(work);
  if (!job) {
    work();
    return true;
  }

  // The window refuses input: no control takes a click or a key, the keys go
  // to the window itself (which drops them), the cursor says it waits.
  HWND window = state->window;
  HWND focus = GetFocus();
  if (focus && !IsChild(window, focus)) focus = nullptr;
  std::vector<HWND> disabled;
  for (size_t i = 0; i < state->controls.size(); ++i) {
    HWND control = state->controls[i];
    if (state->description->controls[i].kind != ControlKind::Label && IsWindowEnabled(control)) {
      EnableWindow(control, FALSE);
      disabled.push_back(control);
    }
  }
  if (GetActiveWindow() == window) SetFocus(window);
  state->waiting = true;
  state->closeRequested = false;
  RefreshCursor(window);

  HANDLE ended = WorkEnded(job);
  bool workEnded = false;
  bool quit = false;
  WPARAM quitCode = 0;
  ULONGLONG giveUpAt = 0;  // once closed: when to stop waiting for the work
  for (;;) {
    DWORD timeout = INFINITE;
    if (giveUpAt) {
      const ULONGLONG now = GetTickCount64();
      if (now >= giveUpAt) break;
      timeout = static_cast<DWORD>(giveUpAt - now);
    }
    // After a quit message, whatever else is queued is left for the loop it
    // is passed on to.
    const DWORD woken = quit ? WaitForSingleObject(ended, timeout)
                             : MsgWaitForMultipleObjectsEx(1, &ended, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_OBJECT_0) {
      workEnded = true;
      break;
    }
    MSG message;
    while (!quit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        quitCode = message.wParam;
      } else if (!IsTypedKey(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    if (!giveUpAt && (quit || state->closeRequested || !IsWindow(window))) {
      state->closeRequested = true;
      if (cancel) cancel();
      giveUpAt = GetTickCount64() + kCloseGraceMilliseconds;
    }
  }

  state->waiting = false;
  for (HWND control : disabled) EnableWindow(control, TRUE);
  if (focus && IsWindow(focus)) {
    state->lastFocus = focus;
    if (GetActiveWindow() == window) SetFocus(focus);
  }
  if (IsWindow(window)) RefreshCursor(window);
  const bool failed = workEnded && WorkFailed(job);
  ReleaseWork(job);
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  const bool closed = state->closeRequested;
  if (failed && !closed) {
    ShowMessage(state->description->handlerFailedMessage, 0, state->description->handlerFailedCaption);
  }
  return workEnded && !failed && !closed;
}

std::string ReadControlText(int index) {
  if (!g_mainWindow || index < 0 || index >= static_cast<int>(g_mainWindow->controls.size())) return {};
  HWND control = g_mainWindow->controls[static_cast<size_t>(index)];
  int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  int copied = GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return Gbk(text);
}

void SetWindowCaption(const char* caption) {
  if (g_mainWindow) SetWindowTextW(g_mainWindow->window, Wide(caption).c_str());
}

int ShowMessage(const char* message, int buttons, const char* caption) {
  const std::wstring text = Wide(message);
  const std::wstring title = Wide(caption);
  return MessageBoxW(nullptr, PointerOrNull(text), PointerOrNull(title), MB_TASKMODAL | static_cast<UINT>(buttons));
}

void OpenAddress(const char* address) {
  const std::wstring target = Wide(address);
  HWND owner = g_mainWindow ? g_mainWindow->window : nullptr;
  ShellExecuteW(owner, L"open", PointerOrNull(target), nullptr, nullptr, SW_SHOWNORMAL);
}

void SetVisualStyle(int scheme) {
  static HMODULE uxtheme = LoadSystemLibrary(L"uxtheme.dll");
  using SetThemeAppPropertiesFn = void(WINAPI*)(DWORD);
  static const auto setThemeAppProperties = LoadFunction<SetThemeAppPropertiesFn>(uxtheme, "SetThemeAppProperties");
  static const auto setWindowTheme = LoadFunction<SetWindowThemeFn>(uxtheme, "SetWindowTheme");
  if (!setThemeAppProperties || !setWindowTheme) return;  // no visual styles on this system
  // The colour family of a scheme is the theme's own; every scheme gets it.
  const bool themed = scheme >= 1 && scheme <= 3;
  // Windows created from now on follow the application setting...
  setThemeAppProperties(themed ? kThemeNonClient | kThemeControls : 0);
  // ...and those that exist already (drop-down lists included) one by one.
  ThemeSwitch change{setWindowTheme, themed};
  EnumThreadWindows(GetCurrentThreadId(), SwitchTopLevelTheme, reinterpret_cast<LPARAM>(&change));
}
